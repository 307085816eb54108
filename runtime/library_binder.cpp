/*
 * Opens shared libraries with dlopen and returns function addresses from them with dlsym. Each
 * opened handle stays in the Libraries cache under its lower-cased name until the cache is
 * destroyed.
 */
#include "library_binder.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "binding.h"
#include "program_control.h"

LibraryCache::~LibraryCache() {
  for (void* handle : handles)
    if (handle) dlclose(handle);
  handles.Release();
  names.Release();
}

void* LibraryCache::Find(const EngineString& name) const {
  // Exact byte comparison, so a lookup must use the lower-cased name.
  for (int i = 0; i < names.Count(); ++i)
    if (names[i].Length() == name.Length() && std::memcmp(names[i].CStr(), name.CStr(), name.Length()) == 0)
      return handles[i];
  return nullptr;
}

void* BindLibraryAddress(EngineString& library, const EngineString& function) {
  std::string spelling(library.CStr(), library.Length());
  // The caller's name is lower-cased in place (ASCII A-Z only). The original spelling, kept in
  // spelling, is tried first when opening.
  for (uint32_t i = 0; i < library.length; ++i)
    if (library.buffer[i] >= 'A' && library.buffer[i] <= 'Z') library.buffer[i] = static_cast<char>(library.buffer[i] + 32);

  void* handle = Libraries.Find(library);
  if (!handle) {
    // An empty name would give the program's own symbols: not a library.
    if (!spelling.empty()) {
      handle = dlopen(spelling.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle && spelling != library.CStr()) handle = dlopen(library.CStr(), RTLD_NOW | RTLD_LOCAL);
    }
    // A failed load is not cached, so the next call tries again.
    if (!handle) {
      if (PlatformDebugMode()) DebugOutput(std::string("Failed to load: ").append(library.CStr()).c_str());
      return nullptr;
    }
    Libraries.handles.Add(handle);
    Libraries.names.Add(library);
  }
  // A missing function gives null, but the library stays cached.
  return dlsym(handle, function.CStr());
}
