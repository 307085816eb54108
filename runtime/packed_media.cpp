/*
 * Resolves a media file name to a path that can be opened. A plain file of that name is answered
 * as it is. Otherwise the record's archive is opened, its trailer and directory are read, the
 * name's last component is looked up, and the member is decoded into a temporary file whose path
 * is answered. FindMember and DecodeMember both read through one ArchiveReader on one descriptor,
 * which is closed before the temporary file is written. Each record keeps the temporary file it
 * last produced in lastTemp, and every lookup, renaming and release deletes that file first.
 */
#include "packed_media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "binding.h"
#include "error_log.h"
#include "host_paths.h"
#include "lz_codec.h"

// Both start null. CreateMediaArchives allocates them, and ReleaseMediaArchives frees them and
// sets them back to null.
MediaArchive* MediaPackRecord = nullptr;
MediaArchive* MusicPackRecord = nullptr;

namespace {

// The trailer is the last 7 bytes of an archive: these 3 bytes, then a little-endian signed 32-bit
// directory offset.
constexpr char kMagic[3] = {'k', 's', 'T'};
constexpr int kTrailerSize = 7;

// Reads an archive front to back through a small window, never past the
// size the file had when it was opened.
class ArchiveReader {
 public:
  // size is fixed when the reader is built, so reads stop there even if the file later grows.
  ArchiveReader(int fd, int64_t size) : fd_(fd), size_(size) {}

  int64_t Size() const { return size_; }
  // Seek drops the window, so the next Next refills it from the new position; ReadAt does not use
  // the window.
  void Seek(int64_t position) {
    position_ = position;
    window_pos_ = window_len_ = 0;
  }

