// Line-data files: lines by number, loading and writing back the one file
// held in memory, the answers "NO_FILE" and "NO_DATA", and the codes 3 and 7
// that are recorded while the program goes on.
#include "line_data.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "error_state.h"
#include "packed_archive_writer.h"
#include "packed_media.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

using TempFolder = test_support::TempFolder<EngineString>;
using test_support::ReadBytes;
using test_support::WriteBytes;

class LineDataTest : public ::testing::Test {
 protected:
  // Clears the shared error record so each test sees only its own codes.
  void SetUp() override { Errors = ErrorState{}; }
  // Writes the held file back while its folder still exists.
  void TearDown() override { LineFiles.Select(nullptr); }

  // Goes through the held-file store, which loads file when it is not the one held, and returns
  // the text or "NO_FILE" or "NO_DATA".
  std::string Read(const EngineString& file, double line) {
    EngineString text;
    ReadLineFileText(file, line, text);
    return text.CStr();
  }
  TempFolder dir;
};

}  // namespace

TEST_F(LineDataTest, AWrittenLineIsSavedWithTheEmptyLinesBeforeIt) {
  // A file that cannot be loaded records code 3, but the text is still kept in memory. Reading
  // another file then writes x.txt back with five empty CRLF lines before "five".
  WriteLineFileText(dir / "x.txt", 5, "five");
  EXPECT_EQ(Errors.code, 3) << "the new file could not be loaded";
  EXPECT_FALSE(fs::exists((dir / "x.txt").CStr())) << "nothing is written at once";
  EXPECT_EQ(Read(dir / "other.txt", 5), "NO_FILE");
  EXPECT_EQ(ReadBytes(dir / "x.txt"), "\r\n\r\n\r\n\r\n\r\nfive\r\n");
}

TEST_F(LineDataTest, ReadsLinesOfAFileByNumber) {
  WriteBytes(dir / "data.txt", "abc\r\n   \n\t\t\n12.5xyz\nend\xe9\x01");
  struct Case {
    double line;
    const char* text;
    double number;
  } cases[] = {
      {0, "abc", 0},       {0.9, "abc", 0},  {-0.5, "abc", 0},   {1, "   ", 0},
      {2, "NO_DATA", 0},  // only tabs: trimmed away
      {3, "12.5xyz", 12.5}, {4, "end", 0},  // bytes from 128 up are trimmed too
      {5, "NO_DATA", 0},  {255, "NO_DATA", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(dir / "data.txt", c.line), c.text) << c.line;
    double number = -1;
    EXPECT_EQ(ReadLineFileNumber(dir / "data.txt", c.line, number), 0);
    EXPECT_EQ(number, c.number) << c.line;
  }
  // highest is the index of the last loaded line, 4 for five lines.
  EXPECT_EQ(LineFiles.highest, 4);
  EXPECT_EQ(Errors.code, 0);
}

TEST_F(LineDataTest, LineNumbersOutsideTheStoreRecordCode7AndGoOn) {
  WriteBytes(dir / "data.txt", "abc\n");
  for (double line : {256.0, -1.0, 1e12, -1e12}) {
    Errors = ErrorState{};
    EngineString text = "before";
    EXPECT_EQ(ReadLineFileText(dir / "data.txt", line, text), 7) << line;
    EXPECT_STREQ(text.CStr(), "NO_DATA");
    EXPECT_EQ(Errors.code, 7);
    Errors = ErrorState{};
    WriteLineFileText(dir / "data.txt", line, "x");
    EXPECT_EQ(Errors.code, 7);
  }
  LineFiles.Select(nullptr);
  // data.txt keeps its bare LF byte for byte because no out-of-range write was stored.
  EXPECT_EQ(ReadBytes(dir / "data.txt"), "abc\n") << "nothing was stored";
}

TEST_F(LineDataTest, AFileWithoutFinalLineFeedLoadsItsLastLine) {
  WriteBytes(dir / "one.txt", "abc");
  EXPECT_EQ(Read(dir / "one.txt", 0), "abc");
  EXPECT_EQ(LineFiles.highest, 0);
  EXPECT_EQ(Read(dir / "one.txt", 1), "NO_DATA");
}

TEST_F(LineDataTest, AMissingFileAnswersNoFileOnceAndThenStaysCurrentAndEmpty) {
  EngineString text;
  // The failed load returns 3 once; the missing file then stays held with no lines, so the number
  // read neither retries nor records an error.
  EXPECT_EQ(ReadLineFileText(dir / "missing.txt", 0, text), 3);
  EXPECT_STREQ(text.CStr(), "NO_FILE");
  EXPECT_EQ(Errors.code, 3);
  double number = -1;
  Errors = ErrorState{};
  EXPECT_EQ(ReadLineFileNumber(dir / "missing.txt", 0, number), 0);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(Errors.code, 0) << "no new attempt";
  // Created when the store is written back.
  WriteLineFileNumber(dir / "missing.txt", 1, 2.50);
  LineFiles.Select(nullptr);
  EXPECT_EQ(ReadBytes(dir / "missing.txt"), "\r\n2.5\r\n");
}

