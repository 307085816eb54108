/*
 * Tests OpenPackedMedia, which resolves a media name to an existing plain file or to a member of
 * the named archive. A member is extracted into the temporary folder, and the resulting path is
 * written into the caller's buffer. Archives are built with PackedArchiveWriter and named through
 * SetArchiveNames, and the global MediaPackRecord and MusicPackRecord are created and released
 * around every test. The cases cover lookup by last path component, one temporary file at a time,
 * what disables a record, refusal of damaged archives and unsafe names, and never writing through
 * a link.
 */
#include "packed_media.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packed_archive_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = PackedArchiveWriter::Bytes;

// Each test gets a folder of its own: the archives and plain files live in
// it and its "tmp/" subfolder is the temporary folder, so every extracted
// file can be seen (and nothing escapes unnoticed).
class PackedMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/packed_media_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    temp_ = root_ / "tmp";
    fs::create_directory(temp_);
    const char* old = std::getenv("TMPDIR");
    if (old) oldTmpdir_ = old, hadTmpdir_ = true;
    // Set before the records are created, so extracted files land in tmp/ where TempFiles can list
    // them.
    setenv("TMPDIR", (temp_.string() + "/").c_str(), 1);
    CreateMediaArchives();
  }
  void TearDown() override {
    // Releasing the records first removes any extracted file before TMPDIR is restored and the
    // folder deleted.
    ReleaseMediaArchives();
    if (hadTmpdir_)
      setenv("TMPDIR", oldTmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    fs::remove_all(root_);
  }

  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = (root_ / name).string();
    // Writes under the test folder and returns the full path, which tests then use as an archive
    // or plain file name.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  std::string Write(const std::string& name, const std::string& text) { return Write(name, Bytes(text.begin(), text.end())); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Names the archive for the media record (the music record gets none).
  void UseArchive(const std::string& path) { SetArchiveNames(EngineString(path.c_str()), EngineString("")); }

  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(temp_)) names.push_back(e.path().filename().string());
    return names;
  }

  // The buffer is preset to "untouched", so a test can tell a call that left it alone from one
  // that cleared it to an empty string on a miss.
  int Lookup(const char* name, std::string* result = nullptr) {
    char buffer[1024];
    std::strcpy(buffer, "untouched");
    int r = OpenPackedMedia(MediaPackRecord, name, buffer);
    if (result) *result = buffer;
    return r;
  }

  fs::path root_, temp_;
  std::string oldTmpdir_;
  bool hadTmpdir_ = false;
};

