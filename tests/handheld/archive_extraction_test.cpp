// Packed media on the handheld: members are extracted to the folder standing
// for the SD card, names that would leave it are refused, and an extraction
// that cannot be written answers 0.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "device/sim/gp2x_sim.h"
#include "packed_archive_writer.h"
#include "runtime/packed_media.h"
#include "temp_folder.h"

namespace sim = gp2x::sim;
using test_support::TempFolder;
using test_support::WriteBytes;

namespace {

class HandheldArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Settings settings;
    settings.headless = true;
    settings.virtualClock = true;
    settings.root = root.Path();
    ASSERT_TRUE(sim::Configure(settings));
    std::filesystem::create_directories(root / "mnt/sd");
    PackedArchiveWriter pack;
    pack.AddMember("Menu.PNG", "menu picture");
    pack.AddMember("../escape.png", "outside");
    pack.AddMember("sub\\dir.png", "outside");
    PackedArchiveWriter::Bytes bytes = pack.Build();
    WriteBytes(games / "media.pak", std::string(bytes.begin(), bytes.end()));
    CreateMediaArchives();
    SetArchiveNames((games / "media.pak").c_str(), "");
  }
  void TearDown() override { ReleaseMediaArchives(); }

  int Open(const char* name, std::string& path) {
    char out[MediaArchive::kPathSize] = {};
    int found = OpenPackedMedia(MediaPackRecord, name, out);
    path = out;
    return found;
  }

  TempFolder<> root, games;
};

}  // namespace

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(HandheldArchive, MembersLandOnTheSdCard) {
  std::string path;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(Open("gfx/menu.png", path), 1);
  // The member's file is looked for without case first; it was just deleted.
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Has(said, "GetNoCaseName4Input - bailing out\nok, write mode - simply fopen now (1)\n")) << said;
  const std::string card = root.Path() + "/mnt/sd/kst";
  ASSERT_EQ(path.compare(0, card.size(), card), 0) << path;
  EXPECT_EQ(path.size(), card.size() + 2 + std::string("Menu.PNG").size());
  EXPECT_EQ(path.substr(path.size() - 8), "Menu.PNG");
  EXPECT_EQ(test_support::ReadBytes(path), "menu picture");
}

TEST_F(HandheldArchive, NamesThatWouldLeaveTheCardAreRefused) {
  std::string path;
  EXPECT_EQ(Open("../escape.png", path), 0);
  EXPECT_EQ(Open("escape.png", path), 0);
  EXPECT_EQ(Open("dir.png", path), 0);
  EXPECT_FALSE(std::filesystem::exists(root / "mnt/escape.png"));
  for (const auto& entry : std::filesystem::directory_iterator(root / "mnt/sd"))
    ADD_FAILURE() << "left on the card: " << entry.path();
}

TEST_F(HandheldArchive, AnExtractionThatCannotBeWrittenAnswersZero) {
  std::string path;
  ASSERT_EQ(Open("menu.png", path), 1);
  // The member's file name is taken by a folder that cannot be replaced.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path + "/taken");
  std::string again = "unchanged";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Open("MENU.png", again), 0);
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_TRUE(Has(said, "ok, write mode - simply fopen now (0)\ncan't write to file: " + path + "\n")) << said;
}

// A file whose name differs from the member's only in case is the one the
// handheld's loaders find: the member is written into it, never through a link.
TEST_F(HandheldArchive, AFileOfTheSameNameInOtherCaseReceivesTheMember) {
  std::string path;
  ASSERT_EQ(Open("menu.png", path), 1);
  std::filesystem::remove(path);
  const std::string other = path.substr(0, path.size() - 8) + "menu.png";
  WriteBytes(other, "an older, longer picture");
  EXPECT_EQ(Open("menu.png", path), 1);
  EXPECT_EQ(test_support::ReadBytes(other), "menu picture");

  std::filesystem::remove(other);
  WriteBytes(root / "outside.png", "keep");
  std::filesystem::create_symlink(root / "outside.png", other);
  std::string linked = "unchanged";
  EXPECT_EQ(Open("menu.png", linked), 1);  // the exact name is created instead
  EXPECT_EQ(test_support::ReadBytes(root / "outside.png"), "keep");
  EXPECT_EQ(test_support::ReadBytes(linked), "menu picture");
}

TEST_F(HandheldArchive, MissesAreReportedWithTheirReason) {
  std::string path;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Open("missing.png", path), 0);
  SetArchiveNames("", "");
  EXPECT_EQ(Open("menu.png", path), 0);  // no archive named: switched off
  EXPECT_EQ(Open("menu.png", path), 0);
  SetArchiveNames((games / "gone.pak").c_str(), "");
  EXPECT_EQ(Open("menu.png", path), 0);
  // Each miss first shows the console's lookup of the plain file (and of
  // the archive itself, when there is one to open).
  const std::string notHere = "GetNoCaseName4Input - bailing out\n";
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "fopen(\"missing.png\", \"rb\") failed.\n" + notHere + "can't open(3): missing.png\n" +
                "fopen(\"menu.png\", \"rb\") failed.\n" + notHere + "can't open(2): menu.png\n" +
                "fopen(\"menu.png\", \"rb\") failed.\n" + notHere + "can't open(0): menu.png\n" +
                "fopen(\"menu.png\", \"rb\") failed.\n" + notHere + "fopen(\"" + (games / "gone.pak") +
                "\", \"rb\") failed.\n"
                "internal error: relative pathname and non-matching case sensitivity\n" +
                notHere + "can't open(1): menu.png\n");
}

// Start-up names the program's folder as both archives. A folder opens for
// reading on the console, so its trailer cannot be read: every miss is a
// name not in the archive, and the archive stays on. Nothing in the folder
// is taken for an archive's contents, not even an archive lying in it.
TEST_F(HandheldArchive, AFolderNamedAsTheArchiveHoldsNoMember) {
  SetArchiveNames(games.Path().c_str(), games.Path().c_str());
  std::string path = "unchanged";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Open("missing.png", path), 0);
  EXPECT_EQ(path, "");
  EXPECT_EQ(Open("Menu.PNG", path), 0);
  const std::string notHere = "GetNoCaseName4Input - bailing out\n";
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "fopen(\"missing.png\", \"rb\") failed.\n" + notHere + "can't open(3): missing.png\n" +
                "fopen(\"Menu.PNG\", \"rb\") failed.\n" + notHere + "can't open(3): Menu.PNG\n");
  EXPECT_EQ(MediaPackRecord->enabled, 1);
  for (const auto& entry : std::filesystem::directory_iterator(root / "mnt/sd"))
    ADD_FAILURE() << "extracted: " << entry.path();
}
