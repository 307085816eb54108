// File channels: numbers and texts on file, line reading, the end-of-file
// test, and the fatal codes for bad channels (7) and failed I/O (3).
#include "file_channels.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "error_state.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

using TempFolder = test_support::TempFolder<EngineString>;
using test_support::ReadBytes;
using test_support::WriteBytes;

// Each test gets its own TempFolder, and `dir / name` yields an EngineString path. TearDown closes
// every channel in the global FileChannels table, so no file stays held into the next test.
class FileChannelsTest : public ::testing::Test {
 protected:
  void TearDown() override { FileChannels.CloseAll(); }
  // Opens a file holding the bytes on channel 0 for reading.
  void OpenWith(const std::string& bytes) {
    WriteBytes(dir / "in.bin", bytes);
    // Mode 1 opens for reading and mode 0 for writing; a successful open returns 1.
    ASSERT_EQ(OpenFileChannel(0, dir / "in.bin", 1), 1);
  }
  TempFolder dir;
};

}  // namespace

// Writes keep only the low bits and store them little-endian: 300 becomes 0x2c (44), -1 becomes
// 0xff, and 0x12345 becomes bytes 45 23. WriteFileLong truncates 7.9 to 7, and doubles are stored
// as their 8 raw bytes. Chars carry no terminator, lines end in CR LF, and line numbers use
// EngineString number text (12.50 becomes "12.5").
TEST_F(FileChannelsTest, NumbersAndTextsRoundTripInTheirFileEncoding) {
  ASSERT_EQ(OpenFileChannel(3, dir / "out.bin", 0), 1);
  WriteFileByte(3, 300);  // low 8 bits: 44
  WriteFileByte(3, -1);
  WriteFileWord(3, 0x12345);  // low 16 bits, little-endian
  WriteFileLong(3, -1);
  WriteFileLong(3, 7.9);
  WriteFileDouble(3, -2.5);
  WriteFileChars(3, "ab");
  WriteFileChars(3, "");
  WriteFileLine(3, "line");
  WriteFileLineNumber(3, 12.50);
  WriteFileLineNumber(3, 3.0);
  CloseFileChannel(3);

  std::string expected = std::string("\x2c\xff\x45\x23\xff\xff\xff\xff\x07\x00\x00\x00", 12);
  double d = -2.5;
  expected.append(reinterpret_cast<const char*>(&d), 8);
  expected += "abline\r\n12.5\r\n3\r\n";
  EXPECT_EQ(ReadBytes(dir / "out.bin"), expected);

  // A fractional channel number is truncated, so 7.9 reads channel 7. Reads give unsigned values,
  // so the 0xff byte comes back as 255 and four 0xff bytes as 4294967295.
  ASSERT_EQ(OpenFileChannel(7.9, dir / "out.bin", 1), 1);
  double v;
  ReadFileByte(7, v);
  EXPECT_EQ(v, 44);
  ReadFileByte(7, v);
  EXPECT_EQ(v, 255);
  ReadFileWord(7, v);
  EXPECT_EQ(v, 0x2345);
  ReadFileLong(7, v);
  EXPECT_EQ(v, 4294967295.0);
  ReadFileLong(7, v);
  EXPECT_EQ(v, 7);
  ReadFileDouble(7, v);
  EXPECT_EQ(v, -2.5);
  EngineString text;
  ReadFileChars(7, text, 2);
  EXPECT_STREQ(text.CStr(), "ab");
  ReadFileLine(7, text);
  EXPECT_STREQ(text.CStr(), "line");
  ReadFileLineNumber(7, v);
  EXPECT_EQ(v, 12.5);
  // The end-of-file test turns 1 only after the last "3\r\n" has been consumed.
  EXPECT_EQ(IsEndOfFile(7), 0);
  ReadFileLineNumber(7, v);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(IsEndOfFile(7), 1);
}

// A line ends at LF, with a CR just before the LF dropped and a lone CR kept. A line over 1024
// characters comes back in 1024-character pieces, so 1500 bytes give 1024 then 476. A zero byte
// ends the text, and the rest of that line ("cd") is skipped.
TEST_F(FileChannelsTest, LinesEndAtLineFeedsOrAtTheEndOfTheFile) {
  std::string k1024(1024, 'k');
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"xy\r\nz", {"xy", "z"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\rb\n\r\n", {"a\rb", ""}},
      // A line of exactly the limit comes back whole; its CR LF follows.
      {k1024 + "\r\n", {k1024, ""}},
      // A last line without a line feed is a line at any length, also when
      // it fills whole pieces.
      {std::string(64, 'p'), {std::string(64, 'p')}},
      {std::string(128, 'q') + "\n" + std::string(1000, 'r'), {std::string(128, 'q'), std::string(1000, 'r')}},
      {std::string(1500, 's'), {std::string(1024, 's'), std::string(476, 's')}},
      // The text ends at a zero byte inside the line.
      {std::string("ab\0cd\nef", 8), {"ab", "ef"}},
  };
  for (const Case& c : cases) {
    OpenWith(c.bytes);
    // Starting from "previous" shows each read replaces the text rather than appending to it.
    EngineString text = "previous";
    for (const std::string& line : c.lines) {
      EXPECT_EQ(IsEndOfFile(0), 0);
      ReadFileLine(0, text);
      EXPECT_EQ(std::string(text.CStr()), line) << "in " << c.bytes.substr(0, 20);
      EXPECT_EQ(text.Length(), static_cast<int>(line.size()));
    }
    EXPECT_EQ(IsEndOfFile(0), 1) << "after " << c.bytes.substr(0, 20);
  }
}

