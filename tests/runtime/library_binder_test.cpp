// The dynamic-library binder: libraries load once under their lower-case
// name, the caller's own spelling is tried first, and failures leave the
// slot null without caching anything.
#include "library_binder.h"

#include <dlfcn.h>

#include <cctype>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

extern bool TestBindingDebugMode;

namespace {

using UnaryMath = double (*)(double);
using VersionText = const char* (*)();

int CachedCount() { return Libraries.names.Count(); }
// A non-null slot value, so a failed bind is seen to clear it.
double NotBound(double) { return 0; }

}  // namespace

TEST(LibraryBinder, LoadsALibraryOnceUnderItsLowerCaseName) {
  int before = CachedCount();
  EngineString library = "LIBM.so.6";
  UnaryMath cosine = nullptr, sine = nullptr;
  BindLibraryFunction(library, "cos", &cosine);
  EXPECT_STREQ(library.CStr(), "libm.so.6") << "the caller's text is lower-cased";
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0), 1.0);
  EngineString again = "libm.so.6";
  BindLibraryFunction(again, "sin", &sine);
  ASSERT_NE(sine, nullptr);
  EXPECT_EQ(sine(0), 0.0);
  EXPECT_EQ(CachedCount(), before + 1);
  EXPECT_NE(Libraries.Find("libm.so.6"), nullptr);
}

TEST(LibraryBinder, TriesTheCallersOwnSpellingBeforeTheLowerCaseOne) {
  // A library whose file name has capitals loads only by that spelling.
  void* z = dlopen("libz.so.1", RTLD_NOW);
  ASSERT_NE(z, nullptr);
  Dl_info info{};
  ASSERT_NE(dladdr(dlsym(z, "zlibVersion"), &info), 0);
  std::string t = (fs::temp_directory_path() / "morvane-libs-XXXXXX").string();
  std::string folder = mkdtemp(t.data());
  std::string path = folder + "/LibZCopy.so";
  fs::copy_file(info.dli_fname, path);

  EngineString library = path.c_str();
  VersionText version = nullptr;
  BindLibraryFunction(library, "zlibVersion", &version);
  ASSERT_NE(version, nullptr);
  EXPECT_NE(version()[0], 0);
  std::string key = path;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_STREQ(library.CStr(), key.c_str());
  EXPECT_NE(Libraries.Find(EngineString(key.c_str())), nullptr);
  fs::remove_all(folder);
  dlclose(z);
}

TEST(LibraryBinder, FailuresLeaveTheSlotNull) {
  int before = CachedCount();
  TestBindingDebugMode = true;
  EngineString missing = "NoSuchLibrary.DLL";
  UnaryMath slot = &NotBound;
  BindLibraryFunction(missing, "cos", &slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_STREQ(missing.CStr(), "nosuchlibrary.dll");
  EXPECT_EQ(CachedCount(), before) << "a library that failed is not cached";
  TestBindingDebugMode = false;

  EngineString empty = "";
  slot = &NotBound;
  BindLibraryFunction(empty, "cos", &slot);
  EXPECT_EQ(slot, nullptr) << "an empty name is no library";

  // A present library without the function stays cached.
  EngineString library = "libm.so.6";
  slot = &NotBound;
  BindLibraryFunction(library, "noSuchFunction", &slot);
  EXPECT_EQ(slot, nullptr);
  BindLibraryFunction(library, "", &slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_NE(Libraries.Find("libm.so.6"), nullptr);
}
