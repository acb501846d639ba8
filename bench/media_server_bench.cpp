// Media server throughput: 200 range requests of 1 MiB each from a 100 MiB
// file, a new connection for each, against our server and, side by side,
// against nginx serving the same file (when it is installed). Measured once
// with one client making its requests one after another, and once with four
// clients at the same time while a fifth holds an answer it never reads.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media_server/media_server.h"
#include "platform/text.h"
#include "testing/support.h"

// Measures how fast byte ranges of one generated file come back over loopback connections. The
// program binds our server, forks a child to serve it and, where possible, starts nginx on the
// same directory. Client threads then fetch ranges from one server and next from the other in each
// round, and only complete, correctly sized answers count. The medians are compared per setting,
// and both server processes are ended and reaped before the program returns.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kFileSize = 100 * kMiB;
constexpr std::uint64_t kRangeSize = kMiB;
// Must divide evenly by the number of clients: four clients make 50 requests each, but three would
// make 198 while run_round still reckons with 200.
constexpr int kRequests = 200;
// An odd count gives a true middle value: with 15 rounds the median is sorted item 7.
constexpr int kRounds = 15;
constexpr const char* kNginx = "/usr/sbin/nginx";

// The caller owns the returned descriptor and must close it; -1 means that no connection was made.
int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // After 30 s without data recv fails, so a silent server becomes a failed request and not an
  // endless wait.
  timeval guard{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Binding to port 0 lets the kernel pick a port, and getsockname reads the number back. The socket
// is closed again so that nginx can bind the port itself.
std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// One GET with a Range header on a new connection; true when a 206 with
// exactly `kRangeSize` body bytes came back.
bool fetch_range(std::uint16_t port, const std::string& target, std::uint64_t start,
                 std::vector<char>& buf) {
  int fd = connect_to(port);
  if (fd < 0) return false;
  // Both ends of a byte range are inclusive, hence the -1: start 0 asks for bytes=0-1048575, which
  // is exactly 1 MiB.
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nRange: bytes=" + std::to_string(start) + "-" +
                    std::to_string(start + kRangeSize - 1) + "\r\nConnection: close\r\n\r\n";
  if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
    ::close(fd);
    return false;
  }
  // `have` counts all bytes received, `head_end` is the offset where the body begins once the
  // blank line was seen, and `want` is the announced body length.
  std::size_t have = 0;
  std::size_t head_end = std::string::npos;
  std::uint64_t want = 0;
  bool ok = false;
  for (;;) {
    // A full buffer would make recv ask for zero bytes and return 0, which looks like a closed
    // connection. The buffer must not start empty, since doubling zero leaves it empty.
    if (have == buf.size()) buf.resize(buf.size() * 2);
    ssize_t n = ::recv(fd, buf.data() + have, buf.size() - have, 0);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
    if (head_end == std::string::npos) {
      std::string_view view(buf.data(), have);
      std::size_t e = view.find("\r\n\r\n");
      // The head can arrive in pieces, so the search is repeated over everything received so far.
      if (e == std::string::npos) continue;
      head_end = e + 4;
      std::string_view head = view.substr(0, head_end);
      if (head.substr(0, 12) != "HTTP/1.1 206") break;
      // The header name is matched with exactly this spelling and one space; the 16 added below is
      // the length of that text.
      std::size_t cl = head.find("Content-Length: ");
      if (cl == std::string::npos) break;
      // The number ends at the carriage return that closes its header line, so strtoull stops
      // inside the received bytes.
      want = std::strtoull(head.data() + cl + 16, nullptr, 10);
    }
    // With a 200-byte head the answer is complete at 1,048,776 bytes. Surplus bytes in the same
    // read, or another announced length, leave `ok` false.
    if (have - head_end >= want) {
      ok = want == kRangeSize && have - head_end == want;
      break;
    }
  }
  ::close(fd);
  return ok;
}

// `count` requests at pseudo-random offsets; false when one failed.
bool fetch_ranges(std::uint16_t port, const std::string& target, std::uint64_t seed, int count) {
  // Each caller has its own buffer, reused for all its requests; it has room for the head beside a
  // 1 MiB body.
  std::vector<char> buf(2 * kRangeSize);
  for (int i = 0; i < count; ++i) {
    // A linear congruential step that relies on unsigned wrap-around. The same seed gives the same
    // offsets, so both servers get identical requests in every round. The shift drops the low
    // bits, which vary least in such generators.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The largest offset is 103,809,024, whose range ends on the last byte of the file.
    std::uint64_t offset = (seed >> 20) % (kFileSize - kRangeSize + 1);
    if (!fetch_range(port, target, offset, buf)) return false;
  }
  return true;
}

