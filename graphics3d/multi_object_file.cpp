#include "multi_object_file.h"

#include <cstring>

#include "engine_string.h"
#include "error_log.h"
#include "host_paths.h"
#include "ini_files.h"
#include "numbers.h"
#include "object_file_io.h"
#include "packed_media.h"

namespace {

int CountOf(const IniSectionIndex& section) {
  return morvane::ToInt(TextToNumber(section.Lookup("count").CStr()));
}

// The file name up to and including its last '/' or '\'.
std::string FolderOf(const char* fileName) {
  const char* last = nullptr;
  for (const char* p = fileName; *p; ++p)
    if (*p == '/' || *p == '\\') last = p;
  return last ? std::string(fileName, static_cast<size_t>(last - fileName + 1)) : std::string();
}

// A "ta"/"tb" value: numbered from 1, so values above 0 drop by one; 0 and
// a missing key select the first texture, negative values none. A value
// that selects beyond the file's texture list selects none as well: that
// mesh is drawn without the texture and the rest of the file still loads.
int32_t TextureChoice(const IniSectionIndex& objects, int object, const char* suffix, int textureCount) {
  const std::string key = std::to_string(object) + suffix;
  const EngineString value = objects.Lookup(key.c_str());
  const bool present = std::strcmp(value.CStr(), "NO_DATA") != 0;
  int32_t index = morvane::ToInt(TextToNumber(value.CStr()));
  if (index > 0) --index;
  if (present && index >= textureCount) index = -1;
  return index;
}

}  // namespace

bool IsMultiObjectFile(const char* fileName) {
  uint8_t head[4];
  return ReadObjectFilePrefix(fileName, head, 4) == 4 && std::memcmp(head, ";DDW", 4) == 0;
}

bool LoadMultiObjectMeshes(const char* fileName, GrowableArray<MeshObjectX>& meshes,
                           std::vector<std::string>& texturePaths) {
  meshes.Release();
  texturePaths.clear();
  if (fileName == nullptr) return true;

  // A private table, never the program's current INI file, never written.
  IniTable table;
  std::string resolved;
  ObjectFileBytes bytes;
  if (!morvane::ResolveMediaForReading(fileName, resolved) ||
      ReadObjectFile(resolved.c_str(), bytes) != ObjectFileRead::kOk)
    return true;
  table.Parse(reinterpret_cast<const char*>(bytes.data.get()), bytes.size);
  // Each section is indexed once: a file of many objects loads in time
  // linear in its size.
  const IniSectionIndex textures(table, "textures");
  const IniSectionIndex objects(table, "objects");

  const int textureCount = CountOf(textures);
  const int objectCount = CountOf(objects);
  // Counts beyond what the file could list mark a broken description.
  if (static_cast<uint64_t>(textureCount > 0 ? textureCount : 0) > bytes.size ||
      static_cast<uint64_t>(objectCount > 0 ? objectCount : 0) > bytes.size) {
    AppendErrorLog("# read error");
    AppendErrorLog(fileName);
    return false;
  }

  const std::string folder = FolderOf(fileName);
  if (textureCount > 0) {
    texturePaths.reserve(static_cast<size_t>(textureCount));
    for (int i = 1; i <= textureCount; ++i)
      texturePaths.push_back(folder + textures.Lookup(std::to_string(i).c_str()).CStr());
  }
  if (objectCount > 0) {
    meshes.Reserve(objectCount);
    meshes.Resize(objectCount);
    for (int i = 1; i <= objectCount; ++i) {
      MeshObjectX& mesh = meshes[i - 1];
      const std::string path = folder + objects.Lookup(std::to_string(i).c_str()).CStr();
      char found[MediaArchive::kPathSize] = {};
      const bool inArchive = OpenPackedMedia(MediaPackRecord, path.c_str(), found) && found[0] != '\0';
      mesh.LoadDdd(inArchive ? found : path.c_str());
      mesh.textureA = TextureChoice(objects, i, "ta", textureCount);
      mesh.textureB = TextureChoice(objects, i, "tb", textureCount);
      mesh.BuildDrawData();
      mesh.ComputeFrameBounds();
    }
  }
  return true;
}
