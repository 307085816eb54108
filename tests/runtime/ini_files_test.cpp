// INI files: the reader's line rules, lookups without case, setting and
// removing values, and writing the table back (at the next open and at exit)
// without losing the old file when the write fails.
#include "ini_files.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packed_archive_writer.h"
#include "packed_media.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

using TempFolder = test_support::TempFolder<EngineString>;
using test_support::ReadBytes;
using test_support::WriteBytes;

// "name:key=value;key=value|name:..." of a table, for whole-table checks.
std::string Describe(const IniTable& t) {
  // Sections are joined by '|' and pairs by ';', so an empty table gives "" and a section without
  // pairs shows only its name and colon.
  std::string out;
  for (const IniSection& s : t.sections) {
    if (!out.empty()) out += '|';
    out += s.name.CStr();
    out += ':';
    for (int i = 0; i < s.pairs.Count(); ++i) {
      if (i) out += ';';
      out += s.pairs[i].key.CStr();
      out += '=';
      out += s.pairs[i].value.CStr();
    }
  }
  return out;
}

// Tests reuse one table with this helper and expect only the new text's content, so Parse replaces
// what the table held.
IniTable& Parsed(IniTable& t, const std::string& text) {
  t.Parse(text.data(), text.size());
  return t;
}

class IniFilesTest : public ::testing::Test {
 protected:
  // Saves and then clears the shared GlobalIni while the member TempFolder still exists, so a
  // dirty table is written into this test's folder and never reaches the next test.
  void TearDown() override {
    GlobalIni.Save();
    GlobalIni.Clear();
  }
  TempFolder dir;
};

}  // namespace

// Keys are trimmed and values lose leading blanks but keep trailing spaces. A pair is dropped when
// its key holds a space, it has no '=', or its value is empty after trimming. A header name ends
// at its first space, and a section without pairs vanishes. Pairs before any header get a section
// with an empty name, and "[]" opens a second section under the previous name. The value splits at
// the first '=', and the UTF-8 and control bytes after "caf" do not survive.
TEST(IniReader, ReadsSectionsAndPairsByTheLineRules) {
  struct Case {
    std::string text;
    std::string table;
  } cases[] = {
      {"[Game]\r\nLevel = 3\r\nname=Bob  \r\n", "Game:Level=3;name=Bob  "},
      {"[My Section]\nk=v\n", "My:k=v"},
      {"[abc]x\nk=v", "abc]x:k=v"},
      {"[  Spaced ]\nk=v", "Spaced:k=v"},
      {"[s]\nmy key=1\nk\nk=\nk =  \t\nok=1", "s:ok=1"},
      {"[A]\n[B]\nk=v", "B:k=v"},
      {"top=1\n[S]\nk=v", ":top=1|S:k=v"},
      {"  ; comment=1\n\t[S]\n;k=v\n  k\t=\tv w \n=empty key", "S:k=v w ;=empty key"},
      {"[S]\na=1\n[]\nb=2", "S:a=1|S:b=2"},
      {"[S]\nk=caf\xc3\xa9\x01\n", "S:k=caf"},
      {"[S]\nk=a=b\n", "S:k=a=b"},
      {"", ""},
      {"[Empty]\n", ""},
  };
  for (const Case& c : cases) {
    IniTable t;
    EXPECT_EQ(Describe(Parsed(t, c.text)), c.table) << c.text;
  }
}

TEST(IniReader, LookupTakesTheFirstMatchWithoutCase) {
  IniTable t;
  Parsed(t, "[Game]\nLevel=3\nlevel=4\n[Other]\nx=1\n[GAME]\nonlyHere=5\n");
  // Both names match without case, and of the duplicate keys Level and level the earlier pair
  // wins.
  EXPECT_STREQ(t.Lookup("game", "LEVEL").CStr(), "3");
  EXPECT_STREQ(t.Lookup("other", "X").CStr(), "1");
  EXPECT_STREQ(t.Lookup("Game", "onlyHere").CStr(), "NO_DATA") << "the second section is not searched";
  EXPECT_STREQ(t.Lookup("None", "x").CStr(), "NO_DATA");
}