// MiB/s of one round of kRequests requests shared by `clients` clients at
// once, or nothing when one failed.
std::optional<double> run_round(std::uint16_t port, const std::string& target, int clients) {
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  // Chars and not bools, because vector<bool> packs neighbours into one word and threads writing
  // their own entries would then race.
  std::vector<char> ok(static_cast<std::size_t>(clients), 0);
  for (int c = 0; c < clients; ++c) {
    // `c` is captured by value since the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, c] { ok[c] = fetch_ranges(port, target, 12345 + c, kRequests / clients); });
  }
  for (std::thread& t : threads) t.join();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return std::nullopt;
  // For example, 200 requests of 1 MiB in 0.1 s give 2000 MiB/s. The time includes starting the
  // threads and opening the connections.
  return static_cast<double>(kRequests) * kRangeSize / kMiB / took.count();
}

// A client that asks for the whole file and reads nothing: the connection,
// open until dropped, holds an answer the server cannot finish.
int stalled_client(std::uint16_t port, const std::string& target) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A small receive buffer, set before connecting so that it limits the window from the start,
  // keeps the kernel from taking in much of the answer for a client that never reads.
  int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  timeval guard{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  // Peeking waits for the first byte of the answer without consuming it, so a returned descriptor
  // means the server has begun to answer. The caller keeps it open for as long as the stall should
  // last.
  char byte;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size()) ||
      ::recv(fd, &byte, 1, MSG_PEEK) != 1) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Holds the MiB/s of the counted rounds. Both methods sort a copy and need at least one round,
