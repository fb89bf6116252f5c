/*
 * Checks the functions and classes of files.hpp against a real file system. FilesTest makes a new
 * temporary folder the current one, so the relative names in its tests land there. Files are
 * mostly made with plain streams and std::filesystem, then reached through old path text, often in
 * another case of letters, and what the writers wrote is read back with ReadBytes. The tests
 * change state of the whole process (current folder, VELKOR_DRIVE_C, umask), so they must not run
 * side by side in threads of one process.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/errors.hpp"
#include "tests/support/small_disk.hpp"

namespace velkor::files {
namespace {
namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string;
  // afterwards it is the name of the new folder. The former current folder is saved before it is
  // changed, because TearDown goes back there.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velkor-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The process leaves the folder before it is deleted, so that the next test does not start in
    // one that is gone. VELKOR_DRIVE_C is cleared even after tests that never set it:
    // DriveLettersMapToTheirFolders needs it unset when it begins.
    fs::current_path(old_);
    fs::remove_all(dir_);
    unsetenv("VELKOR_DRIVE_C");
  }
  // Writes a file and the folders above it. A bare name has an empty parent path, for which "."
  // stands in. The stream is a temporary that closes at the end of its statement, so the text is
  // in the file when Make returns. The default text serves tests that care only about the name.
  static void Make(const std::string& path, const std::string& text = "x") {
    fs::create_directories(fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path dir_, old_;
};

TEST_F(FilesTest, OldPathsFindFilesInAnyCase) {
  Make("Data/00042-1.DAT", "results");
  // Folder and name are each matched on their own: "DATA" finds "Data" and "00042-1.dat" finds
  // "00042-1.DAT".
  EXPECT_EQ(HostPath("DATA\\00042-1.dat"), "Data/00042-1.DAT");
  EXPECT_EQ(HostPath("data\\new.dat"), "Data/new.dat");  // a new file keeps its name
  EXPECT_EQ(HostPath("nothere\\X.DAT"), "nothere/X.DAT");
  EXPECT_EQ(*ReadBytes("DATA\\00042-1.DAT"), "results");
  EXPECT_TRUE(Exists("data\\00042-1.dat"));
  EXPECT_FALSE(Exists("data\\00042-2.dat"));
}

TEST_F(FilesTest, DriveLettersMapToTheirFolders) {
  Make("drive_c/RTDATA/A.DAT");
  // Depends on the variable still being unset. Without the letter the path starts at the root, and
  // its closing slash is kept.
  EXPECT_EQ(HostPath("C:\\RTDATA\\"), "/RTDATA/");  // no mapping: the letter is dropped
  setenv("VELKOR_DRIVE_C", (dir_ / "drive_c").c_str(), 1);
  EXPECT_EQ(HostPath("C:\\rtdata\\a.dat"), (dir_ / "drive_c/RTDATA/A.DAT").string());
  // A small drive letter uses the same variable, and "c:" with no backslash after it still gets a
  // slash between the mapped folder and the rest.
  EXPECT_EQ(HostPath("c:rtdata\\a.dat"), (dir_ / "drive_c/RTDATA/A.DAT").string());
}

TEST_F(FilesTest, PathPartsSplitOldPathText) {
  // The folder part keeps its last backslash, so that folder part plus name part gives the old
  // text back.
  EXPECT_EQ(DirectoryPart("C:\\DATA\\X.DAT"), "C:\\DATA\\");
  EXPECT_EQ(NamePart("C:\\DATA\\X.DAT"), "X.DAT");
  EXPECT_EQ(DirectoryPart("X.DAT"), "");
  // The colon ends the folder part just as a backslash does, so the drive letter never gets into
  // the name.
  EXPECT_EQ(NamePart("C:X.DAT"), "X.DAT");
}

TEST(MatchPattern, OldWildcardsWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // The pairs that must not match show that a pattern covers the whole name: "*.DAT" fails on a
  // further ".CTL", "rt.bat" on a letter in front, and "?" on two characters. "*.*" needs no dot
  // in the name, and "*" accepts an empty one.
  const Case cases[] = {
      {"*.DAT", "00042-1.DAT", true}, {"*.DAT", "00042-1.dat", true},
      {"*.DAT", "00042-1.DAT.CTL", false}, {"00123-*.DAT", "00123-12.DAT", true},
      {"00123-*.DAT", "00124-1.DAT", false}, {"rt.bat", "RT.BAT", true},
      {"rt.bat", "art.bat", false}, {"?.x", "a.x", true}, {"?.x", "ab.x", false},
      {"*.*", "README", true}, {"*", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(FilesTest, SearchFindsHiddenAndReadOnlyFilesAndTellsMissingFolders) {
  Make("RT.BAT");
  Make(".hidden.bat");
  Make("mini.bat");
  chmod("mini.bat", 0444);
  auto result = Search("*.bat");
  ASSERT_EQ(result.status, SearchStatus::Found);
  // Three means that the capitals of RT.BAT, the leading dot and the missing write permission each
  // keep no file out.
  ASSERT_EQ(result.entries.size(), 3u);
  // The entry carries the name as it is on the disk, not as the pattern spelled it.
  EXPECT_EQ(Search("rt.bat").entries.at(0).name, "RT.BAT");
  // The two failures differ in the folder: here it exists and holds no such name, on the next line
  // the folder itself is missing.
  EXPECT_EQ(Search("cpt.bat").status, SearchStatus::NotFound);
  EXPECT_EQ(Search("nowhere\\*.bat").status, SearchStatus::PathNotFound);
}

TEST_F(FilesTest, SearchReportsAnUnreadableFolder) {
  // Permission bits do not stop root from listing a folder, so the failure could not be provoked.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  fs::create_directory("locked");
  chmod("locked", 0);
  auto result = Search("locked\\*.*");
  EXPECT_EQ(result.status, SearchStatus::Failed);
  EXPECT_EQ(result.message, "Permission denied");
  // The mode is given back so that TearDown can open the folder while removing it. The checks
  // above are EXPECT, not ASSERT, so a failed one still lets this line run.
  chmod("locked", 0755);
}

TEST_F(FilesTest, MissingFilesGiveTheOldErrorNames) {
  Make("here/a.txt");
  try {
    ReadBytesOrFail("RT.CNF");
    // Reached only when nothing was thrown. The bare name looks in the current folder, which
    // exists, so the error is about the file; "nowhere" below is a missing folder and gives the
    // other error.
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Error(), "File not found");
    EXPECT_EQ(e.Subject(), "RT.CNF");
  }
  try {
    ReadBytesOrFail("nowhere\\a.txt");
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Error(), "Path not found");
  }
}

TEST_F(FilesTest, OutputFilesWriteCrLfLinesAndNeverReplaceWhenAskedNotTo) {
  {
    auto out = OutputFile::Open("A.DAT", OutputFile::Mode::CreateNew);
    ASSERT_TRUE(out);
    out->WriteLine("one");
    out->Sync();
    EXPECT_EQ(*ReadBytes("A.DAT"), "one\r\n");  // on disk before the close
    out->WriteLine("two");
    out->Close();
  }
  EXPECT_EQ(*ReadBytes("A.DAT"), "one\r\ntwo\r\n");
  // The name in small letters counts as taken by A.DAT. CreateNew reports that with an empty
  // result, while the missing folder further down is thrown as a FatalError.
  EXPECT_FALSE(OutputFile::Open("a.dat", OutputFile::Mode::CreateNew));
  EXPECT_EQ(*ReadBytes("A.DAT"), "one\r\ntwo\r\n");
  auto more = OutputFile::Open("A.DAT", OutputFile::Mode::Append);
  more->WriteLine("three");
  more->Close();
  EXPECT_EQ(*ReadBytes("A.DAT"), "one\r\ntwo\r\nthree\r\n");
  EXPECT_THROW(OutputFile::Open("nowhere\\B.DAT", OutputFile::Mode::Replace), FatalError);
}

TEST_F(FilesTest, AFullDiskIsTheDiskFullError) {
  // The disk is declared before the file, so the file object is destroyed first.
  testing::SmallDisk disk(dir_ / "small", 64);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  auto out = OutputFile::Open("small\\A.DAT", OutputFile::Mode::Replace);
  ASSERT_TRUE(out);
  try {
    // The line is 100002 bytes with its CR LF. The error may come from the write or from the sync,
    // depending on when the buffer goes out; both calls are in the try block, so either will do.
    out->WriteLine(std::string(100000, 'x'));
    out->Sync();
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Error(), "Disk full");
  }
  EXPECT_FALSE(out->IsOpen());
}

TEST_F(FilesTest, AtomicWritesReplaceWholeFilesAndLeaveNoTemporary) {
  Make("STATE.TXT", "old");
  WriteFileAtomically("state.txt", "new contents");
  EXPECT_EQ(*ReadBytes("STATE.TXT"), "new contents");
  // One entry shows two things: no temporary file is left, and "state.txt" replaced STATE.TXT
  // instead of standing beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
  EXPECT_THROW(WriteFileAtomically("nowhere\\x", "y"), FatalError);
}

// Input is only ever read from a regular file of a sane size: a folder, a
// FIFO without a writer (which would hang the reader), a device that never
// ends, or a file past its kind's limit gets a message naming it.
TEST_F(FilesTest, InputThatIsNoRegularFileOrTooLargeIsRefusedByName) {
  fs::create_directory("FOLDER.RTN");
  ASSERT_EQ(mkfifo("pipe.dat", 0644), 0);
  // resize_file extends the empty file to the exact size with zero bytes, so no large text has to
  // be built in memory. One file sits on the limit and must be read; one byte more must be
  // refused.
  auto sized = [](const char* name, size_t bytes) {
    Make(name, "");
    fs::resize_file(name, bytes);
  };
  sized("BIG.TXT", InputLimitBytes(InputKind::Text) + 1);
  sized("LIMIT.TXT", InputLimitBytes(InputKind::Text));
  sized("BIG.DAT", InputLimitBytes(InputKind::Results) + 1);
  struct Case {
    const char* name;
    InputKind kind;
    const char* error;  // nullptr: read
  };
  const Case cases[] = {
      {"folder.rtn", InputKind::Picture, "Is a folder, not a file"},
      {"PIPE.DAT", InputKind::Results, "Not a regular file"},
      {"/dev/zero", InputKind::Norms, "Not a regular file"},
      {"/dev/null", InputKind::Text, "Not a regular file"},
      {"big.txt", InputKind::Text, "File too large"},
      {"big.txt", InputKind::Picture, "File too large"},
      {"big.txt", InputKind::Results, nullptr},  // a results file may be larger
      {"big.dat", InputKind::Results, "File too large"},
      {"limit.txt", InputKind::Text, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three ways to read have to agree on each case. ReadHostFile takes a host path, so the
    // old text goes through HostPath first.
    EXPECT_EQ(ReadBytes(c.name, c.kind).has_value(), c.error == nullptr);
    std::string problem;
    EXPECT_EQ(ReadHostFile(HostPath(c.name), c.kind, &problem).has_value(), c.error == nullptr);
    if (!c.error) continue;
    // rfind with position 0 asks whether the text starts with the error name; more may follow it.
    EXPECT_EQ(problem.rfind(c.error, 0), 0u) << problem;
    try {
      ReadBytesOrFail(c.name, c.kind);
      // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "read";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.Error(), c.error);
      // The subject starts with the name as the caller wrote it, "folder.rtn", although the folder
      // on the disk is FOLDER.RTN.
      EXPECT_EQ(e.Subject().rfind(c.name, 0), 0u) << e.Subject();
    }
  }
  EXPECT_THROW(RecordFile::Open("folder.rtn"), FatalError);
  // A link to a regular file is read as that file.
  fs::create_symlink("LIMIT.TXT", "link.txt");
  EXPECT_EQ(ReadBytes("link.txt")->size(), InputLimitBytes(InputKind::Text));
}

// No writer follows a symbolic link or writes into a FIFO, a device or a
// folder in the file's place: it names the file and leaves the other end
// alone. A link at the temporary name the writers once used is never
// followed either.
TEST_F(FilesTest, WritersRefuseLinksAndOddFilesInTheirPlace) {
  // The links are given full paths because a relative target would be looked up from "in", the
  // folder that holds the link.
  const fs::path outside = dir_ / "outside";
  fs::create_directory(outside);
  Make("outside/victim", "keep");
  fs::create_directory("in");
  fs::create_symlink(outside / "victim", "in/LINK.DAT");
  fs::create_symlink(outside / "victim", "in/STATE.TXT.tmp");
  fs::create_symlink(outside / "nothing", "in/DANGLING.DAT");
  ASSERT_EQ(mkfifo("in/PIPE.DAT", 0644), 0);
  fs::create_directory("in/FOLDER.DAT");
  using Mode = OutputFile::Mode;
  // Open throws for the refused names, so the WriteLine behind it runs only if a refusal is
  // missing, and would then leave its mark on the target.
  auto replace = [](const char* name) { OutputFile::Open(name, Mode::Replace)->WriteLine("x"); };
  auto append = [](const char* name) { OutputFile::Open(name, Mode::Append)->WriteLine("x"); };
  auto atomic = [](const char* name) { WriteFileAtomically(name, "x"); };
  struct Case {
    const char* name;
    std::function<void(const char*)> write;
    const char* error;
  };
  const Case cases[] = {
      {"in\\link.dat", replace, "Symbolic link refused"},
      {"in\\link.dat", append, "Symbolic link refused"},
      {"in\\link.dat", atomic, "Symbolic link refused"},
      {"in\\dangling.dat", replace, "Symbolic link refused"},
      {"in\\dangling.dat", append, "Symbolic link refused"},
      {"in\\dangling.dat", atomic, "Symbolic link refused"},
      {"in\\pipe.dat", replace, "Not a regular file"},
      {"in\\pipe.dat", append, "Not a regular file"},
      {"in\\pipe.dat", atomic, "Not a regular file"},
      {"in\\folder.dat", replace, "Is a folder, not a file"},
      {"in\\folder.dat", append, "Is a folder, not a file"},
      {"in\\folder.dat", atomic, "Is a folder, not a file"},
      {"/dev/null", replace, "Not a regular file"},
      {"/dev/null", atomic, "Not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.write(c.name);
      ADD_FAILURE() << "written";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.Error(), c.error);
      EXPECT_EQ(e.Subject(), c.name);
    }
  }
  // Made new only where nothing is: a link, even one to nowhere, is there.
  EXPECT_FALSE(OutputFile::Open("in\\link.dat", Mode::CreateNew));
  EXPECT_FALSE(OutputFile::Open("in\\dangling.dat", Mode::CreateNew));
  // A link stands at in/STATE.TXT.tmp. Had the writer used that name for its temporary file, the
  // text would have gone to the victim, which is checked below.
  WriteFileAtomically("in\\STATE.TXT", "new");
  OutputFile::Open("in\\STATE.TXT.tmp.DAT", Mode::Replace)->Close();
  EXPECT_EQ(*ReadBytes("in\\STATE.TXT"), "new");
  EXPECT_EQ(*ReadBytes("outside/victim"), "keep");
  EXPECT_FALSE(fs::exists(outside / "nothing"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  // Renaming a new file over a link would spare the victim but lose the link, so the link itself
  // is checked too.
  EXPECT_TRUE(fs::is_symlink("in/LINK.DAT"));
}

TEST_F(FilesTest, AReplacedFileIsNewFromTheStartAndKeepsNoTemporary) {
  Make("DUMMY.DAT", "an older session that was much longer");
  auto out = OutputFile::Open("dummy.dat", OutputFile::Mode::Replace);
  EXPECT_EQ(*ReadBytes("DUMMY.DAT"), "");  // in its place before the first block
  out->WriteLine("head");
  out->Sync();
  EXPECT_EQ(*ReadBytes("DUMMY.DAT"), "head\r\n");
  out->Close();
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
  // Readable by others as any file the programs make, not private as a
  // temporary file is made.
  const mode_t mask = umask(022);
  WriteFileAtomically("REVIEW.TXT", "x");
  // umask belongs to the whole process, so it is put back at once. REVIEW.TXT was made under 022
  // and must be 0644; DUMMY.DAT was made under the mask of whoever runs the test, hence the
  // computed value.
  umask(mask);
  EXPECT_EQ(fs::status("DUMMY.DAT").permissions() & fs::perms::all, static_cast<fs::perms>(0644 & ~mask));
  EXPECT_EQ(fs::status("REVIEW.TXT").permissions() & fs::perms::all, static_cast<fs::perms>(0644));
}

TEST_F(FilesTest, RecordFilesReadTwelveByteRecordsFromOne) {
  std::string bytes;
  // Three records of twelve a's, b's and c's make 36 bytes, and the tail makes 40; 40 / 12 gives 3
  // whole records. Record 2 starts at byte 12, and the last byte of record 3 is byte 35.
  for (int r = 0; r < 3; ++r) bytes += std::string(12, static_cast<char>('a' + r));
  bytes += "tail";  // a part record is not a record
  Make("NORMS.RT", bytes);
  auto file = RecordFile::Open("norms.rt");
  EXPECT_EQ(file.RecordCount(), 3);
  EXPECT_EQ(file.Read(2)[0], 'b');
  EXPECT_EQ(file.Read(3)[11], 'c');
  // Record 4 would start at byte 36, where only the four bytes of the tail are left; it is
  // refused, not filled up.
  EXPECT_THROW(file.Read(4), FatalError);
  EXPECT_THROW(file.Read(0), FatalError);
  EXPECT_THROW(RecordFile::Open("missing.rt"), FatalError);
  EXPECT_FALSE(fs::exists("missing.rt"));  // never created
}

}  // namespace
}  // namespace velkor::files