// An index of one section answers every lookup as the table does.
TEST(IniReader, ASectionIndexAnswersAsTheTable) {
  IniTable t;
  Parsed(t, "[Game]\nLevel=3\nlevel=4\nName=Bob \n=empty key\n[Other]\nx=1\n[GAME]\nonlyHere=5\nLevel=9\n");
  const char* keys[] = {"Level", "LEVEL", "level", "name", "NAME", "", "x", "onlyHere", "Lev", "Levels", "none"};
  for (const char* section : {"Game", "game", "GAME", "other", "None", ""}) {
    // Each index is built for one section name and must agree with the table on cased, empty,
    // prefix-like and absent keys, finding neither "Lev" nor "Levels" for Level.
    const IniSectionIndex index(t, section);
    for (const char* key : keys)
      EXPECT_STREQ(index.Lookup(key).CStr(), t.Lookup(section, key).CStr()) << section << "/" << key;
  }
  const IniSectionIndex game(t, "gAmE");
  EXPECT_STREQ(game.Lookup("LEVEL").CStr(), "3");  // the first pair of the first section
  EXPECT_STREQ(game.Lookup("").CStr(), "empty key");
  EXPECT_STREQ(game.Lookup("onlyHere").CStr(), "NO_DATA");
}

// However many pairs and sections a file holds, each list is sized as
// adding its elements one by one by its growth rule sizes it: pairs in steps
// of 32, sections from 8 in steps of 16.
TEST(IniReader, ListsAreSizedAsAddingOneByOneSizesThem) {
  // Builds the reference capacity by adding n ints one at a time; for pairs, 32 fit the first size
  // and a 33rd takes it to 64.
  auto addedOneByOne = [](int n, int first, int step) {
    GrowableArray<int> list(step, first);
    for (int i = 0; i < n; ++i) list.Add(i);
    return list.capacity;
  };
  for (int sectionCount : {1, 8, 9, 16, 17, 40}) {
    const int pairCounts[] = {1, 31, 32, 33, 64, 1000};
    std::string text;
    for (int s = 0; s < sectionCount; ++s) {
      text.append("[s").append(std::to_string(s)).append("]\n");
      // pairCounts cycles with the section number, so counts on both sides of each step appear.
      for (int i = 0; i < pairCounts[s % 6]; ++i)
        text.append("k").append(std::to_string(i)).append("=").append(std::to_string(s)).append("\n");
    }
    IniTable t;
    Parsed(t, text);
    ASSERT_EQ(t.sections.Count(), sectionCount);
    EXPECT_EQ(t.sections.capacity, addedOneByOne(sectionCount, 8, 16)) << sectionCount << " sections";
    EXPECT_EQ(t.sections.growthStep, 16);
    for (int s = 0; s < sectionCount; ++s) {
      const GrowableArray<IniPair>& pairs = t.sections[s].pairs;
      ASSERT_EQ(pairs.Count(), pairCounts[s % 6]);
      EXPECT_EQ(pairs.capacity, addedOneByOne(pairs.Count(), 32, 32)) << pairs.Count() << " pairs";
      EXPECT_EQ(pairs.growthStep, 32);
      EXPECT_EQ(pairs.firstSize, 32);
      EXPECT_STREQ(pairs[pairs.Count() - 1].value.CStr(), std::to_string(s).c_str());
    }
  }
}

TEST(IniReader, LinesOfAnyLengthAreReadWhole) {
  std::string value(3000, 'v');
  IniTable t;
  Parsed(t, "[S]\nlong=" + value + "\r\nnext=1\r\n");
  EXPECT_EQ(std::string(t.Lookup("S", "long").CStr()), value);
  EXPECT_STREQ(t.Lookup("S", "next").CStr(), "1");
  // A carriage return that ends one piece still belongs to its line feed.
  std::string key(1020, 'k');
  Parsed(t, "[S]\n" + key + "=ab\r\nz=1");
  // Finding the pair by this key and getting "ab" shows that neither the key nor the value kept
  // the carriage return.
  EXPECT_STREQ(t.Lookup("S", key.c_str()).CStr(), "ab");
}

TEST(IniWriter, SetsAddsAndRemovesPairsAndSections) {
  IniTable t;
  Parsed(t, "[S]\np=1\nq=2\nr=3\n");
  t.Write("s", "Q", "");
  EXPECT_EQ(Describe(t), "S:p=1;r=3");
  Parsed(t, "[S]\np=1\nq=2\nr=3\ns=4\n");
  // The removal leaves s=4 before r=3, so pair order is not kept after a removal.
  t.Write("S", "q", "");
  EXPECT_EQ(Describe(t), "S:p=1;s=4;r=3") << "the last pair takes the freed place";
  EXPECT_EQ(t.dirty, 1);

  t.Write("S", "p", "changed");
  // The new section T is appended, and the write to "t" joins it because section names match
  // without case.
  t.Write("T", "new", "");
  t.Write("t", "other", "x");
  EXPECT_EQ(Describe(t), "S:p=changed;s=4;r=3|T:new=;other=x") << "an added pair keeps even an empty value";

  Parsed(t, "[A]\na=1\n[B]\nb=1\n[C]\nc=1\n");
  // An empty key removes the whole section whatever the value, the last section C moves into A's
  // place, and an absent section changes nothing.
  t.Write("a", "", "ignored");
  EXPECT_EQ(Describe(t), "C:c=1|B:b=1");
  t.Write("missing", "", "");
  EXPECT_EQ(Describe(t), "C:c=1|B:b=1");
}