// since they index into it.
struct Figures {
  std::vector<double> rounds;
  std::string summary() const {
    std::vector<double> v = rounds;
    std::sort(v.begin(), v.end());
    return "median " + rm::platform::fixed_decimal(v[v.size() / 2], 1) + " MiB/s (min " +
           rm::platform::fixed_decimal(v.front(), 1) + ", max " + rm::platform::fixed_decimal(v.back(), 1) +
           ", " + std::to_string(v.size()) + " rounds)";
  }
  double median() const {
    std::vector<double> v = rounds;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

// Owns one nginx child process: the constructor starts it, wait_ready tells whether it can be
// used, and the destructor ends it. A copy would carry the same pid and end the same child, so
// main builds the object in place inside an optional.
class Nginx {
 public:
  // Starts nginx in the foreground as the current user, serving `root` on
  // 127.0.0.1:port() with a configuration of its own under `prefix`.
  Nginx(const fs::path& prefix, const fs::path& root) : prefix_(prefix), port_(free_port()) {
    // The directory must exist before the start, as nginx's error log and the redirected output
    // are both opened in it.
    fs::create_directories(prefix_ / "logs");
    // The temporary stream closes at the end of this statement, so the configuration is on disk
    // before nginx starts. With daemon and master process off, the spawned pid is the process that
    // serves, which the signal and the waits rely on.
    std::ofstream(prefix_ / "nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        << "pid " << (prefix_ / "nginx.pid").string() << ";\n"
        << "error_log " << (prefix_ / "logs" / "error.log").string() << " warn;\n"
        << "events { worker_connections 256; }\n"
        << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
        << "  default_type application/octet-stream;\n"
        << "  client_body_temp_path " << (prefix_ / "body").string() << ";\n"
        << "  proxy_temp_path " << (prefix_ / "proxy").string() << ";\n"
        << "  fastcgi_temp_path " << (prefix_ / "fastcgi").string() << ";\n"
        << "  uwsgi_temp_path " << (prefix_ / "uwsgi").string() << ";\n"
        << "  scgi_temp_path " << (prefix_ / "scgi").string() << ";\n"
        << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root.string() << ";\n  }\n}\n";
    std::string p = prefix_.string() + "/";
    std::string conf = (prefix_ / "nginx.conf").string();
    std::string err = (prefix_ / "logs" / "error.log").string();
    std::string out = (prefix_ / "logs" / "output.log").string();
    std::vector<std::string> args = {kNginx, "-p", p, "-c", conf, "-e", err};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the opening of descriptor 1, otherwise errors would go to this program's own
    // output and be missing from log().
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The pid is unspecified after a failed spawn; -1 makes wait_ready and the destructor skip it.
    if (posix_spawn(&pid_, kNginx, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

  ~Nginx() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  // Waits until nginx accepts connections; false when it ended or never did.
  bool wait_ready() {
    // Up to 500 tries with 10 ms between them, so roughly 5 s of waiting.
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
      int status = 0;
      // WNOHANG returns 0 while nginx runs. Once its pid comes back the child is reaped, and pid_
      // is cleared so that the destructor does not signal a number the system may have reused.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      int fd = connect_to(port_);
      if (fd >= 0) {
        ::close(fd);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Joins both logs for error messages; a log that cannot be opened adds nothing.
  std::string log() const {
    std::string text;
    for (const char* name : {"output.log", "error.log"}) {
      std::ifstream in(prefix_ / "logs" / name);
      text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
  }

  std::uint16_t port() const { return port_; }

 private:
  fs::path prefix_;
  std::uint16_t port_;
  pid_t pid_ = -1;
};

}  // namespace

int main() {
  // Declared first and so destroyed last, after the servers that read from it have been stopped.
  const rm::testing::TempDir tmp;
  const fs::path& root = tmp.path();
  fs::create_directories(root / "videos");
  const fs::path file = root / "videos" / "bench.mp3";
  {
    // The block closes the stream, so the whole file is written before a server opens it. The
    // clients check only the length of a range, not this pattern.
    std::vector<char> chunk(kMiB);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
    std::ofstream out(file, std::ios::binary);
    for (std::uint64_t i = 0; i < kFileSize / kMiB; ++i) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }

  std::cout << "media server: " << kRequests << " range requests of 1 MiB from a 100 MiB file, "
            << "a new connection for each, " << kRounds << " rounds after one warm-up round\n";

  // The port is bound before the fork, so the parent knows its number while the child serves on
  // the inherited socket.
  rm::MediaServer ours(0);
  if (!ours.bound()) {
    std::cerr << ours.bind_error() << "\n";
    return 1;
  }
  // Our server runs in a process of its own, as nginx does, so that neither
  // shares a process (and the scheduler's placement) with the client.
  pid_t server_pid = ::fork();
  if (server_pid == 0) {
    // _exit skips the destructors in the child, where the copy of `tmp` would otherwise delete the
    // directory the parent still uses.
    ours.serve();
    ::_exit(0);
  }
  // Percent-encodes the absolute path, slashes included, into a single path segment: "/tmp/a"
  // becomes "%2Ftmp%2Fa". The unsigned char keeps bytes above 127 valid for isalnum and for
  // indexing the digits.
  std::string encoded;
  for (unsigned char c : file.string()) {
    static const char* hex = "0123456789ABCDEF";
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  const std::string our_target = "/" + encoded;

  std::optional<Nginx> nginx;
  bool have_nginx = ::access(kNginx, X_OK) == 0;
  if (have_nginx) {
    // nginx gets the temporary root as its document root, so it is asked for /videos/bench.mp3 and
    // not for the encoded path.
    nginx.emplace(root / "nginx", root);
    if (!nginx->wait_ready()) {
      std::cout << "nginx did not start:\n" << nginx->log();
      nginx.reset();
    }
  } else {
    std::cout << "nginx is not installed (" << kNginx << "): only our figure\n";
  }

  int rc = 0;
  struct Setting {
    const char* what;
    int clients;
    bool with_stalled;
  };
  for (const Setting& setting : {Setting{"one client", 1, false},
                                 Setting{"four clients at once, a fifth stalled", 4, true}}) {
    std::cout << " " << setting.what << ":\n";
    int our_stalled = -1, nginx_stalled = -1;
    if (setting.with_stalled) {
      our_stalled = stalled_client(ours.port(), our_target);
      if (nginx) nginx_stalled = stalled_client(nginx->port(), "/videos/bench.mp3");
      if (our_stalled < 0 || (nginx && nginx_stalled < 0)) {
        std::cout << "the stalled client got no answer\n";
        rc = 1;
      }
    }
    Figures our_figures, nginx_figures;
    // Runs 16 times, since round 0 only warms up and is not recorded. A failed stalled client has
    // already set `rc`, which skips the loop.
    for (int round = 0; round <= kRounds && rc == 0; ++round) {
      std::optional<double> a = run_round(ours.port(), our_target, setting.clients);
      if (!a) {
        std::cout << "a request to our server failed\n";
        rc = 1;
        break;
      }
      if (round > 0) our_figures.rounds.push_back(*a);
      if (nginx) {
        std::optional<double> b = run_round(nginx->port(), "/videos/bench.mp3", setting.clients);
        if (!b) {
          std::cout << "a request to nginx failed:\n" << nginx->log();
          // A failing nginx only ends the comparison: our rounds go on without it and `rc` stays
          // 0, while a failure of our server ends the whole run.
          nginx.reset();
        } else if (round > 0) {
          nginx_figures.rounds.push_back(*b);
        }
      }
    }
    // The stalled connections stay open through all the rounds of their setting and are closed
    // before the next one.
    if (our_stalled >= 0) ::close(our_stalled);
    if (nginx_stalled >= 0) ::close(nginx_stalled);
    if (rc != 0) break;
    std::cout << "  reelmint media server:        " << our_figures.summary() << "\n";
    if (!nginx_figures.rounds.empty()) {
      std::cout << "  nginx (sendfile on, 1 worker): " << nginx_figures.summary() << "\n";
      std::cout << "  ours / nginx (medians): "
                << rm::platform::fixed_decimal(our_figures.median() / nginx_figures.median(), 2) << "\n";
    }
  }

  // Ends and reaps nginx here, before our own server child gets its signal and is waited for.
  nginx.reset();
  ::kill(server_pid, SIGTERM);
  int status = 0;
  ::waitpid(server_pid, &status, 0);
  return rc;
}