TEST_F(LineDataTest, TheSameNameInAnotherCaseWritesBackAndReloads) {
  WriteBytes(dir / "Data.txt", "one\r\n");
  WriteLineFileText(dir / "Data.txt", 0, "two");
  EXPECT_EQ(Read(dir / "Data.txt", 0), "two");
  EXPECT_EQ(ReadBytes(dir / "Data.txt"), "one\r\n") << "still held in memory";
  // The other spelling names the same file on disk: it is written, then read.
  EXPECT_EQ(Read(dir / "DATA.TXT", 0), "two");
  EXPECT_EQ(ReadBytes(dir / "Data.txt"), "two\r\n");
  EXPECT_EQ(LineFiles.dirty, 0);
}

TEST_F(LineDataTest, OverlongTextsAndLinesStayInTheirOwnSlots) {
  WriteLineFileText(dir / "long.txt", 3, std::string(5000, 'w').c_str());
  WriteLineFileText(dir / "long.txt", 4, "next");
  EXPECT_EQ(Read(dir / "long.txt", 3), std::string(1023, 'w'));
  EXPECT_EQ(Read(dir / "long.txt", 4), "next");
  LineFiles.Select(nullptr);

  // A file line longer than a slot goes on in the next slot.
  WriteBytes(dir / "wide.txt", std::string(2000, 'v') + "\r\nafter\r\n");
  EXPECT_EQ(Read(dir / "wide.txt", 0), std::string(1023, 'v'));
  EXPECT_EQ(Read(dir / "wide.txt", 1), std::string(977, 'v'));
  EXPECT_EQ(Read(dir / "wide.txt", 2), "after");
  LineFiles.Select(nullptr);

  // A line that fills a slot exactly keeps its own line end, bare LF or
  // CR LF: later lines keep their numbers and a write-back adds nothing.
  const std::string a(1023, 'a'), c(1023, 'c');
  WriteBytes(dir / "full.txt", a + "\nb\n" + c + "\r\nd");
  EXPECT_EQ(Read(dir / "full.txt", 0), a);
  EXPECT_EQ(Read(dir / "full.txt", 1), "b");
  EXPECT_EQ(Read(dir / "full.txt", 2), c);
  EXPECT_EQ(Read(dir / "full.txt", 3), "d");
  EXPECT_EQ(LineFiles.highest, 3);
  WriteLineFileText(dir / "full.txt", 1, "B");
  LineFiles.Select(nullptr);
  // The write-back ends every line with CRLF, including the bare LF line and the unterminated d.
  EXPECT_EQ(ReadBytes(dir / "full.txt"), a + "\r\nB\r\n" + c + "\r\nd\r\n");
}

TEST_F(LineDataTest, AFailedWriteBackKeepsTheOldFile) {
  WriteBytes(dir / "keep.txt", "old\r\n");
  WriteLineFileText(dir / "keep.txt", 200, std::string(1000, 'n').c_str());

  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  LineFiles.Select(nullptr);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(ReadBytes(dir / "keep.txt"), "old\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST_F(LineDataTest, TheHeldFileIsWrittenBackAtExit) {
  // The held file is written while the death-test child exits, and the parent reads it afterwards.
  EXPECT_EXIT(
      {
        WriteLineFileText(dir / "exit.txt", 0, "saved");
        std::exit(0);
      },
      ExitedWithCode(0), "");
  EXPECT_EQ(ReadBytes(dir / "exit.txt"), "saved\r\n");
}

TEST_F(LineDataTest, ReadsAPackedFileAndWritesThePlainOne) {
  PackedArchiveWriter pack;
  pack.AddMember("Levels.txt", "first\r\nsecond\r\n");
  PackedArchiveWriter::Bytes bytes = pack.Build();
  WriteBytes(dir / "media.pak", std::string(bytes.begin(), bytes.end()));
  CreateMediaArchives();
  SetArchiveNames(dir / "media.pak", "");

  EXPECT_EQ(Read(dir / "levels.txt", 1), "second");
  EXPECT_EQ(Errors.code, 0);
  WriteLineFileText(dir / "levels.txt", 0, "changed");
  LineFiles.Select(nullptr);
  // The write-back creates a plain file holding every loaded line, the unchanged second one
  // included.
  EXPECT_EQ(ReadBytes(dir / "levels.txt"), "changed\r\nsecond\r\n");
  ReleaseMediaArchives();
}
