// Packed media: resolving a media file name to a path that can be opened.
//
// A plain file of that name wins. Otherwise the name's last component is
// looked up in a packed archive: a file ending in the 3 bytes "ksT" and a
// signed 32-bit directory offset (below 0 = from the end of the file), whose
// directory lists members by name, offset and packed size, each member one
// mode-1 LzCodec stream. A found member is decoded into a temporary file
// ("kst", two letters and the member name, in the folder the program's
// binding names for them: the temporary folder, or the SD card) and that
// path is answered. Every size and offset read from an archive is checked
// against the file's size; a member that cannot be read or decoded answers
// failure and leaves no file behind. Temporary files are created exclusively
// and never through a link, and member names with '/', '\' or ".." are
// refused, so nothing is written outside that folder.
//
// Two records exist while the engine runs: MediaPackRecord (images, fonts,
// sprites, sound effects, INI and line-data files, 3D objects) and
// MusicPackRecord (music and movies). Relies on the host path helpers, the
// binding's extraction folder and LzCodec. Main thread only.
#pragma once

#include <cstdint>

#include "engine_string.h"

struct MediaArchive {
  static constexpr int kPathSize = 1024;
  // 1 = the archive may be searched; cleared for good when it cannot be
  // opened or has no valid trailer, until SetArchiveNames names one again.
  uint8_t enabled = 1;
  char path[kPathSize] = {};
  // The temporary file extracted last through this record (empty = none).
  char lastTemp[kPathSize] = {};
};

extern MediaArchive* MediaPackRecord;
extern MediaArchive* MusicPackRecord;

// Resolves name through record into result (at least 1024 bytes). Returns 1
// with the path to open in result, else 0 (result empty when an archive was
// searched; left as it was when the record is disabled). Deletes the file
// that the previous call on the same record extracted, so open the answer
// before asking again. A null record searches plain files only.
int OpenPackedMedia(MediaArchive* record, const char* name, char* result);

// Names the media archive and the music archive: each record is enabled
// again, its last temporary file deleted, and its path set (a name longer
// than 1023 characters leaves the path empty, which disables the record at
// its next lookup).
void SetArchiveNames(const EngineString& mediaArchive, const EngineString& musicArchive);

// Start-up and shutdown: create both records (enabled, no path), and delete
// each record's last temporary file and free both records.
void CreateMediaArchives();
void ReleaseMediaArchives();
