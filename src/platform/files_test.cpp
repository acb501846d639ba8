/*
 * Checks the file helpers against a real file system: a fixture test sets up entries in its own
 * temporary folder, calls a helper, then compares the returned errno and what is left on disk.
 * Contents are read back through std::ifstream, not read_file(), so a mistake in the reading
 * helper cannot hide one in the writers. The refusal tests walk tables of paths, taking each path
 * through several helpers that must agree on it. Ended processes are real forked children, since
 * the clean-up of temporary files depends on what the system says about a process id.
 */
#include "platform/files.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "testing/idle_pipe.h"
#include "testing/support.h"

namespace fs = std::filesystem;
using namespace rm::platform;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return tmp_ / name; }
  // A file that cannot be opened also gives "", so a comparison with "" alone does not prove that
  // the file exists.
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Follows links. The mask drops the file type bits: a regular file's 0100640 becomes 0640. A
  // failed stat() gives 0.
  static unsigned mode_of(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // Counts hidden names too, so a leftover temporary file shows up as one entry too many.
  // Subfolders count as one and are not entered.
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(tmp_.path()), {})); }
  rm::testing::TempDir tmp_;
};

// The mask can be read only by setting it, and it belongs to the whole process, so the second call
// puts the old value back at once.
mode_t current_umask() {
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

// Leaves every option but the name at its default. The ".t-" prefix differs from that of
// temp_file_name(), so these files never fall under the clean-up of stale temporary files.
ReplaceOptions plain_options() {
  ReplaceOptions o;
  o.temp_name = [] { return unique_name(".t-", ".tmp"); };
  return o;
}

TEST(FilesPaths, JoinAndSingleNames) {
  EXPECT_EQ(join("a", "b"), "a/b");
  EXPECT_EQ(join("a/", "b"), "a/b");
  EXPECT_EQ(join("", "b"), "b");
  EXPECT_EQ(join("/", "b"), "/b");
  for (const char* bad : {"", ".", "..", "a/b", "/"}) EXPECT_FALSE(is_single_name(bad)) << bad;
  // The length is given because a plain C string would end at the NUL and be tested as "a", which
  // is a good name.
  EXPECT_FALSE(is_single_name(std::string_view("a\0b", 3)));
  for (const char* good : {"a", "...", ".hidden", "a b.mp4"}) EXPECT_TRUE(is_single_name(good)) << good;
  EXPECT_NE(unique_name("p", "s"), unique_name("p", "s"));
}

TEST_F(FilesTest, CreateDirAllMakesParentsAndAcceptsExistingFolders) {
  EXPECT_EQ(create_dir_all(at("a/b/c/")), 0);
  EXPECT_TRUE(fs::is_directory(at("a/b/c")));
  EXPECT_EQ(create_dir_all(at("a/b")), 0);
  EXPECT_EQ(create_dir_all(""), 0);
  EXPECT_EQ(write_file(at("file"), "x"), 0);
  // A file in the way gives EEXIST where the last folder should be, but ENOTDIR where a parent is
  // needed.
  EXPECT_EQ(create_dir_all(at("file")), EEXIST);
  EXPECT_EQ(create_dir_all(at("file/sub/deeper")), ENOTDIR);
}

TEST_F(FilesTest, CreateDirUnlessExistsLeavesAnyExistingEntry) {
  EXPECT_EQ(create_dir_unless_exists(at("a/b")), 0);
  EXPECT_TRUE(fs::is_directory(at("a/b")));
  EXPECT_EQ(write_file(at("file"), "x"), 0);
  // The same situation makes create_dir_all() fail with EEXIST; here any existing entry is success
  // and keeps its content.
  EXPECT_EQ(create_dir_unless_exists(at("file")), 0);
  EXPECT_EQ(read(at("file")), "x");
  EXPECT_EQ(create_dir_unless_exists(at("file/sub")), ENOTDIR);
}

TEST_F(FilesTest, ExistsListDirReadFileAndReadLink) {
  ASSERT_EQ(write_file(at("f"), std::string(100000, 'q')), 0);
  ASSERT_EQ(create_dir_all(at("d")), 0);
  ASSERT_EQ(::symlink(std::string(4000, 'x').c_str(), at("long").c_str()), 0);  // a dangling link near the longest allowed

  EXPECT_TRUE(exists(at("f")));
  EXPECT_TRUE(exists(at("d")));
  // The link's target is one component of 4000 bytes, longer than the 255 that Linux file systems
  // usually allow, so stat() can fail with something other than ENOENT. That too must count as not
  // existing.
  EXPECT_FALSE(exists(at("long")));  // links are followed
  EXPECT_FALSE(exists(at("none")));

  std::vector<DirEntry> listed;
  EXPECT_EQ(list_dir(tmp_.str(), listed), 0);
  std::vector<std::string> names;
  for (const DirEntry& e : listed) names.push_back(e.name);
  // The listing comes in the file system's own order, so it is sorted before the comparison. The
  // dangling link is listed although exists() denies it.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"d", "f", "long"}));
  EXPECT_EQ(list_dir(at("none"), listed), ENOENT);

  std::string text;
  EXPECT_EQ(read_file(at("f"), text), 0);
  EXPECT_EQ(text, std::string(100000, 'q'));
  EXPECT_EQ(read_file(at("none"), text), ENOENT);

  std::string target;
  EXPECT_EQ(read_link(at("long"), target), 0);
  EXPECT_EQ(target, std::string(4000, 'x'));
  EXPECT_EQ(read_link(at("f"), target), EINVAL);
}

TEST_F(FilesTest, WriteFileTruncatesAndReportsErrors) {
  EXPECT_EQ(write_file(at("f"), "a longer first content"), 0);
  // The second text is shorter on purpose: without truncation the file would read "shortger first
  // content".
  EXPECT_EQ(write_file(at("f"), "short"), 0);
  EXPECT_EQ(read(at("f")), "short");
  EXPECT_EQ(write_file(at("missing/f"), "x"), ENOENT);
  std::string big(3 << 20, 'z');
  EXPECT_EQ(write_file(at("big"), big), 0);
  EXPECT_EQ(read(at("big")), big);
}

TEST_F(FilesTest, ReplaceFileWritesWholeContentAndLeavesNoTemporaryFile) {
  // An empty optional means success, hence EXPECT_FALSE on calls that should work.
  EXPECT_FALSE(replace_file(at("f"), "one", plain_options()));
  EXPECT_FALSE(replace_file(at("f"), "two!", plain_options()));
  EXPECT_EQ(read(at("f")), "two!");
  EXPECT_EQ(entries(), 1u);

  auto missing = replace_file(at("no/f"), "x", plain_options());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->stage, ReplaceFailure::Stage::Create);
  EXPECT_EQ(missing->err, ENOENT);

  ASSERT_EQ(create_dir_all(at("folder")), 0);
  auto onto_folder = replace_file(at("folder"), "x", plain_options());
  ASSERT_TRUE(onto_folder);
  // The stage separates a refused target from a folder in which no temporary file could be made,
  // as in the case above.
  EXPECT_EQ(onto_folder->stage, ReplaceFailure::Stage::Write);
  EXPECT_EQ(onto_folder->err, EISDIR);
  EXPECT_TRUE(fs::is_directory(at("folder")));
  EXPECT_EQ(entries(), 2u);  // "f" and "folder": the temporary file is gone
}