// After the lines "xy" and "z", any further line read, text or number, ends the program with code
// 3.
TEST_F(FileChannelsTest, ReadingALineAtTheEndOfTheFileEndsTheProgram) {
  OpenWith("xy\r\nz");
  EngineString text;
  ReadFileLine(0, text);
  ReadFileLine(0, text);
  EXPECT_EXIT(ReadFileLine(0, text), ExitedWithCode(3), "");
  double v;
  EXPECT_EXIT(ReadFileLineNumber(0, v), ExitedWithCode(3), "");
}

// Fixed-size reads and line reads share one file position. Four bytes go to the long, "first\n" to
// the line, "sec" to the counted read, and "ond" to the last line.
TEST_F(FileChannelsTest, LinesFollowFixedReadsAtTheRightPlace) {
  OpenWith(std::string("\x05\x00\x00\x00", 4) + "first\nsecond\n");
  double v;
  ReadFileLong(0, v);
  EXPECT_EQ(v, 5);
  EngineString text;
  ReadFileLine(0, text);
  EXPECT_STREQ(text.CStr(), "first");
  ReadFileChars(0, text, 3);
  EXPECT_STREQ(text.CStr(), "sec");
  ReadFileLine(0, text);
  EXPECT_STREQ(text.CStr(), "ond");
  EXPECT_EQ(IsEndOfFile(0), 1);
}

// The counted read consumes all five bytes "xy\0zw" but keeps only "xy", so the next read starts
// at "rest". A count of 0, a negative count, or a NaN count yields empty text.
TEST_F(FileChannelsTest, CountedReadsStopAtTheFirstZeroByte) {
  OpenWith(std::string("xy\0zw", 5) + "rest");
  EngineString text = "old";
  ReadFileChars(0, text, 5);
  EXPECT_STREQ(text.CStr(), "xy");
  ReadFileChars(0, text, 0);
  EXPECT_STREQ(text.CStr(), "");
  text = "old";
  ReadFileChars(0, text, -3);
  EXPECT_STREQ(text.CStr(), "");
  // A count of nothing asks no channel at all, even an invalid one.
  ReadFileChars(99, text, 0);
  ReadFileChars(std::nan(""), text, std::nan(""));
  ReadFileChars(0, text, 4);
  EXPECT_STREQ(text.CStr(), "rest");
}

// Valid channels run from 0 to 7. Even -0.5 is refused although it would truncate to 0. The open
// is refused before the file system is touched, so "x" is never created.
TEST_F(FileChannelsTest, ChannelNumbersOutsideTheTableEndTheProgramWithCode7) {
  const double bad[] = {8, -0.5, -1, 1e300, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()};
  EngineString text;
  double v;
  for (double channel : bad) {
    EXPECT_EXIT(OpenFileChannel(channel, dir / "x", 0), ExitedWithCode(7), "") << channel;
    EXPECT_EXIT(IsEndOfFile(channel), ExitedWithCode(7), "") << channel;
    EXPECT_EXIT(CloseFileChannel(channel), ExitedWithCode(7), "") << channel;
    EXPECT_EXIT(ReadFileByte(channel, v), ExitedWithCode(7), "") << channel;
    EXPECT_EXIT(ReadFileLine(channel, text), ExitedWithCode(7), "") << channel;
    EXPECT_EXIT(ReadFileChars(channel, text, 1), ExitedWithCode(7), "") << channel;
    EXPECT_EXIT(WriteFileLine(channel, text), ExitedWithCode(7), "") << channel;
  }
  EXPECT_FALSE(fs::exists((dir / "x").CStr()));
}

// Each failure exits with code 3: a channel never opened, reads longer than the two bytes present,
// a 4e9 count, and writing to a channel opened for reading.
TEST_F(FileChannelsTest, FailedOrShortIoEndsTheProgramWithCode3) {
  EngineString text;
  double v;
  // Closed channel.
  EXPECT_EXIT(ReadFileByte(2, v), ExitedWithCode(3), "");
  EXPECT_EXIT(ReadFileLine(2, text), ExitedWithCode(3), "");
  EXPECT_EXIT(WriteFileByte(2, 1), ExitedWithCode(3), "");
  EXPECT_EXIT(WriteFileChars(2, ""), ExitedWithCode(3), "");
  // Short reads.
  OpenWith("ab");
  EXPECT_EXIT(ReadFileLong(0, v), ExitedWithCode(3), "");
  EXPECT_EXIT(ReadFileDouble(0, v), ExitedWithCode(3), "");
  EXPECT_EXIT(ReadFileChars(0, text, 3), ExitedWithCode(3), "");
  // A huge count is refused before any memory is asked for.
  EXPECT_EXIT(ReadFileChars(0, text, 4e9), ExitedWithCode(3), "");
  // Writing to a channel opened for reading fails.
  EXPECT_EXIT(WriteFileLine(0, "x"), ExitedWithCode(3), "");
}

