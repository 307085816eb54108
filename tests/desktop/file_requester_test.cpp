// The desktop file requester: the dialog program's arguments made from the
// caller's filter, the program started without a shell, and the answers for
// a chosen file, a cancelled dialog and a dialog program that cannot run.
// A small script stands in for the dialog program.
#include "file_requester.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

// Each test gets its own folder made with mkdtemp, where the fake dialog and its argument record
// live; the destructor removes it.
class FileRequesterTest : public ::testing::Test {
 protected:
  FileRequesterTest() {
    std::string t = (fs::temp_directory_path() / "morvane-dialog-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the template in place, which is why t.data() is passed as a
    // writable buffer.
    dir = mkdtemp(t.data());
  }
  ~FileRequesterTest() override { fs::remove_all(dir); }

  // A dialog program that records its arguments, one per line, then runs
  // the given shell lines.
  std::string FakeDialog(const std::string& behaviour) {
    std::string path = dir + "/fake-dialog";
    // The script first writes every argument, one per line, to dir/args, so the record exists even
    // when the given behaviour then fails or is killed.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir
                        << "/args'\n" << behaviour << "\n";
    // Mode 0755 makes the script executable; the not-executable case relies on a file written
    // without it.
    chmod(path.c_str(), 0755);
    return path;
  }
  // Returns an empty list if the dialog never ran and so never wrote args.
  Args RecordedArgs() {
    std::ifstream in(dir + "/args");
    Args args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }
  std::string dir;
};

}  // namespace

// Saving adds "--title=Save As" and "--save". A folder gets a trailing slash, and an empty or null
// folder gives no --filename. "Images" with "*.png;*.BMP" becomes "Images | *.png *.BMP", and
// "*.*" becomes "*". A bare pattern stays alone, while a description with no pattern is dropped.
TEST(FileRequesterArguments, TurnTheFilterIntoDialogFilters) {
  struct Case {
    bool open;
    const char* filter;
    const char* folder;
    Args args;
  } cases[] = {
      {true, "Images|*.png;*.BMP|All files|*.*", "/work/games",
       {"--file-selection", "--title=Open", "--filename=/work/games/", "--file-filter=Images | *.png *.BMP",
        "--file-filter=All files | *"}},
      {false, "Text|*.txt", "/", {"--file-selection", "--title=Save As", "--save", "--filename=/", "--file-filter=Text | *.txt"}},
      // A description without its pattern, empty parts and no filter at all.
      {true, "|*.ini; ;|Lonely", "", {"--file-selection", "--title=Open", "--file-filter=*.ini"}},
      {true, "", nullptr, {"--file-selection", "--title=Open"}},
      {true, nullptr, "/a", {"--file-selection", "--title=Open", "--filename=/a/"}},
      {true, "Nothing|;", "/a", {"--file-selection", "--title=Open", "--filename=/a/"}},
  };
  // The whole vector is compared, so argument order matters.
  for (const Case& c : cases) EXPECT_EQ(host::FileRequesterArguments(c.open, c.filter, c.folder), c.args) << c.filter;
}

TEST_F(FileRequesterTest, AnswersThePathTheDialogPrints) {
  std::string program = FakeDialog("printf '%s\\n' '/home/player/My Save.dat'");
  // A path with a space comes back whole, with its trailing newline removed.
  EXPECT_EQ(host::RunFileRequester(false, "Saves|*.dat", "/home/player", program.c_str()), "/home/player/My Save.dat");
  EXPECT_EQ(RecordedArgs(), (Args{"--file-selection", "--title=Save As", "--save", "--filename=/home/player/",
                                  "--file-filter=Saves | *.dat"}));
}

TEST_F(FileRequesterTest, TheFilterReachesTheDialogUninterpreted) {
  std::string program = FakeDialog("exit 1");
  // The filter and folder hold shell syntax. If ran or ran2 existed afterwards, a shell would have
  // interpreted them.
  std::string filter = "$(touch " + dir + "/ran)|*.txt;`touch " + dir + "/ran2`";
  EXPECT_EQ(host::RunFileRequester(true, filter.c_str(), "; touch x", program.c_str()), "NO_FILE");
  Args args = RecordedArgs();
  // Four arguments: selection, title, filename and one filter. The folder text is kept verbatim,
  // with only the slash appended.
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[2], "--filename=; touch x/");
  EXPECT_EQ(args[3], "--file-filter=$(touch " + dir + "/ran) | *.txt `touch " + dir + "/ran2`");
  EXPECT_FALSE(fs::exists(dir + "/ran"));
  EXPECT_FALSE(fs::exists(dir + "/ran2"));
}

TEST_F(FileRequesterTest, NothingChosenAnswersNoFile) {
  struct Case {
    const char* behaviour;
    const char* why;
  } cases[] = {
      {"exit 1", "cancelled"},
      {"printf '/half/chosen\\n'; exit 5", "failed after printing"},
      {"exit 0", "no output"},
      {"printf '\\n'", "an empty line"},
      {"printf '/a\\n/b\\n'", "more than one line"},
      {"kill -9 $$", "killed"},
  };
  // Each case breaks one of these conditions: a zero exit status, or exactly one non-empty output
  // line. Any such break must answer NO_FILE.
  for (const Case& c : cases) {
    std::string program = FakeDialog(c.behaviour);
    EXPECT_EQ(host::RunFileRequester(true, "", "/", program.c_str()), "NO_FILE") << c.why;
  }
  // A missing path, a name not found on PATH, an empty program and a file without execute
  // permission all answer NO_FILE rather than failing.
  EXPECT_EQ(host::RunFileRequester(true, "", "/", (dir + "/no-such-dialog").c_str()), "NO_FILE");
  EXPECT_EQ(host::RunFileRequester(true, "", "/", "morvane-no-such-dialog-program"), "NO_FILE");
  EXPECT_EQ(host::RunFileRequester(true, "", "/", ""), "NO_FILE");
  std::ofstream(dir + "/not-executable") << "#!/bin/sh\necho /x\n";
  EXPECT_EQ(host::RunFileRequester(true, "", "/", (dir + "/not-executable").c_str()), "NO_FILE");
}

TEST_F(FileRequesterTest, AFloodOfOutputIsDrainedAndRefused) {
  // 300000 bytes with no newline: the call must return NO_FILE rather than block while the script
  // is still writing.
  std::string program = FakeDialog("head -c 300000 /dev/zero | tr '\\0' 'a'");
  EXPECT_EQ(host::RunFileRequester(true, "", "/", program.c_str()), "NO_FILE");
}
