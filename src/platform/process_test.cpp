/*
 * Runs real system programs such as sh, cat, ls and sleep through the runner and checks what comes
 * back: bytes, lines, events, exit codes, signals and start errors. Streamed runs fill an EventLog
 * from a reader thread while the test thread sleeps on its condition variable, so a started run
 * has to reach its termination event before the log goes out of scope. What a child was given is
 * learnt from inside, by letting it print its arguments, open descriptors or signal mask. The last
 * tests follow process ids through /proc, because no result comes back for those processes.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include "testing/support.h"

namespace fs = std::filesystem;
using rm::platform::LinesResult;
using rm::platform::ProcessOptions;
using rm::platform::StreamEvent;

namespace {

using rm::testing::TempDir;

// The stream is a temporary, so the text is flushed and the file closed before the permissions
// change and before a test runs the script.
void write_script(const fs::path& p, const std::string& body, fs::perms perms = fs::perms::owner_all) {
  std::ofstream(p) << body;
  fs::permissions(p, perms);
}

std::vector<std::string> sh(const std::string& script) { return {"-c", script}; }

// Collects the events of a streamed run and lets the test wait for its end.
struct EventLog {
  // Guards `events` and `ended`, which the reader thread writes while the test thread reads.
  std::mutex m;
  std::condition_variable cv;
  std::vector<StreamEvent> events;
  bool ended = false;

  // The returned function keeps a bare pointer to this log, so the log must outlive the last
  // event.
  std::function<void(const StreamEvent&)> sink() {
    return [this](const StreamEvent& ev) {
      std::lock_guard<std::mutex> lock(m);
      // Checked before `ended` is set below, so the termination event itself passes and whatever
      // follows it, a second termination included, fails.
      EXPECT_FALSE(ended) << "an event after the termination event";
      events.push_back(ev);
      if (ev.kind == StreamEvent::Kind::Terminated) ended = true;
      cv.notify_all();
    };
  }
  void wait_end() {
    std::unique_lock<std::mutex> lock(m);
    // The predicate covers a run that ended before the wait began. There is no time limit: a
    // termination event that does not come hangs the test.
    cv.wait(lock, [this] { return ended; });
  }
  // Takes the lock itself, so a caller must not already hold `m`. Order within one kind is kept;
  // the order between output and error is lost.
  std::vector<std::string> lines(StreamEvent::Kind k) {
    std::lock_guard<std::mutex> lock(m);
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.kind == k) out.push_back(e.text);
    return out;
  }
};

TEST(ProcessBlocking, CapturesOutputErrorAndExitCode) {
  auto r = rm::platform::run_blocking("sh", sh("printf 'out\\n'; printf 'err' >&2; exit 3"));
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.out, "out\n");
  // No line feed was written, so none may be added: this mode hands over bytes, not lines.
  EXPECT_EQ(r.err, "err");
  ASSERT_TRUE(r.exit_code.has_value());
  EXPECT_EQ(*r.exit_code, 3);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.success());

  auto ok = rm::platform::run_blocking("true", {});
  EXPECT_TRUE(ok.success());
}

TEST(ProcessBlocking, SignalHasNoExitCode) {
  // $$ is the shell's own id, so the direct child dies by the signal. A shell reporting a killed
  // command would instead exit with 128 plus the signal number, which is an ordinary exit code.
  auto r = rm::platform::run_blocking("sh", sh("kill -TERM $$"));
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.exit_code.has_value());
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_FALSE(r.success());
}

TEST(ProcessBlocking, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  // After -c and the script, sh takes "x" as $0 and the rest as "$@", which is why "x" is missing
  // from the expected text. The empty argument must survive as [], and the byte \xff, which is not
  // valid UTF-8, must pass unchanged.
  std::vector<std::string> args = {"-c", "for a in \"$@\"; do printf '[%s]' \"$a\"; done", "x",
                                   "a b", "$HOME", "; ls", "", "-x", "é\xff"};
  auto r = rm::platform::run_blocking("sh", args);
  EXPECT_EQ(r.out, "[a b][$HOME][; ls][][-x][é\xff]");
}

TEST(ProcessBlocking, StandardInputIsEmpty) {
  // cat returns only at end of file, so an inherited terminal would leave this call waiting for
  // input.
  auto r = rm::platform::run_blocking("cat", {});
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.out, "");
}

TEST(ProcessBlocking, FullErrorPipeDoesNotDeadlock) {
  // 1 MB on standard error before anything on standard output, then 1 MB out.
  auto r = rm::platform::run_blocking(
      "sh", sh("head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero; echo end >&2"));
  EXPECT_TRUE(r.success());
  // 1000000 zero bytes plus the four bytes of "end\n". This is far more than a pipe holds by
  // default, so the child can reach its standard output only if its error output is being drained
  // meanwhile.
  EXPECT_EQ(r.err.size(), 1000004u);
  EXPECT_EQ(r.out.size(), 1000000u);
}

TEST(ProcessBlocking, StandardOutputToMemoryCapturesTheSameBytes) {
  ProcessOptions o;
  o.stdout_to_memory = true;
  // Many small writes, error output at the same time, a non-zero exit.
  auto r = rm::platform::run_blocking(
      "sh", sh("i=0; while [ $i -lt 2000 ]; do printf '%05d\\n' $i; i=$((i+1)); done; "
               "head -c 300000 /dev/zero >&2; head -c 3 /dev/zero; exit 5"),
      o);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 5);
  // 2000 lines of six bytes (five digits and a line feed) plus three zero bytes: 12003.
  ASSERT_EQ(r.out.size(), 2000u * 6 + 3);
  EXPECT_EQ(r.out.substr(0, 12), "00000\n00001\n");
  // The last numbered line starts at 1999 * 6 = 11994, so this catches bytes lost or moved in the
  // middle as well.
  EXPECT_EQ(r.out.substr(1999 * 6, 6), "01999\n");
  EXPECT_EQ(r.err.size(), 300000u);

  // The in-memory file may reach the child as descriptor 1 and under no other number; a leftover
  // copy would add a line to this listing.
  auto ls = rm::platform::run_blocking("ls", {"/proc/self/fd"}, o);
  EXPECT_EQ(ls.out, "0\n1\n2\n3\n");
  auto missing = rm::platform::run_blocking("rm-no-such-program-xyz", {}, o);
  EXPECT_EQ(missing.start_error, "No such file or directory (os error 2)");
}

TEST(ProcessBlocking, GrandchildHoldingThePipeDoesNotHoldTheRun) {
  // The background sleep keeps standard output open after sh has ended.
  auto r = rm::platform::run_blocking("sh", sh("sleep 3 & echo hi"));
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.out, "hi\n");
}

TEST(ProcessStart, FailuresCarryTheOperatingSystemText) {
  TempDir t;
  // No execute bit is set for anyone, so the start is refused even when the tests run as root.
  write_script(t.path() / "not_executable", "#!/bin/sh\necho no\n", fs::perms::owner_read | fs::perms::owner_write);
  // A bare name goes through the search path, the next two contain a slash and are taken as paths,
  // and the empty name must fail like a missing program.
  struct Case {
    std::string program;
    int err;
    std::string text;
  } cases[] = {
      {"rm-no-such-program-xyz", ENOENT, "No such file or directory (os error 2)"},
      {(t.path() / "missing").string(), ENOENT, "No such file or directory (os error 2)"},
      {(t.path() / "not_executable").string(), EACCES, "Permission denied (os error 13)"},
      {"", ENOENT, "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    auto b = rm::platform::run_blocking(c.program, {});
    EXPECT_FALSE(b.started);
    EXPECT_EQ(b.start_errno, c.err);
    EXPECT_EQ(b.start_error, c.text);
    EXPECT_FALSE(b.success());

    auto a = rm::platform::run_awaited(c.program, {});
    EXPECT_FALSE(a.started);
    EXPECT_EQ(a.start_error, c.text);

    EventLog log;
    auto s = rm::platform::start_streamed(c.program, {}, {}, log.sink());
    EXPECT_FALSE(s.started());
    EXPECT_EQ(s.start_errno, c.err);
    EXPECT_EQ(s.start_error, c.text);
    // Read without the lock: after a failed start no reader thread calls the sink, so there is
    // also no end to wait for.
    EXPECT_TRUE(log.events.empty());

    auto d = rm::platform::start_detached(c.program, {});
    EXPECT_FALSE(d.started);
    EXPECT_EQ(d.start_error, c.text);
  }
}

TEST(ProcessStart, NulBytesAreRefusedBeforeStarting) {
  ProcessOptions bad_value, bad_name;
  // The explicit length keeps the bytes after the zero; built from the bare literal, the string
  // would stop at "a" and be a valid value.
  bad_value.env = {{"FOO", std::string("a\0b", 3)}};
  // Refused for the equals sign, not for a zero byte: "A=B" set to "1" would become the entry
  // "A=B=1", which reads as A with the value "B=1".
  bad_name.env = {{"A=B", "1"}};
  struct Case {
    std::string program;
    std::vector<std::string> args;
    ProcessOptions options;
  } cases[] = {{"sh", {"-c", std::string("echo a\0b", 9)}, {}},
               {std::string("sh\0x", 4), {}, {}},
               {"sh", {"-c", "true"}, bad_value},
               {"sh", {"-c", "true"}, bad_name}};
  for (const auto& c : cases) {
    auto r = rm::platform::run_blocking(c.program, c.args, c.options);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.start_errno, EINVAL);
    EXPECT_EQ(r.start_error, "Invalid argument (os error 22)");
  }
}

TEST(ProcessStart, SearchPathRulesAndEnvironmentOverrides) {
  TempDir t;
  fs::create_directories(t.path() / "a");
  fs::create_directories(t.path() / "b");
  fs::create_directories(t.path() / "c" / "tool");  // a folder of that name is skipped
  write_script(t.path() / "a" / "tool", "#!/bin/sh\necho a\n", fs::perms::owner_read);  // not executable
  write_script(t.path() / "b" / "tool", "#!/bin/sh\necho \"b $FOO $BAR\"\n");

  ProcessOptions o;
  // Tried in the order c, a, b: c/tool is a folder and a/tool may not be executed, so the search
  // must go on past both to b/tool. Of the two FOO entries the later wins, and BAR keeps the
  // equals sign inside its value.
  o.env = {{"PATH", (t.path() / "c").string() + ":" + (t.path() / "a").string() + ":" +
                        (t.path() / "b").string()},
           {"FOO", "first"},
           {"FOO", "second"},
           {"BAR", "x=y"}};
  auto r = rm::platform::run_blocking("tool", {}, o);
  ASSERT_TRUE(r.started) << r.start_error;
  EXPECT_EQ(r.out, "b second x=y\n");

  // Only the non-executable candidate: execvp reports the permission error.
  o.env = {{"PATH", (t.path() / "a").string()}};
  auto denied = rm::platform::run_blocking("tool", {}, o);
  EXPECT_EQ(denied.start_errno, EACCES);

  // The rest of the environment is inherited.
  ::setenv("RM_PROCESS_TEST_INHERITED", "kept", 1);
  o.env = {{"FOO", "1"}};
  auto inh = rm::platform::run_blocking("sh", sh("echo \"$RM_PROCESS_TEST_INHERITED $FOO\""), o);
  EXPECT_EQ(inh.out, "kept 1\n");
  ::unsetenv("RM_PROCESS_TEST_INHERITED");
}

TEST(ProcessStart, OnlyTheStandardDescriptorsReachTheChild) {
  // One descriptor without close-on-exec (as a careless library would leave
  // it) and one with it.
  int plain = ::open("/dev/null", O_RDONLY);
  // dup2 leaves close-on-exec off on the copy. 57 lies well above the numbers ls is expected to
  // show, so a leak would appear as a line of its own.
  int leaked = ::dup2(plain, 57);
  int cloexec = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(leaked, 57);
  auto r = rm::platform::run_blocking("ls", {"/proc/self/fd"});
  ::close(plain);
  ::close(leaked);
  ::close(cloexec);
  // ls itself opens the listed folder as descriptor 3.
  EXPECT_EQ(r.out, "0\n1\n2\n3\n");

  StreamEvent::Kind k = StreamEvent::Kind::Stdout;
  EventLog log;
  rm::platform::StreamOptions so;
  // Adds a pipe end on our side. If the child inherited that writing end, it would hold its own
  // standard input open and would not see end of file.
  so.stdin_pipe = true;
  auto s = rm::platform::start_streamed("ls", {"/proc/self/fd"}, so, log.sink());
  ASSERT_TRUE(s.started());
  log.wait_end();
  EXPECT_EQ(log.lines(k), (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST(ProcessStart, ChildGetsDefaultSignalDispositions) {
  // An ignored SIGPIPE in the program must not be inherited by the child.
  auto old = ::signal(SIGPIPE, SIG_IGN);
  // exec resets caught signals to the default but leaves ignored ones ignored, so the runner has
  // to undo SIG_IGN itself. grep reads its own status here, which shows what the child really
  // received.
  auto r = rm::platform::run_blocking("grep", {"SigIgn", "/proc/self/status"});
  ::signal(SIGPIPE, old);
  // Signals 1 to 31 (the low 31 bits of the mask): none ignored. The C
  // library's own internal signals 32 and 33 are its business.
  ASSERT_EQ(r.out.substr(0, 8), "SigIgn:\t");
  // The text after the eight characters "SigIgn:" and tab is hexadecimal. Signal n is bit n - 1,
  // so an inherited ignored SIGPIPE (13) would show as 0x1000.
  unsigned long long mask = std::stoull(r.out.substr(8), nullptr, 16);
  EXPECT_EQ(mask & 0x7fffffffULL, 0u) << r.out;
}

// Memory mapped after a start, where the child's stack was, carries no
// AddressSanitizer marks of the child's frames. Only an AddressSanitizer
// build can tell: rm_process_asan_tests (src/CMakeLists.txt) is one, and runs
// it in every test run.
#if defined(RM_ADDRESS_SANITIZER_TESTS) && !defined(__SANITIZE_ADDRESS__)
#error "rm_process_asan_tests must be built with -fsanitize=address"
#endif
#if defined(__SANITIZE_ADDRESS__)
TEST(ProcessStart, MemoryMappedAfterAStartIsClean) {
  constexpr size_t kSize = 64 * 1024;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(rm::platform::run_blocking("true", {}).success());
    void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    // Gives the first poisoned address in the block, or null when there is none. The result is
    // kept so that the block is unmapped before the assertion can leave the test.
    void* marked = __asan_region_is_poisoned(p, kSize);
    ::munmap(p, kSize);
    ASSERT_EQ(marked, nullptr) << "run " << i;
  }
}
#endif

TEST(ProcessStart, ManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 12; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 15; ++i) {
        std::string tag = std::to_string(t) + "-" + std::to_string(i);
        // The tag, passed as $0, differs for each thread and round, so output that strayed from
        // one concurrent run into another makes the comparison fail.
        auto r = rm::platform::run_blocking("sh", {"-c", "printf %s \"$0\"; printf %s \"$0\" >&2", tag});
        if (r.out != tag || r.err != tag || !r.success()) ++wrong;
        auto a = rm::platform::run_awaited("echo", {tag});
        if (a.out_lines != std::vector<std::string>{tag}) ++wrong;
      }
    });
  }
  // The threads hold a reference to `wrong`, so they must all end before it is read or destroyed.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ProcessAwaited, LinesAndTexts) {
  auto r = rm::platform::run_awaited("sh", sh("printf 'a\\r\\nb\\n\\nc'; printf 'e1\\ne2\\n' >&2; exit 1"));
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.out_lines, (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(r.err_lines, (std::vector<std::string>{"e1", "e2"}));
  // Not the bytes the child wrote: the carriage return is gone, and the last line gains a line
  // feed it did not have.
  EXPECT_EQ(r.out_text(), "a\nb\n\nc\n");
  EXPECT_EQ(r.err_text(), "e1\ne2\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(r.success());

  auto killed = rm::platform::run_awaited("sh", sh("echo x; kill -KILL $$"));
  EXPECT_FALSE(killed.exit_code.has_value());
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_EQ(killed.out_lines, std::vector<std::string>{"x"});
}

TEST(ProcessAwaited, AsyncCallsBackFromAnotherThread) {
  std::promise<std::pair<LinesResult, std::thread::id>> p;
  rm::platform::run_awaited_async("sh", sh("echo one; echo two >&2"), {}, [&p](LinesResult r) {
    p.set_value({std::move(r), std::this_thread::get_id()});
  });
  // Blocks until the callback has run, which also keeps the promise alive for as long as the
  // callback needs it.
  auto [r, id] = p.get_future().get();
  EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.out_lines, std::vector<std::string>{"one"});
  EXPECT_EQ(r.err_lines, std::vector<std::string>{"two"});

  std::promise<LinesResult> f;
  rm::platform::run_awaited_async("rm-no-such-program-xyz", {}, {},
                              [&f](LinesResult r) { f.set_value(std::move(r)); });
  // The callback for a failed start may run before run_awaited_async returns; the promise holds
  // the result either way.
  auto failed = f.get_future().get();
  EXPECT_FALSE(failed.started);
  EXPECT_EQ(failed.start_error, "No such file or directory (os error 2)");
}

TEST(ProcessStreamed, LinesThenOneTermination) {
  EventLog log;
  auto s = rm::platform::start_streamed(
      "sh", sh("echo o1; echo 'PERCENT:5' >&2; printf 'o2\\r\\no3'; printf 'e2' >&2; exit 4"), {},
      log.sink());
  ASSERT_TRUE(s.started());
  EXPECT_GT(s.handle->pid(), 0);
  log.wait_end();
  EXPECT_EQ(log.lines(StreamEvent::Kind::Stdout), (std::vector<std::string>{"o1", "o2", "o3"}));
  EXPECT_EQ(log.lines(StreamEvent::Kind::Stderr), (std::vector<std::string>{"PERCENT:5", "e2"}));
  // Taken only after the two lines() calls, which lock the same non-recursive mutex and would
  // otherwise deadlock.
  std::lock_guard<std::mutex> lock(log.m);
  const StreamEvent& end = log.events.back();
  EXPECT_EQ(end.kind, StreamEvent::Kind::Terminated);
  EXPECT_EQ(end.exit_code, 4);
  EXPECT_EQ(end.signal, 0);
}

TEST(ProcessStreamed, KillIsSafeBeforeAndAfterTheEnd) {
  EventLog log;
  // Thirty seconds is far longer than the test needs, so the SIGKILL seen below comes from the
  // handle.
  auto s = rm::platform::start_streamed("sleep", {"30"}, {}, log.sink());
  ASSERT_TRUE(s.started());
  EXPECT_TRUE(s.handle->running());
  EXPECT_EQ(s.handle->kill(), 0);
  log.wait_end();
  {
    std::lock_guard<std::mutex> lock(log.m);
    EXPECT_FALSE(log.events.back().exit_code.has_value());
    EXPECT_EQ(log.events.back().signal, SIGKILL);
  }
  // Asked right after the termination event was seen, so the runner must have marked the process
  // as ended by the time it delivers that event.
  EXPECT_FALSE(s.handle->running());
  // The process is reaped: a second kill reaches nothing and is no error.
  EXPECT_EQ(s.handle->kill(), 0);

  // A process that ended by itself.
  EventLog log2;
  auto s2 = rm::platform::start_streamed("true", {}, {}, log2.sink());
  ASSERT_TRUE(s2.started());
  log2.wait_end();
  EXPECT_FALSE(s2.handle->running());
  EXPECT_EQ(s2.handle->kill(), 0);
  EXPECT_EQ(log2.events.back().exit_code, 0);
}

TEST(ProcessStreamed, DroppingTheHandleClosesStandardInputButKeepsTheProcess) {
  EventLog log;
  rm::platform::StreamOptions o;
  o.stdin_pipe = true;
  // cat holds the shell until standard input ends, so "after-eof" can be printed only once the
  // writing end is closed.
  auto s = rm::platform::start_streamed("sh", sh("echo started; cat; echo after-eof"), o, log.sink());
  ASSERT_TRUE(s.started());
  {
    std::unique_lock<std::mutex> lock(log.m);
    log.cv.wait(lock, [&] { return !log.events.empty(); });
  }
  EXPECT_TRUE(s.handle->running());  // cat waits on the open pipe
  // Destroys the handle, and with it the writing end of the pipe. Events must still arrive
  // afterwards, so the reader thread may not depend on the handle.
  s.handle.reset();
  log.wait_end();
  EXPECT_EQ(log.lines(StreamEvent::Kind::Stdout), (std::vector<std::string>{"started", "after-eof"}));
  EXPECT_EQ(log.events.back().exit_code, 0);
}

TEST(ProcessDetached, StartsAndLeavesNoZombie) {
  TempDir t;
  fs::path mark = t.path() / "mark";
  // The path goes in as $0 rather than into the script text, so its characters need no quoting.
  auto d = rm::platform::start_detached("sh", {"-c", "echo hi > \"$0\"", mark.string()});
  ASSERT_TRUE(d.started);
  ASSERT_GT(d.pid, 0);
  // Wait (bounded) until the process is gone altogether: a zombie would keep
  // its /proc entry.
  fs::path proc = "/proc/" + std::to_string(d.pid);
  // At most 1000 rounds of 10 ms, about ten seconds. Once the entry is gone the shell has finished
  // writing, so the file can be read.
  for (int i = 0; i < 1000 && fs::exists(proc); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs::exists(proc));
  std::ifstream in(mark);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "hi");
}

// True once process `pid` has ended: gone, or a zombie not yet reaped.
bool has_ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  // The line has the form "12 (sh) S ...", and the name in brackets may itself contain brackets or
  // spaces, so the last one counts. Here it is at index 6 and the state letter at 8. A missing
  // file leaves the text empty, which counts as ended.
  size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return true;
  return text[close + 2] == 'Z' || text[close + 2] == 'X';
}

// The process id a child wrote to `path` (waits a bounded time for it).
pid_t pid_from(const fs::path& path) {
  // Opens the file anew in each round, since it may not exist yet; gives up after about ten
  // seconds.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(path);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "no process id in " << path;
  return 0;
}

TEST(ProcessLifetime, ChildrenEndWithTheProgramNotWithTheThreadThatStartedThem) {
  TempDir t;
  // Each child writes its id (whole, by a rename) and then sleeps.
  auto args = [&](const fs::path& mark) {
    // mv puts the finished file in place in one step, so pid_from cannot read half a number. exec
    // keeps the process id, so the id written by the shell is then that of sleep.
    return std::vector<std::string>{"-c", "echo $$ > \"$0.new\" && mv \"$0.new\" \"$0\" && exec sleep 60",
                                    mark.string()};
  };
  const fs::path streamed = t.path() / "streamed", awaited = t.path() / "awaited", blocking = t.path() / "blocking";
  // A separate process plays the program, so that it can be killed outright without ending the
  // test run.
  pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    // The program: children started from threads that end right away, and
    // one whose thread waits for it; then it waits to be killed.
    std::thread([&] {
      auto s = rm::platform::start_streamed("sh", args(streamed), {}, [](const StreamEvent&) {});
      rm::platform::run_awaited_async("sh", args(awaited), {}, [](LinesResult) {});
    }).join();
    // This thread uses `args` and `blocking` by reference after being detached; the endless pause
    // below keeps their frame alive. It also keeps the forked copy from returning into the test
    // framework and running further tests.
    std::thread([&] { rm::platform::run_blocking("sh", args(blocking)); }).detach();
    for (;;) ::pause();
  }
  std::vector<pid_t> children = {pid_from(streamed), pid_from(awaited), pid_from(blocking)};
  // On Linux a parent-death signal fires when the starting thread ends, not the whole program.
  // This pause gives such a signal time to show before the children are checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (pid_t c : children) EXPECT_FALSE(has_ended(c)) << "ended with the thread that started it: " << c;

  ::kill(program, SIGKILL);
  int status;
  ::waitpid(program, &status, 0);
  // The children belong to the killed program, so waitpid cannot be used on them here. Their state
  // is polled for about five seconds instead, and a zombie counts as ended because reaping it is
  // up to another process.
  for (int i = 0; i < 500; ++i) {
    bool all = true;
    for (pid_t c : children) all = all && has_ended(c);
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (pid_t c : children) {
    EXPECT_TRUE(has_ended(c)) << "outlived the program: " << c;
    // Keeps a surviving sleep from running on after a failed test. An id of 0, from a failed
    // pid_from, must not reach kill, which would signal the test's own process group.
    if (c > 0 && !has_ended(c)) ::kill(c, SIGKILL);
  }
}

}  // namespace