// A failed open returns 0 and leaves the channel with handle -1 and size 0. Opens fail for a
// missing file, a folder, a FIFO, a missing parent folder and an 1100-character name. A file held
// by one channel opens on no other, and its size by name reads 0 while it is held. Names match
// without regard to case once the file is free.
TEST_F(FileChannelsTest, OpeningRefusesWhatCannotBeReadOrCreated) {
  EXPECT_EQ(OpenFileChannel(1, dir / "missing.txt", 1), 0);
  EXPECT_EQ(FileChannels.channels[1].handle, -1);
  EXPECT_EQ(FileChannels.channels[1].size, 0u);
  fs::create_directory((dir / "folder").CStr());
  EXPECT_EQ(OpenFileChannel(1, dir / "folder", 1), 0);
  EXPECT_EQ(OpenFileChannel(1, dir / "folder", 0), 0);
  ASSERT_EQ(mkfifo((dir / "pipe").CStr(), 0600), 0);
  EXPECT_EQ(OpenFileChannel(1, dir / "pipe", 1), 0);
  EXPECT_EQ(OpenFileChannel(1, dir / "no/such/folder/x.txt", 0), 0);
  EXPECT_EQ(OpenFileChannel(1, EngineString(std::string(1100, 'n').c_str()), 0), 0);

  // No sharing: a file held by one channel does not open on another.
  WriteBytes(dir / "shared.txt", "abc");
  ASSERT_EQ(OpenFileChannel(4, dir / "shared.txt", 1), 1);
  EXPECT_EQ(OpenFileChannel(5, dir / "shared.txt", 1), 0);
  EXPECT_EQ(GetFileSizeByName(dir / "shared.txt"), 0);
  CloseFileChannel(4);
  EXPECT_EQ(OpenFileChannel(5, dir / "SHARED.TXT", 1), 1) << "found without case once released";
  EXPECT_EQ(FileChannels.channels[5].size, 3u);
}

// Opening for writing empties the file, so size and position both start at 0. Reopening channel 2
// closes data.txt, which then holds just "new". A closed channel reports end of file as 1.
TEST_F(FileChannelsTest, OpeningForWritingStartsAFreshFile) {
  WriteBytes(dir / "data.txt", "old old old");
  ASSERT_EQ(OpenFileChannel(2, dir / "data.txt", 0), 1);
  EXPECT_EQ(IsEndOfFile(2), 1) << "size and position are both 0";
  WriteFileChars(2, "new");
  // Reopening the channel closes the file it held.
  ASSERT_EQ(OpenFileChannel(2, dir / "other.txt", 0), 1);
  EXPECT_EQ(ReadBytes(dir / "data.txt"), "new");
  CloseFileChannel(2);
  EXPECT_EQ(FileChannels.channels[2].handle, -1);
  EXPECT_EQ(IsEndOfFile(2), 1);
}

// Names are matched without regard to case. A missing file has size 0, and deleting it is silent.
// ToForwardSlashes returns the text's length, 9 here, not the number of slashes changed.
TEST_F(FileChannelsTest, FileCommandsByName) {
  WriteBytes(dir / "Sized.bin", std::string(1234, 'z'));
  EXPECT_EQ(GetFileSizeByName(dir / "sized.BIN"), 1234);
  EXPECT_EQ(GetFileSizeByName(dir / "none.bin"), 0);
  DeleteFileByName(dir / "SIZED.bin");
  EXPECT_FALSE(fs::exists((dir / "Sized.bin").CStr()));
  DeleteFileByName(dir / "none.bin");  // nothing to report

  EngineString path = "a\\b\\c.txt";
  EXPECT_EQ(ToForwardSlashes(path), 9);
  EXPECT_STREQ(path.CStr(), "a/b/c.txt");
  EngineString empty;
  EXPECT_EQ(ToForwardSlashes(empty), 0);
}

// The child exits without closing channel 6, yet the written line, with its CR LF, is on disk when
// the parent reads the file.
TEST_F(FileChannelsTest, OpenChannelsAreClosedAtExit) {
  // At exit the channel's file is released, so the parent can replace it.
  EXPECT_EXIT(
      {
        OpenFileChannel(6, dir / "exit.txt", 0);
        WriteFileLine(6, "written");
        std::exit(0);
      },
      ExitedWithCode(0), "");
  EXPECT_EQ(ReadBytes(dir / "exit.txt"), "written\r\n");
}