TEST_F(IniFilesTest, WritesTheTableBackInItsFormat) {
  EngineString file = dir / "game.ini";
  WriteBytes(file, "; settings\n[Game]\nLevel = 3\n");
  OpenIniFile(file);
  EXPECT_STREQ(ReadIniValue("GAME", "level").CStr(), "3");
  WriteIniValue("Game", "Name", "Bob  ");
  WriteIniValue("Empty", "gone", "1");
  WriteIniValue("Empty", "gone", "");
  // Opening another file writes the dirty table back as CRLF lines of key=value without spaces.
  // The comment is dropped and the empty [Empty] header is kept.
  OpenIniFile(dir / "other.ini");
  EXPECT_EQ(ReadBytes(file), "[Game]\r\nLevel=3\r\nName=Bob  \r\n[Empty]\r\n");
  EXPECT_EQ(GlobalIni.sections.Count(), 0) << "the other file does not exist";
  EXPECT_STREQ(GlobalIni.fileName.CStr(), (dir / "other.ini").CStr());

  // Reading it again drops the empty section.
  OpenIniFile(file);
  // The bare header written above is dropped on reading, as sections without pairs are.
  EXPECT_EQ(Describe(GlobalIni), "Game:Level=3;Name=Bob  ");
}

TEST_F(IniFilesTest, OpeningTheSameDirtyFileWritesAndRereadsIt) {
  EngineString file = dir / "Same.ini";
  // With no file open this write is never written, as the single entry counted in the folder
  // shows.
  WriteIniValue("S", "k", "v");  // into no file at all: never written
  OpenIniFile(file);
  WriteIniValue("S", "k", "v");
  std::string value(2500, 'x');
  WriteIniValue("S", "long", value.c_str());
  // The other spelling counts as the open file: the table is written, reread and left clean, with
  // the 2500-byte value intact.
  OpenIniFile(dir / "SAME.INI");
  EXPECT_EQ(GlobalIni.dirty, 0);
  EXPECT_STREQ(ReadIniValue("s", "K").CStr(), "v");
  EXPECT_EQ(std::string(ReadIniValue("s", "long").CStr()), value);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST_F(IniFilesTest, AFailedWriteBackKeepsTheOldFile) {
  EngineString file = dir / "keep.ini";
  WriteBytes(file, "[S]\nk=old\n");
  OpenIniFile(file);
  // A 4000-byte value cannot fit under the 100-byte limit set below, so Save fails part way.
  WriteIniValue("S", "k", std::string(4000, 'n').c_str());

  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  GlobalIni.Save();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  // The old text stays, the table stays dirty, and no temporary file remains.
  EXPECT_EQ(ReadBytes(file), "[S]\nk=old\n");
  EXPECT_EQ(GlobalIni.dirty, 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST_F(IniFilesTest, TheDirtyTableIsWrittenBackAtExit) {
  EngineString file = dir / "exit.ini";
  // EXPECT_EXIT runs the block in a child process, so the file read afterwards was written while
  // that child exited.
  EXPECT_EXIT(
      {
        OpenIniFile(file);
        WriteIniValue("End", "saved", "1");
        std::exit(0);
      },
      ExitedWithCode(0), "");
  EXPECT_EQ(ReadBytes(file), "[End]\r\nsaved=1\r\n");
}

TEST_F(IniFilesTest, ReadsAFileOutOfAPack) {
  PackedArchiveWriter pack;
  pack.AddMember("setup.ini", "[Video]\r\nwidth=320\r\n");
  PackedArchiveWriter::Bytes bytes = pack.Build();
  WriteBytes(dir / "media.pak", std::string(bytes.begin(), bytes.end()));
  CreateMediaArchives();
  SetArchiveNames(dir / "media.pak", "");
  // The ini exists only inside the pack and is asked for in a different case from the member name.
  OpenIniFile(dir / "Setup.INI");
  EXPECT_STREQ(ReadIniValue("video", "WIDTH").CStr(), "320");
  ReleaseMediaArchives();
}