TEST_F(FilesTest, ReplaceFileRetriesATakenTemporaryName) {
  ASSERT_EQ(write_file(at(".taken"), "keep"), 0);
  int calls = 0;
  ReplaceOptions o;
  // The first name belongs to an existing file, so the temporary file must be created exclusively:
  // opening ".taken" and truncating it would destroy "keep". The second call gives a free name,
  // which makes two calls in all.
  o.temp_name = [&] { return ++calls == 1 ? std::string(".taken") : unique_name(".t-", ".tmp"); };
  EXPECT_FALSE(replace_file(at("f"), "data", o));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(read(at(".taken")), "keep");
  EXPECT_EQ(read(at("f")), "data");
}

TEST_F(FilesTest, ReplaceFilePermissionBits) {
  ASSERT_EQ(write_file(at("f"), "old"), 0);
  // chmod() sets the bits regardless of the umask. With the common umask 022 a new file would get
  // 0644, so finding 0640 afterwards shows that the bits were carried over.
  ASSERT_EQ(::chmod(at("f").c_str(), 0640), 0);
  ReplaceOptions keep = plain_options();
  keep.keep_mode = true;
  EXPECT_FALSE(replace_file(at("f"), "new", keep));
  EXPECT_EQ(mode_of(at("f")), 0640u);

  ReplaceOptions fixed = plain_options();
  // Starts from the 0640 left above and expects exactly 0755, so the given bits win over the old
  // file's and are not reduced by the umask.
  fixed.mode = 0755;
  fixed.full_sync = true;
  EXPECT_FALSE(replace_file(at("f"), "exe", fixed));
  EXPECT_EQ(mode_of(at("f")), 0755u);
  EXPECT_EQ(read(at("f")), "exe");
}

