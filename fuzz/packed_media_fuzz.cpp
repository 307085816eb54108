// The packed archive reader: any file as an archive gives an answer without
// reading outside it, and a member it extracts lies in the temporary folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine_string.h"
#include "packed_media.h"

namespace {
std::string Folder;
std::string ArchivePath;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/packed_media_fuzz_XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  Folder = std::string(pattern) + "/";
  setenv("TMPDIR", Folder.c_str(), 1);
  ArchivePath = Folder + "archive.pak";
  CreateMediaArchives();
  std::atexit([] {
    ReleaseMediaArchives();
    std::filesystem::remove_all(Folder);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(ArchivePath, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  SetArchiveNames(EngineString(ArchivePath.c_str()), EngineString(""));
  for (const char* name : {"a.png", "gfx/A.PNG", "music.ogg", "x\\..\\b"}) {
    char result[1024];
    if (OpenPackedMedia(MediaPackRecord, name, result) && std::strcmp(result, name) != 0) {
      // Not a plain file of that name: an extracted member.
      if (std::strncmp(result, Folder.c_str(), Folder.size()) != 0 || std::strchr(result + Folder.size(), '/'))
        std::abort();
      if (access(result, F_OK) != 0) std::abort();
    }
  }
  return 0;
}
