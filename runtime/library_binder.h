// Dynamic-library binder: binds a program's declarations of functions that
// live in other shared libraries, by name, at run time.
//
// Each library is loaded once and kept in the LibraryCache, keyed by its name
// in lower case, until the program ends; a library that fails to load is not
// cached, so a later binding tries again. The caller's library name is
// turned into lower case in place. Loading tries the caller's own spelling
// first (names are case-sensitive here), then the lower-case one. In debug
// mode a failed load sends "Failed to load: " and the name to the debugger.
//
// Relies on dlopen/dlsym, GrowableArray, EngineString, DebugOutput
// (program_control.h) and the binding's debug-mode flag.
#pragma once

#include <type_traits>

#include "engine_string.h"
#include "growable_array.h"

class LibraryCache {
 public:
  LibraryCache() = default;
  LibraryCache(const LibraryCache&) = delete;
  LibraryCache& operator=(const LibraryCache&) = delete;
  // Releases every loaded library.
  ~LibraryCache();

  // The handle cached under exactly this name, or null.
  void* Find(const EngineString& name) const;

  GrowableArray<EngineString> names;
  GrowableArray<void*> handles;
};

// Defined with the runtime's other static tables.
extern LibraryCache Libraries;

// The address of the named function of the library, or null (library that
// cannot be loaded, or no such function). Lower-cases the library name.
void* BindLibraryAddress(EngineString& library, const EngineString& function);

// Fills the caller's function slot with the bound function, or null.
template <class Function>
  requires std::is_pointer_v<Function> && std::is_function_v<std::remove_pointer_t<Function>>
void BindLibraryFunction(EngineString& library, const EngineString& function, Function* slot) {
  if (slot) *slot = nullptr;
  void* address = BindLibraryAddress(library, function);
  if (slot) *slot = reinterpret_cast<Function>(address);
}
