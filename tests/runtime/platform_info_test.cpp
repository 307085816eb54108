/*
 * Checks QueryPlatformInfo and the helpers in platform_info_detail against fixed inputs. The query
 * upper-cases the caller's key in place and answers with the platform word, the device kind, an
 * entry-point flag for GLEXT: keys, an eight-hex-digit id, a date-time text or a battery percent,
 * and NO_DATA for the other keys listed. The helpers are driven directly: DateTimeText with built
 * std::tm values, IdentifierText with a fixed serial, and MachineSerial and BatteryPercent with
 * files that ScratchFolder writes into a temporary folder it makes in SetUp and removes in
 * TearDown.
 */
#include "platform_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace d = platform_info_detail;
namespace fs = std::filesystem;

TEST(QueryPlatformInfo, AnswersTheKeysAndUpperCasesTheCallersKey) {
  struct Case {
    const char* key;
    // The caller's key as it must read after the call, which takes the key by reference and
    // rewrites it.
    const char* keyAfter;
    const char* answer;
  };
  // The test binding offers exactly one entry point, glTestBindingEntryPoint.
  const Case cases[] = {
      {"", "", "WIN32"},
      {"device", "DEVICE", "DESKTOP"},
      {"DeViCe", "DEVICE", "DESKTOP"},
      {"glext:glTestBindingEntryPoint", "GLEXT:GLTESTBINDINGENTRYPOINT", "1"},
      {"GLEXT:glTestBindingEntryPoint", "GLEXT:GLTESTBINDINGENTRYPOINT", "1"},
      {"GLEXT:GLTESTBINDINGENTRYPOINT", "GLEXT:GLTESTBINDINGENTRYPOINT", "0"},
      {"GLEXT:glGenBuffersARB", "GLEXT:GLGENBUFFERSARB", "0"},
      {"GLEXT:", "GLEXT:", "0"},
      {"GLEXT", "GLEXT", "NO_DATA"},
      {" ID", " ID", "NO_DATA"},
      {"ID ", "ID ", "NO_DATA"},
      {"DEVICES", "DEVICES", "NO_DATA"},
      {"win32", "WIN32", "NO_DATA"},
      {"key-1_\xe9z", "KEY-1_\xe9Z", "NO_DATA"},
  };
  // The GLEXT rows show that the entry-point name is looked up as the caller spelled it, before
  // upper-casing, so the all-capitals spelling answers 0. The last row shows that only ASCII
  // letters change and the byte above 0x7F is kept. "win32" answers NO_DATA: the platform word is
  // the answer to the empty key, not a key itself.
  for (const Case& c : cases) {
    EngineString key(c.key);
    EngineString answer = QueryPlatformInfo(key);
    EXPECT_STREQ(answer.CStr(), c.answer) << "key " << c.key;
    EXPECT_STREQ(key.CStr(), c.keyAfter) << "key " << c.key;
  }
}

// A key built with no argument behaves as the empty key and stays empty.
TEST(QueryPlatformInfo, DefaultConstructedKeyIsThePlatformWord) {
  EngineString key;
  EXPECT_STREQ(QueryPlatformInfo(key).CStr(), "WIN32");
  EXPECT_STREQ(key.CStr(), "");
}

// The id must not change between calls or with the case of the key.
TEST(QueryPlatformInfo, IdIsEightUpperCaseHexDigitsAndStable) {
  EngineString key("id");
  std::string first = QueryPlatformInfo(key).CStr();
  EXPECT_THAT(first, ::testing::MatchesRegex("[0-9A-F]{8}"));
  EngineString again("ID");
  EXPECT_EQ(QueryPlatformInfo(again).CStr(), first);
}

TEST(QueryPlatformInfo, TimeAndBatteryHaveTheirForms) {
  EngineString time("time");
  // The date fields carry no padding, while hour, minute and second are padded with a space to two
  // places. The battery answer must round-trip through stoi, so it has no sign, padding or suffix.
  EXPECT_THAT(QueryPlatformInfo(time).CStr(),
              ::testing::MatchesRegex("[0-9]+-[1-9][0-9]?-[1-9][0-9]? [ 12][0-9]:[ 1-5][0-9]:[ 1-6][0-9]"));
  EngineString battery("Battery");
  std::string answer = QueryPlatformInfo(battery).CStr();
  int percent = std::stoi(answer);
  EXPECT_EQ(std::to_string(percent), answer);
  // 255 stands for no battery reading; any other answer is a percent from 0 to 100.
  EXPECT_TRUE((percent >= 0 && percent <= 100) || percent == 255) << answer;
}

TEST(DateTimeText, PadsTheTimeFieldsButNotTheDate) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* text;
  };
  const Case cases[] = {
      {2008, 5, 5, 9, 5, 7, "2008-5-5  9: 5: 7"},
      {2008, 12, 31, 23, 59, 59, "2008-12-31 23:59:59"},
      {2026, 1, 1, 0, 0, 0, "2026-1-1  0: 0: 0"},
      {1999, 10, 10, 10, 10, 10, "1999-10-10 10:10:10"},
  };
  for (const Case& c : cases) {
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    EXPECT_EQ(d::DateTimeText(t), c.text);
  }
}