TEST_F(PackedMediaTest, PlainFileWinsAndTheArchiveIsNotOpened) {
  std::string plain = Write("title.png", "plain bytes");
  // A broken archive would be disabled by any lookup that opened it.
  UseArchive(Write("broken.pak", "not an archive at all"));
  std::string result;
  EXPECT_EQ(Lookup(plain.c_str(), &result), 1);
  // The existing path comes back unchanged and no temporary file is made.
  EXPECT_EQ(result, plain);
  EXPECT_EQ(MediaPackRecord->enabled, 1);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(PackedMediaTest, MemberFoundByLastComponentWithoutCase) {
  PackedArchiveWriter w;
  w.AddMember("other.bmp", "other content");
  w.AddMember("player.png", "player content");
  UseArchive(Write("media.pak", w.Build()));
  struct Case {
    const char* request;
    bool found;
  };
  const Case cases[] = {
      {"gfx/Player.PNG", true}, {"gfx\\sub\\PLAYER.png", true}, {"player.png", true},
      {"player", false},        {"gfx/", false},                {"layer.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    std::string result;
    ASSERT_EQ(Lookup(c.request, &result), c.found ? 1 : 0);
    if (c.found) {
      EXPECT_EQ(Read(result), "player content");
      // The file is extracted into the temporary folder under a five-character prefix followed by
      // the member's name.
      EXPECT_EQ(fs::path(result).parent_path(), temp_);
      EXPECT_EQ(fs::path(result).filename().string().substr(5), "player.png");
    } else {
      EXPECT_EQ(result, "");
    }
  }
  EXPECT_EQ(MediaPackRecord->enabled, 1);
}

TEST_F(PackedMediaTest, DirectoryAndMembersCountedFromTheEnd) {
  PackedArchiveWriter w;
  w.AddPadding(50);
  w.AddMember("a.txt", "first member");
  w.AddMember("b.txt", std::string(5000, 'b'));
  Bytes archive = w.Build(/*fromEnd=*/true);
  // Trailer offset: the directory starts this many bytes before the end.
  int32_t offset = archive[archive.size() - 4] | archive[archive.size() - 3] << 8 |
                   archive[archive.size() - 2] << 16 | archive[archive.size() - 1] << 24;
  // The last four bytes hold a little-endian offset; built from the end, it is negative and counts
  // back from the end of the file.
  ASSERT_EQ(offset, -(1 + 5 + 8) * 2 - 1 - 7);
  UseArchive(Write("media.pak", archive));
  std::string result;
  ASSERT_EQ(Lookup("B.TXT", &result), 1);
  EXPECT_EQ(Read(result), std::string(5000, 'b'));
  ASSERT_EQ(Lookup("a.txt", &result), 1);
  EXPECT_EQ(Read(result), "first member");
}

TEST_F(PackedMediaTest, TemporaryNameCarriesLettersFromOffsetAndSize) {
  PackedArchiveWriter w;
  w.AddPadding(300);
  // 19 bytes that do not compress: one literal run, 4 + 1 + 19 + 3 bytes.
  Bytes stream = PackedArchiveWriter::Pack(Bytes{'n', 'o', 'r', 'e', 'p', 'e', 'a', 't', 's', '-', 'h', 'e', 'r', 'e', '0',
                                                  '1', '2', '3', '4'});
  ASSERT_EQ(stream.size(), 27u);
  w.AddStream("Menu.PNG", stream);
  UseArchive(Write("media.pak", w.Build()));
  std::string result;
  ASSERT_EQ(Lookup("gfx/menu.png", &result), 1);
  // The name keeps the archive's own spelling, Menu.PNG, not the requested menu.png.
  EXPECT_EQ(result, temp_.string() + "/kstSBMenu.PNG");
  EXPECT_EQ(Read(result), "norepeats-here01234");
}

TEST_F(PackedMediaTest, WrongMagicDisablesTheRecordUntilRenamed) {
  PackedArchiveWriter w;
  w.AddMember("a.txt", "content");
  Bytes good = w.Build();
  Bytes bad = good;
  bad[bad.size() - 7] = 'K';
  std::string path = Write("media.pak", bad);
  UseArchive(path);
  std::string result;
  // A bad archive fails the lookup and turns the record off.
  EXPECT_EQ(Lookup("a.txt", &result), 0);
  EXPECT_EQ(MediaPackRecord->enabled, 0);
  // Repaired on disk, but the record stays off: the result is not touched.
  Write("media.pak", good);
  EXPECT_EQ(Lookup("a.txt", &result), 0);
  EXPECT_EQ(result, "untouched");
  // Naming the archive again turns the record back on, and the repaired file is read.
  UseArchive(path);
  EXPECT_EQ(Lookup("a.txt", &result), 1);
  EXPECT_EQ(Read(result), "content");
}

TEST_F(PackedMediaTest, ArchiveThatCannotBeOpenedDisablesTheRecord) {
  struct Case {
    const char* what;
    std::string path;
  };
  // Each way an archive can fail to open leaves the buffer untouched and disables the record.
  const Case cases[] = {
      {"a folder, as at start-up", root_.string()},
      {"a missing file", (root_ / "missing.pak").string()},
      {"no name", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseArchive(c.path);
    std::string result;
    EXPECT_EQ(Lookup("a.txt", &result), 0);
    EXPECT_EQ(result, "untouched");
    EXPECT_EQ(MediaPackRecord->enabled, 0);
  }
}

TEST_F(PackedMediaTest, EachLookupDeletesThePreviousTemporaryFile) {
  PackedArchiveWriter w;
  w.AddMember("a.txt", "alpha");
  w.AddMember("b.txt", "beta");
  UseArchive(Write("media.pak", w.Build()));
  std::string first, second;
  ASSERT_EQ(Lookup("a.txt", &first), 1);
  ASSERT_EQ(Lookup("b.txt", &second), 1);
  // Only the latest extracted file exists, because the next lookup deletes the one before.
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(Read(second), "beta");
  // A miss deletes it too, and so does naming the archives again.
  EXPECT_EQ(Lookup("c.txt"), 0);
  EXPECT_FALSE(fs::exists(second));
  ASSERT_EQ(Lookup("a.txt", &first), 1);
  UseArchive(Write("media.pak", w.Build()));
  EXPECT_FALSE(fs::exists(first));
  ASSERT_EQ(Lookup("a.txt", &first), 1);
  // Releasing the records removes the last one as well.
  ReleaseMediaArchives();
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(PackedMediaTest, DamagedArchivesAnswerFailureAndLeaveNoFile) {
  const Bytes goodStream = PackedArchiveWriter::Pack(Bytes(3000, 'x'));
  Bytes cutStream(goodStream.begin(), goodStream.begin() + goodStream.size() / 2);
  Bytes lyingStream = goodStream;
  lyingStream[3] = 0x7F;  // declares about 2 GB
  struct Case {
    const char* what;
    Bytes archive;
  };
  auto withStream = [](const Bytes& stream) {
    PackedArchiveWriter w;
    w.AddStream("a.txt", stream);
    return w.Build();
  };
  auto withEntry = [](int32_t offset, int32_t size, bool fromEnd = false) {
    PackedArchiveWriter w;
    w.AddPadding(64);
    w.AddRawEntry("a.txt", offset, size);
    return w.Build(fromEnd);
  };
  auto withTrailer = [](int32_t directoryOffset) {
    PackedArchiveWriter w;
    w.AddMember("a.txt", "content");
    Bytes b = w.Build();
    for (int k = 0; k < 4; ++k) b[b.size() - 4 + k] = static_cast<uint8_t>(static_cast<uint32_t>(directoryOffset) >> (8 * k));
    return b;
  };
  auto unterminated = [] {
    PackedArchiveWriter w;
    w.AddMember("b.txt", "content");
    return w.Build(false, /*terminate=*/false);
  };
  // Bounds are checked for member offsets and sizes, counted from either end, for the stream's
  // declared length and for the directory. Each failure clears the buffer and leaves no temporary
  // file, and unlike a bad archive, it keeps the record on.
  const Case cases[] = {
      {"member beyond the end", withEntry(1 << 20, 10)},
      {"packed size beyond the end", withEntry(0, 1 << 30)},
      {"negative packed size", withEntry(0, -5)},
      {"negative member offset", withEntry(-40, 10)},
      {"member before the start, counted from the end", withEntry(-100000, 10, true)},
      {"stream cut short", withStream(cutStream)},
      {"stream declares more than it holds", withStream(lyingStream)},
      {"empty stream", withStream({})},
      {"directory beyond the end", withTrailer(1 << 24)},
      {"directory before the start", withTrailer(-(1 << 24))},
      {"directory runs into the trailer", unterminated()},
      {"file shorter than the trailer", Bytes{'k', 's', 'T'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseArchive(Write("media.pak", c.archive));
    std::string result;
    EXPECT_EQ(Lookup("a.txt", &result), 0);
    EXPECT_EQ(result, "");
    EXPECT_EQ(MediaPackRecord->enabled, 1);
    EXPECT_TRUE(TempFiles().empty());
  }
}

TEST_F(PackedMediaTest, MemberNamesThatCouldLeaveTheFolderAreRefused) {
  PackedArchiveWriter w;
  // An entry whose name has a zero byte followed by a path out of the folder is skipped, as are
  // names containing two dots, so a.txt resolves to the later good entry.
  w.AddMember(std::string("a.txt\0/../../escape", 19), "from a bad entry");
  w.AddMember("a..b", "dots");
  w.AddMember("..", "parent");
  w.AddMember("a.txt", "from the good entry");
  UseArchive(Write("media.pak", w.Build()));
  std::string result;
  ASSERT_EQ(Lookup("a.txt", &result), 1);
  EXPECT_EQ(Read(result), "from the good entry");
  EXPECT_EQ(Lookup("a..b", &result), 0);
  EXPECT_EQ(Lookup("x/..", &result), 0);
  // Everything under the test folder lies in tmp/ or is the archive itself, so no member was
  // written anywhere else.
  for (const auto& e : fs::recursive_directory_iterator(root_))
    EXPECT_TRUE(e.path().string().rfind(temp_.string(), 0) == 0 || e.path().filename() == "media.pak") << e.path();
}

TEST_F(PackedMediaTest, TemporaryFileIsNeverWrittenThroughALink) {
  PackedArchiveWriter w;
  w.AddMember("a.txt", "member");
  UseArchive(Write("media.pak", w.Build()));
  std::string result;
  ASSERT_EQ(Lookup("a.txt", &result), 1);
  // Releasing and recreating the records deletes the extracted file, so a link can take its place.
  // Offset and size are unchanged, so the next lookup uses the same name.
  ReleaseMediaArchives();
  CreateMediaArchives();
  UseArchive((root_ / "media.pak").string());

  std::string victim = Write("victim.txt", "precious");
  fs::create_symlink(victim, result);
  // The lookup replaces the link with a real file instead of following it, so the link's target
  // keeps its content.
  ASSERT_EQ(Lookup("a.txt", &result), 1);
  EXPECT_EQ(Read(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(result));
  EXPECT_EQ(Read(result), "member");

  // Something that cannot be replaced in the way: failure, not success.
  ReleaseMediaArchives();
  CreateMediaArchives();
  UseArchive((root_ / "media.pak").string());
  // A folder with content in it stands where the file must go.
  fs::create_directory(result);
  fs::create_directory(fs::path(result) / "inside");
  EXPECT_EQ(Lookup("a.txt", &result), 0);
  EXPECT_EQ(result, "");
}

TEST_F(PackedMediaTest, EmptyMemberGivesEmptyFile) {
  PackedArchiveWriter w;
  w.AddMember("empty.ini", "");
  UseArchive(Write("media.pak", w.Build()));
  std::string result;
  // An empty member still yields a file, of size 0.
  ASSERT_EQ(Lookup("empty.ini", &result), 1);
  EXPECT_TRUE(fs::exists(result));
  EXPECT_EQ(fs::file_size(result), 0u);
}

TEST_F(PackedMediaTest, NamesThatCannotBeLookedUp) {
  PackedArchiveWriter w;
  w.AddMember("a.txt", "content");
  UseArchive(Write("media.pak", w.Build()));
  std::string result;
  // An empty name and one too long for the 1024-byte buffer both miss without disabling the
  // record.
  EXPECT_EQ(Lookup("", &result), 0);
  EXPECT_EQ(result, "");
  std::string longName(1100, 'a');
  EXPECT_EQ(Lookup(longName.c_str(), &result), 0);
  EXPECT_EQ(result, "");
  EXPECT_EQ(MediaPackRecord->enabled, 1);
  // Without a record only plain files are found.
  char buffer[1024] = "x";
  // With a null record there is no archive to search, but plain files are still found.
  EXPECT_EQ(OpenPackedMedia(nullptr, "a.txt", buffer), 0);
  std::string plain = Write("plain.txt", "p");
  EXPECT_EQ(OpenPackedMedia(nullptr, plain.c_str(), buffer), 1);
  EXPECT_EQ(std::string(buffer), plain);
}

TEST_F(PackedMediaTest, NameResolvedInItsOwnBuffer) {
  PackedArchiveWriter w;
  w.AddMember("song.ogg", "tune");
  UseArchive(Write("media.pak", w.Build()));
  char buffer[1024] = "music/SONG.ogg";
  // Name and result may share one buffer: a hit leaves the extracted path, a plain file leaves its
  // own path, and a miss leaves an empty string.
  ASSERT_EQ(OpenPackedMedia(MediaPackRecord, buffer, buffer), 1);
  EXPECT_EQ(Read(buffer), "tune");
  std::string plain = Write("plain.ogg", "p");
  std::strcpy(buffer, plain.c_str());
  ASSERT_EQ(OpenPackedMedia(MediaPackRecord, buffer, buffer), 1);
  EXPECT_EQ(std::string(buffer), plain);
  std::strcpy(buffer, "missing.ogg");
  EXPECT_EQ(OpenPackedMedia(MediaPackRecord, buffer, buffer), 0);
  EXPECT_EQ(std::string(buffer), "");
}

TEST_F(PackedMediaTest, RecordsAreSeparate) {
  PackedArchiveWriter music, media;
  music.AddMember("song.ogg", "music");
  media.AddMember("song.ogg", "media");
  SetArchiveNames(EngineString(Write("media.pak", media.Build()).c_str()),
                  EngineString(Write("music.pak", music.Build()).c_str()));
  char a[1024], b[1024];
  // Each record searches only its own archive, so the same member name gives each record's own
  // content.
  ASSERT_EQ(OpenPackedMedia(MusicPackRecord, "song.ogg", a), 1);
  EXPECT_EQ(Read(a), "music");
  // The same member name from the other archive: a file of its own.
  ASSERT_EQ(OpenPackedMedia(MediaPackRecord, "Song.OGG", b), 1);
  EXPECT_EQ(Read(b), "media");
}

}  // namespace