TEST_F(FilesTest, ReplaceFileThroughOrOverASymlink) {
  ASSERT_EQ(write_file(at("real"), "old"), 0);
  // The target is relative, so it has to be resolved against the link's folder, not the working
  // directory.
  ASSERT_EQ(::symlink("real", at("link").c_str()), 0);

  ReplaceOptions through = plain_options();
  through.write_through_symlink = true;
  EXPECT_FALSE(replace_file(at("link"), "via link", through));
  EXPECT_TRUE(fs::is_symlink(at("link")));
  EXPECT_EQ(read(at("real")), "via link");

  // Without write_through_symlink the rename lands on the link itself; "real" keeps the text from
  // the step before.
  EXPECT_FALSE(replace_file(at("link"), "replaced", plain_options()));
  EXPECT_FALSE(fs::is_symlink(at("link")));
  EXPECT_EQ(read(at("link")), "replaced");
  EXPECT_EQ(read(at("real")), "via link");
}

TEST_F(FilesTest, ReadsOnlyRegularFilesAndNeverWaitsOnPipesOrDevices) {
  rm::testing::IdlePipe pipe(at("pipe"));
  ASSERT_EQ(write_file(at("f"), "text"), 0);
  ASSERT_EQ(create_dir_all(at("d")), 0);
  ASSERT_EQ(::symlink("pipe", at("to-pipe").c_str()), 0);
  ASSERT_EQ(::symlink("f", at("to-f").c_str()), 0);
  ASSERT_EQ(::symlink("/proc/self/pagemap", at("to-pagemap").c_str()), 0);
  struct Case {
    std::string path;
    int err;
    // False for a missing path as well: nothing is there that could be of the wrong kind, and the
    // caller sees ENOENT.
    bool not_regular;
  } cases[] = {
      {at("pipe"), EINVAL, true}, {at("to-pipe"), EINVAL, true}, {"/dev/zero", EINVAL, true},
      {"/dev/null", EINVAL, true}, {at("d"), EISDIR, true},      {at("none"), ENOENT, false},
      {at("f"), 0, false},        {at("to-f"), 0, false},
      // Files of the kernel's own file systems: no true size, some without end.
      {"/proc/self/pagemap", EINVAL, true}, {at("to-pagemap"), EINVAL, true}, {"/proc/self/status", EINVAL, true},
      {"/sys/kernel/uevent_seqnum", EINVAL, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text;
    EXPECT_EQ(read_file(c.path, text), c.err);
    if (c.err == 0) EXPECT_EQ(text, "text");
    else EXPECT_EQ(text, "");
    int fd = -1;
    // Starts as the opposite of the expected value, so a call that leaves the flag unset fails the
    // check.
    bool not_regular = !c.not_regular;
    EXPECT_EQ(open_regular(c.path, fd, &not_regular), c.err);
    EXPECT_EQ(not_regular, c.not_regular);
    EXPECT_EQ(is_special_file(c.path), c.not_regular);
    if (c.err == 0) {
      EXPECT_GE(fd, 0);
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads block as usual
      EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
      ::close(fd);
    } else {
      // A failed open leaves `fd` untouched, so the caller has nothing to close.
      EXPECT_EQ(fd, -1);
    }
  }
  EXPECT_EQ(pipe.released(), 0);  // nothing ever waited on the pipe
}

// A listening socket file at `path`, closed with the test.
class SocketFile {
 public:
  explicit SocketFile(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // copy() adds no NUL. The zeroed `addr` and the byte held back by "- 1" keep the path
    // terminated.
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind");
  }
  // Closing the descriptor does not remove the socket's entry from the folder.
  ~SocketFile() { ::close(fd_); }

 private:
  int fd_;
};

TEST_F(FilesTest, WritesOnlyRegularFilesAndNeverOpenPipesOrDevices) {
  rm::testing::ReadPipe pipe(at("pipe"));  // has a reader: an open for writing would go through
  SocketFile socket(at("socket"));
  ASSERT_EQ(create_dir_all(at("d")), 0);
  ASSERT_EQ(::symlink("pipe", at("to-pipe").c_str()), 0);
  ASSERT_EQ(write_file(at("f"), "old text"), 0);
  struct Case {
    std::string path;
    int err;
    bool in_place_only;  // not given to replace_file(), which makes its temporary file beside it
  } cases[] = {
      {at("pipe"), EINVAL, false},   {at("to-pipe"), EINVAL, false}, {at("socket"), EINVAL, false},
      {at("d"), EISDIR, false},      {"/dev/null", EINVAL, true},    {at("f"), 0, false},
      {at("new"), 0, false},         {at("none/f"), ENOENT, false},
  };
  // The three writers run in turn on the same path, so "new" is created by the first and already
  // exists for the other two.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int fd = -1;
    EXPECT_EQ(open_regular_for_writing(c.path, 0640, fd), c.err);
    if (c.err == 0) {
      EXPECT_EQ(read(c.path), "");  // emptied
      if (c.path == at("new")) {
        // With umask 022 this is 0640, with 077 it is 0600.
        EXPECT_EQ(mode_of(c.path), 0640u & ~current_umask());
      }
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
      EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
      ::close(fd);
    } else {
      EXPECT_EQ(fd, -1);
    }
    EXPECT_EQ(write_file(c.path, "written"), c.err);
    if (c.in_place_only) continue;
    // The options do not write through links, yet "to-pipe" must still fail with EINVAL: what the
    // link leads to decides, even when the link itself would be replaced.
    auto failure = replace_file(c.path, "replaced", plain_options());
    EXPECT_EQ(failure ? failure->err : 0, c.err);
    if (c.err == 0) {
      EXPECT_EQ(read(c.path), "replaced");
    }
  }
  EXPECT_EQ(pipe.received(), "");
  struct stat st;
  // A rename over a pipe or socket would succeed without an error, so the type of the entry itself
  // is checked with lstat().
  ASSERT_EQ(::lstat(at("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
  ASSERT_EQ(::lstat(at("socket").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "the socket was replaced";
}

TEST_F(FilesTest, WholeReadsStopAtTheirLimit) {
  // truncate() extends the empty file with a hole that reads as zeros, so even the 2 GiB file
  // takes almost no disk space. A failed ASSERT here leaves only the lambda, not the test.
  auto sparse = [&](const std::string& name, off_t size) {
    ASSERT_EQ(write_file(at(name), ""), 0);
    ASSERT_EQ(::truncate(at(name).c_str(), size), 0);
  };
  sparse("at-limit", 1000);
  // One byte over: the limit itself is still allowed, 1001 is not.
  sparse("over-limit", 1001);
  sparse("huge", off_t{2} << 30);
  struct Case {
    std::string path;
    uint64_t limit;
    int err;
  } cases[] = {
      {at("at-limit"), 1000, 0},
      {at("over-limit"), 1000, EFBIG},
      {at("huge"), kDefaultReadLimit, EFBIG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out = "kept";
    EXPECT_EQ(read_file(c.path, out, c.limit), c.err);
    // read_file() appends, so success gives the 4 bytes of "kept" plus 1000, that is 1004; a
    // refusal leaves the 4.
    EXPECT_EQ(out.size(), c.err == 0 ? 4 + c.limit : 4);
  }
  EXPECT_EQ(read_error_text(EFBIG, 4 * kMiB), "File too large (os error 27): the limit is 4 MiB");
  EXPECT_EQ(read_error_text(ENOENT, 4 * kMiB), "No such file or directory (os error 2)");
}

// The id of a process that has ended.
pid_t ended_process() {
  pid_t pid = ::fork();
  // _exit() skips the exit handlers and buffered output that the child inherited from the test
  // program.
  if (pid == 0) ::_exit(0);
  int status;
  ::waitpid(pid, &status, 0);
  // The child has been reaped by now, so its id is unused until the system hands it out again.
  return pid;
}

TEST(FilesTemporary, AFileOfAnEndedProcessIsLeftEvenWhileItWaitsToBeReaped) {
  const std::string file = ::testing::TempDir() + "/written-now";
  std::ofstream(file) << "x";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // A live process (this one) wrote it; a child that has exited but is not
  // reaped yet (a zombie) has ended.
  EXPECT_FALSE(rm::platform::left_by_ended_process(::getpid(), st));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // exited, still a zombie
  // A zombie still holds its id, and kill(pid, 0) would succeed for it, so the existence of the id
  // is not enough to call the process running.
  EXPECT_TRUE(rm::platform::left_by_ended_process(child, st));
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(rm::platform::left_by_ended_process(child, st));
  std::remove(file.c_str());
}

TEST(FilesTemporary, NamesStayShortWhateverTheyBecome) {
  std::string a = temp_file_name(".part.png"), b = temp_file_name(".part.png");
  EXPECT_NE(a, b);
  // rfind() with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(a.rfind(".reelmint-" + decimal(::getpid()) + "-", 0), 0u) << a;
  EXPECT_EQ(a.substr(a.size() - 9), ".part.png");
  // The fixed parts take 20 characters (10 for ".reelmint-", 1 for "-", 9 for the suffix); a
  // 7-digit process id and even a 20-digit number bring that to 47.
  EXPECT_LT(a.size(), 64u);
}

TEST_F(FilesTest, ReplaceFileRemovesOnlyTemporaryFilesOfEndedProcesses) {
  const std::string dead = decimal(ended_process());
  const std::string live = decimal(::getpid());
  const std::vector<std::string> stale = {
      ".reelmint-" + dead + "-0.tmp", ".reelmint-" + dead + "-17.part", ".reelmint-" + dead + "-3.part.png",
      ".reelmint-" + live + "-900.tmp",  // our id, but older than this process: the id was reused
  };
  const std::vector<std::string> kept = {
      ".reelmint-" + live + "-901.tmp",  // this process's own, in use
      ".reelmint-1-5.tmp",               // a running process (init)
      ".reelmint-" + dead + "-1.txt",    // not a temporary file's suffix
      ".reelmint-" + dead + ".tmp",      ".reelmint-x-1.tmp", "main1.project", "notes.tmp",
  };
  for (const auto& n : stale) ASSERT_EQ(write_file(at(n), "partial"), 0);
  for (const auto& n : kept) ASSERT_EQ(write_file(at(n), "keep"), 0);
  // 1000 seconds after the epoch is long before this process started. That age alone sets
  // "-900.tmp" apart from "-901.tmp", which carries the same id but was written just now.
  struct timespec old[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, at(".reelmint-" + live + "-900.tmp").c_str(), old, 0), 0);
  // A folder and a link under a stale name are no temporary files.
  ASSERT_EQ(create_dir_all(at(".reelmint-" + dead + "-4.tmp")), 0);
  ASSERT_EQ(::symlink("notes.tmp", at(".reelmint-" + dead + "-5.tmp").c_str()), 0);

  // This must be the first replace_file() in the folder, after all entries are in place: a folder
  // is looked through once per run, so files added later would stay.
  EXPECT_FALSE(replace_file(at("target"), "data", plain_options()));
  for (const auto& n : stale) EXPECT_FALSE(fs::exists(at(n))) << n;
  for (const auto& n : kept) EXPECT_EQ(read(at(n)), "keep") << n;
  EXPECT_TRUE(fs::is_directory(at(".reelmint-" + dead + "-4.tmp")));
  EXPECT_TRUE(fs::is_symlink(at(".reelmint-" + dead + "-5.tmp")));
  EXPECT_EQ(read(at("target")), "data");
}

}  // namespace