  bool ReadAt(int64_t position, void* out, size_t n) {
    // Comparing n with size_ - position instead of adding position + n cannot overflow. With size
    // 100, position 98 and n 4, 4 > 2, so the read fails.
    if (position < 0 || position > size_ || static_cast<int64_t>(n) > size_ - position) return false;
    auto* bytes = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < n) {
      // pread leaves the descriptor's offset alone. A zero return means the file ended before n
      // bytes, and it fails the read.
      ssize_t got = pread(fd_, bytes + done, n - done, position + static_cast<int64_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

  bool Next(void* out, size_t n) {
    auto* bytes = static_cast<uint8_t*>(out);
    for (size_t k = 0; k < n; ++k) {
      // The window is refilled from position_ with at most 4096 bytes, fewer near the end. With
      // size 5000 and position 4096, left is 904, so 904 bytes are read.
      if (window_pos_ >= window_len_) {
        window_start_ = position_;
        window_pos_ = 0;
        int64_t left = size_ - position_;
        window_len_ = static_cast<size_t>(left < static_cast<int64_t>(sizeof window_) ? (left > 0 ? left : 0)
                                                                                       : static_cast<int64_t>(sizeof window_));
        // At end of file or on a failed read this returns false and empties the window; bytes
        // already copied into out stay there.
        if (window_len_ == 0 || !ReadAt(window_start_, window_, window_len_)) {
          window_len_ = 0;
          return false;
        }
      }
      bytes[k] = window_[window_pos_++];
      ++position_;
    }
    return true;
  }

 private:
  int fd_;
  int64_t size_;
  int64_t position_ = 0;
  int64_t window_start_ = 0;
  size_t window_pos_ = 0;
  size_t window_len_ = 0;
  uint8_t window_[4096];
};

// The top byte is widened to uint32_t so that shifting it into bit 31 is not a signed shift.
int32_t LittleInt32(const uint8_t* b) {
  return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

// A member name must stay a plain file name inside the temporary folder.
bool IsSafeMemberName(const std::string& name) {
  // The set of refused characters includes NUL, hence the explicit length 3; ".." anywhere in the
  // name also refuses it.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos && name.find("..") == std::string::npos;
}

// "a/b\c.png" gives "c.png"; a name with no separator is returned whole.
const char* LastComponent(const char* name) {
  const char* last = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') last = p + 1;
  return last;
}

// At most kPathSize - 1 characters are copied and then terminated; memmove allows out and text to
// overlap.
void CopyPath(char* out, const char* text) {
  size_t n = strnlen(text, MediaArchive::kPathSize - 1);
  std::memmove(out, text, n);
  out[n] = 0;
}

// lastTemp is emptied even when unlink fails, so a file is deleted at most once through the
// record.
void DeleteLastTemp(MediaArchive* record) {
  if (record->lastTemp[0]) unlink(record->lastTemp);
  record->lastTemp[0] = 0;
}

// offset and packedSize are kept as the directory stores them; position is the absolute place in
// the file derived from offset.
struct Member {
  std::string name;
  int32_t offset = 0;
  int32_t packedSize = 0;
  int64_t position = 0;
};

enum class Lookup { kFound, kNotFound, kNoArchive };

// Finds the member for wanted (compared without case) in the open archive.
Lookup FindMember(ArchiveReader& reader, const char* wanted, Member& member) {
  uint8_t trailer[kTrailerSize];
  // A file shorter than the trailer, or one that cannot be read, counts as not found rather than
  // as a non-archive, so the record stays enabled.
  if (!reader.ReadAt(reader.Size() - kTrailerSize, trailer, sizeof trailer)) return Lookup::kNotFound;
  if (std::memcmp(trailer, kMagic, sizeof kMagic) != 0) return Lookup::kNoArchive;
  const int32_t directoryOffset = LittleInt32(trailer + 3);
  // A negative offset counts from the end: size 10000 and offset -300 put the directory at 9700.
  // Member offsets are converted the same way.
  const bool fromEnd = directoryOffset < 0;
  const int64_t directory = fromEnd ? reader.Size() + directoryOffset : directoryOffset;
  if (directory < 0 || directory >= reader.Size()) return Lookup::kNotFound;

  reader.Seek(directory);
  char name[256];
  for (;;) {
    uint8_t length = 0;
    uint8_t fields[8];
    // Each entry is a length byte, that many name bytes, then offset and packed size as
    // little-endian 32-bit values. A zero length byte or the end of the file ends the search.
    if (!reader.Next(&length, 1) || length == 0) return Lookup::kNotFound;
    if (!reader.Next(name, length) || !reader.Next(fields, sizeof fields)) return Lookup::kNotFound;
    std::string entry(name, length);
    // Entries with unsafe names are skipped, not matched, and the search goes on past them; the
    // first case-insensitive match wins.
    if (!IsSafeMemberName(entry) || morvane::CompareNoCase(entry.c_str(), wanted) != 0) continue;
    member.name = entry;
    member.offset = LittleInt32(fields);
    member.packedSize = LittleInt32(fields + 4);
    member.position = fromEnd ? reader.Size() + member.offset : member.offset;
    return Lookup::kFound;
  }
}

// Reads and decodes the member; the codec holds the decoded bytes.
bool DecodeMember(ArchiveReader& reader, const Member& member, LzCodec& codec) {
  // A negative size or a member running past the end is refused before the buffer is allocated, so
  // a directory entry cannot ask for more bytes than the file holds.
  if (member.packedSize < 0 || member.position < 0 || member.position > reader.Size() ||
      member.packedSize > reader.Size() - member.position)
    return false;
  std::vector<uint8_t> packed(static_cast<size_t>(member.packedSize));
  if (!reader.ReadAt(member.position, packed.data(), packed.size())) return false;
  codec.mode = 1;
  codec.Decode(packed.data(), member.packedSize);
  return codec.Succeeded();
}

std::string TemporaryPathFor(const Member& member) {
  std::string path = PlatformExtractFolder() + "kst";
  // Two letters taken from the low bytes of offset and packed size keep same-named members from
  // different places apart. Offset 0x1234 gives 0x34 = 52, and 52 % 26 = 0 gives 'A'.
  path += static_cast<char>('A' + (static_cast<uint32_t>(member.offset) & 0xFF) % 26);
  path += static_cast<char>('A' + (static_cast<uint32_t>(member.packedSize) & 0xFF) % 26);
  return path + member.name;
}

// Writes the bytes to a new file of that name; false (and no file left) when
// the file cannot be created afresh or written in full.
bool WriteTemporaryFile(const std::string& path, const uint8_t* bytes, int32_t length) {
  // Any earlier file of that name is removed before the new one is created.
  unlink(path.c_str());
  int fd = PlatformOpenExtractFile(path.c_str());
  if (fd < 0) return false;
  bool ok = length == 0 || morvane::WriteFully(fd, bytes, static_cast<size_t>(length));
  // close is checked as well, and it runs even after a failed write, so the descriptor is always
  // closed.
  ok = close(fd) == 0 && ok;
  if (!ok) unlink(path.c_str());
  return ok;
}

}  // namespace

int OpenPackedMedia(MediaArchive* record, const char* name, char* result) {
  // The previous extraction is deleted before any early return, so the last answer from this
  // record stops being valid as soon as this call starts.
  if (record) DeleteLastTemp(record);
  if (!name || !*name || strnlen(name, MediaArchive::kPathSize) >= MediaArchive::kPathSize) {
    if (result) result[0] = 0;
    return 0;
  }

  // Callers often resolve a name in place: result may be name's own buffer.
  const std::string requested(name);
  // A plain file of that name is only opened to test that it exists, then closed. Its own name is
  // answered, and no archive is read.
  int plain = morvane::OpenFileForReading(requested.c_str());
  if (plain >= 0) {
    morvane::CloseHostFile(plain);
    if (result) CopyPath(result, requested.c_str());
    return 1;
  }

  // With no record only plain files count, and result is left as it was.
  if (!record) return 0;
  if (!record->enabled) {
    PlatformMediaNotFound(0, requested.c_str());
    return 0;
  }
  bool folder = false;
  int fd = record->path[0] ? morvane::OpenFileForReading(record->path, &folder) : -1;
  if (fd < 0 && folder && PlatformFoldersOpenForReading()) {
    // Where a folder opens as a file, an archive named by one is open but its
    // trailer cannot be read: the name is not in it, and the record stays on
    // (start-up names the program's folder). Nothing in the folder is read.
    if (result) result[0] = 0;
    PlatformMediaNotFound(3, requested.c_str());
    return 0;
  }
  // An archive that cannot be opened disables the record until SetArchiveNames runs. The first
  // argument is 1 when a named archive failed and 2 when no archive was named.
  if (fd < 0) {
    record->enabled = 0;
    PlatformMediaNotFound(record->path[0] ? 1 : 2, requested.c_str());
    return 0;
  }
  if (result) result[0] = 0;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    morvane::CloseHostFile(fd);
    return 0;
  }
  ArchiveReader reader(fd, st.st_size);
  Member member;
  // Only the last component is looked up: "gfx/a.png" searches for "a.png".
  const Lookup found = FindMember(reader, LastComponent(requested.c_str()), member);
  // A file without the trailer bytes disables the record; a name that is simply absent does not.
  if (found == Lookup::kNoArchive) record->enabled = 0;
  if (found == Lookup::kNotFound) PlatformMediaNotFound(3, requested.c_str());
  if (found != Lookup::kFound) {
    morvane::CloseHostFile(fd);
    return 0;
  }

  // The codec's tables are large: keep them off the caller's stack.
  auto codec = std::make_unique<LzCodec>();
  const bool decoded = DecodeMember(reader, member, *codec);
  // The archive is closed before anything is written; the decoded bytes stay in the codec.
  morvane::CloseHostFile(fd);
  if (!decoded) return 0;

  // A path too long for lastTemp answers 0 without writing anything.
  const std::string temporary = TemporaryPathFor(member);
  if (temporary.size() >= MediaArchive::kPathSize ||
      !WriteTemporaryFile(temporary, codec->Output(), codec->OutputLength()))
    return 0;
  // The path is recorded so that the next call on this record, or its release, deletes the file.
  CopyPath(record->lastTemp, temporary.c_str());
  if (result) CopyPath(result, temporary.c_str());
  return 1;
}

void SetArchiveNames(const EngineString& mediaArchive, const EngineString& musicArchive) {
  // Each record is enabled again and its previous extraction deleted even when the new name is too
  // long to keep.
  auto set = [](MediaArchive* record, const EngineString& name) {
    if (!record) return;
    record->enabled = 1;
    DeleteLastTemp(record);
    const char* text = name.CStr();
    if (std::strlen(text) < MediaArchive::kPathSize)
      CopyPath(record->path, text);
    else
      record->path[0] = 0;
  };
  set(MediaPackRecord, mediaArchive);
  set(MusicPackRecord, musicArchive);
}

void CreateMediaArchives() {
  // Releasing first means a second call frees the old records and their files rather than dropping
  // them.
  ReleaseMediaArchives();
  MusicPackRecord = new MediaArchive;
  MediaPackRecord = new MediaArchive;
}

void ReleaseMediaArchives() {
  // Going through the globals' addresses lets each one be set to null after its delete; a null
  // record is skipped.
  for (MediaArchive** record : {&MediaPackRecord, &MusicPackRecord}) {
    if (!*record) continue;
    DeleteLastTemp(*record);
    delete *record;
    *record = nullptr;
  }
}