TEST(IdentifierText, WritesTheLowestByteFirst) {
  const uint32_t serial = 0x12345678;
  std::string base = d::IdentifierText(serial);
  ASSERT_EQ(base.size(), 8u);
  EXPECT_EQ(d::IdentifierText(serial), base);  // the same in every call
  // XOR with 0xFF changes only the lowest byte, so only the first two characters may differ; with
  // 0xFF000000 only the last two may differ.
  std::string low = d::IdentifierText(serial ^ 0xFFu);
  std::string high = d::IdentifierText(serial ^ 0xFF000000u);
  EXPECT_NE(low.substr(0, 2), base.substr(0, 2));
  EXPECT_EQ(low.substr(2), base.substr(2));
  EXPECT_NE(high.substr(6), base.substr(6));
  EXPECT_EQ(high.substr(0, 6), base.substr(0, 6));
  // Flipping only the low digit of the lowest byte changes only the second
  // character: each byte is written high digit first.
  std::string lowDigit = d::IdentifierText(serial ^ 0x0Fu);
  EXPECT_EQ(lowDigit[0], base[0]);
  EXPECT_NE(lowDigit[1], base[1]);
}

// A folder of the test's own, removed with everything in it.
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/platform_info_test_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so templ then holds the name of the folder it made.
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
  }
  void TearDown() override { fs::remove_all(root_); }
  // Makes any missing parent folders first, so callers can pass nested names such as
  // "BAT0/capacity".
  void Write(const std::string& relative, const std::string& content) {
    fs::path p = fs::path(root_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  std::string Path(const std::string& relative) const { return (fs::path(root_) / relative).string(); }
  std::string root_;
};

using MachineSerialTest = ScratchFolder;

TEST_F(MachineSerialTest, HashesTheIdentifierAndFallsBackToTheDefaultSerial) {
  Write("a", "0123456789abcdef0123456789abcdef\n");
  Write("b", "0123456789abcdef0123456789abcdef");
  Write("c", "0123456789abcdef0123456789abcdee\n");
  Write("empty", "");
  const uint32_t a = d::MachineSerial(Path("a").c_str());
  // A changed last character must change the hash, and a real identifier must not land on the
  // default serial 0xFA17ED that missing, empty or null paths return.
  EXPECT_EQ(d::MachineSerial(Path("b").c_str()), a);  // the line end is not part of it
  EXPECT_NE(d::MachineSerial(Path("c").c_str()), a);
  EXPECT_NE(a, 0xFA17EDu);
  EXPECT_EQ(d::MachineSerial(Path("missing").c_str()), 0xFA17EDu);
  EXPECT_EQ(d::MachineSerial(Path("empty").c_str()), 0xFA17EDu);
  EXPECT_EQ(d::MachineSerial(nullptr), 0xFA17EDu);
}

using BatteryTest = ScratchFolder;

// The folder holds one subfolder per power supply with type and capacity files. Only an entry
// whose type is Battery counts, and its capacity must be read as a number. A capacity above 100 is
// clamped to 100, and a negative, non-numeric or missing capacity gives 255, as does a folder that
// is missing or null.
TEST_F(BatteryTest, ReadsTheFirstBatteryElse255) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int percent;
  };
  const Case cases[] = {
      {"mains and a battery", {{"AC/type", "Mains\n"}, {"AC/online", "1\n"}, {"BAT0/type", "Battery\n"}, {"BAT0/capacity", "57\n"}}, 57},
      {"mains only", {{"AC/type", "Mains\n"}, {"AC/capacity", "80\n"}}, 255},
      {"nothing", {}, 255},
      {"battery without capacity", {{"BAT0/type", "Battery\n"}}, 255},
      {"unreadable capacity", {{"BAT0/type", "Battery\n"}, {"BAT0/capacity", "full\n"}}, 255},
      {"negative capacity", {{"BAT0/type", "Battery\n"}, {"BAT0/capacity", "-3\n"}}, 255},
      {"overfull", {{"BAT0/type", "Battery\n"}, {"BAT0/capacity", "104\n"}}, 100},
      {"empty", {{"BAT0/type", "Battery\n"}, {"BAT0/capacity", "0\n"}}, 0},
  };
  for (const Case& c : cases) {
    // Rebuilding the folder for each case keeps one case's files from being seen in the next.
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const auto& [file, content] : c.files) Write(file, content);
    EXPECT_EQ(d::BatteryPercent(root_.c_str()), c.percent) << c.name;
  }
  EXPECT_EQ(d::BatteryPercent(Path("no such folder").c_str()), 255);
  EXPECT_EQ(d::BatteryPercent(nullptr), 255);
}

}  // namespace
