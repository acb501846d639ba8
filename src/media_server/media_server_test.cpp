// The media server over real loopback HTTP: an instance on a free port
// serving files made in a temporary folder.
#include "media_server/media_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support.h"

namespace {

namespace fs = std::filesystem;
using rm::MediaServer;

// ---------------------------------------------------------------- client

struct Response {
  bool complete = false;  // a whole answer arrived
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (n.size() == name.size() &&
          std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        return v;
      }
    }
    return std::nullopt;
  }
};

// Not a timing check: keeps a server that never answers from hanging the run.
constexpr int kGuardSeconds = 20;

// `receive_buffer` above 0 makes the client's socket buffer that small, so
// that a large answer it does not read soon fills everything between it and
// the server.
int connect_to(std::uint16_t port, int receive_buffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval guard{kGuardSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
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

bool send_text(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads one answer from `fd`; `pending` keeps bytes read past it.
Response read_response(int fd, std::string& pending, bool head_request = false) {
  Response r;
  std::size_t head_end;
  char buf[65536];
  while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return r;
    pending.append(buf, static_cast<std::size_t>(n));
  }
  std::string head = pending.substr(0, head_end);
  pending.erase(0, head_end + 4);
  std::size_t eol = head.find("\r\n");
  std::string status_line = head.substr(0, eol);
  if (status_line.rfind("HTTP/1.1 ", 0) != 0) return r;
  r.status = std::stoi(status_line.substr(9, 3));
  while (eol != std::string::npos) {
    std::size_t start = eol + 2;
    eol = head.find("\r\n", start);
    std::string line = head.substr(start, eol == std::string::npos ? std::string::npos : eol - start);
    std::size_t colon = line.find(": ");
    r.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
  }
  std::size_t length = head_request ? 0 : std::stoull(r.header("Content-Length").value_or("0"));
  while (pending.size() < length) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return r;
    pending.append(buf, static_cast<std::size_t>(n));
  }
  r.body = pending.substr(0, length);
  pending.erase(0, length);
  r.complete = true;
  return r;
}

// One request on a connection of its own.
Response round_trip(std::uint16_t port, const std::string& raw, bool head_request = false) {
  int fd = connect_to(port);
  if (fd < 0) return {};
  std::string pending;
  Response r;
  if (send_text(fd, raw)) r = read_response(fd, pending, head_request);
  ::close(fd);
  return r;
}

// True once the server has closed `fd` (what it sent before is read and dropped).
bool closed_by_server(int fd) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0) return false;  // the guard ran out: still open
  }
}

// True once the server has reset `fd`, seen without reading what is
// waiting in its buffer.
bool reset_by_server(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, kGuardSeconds * 1000) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

// Reads until the connection ends or the guard runs out; the byte count.
std::size_t drain(int fd) {
  char buf[65536];
  std::size_t total = 0;
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) total += static_cast<std::size_t>(n);
  return total;
}

// The path encoded as one URI component, as the page's client does.
std::string encode_component(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || std::strchr("-_.!~*'()", c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// ---------------------------------------------------------------- fixture

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  // Not periodic at any block size, so that a lost or repeated block shows.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3 + (i >> 8) * 13 + (i >> 16) * 29) % 256);
  return s;
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

class MediaServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new rm::testing::TempDir;
    root_ = dir_->path();
    fs::create_directories(root_ / "videos" / "sub");
    fs::create_directories(root_ / "extracted_audios");
    fs::create_directories(root_ / "other");
    write_file(root_ / "videos" / "clip.mp3", pattern(1000));
    write_file(root_ / "videos" / "empty.mp3", "");
    write_file(root_ / "videos" / "big.mp3", pattern(16 << 20));
    write_file(root_ / "extracted_audios" / "track.mp3", pattern(1000));
    write_file(root_ / "other" / "clip.mp3", pattern(1000));
    write_file(root_ / "clip.mp3", pattern(1000));
    fs::create_symlink(root_ / "other" / "clip.mp3", root_ / "videos" / "link_out.mp3");
    fs::create_symlink(root_ / "videos" / "clip.mp3", root_ / "other" / "link_in.mp3");
    fs::create_symlink("/proc/self/pagemap", root_ / "videos" / "pagemap.mp3");

    server_ = new MediaServer(0);
    ASSERT_TRUE(server_->bound()) << server_->bind_error();
    thread_ = new std::thread([] { server_->serve(); });
  }

  static void TearDownTestSuite() {
    server_->stop();
    thread_->join();
    delete thread_;
    delete server_;
    delete dir_;
  }

  static std::uint16_t port() { return server_->port(); }
  static std::string host() { return "127.0.0.1:" + std::to_string(port()); }

  // Request target for `p` as the page's client sends it.
  static std::string target(const fs::path& p) { return "/" + encode_component(p.string()); }

  static std::string get(const std::string& tgt, const std::vector<std::string>& extra = {},
                         const std::optional<std::string>& host_value = std::nullopt,
                         std::string_view method = "GET") {
    std::string raw = std::string(method) + " " + tgt + " HTTP/1.1\r\n";
    raw += "Host: " + host_value.value_or(host()) + "\r\n";
    for (const auto& line : extra) raw += line + "\r\n";
    return raw + "\r\n";
  }

  static Response fetch(const std::string& tgt, const std::vector<std::string>& extra = {}) {
    return round_trip(port(), get(tgt, extra));
  }

  static void expect_served_normally(std::uint16_t on_port = 0) {
    if (on_port == 0) on_port = port();
    Response r = round_trip(on_port, get_on(on_port, target(root_ / "videos" / "clip.mp3")));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, pattern(1000));
  }

  // A GET for a server of a test's own on `on_port`.
  static std::string get_on(std::uint16_t on_port, const std::string& tgt,
                            const std::vector<std::string>& extra = {}) {
    return get(tgt, extra, "127.0.0.1:" + std::to_string(on_port));
  }

  // A client that asks for the 16 MB file and, once its first bytes have
  // arrived, reads nothing more.
  static int stalled_client(std::uint16_t on_port) {
    int fd = connect_to(on_port, 4096);
    char byte;
    if (fd < 0 || !send_text(fd, get_on(on_port, target(root_ / "videos" / "big.mp3"))) ||
        ::recv(fd, &byte, 1, MSG_PEEK) != 1) {
      ADD_FAILURE() << "the stalled client's answer did not start";
    }
    return fd;
  }

  static inline rm::testing::TempDir* dir_ = nullptr;
  static inline fs::path root_;
  static inline MediaServer* server_ = nullptr;
  static inline std::thread* thread_ = nullptr;
};

std::vector<std::string> names_of(const Response& r) {
  std::vector<std::string> names;
  for (const auto& h : r.headers) names.push_back(h.first);
  return names;
}

// ---------------------------------------------------------------- answers

TEST_F(MediaServerTest, WholeFileWithoutRange) {
  Response r = fetch(target(root_ / "videos" / "clip.mp3"));
  ASSERT_TRUE(r.complete);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, pattern(1000));
  EXPECT_EQ(r.header("Content-Type"), "audio/mpeg");
  EXPECT_EQ(r.header("Accept-Ranges"), "bytes");
  EXPECT_FALSE(r.header("Content-Range"));
  EXPECT_FALSE(r.header("Access-Control-Allow-Origin"));
  std::vector<std::string> names = names_of(r);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "Content-Type");
  EXPECT_EQ(names[1], "Accept-Ranges");

  Response audio = fetch(target(root_ / "extracted_audios" / "track.mp3"));
  EXPECT_EQ(audio.status, 200);
  EXPECT_EQ(audio.body, pattern(1000));

  // A file far larger than the socket buffers arrives whole and in order.
  const std::string big = pattern(16 << 20);
  Response whole = fetch(target(root_ / "videos" / "big.mp3"));
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == big);
  Response part = fetch(target(root_ / "videos" / "big.mp3"), {"Range: bytes=5000000-7999999"});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.header("Content-Range"), "bytes 5000000-7999999/16777216");
  EXPECT_TRUE(part.body == big.substr(5000000, 3000000));
}

TEST_F(MediaServerTest, RangeHeaderReadings) {
  struct Case {
    const char* what;
    std::vector<std::string> headers;
    std::uint64_t start, end;  // inclusive; the file has 1,000 bytes
  };
  const Case cases[] = {
      {"start only", {"Range: bytes=0-"}, 0, 999},
      {"start and end", {"Range: bytes=100-199"}, 100, 199},
      {"single byte", {"Range: bytes=999-999"}, 999, 999},
      {"suffix", {"Range: bytes=-500"}, 500, 999},
      {"suffix larger than the file", {"Range: bytes=-5000"}, 0, 999},
      {"suffix equal to the file", {"Range: bytes=-1000"}, 0, 999},
      {"end past the file", {"Range: bytes=900-5000"}, 900, 999},
      {"letters in start", {"Range: bytes=abc-199"}, 0, 199},
      {"letters in end", {"Range: bytes=100-xyz"}, 100, 999},
      {"capitalised header name", {"RANGE: bytes=100-199"}, 100, 199},
      {"lower-case header name", {"range: bytes=100-199"}, 100, 199},
      {"two range headers: first counts", {"Range: bytes=100-199", "Range: bytes=300-399"}, 100, 199},
      {"value without bytes=", {"Range: 100-199"}, 100, 199},
      {"bytes= removed wherever it stands", {"Range: 100-bytes=199"}, 100, 199},
      {"bytes= twice", {"Range: bytes=bytes=100-199"}, 100, 199},
      {"plus signs", {"Range: bytes=+100-+199"}, 100, 199},
      {"lone plus is no number", {"Range: bytes=+-199"}, 0, 199},
      {"further pieces ignored", {"Range: bytes=100-199-300"}, 100, 199},
      {"of a list of ranges the first is served", {"Range: bytes=100-199,300-399"}, 100, 199},
      {"a list starting with a suffix", {"Range: bytes=-100,0-9"}, 900, 999},
      {"a list whose first range has no end", {"Range: bytes=100-,300-399"}, 100, 999},
      {"no dash", {"Range: bytes=100"}, 100, 999},
      {"empty after bytes=", {"Range: bytes="}, 0, 999},
      {"blank inside the value is no digit", {"Range: bytes= 100-199"}, 0, 199},
      {"start overflowing 64 bits", {"Range: bytes=18446744073709551616-199"}, 0, 199},
      {"end overflowing 64 bits", {"Range: bytes=100-18446744073709551616"}, 100, 999},
      {"end at the 64-bit maximum", {"Range: bytes=100-18446744073709551615"}, 100, 999},
      {"other unit taken as letters", {"Range: items=100-199"}, 0, 199},
  };
  const std::string file = pattern(1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Response r = fetch(target(root_ / "videos" / "clip.mp3"), c.headers);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.header("Content-Range"),
              "bytes " + std::to_string(c.start) + "-" + std::to_string(c.end) + "/1000");
    EXPECT_EQ(r.body, file.substr(c.start, c.end - c.start + 1));
    EXPECT_EQ(names_of(r).at(0), "Content-Range");
    EXPECT_EQ(names_of(r).at(1), "Content-Type");
    EXPECT_EQ(names_of(r).at(2), "Accept-Ranges");
    EXPECT_EQ(r.header("Content-Type"), "audio/mpeg");
    EXPECT_EQ(r.header("Accept-Ranges"), "bytes");
  }
}

TEST_F(MediaServerTest, RangeSelectingNoByteIs416) {
  struct Case {
    const char* what;
    const char* file;
    std::string range;
    const char* size;
  };
  const Case cases[] = {
      {"start at the size", "clip.mp3", "bytes=1000-", "1000"},
      {"start past the size", "clip.mp3", "bytes=5000-6000", "1000"},
      {"start beyond end", "clip.mp3", "bytes=200-100", "1000"},
      {"suffix of zero bytes", "clip.mp3", "bytes=-0", "1000"},
      {"empty file", "empty.mp3", "bytes=0-", "0"},
      {"suffix of an empty file", "empty.mp3", "bytes=-10", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Response r = fetch(target(root_ / "videos" / c.file), {"Range: " + c.range});
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.status, 416);
    EXPECT_EQ(r.header("Content-Range"), std::string("bytes */") + c.size);
  }
  // An empty file without a range is served as it is.
  Response whole = fetch(target(root_ / "videos" / "empty.mp3"));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "");
  expect_served_normally();
}

TEST_F(MediaServerTest, NotFound) {
  const fs::path v = root_ / "videos";
  struct Case {
    const char* what;
    std::string target;
  };
  const Case cases[] = {
      {"bare slash", "/"},
      {"folder", target(v / "sub")},
      {"served folder itself", target(v)},
      {"missing file", target(v / "missing.mp3")},
      {"file outside the served folders", target(root_ / "other" / "clip.mp3")},
      {"file directly in the temporary root", target(root_ / "clip.mp3")},
      {"system file", target("/etc/passwd")},
      {"link in a served folder to a file elsewhere", target(v / "link_out.mp3")},
      {"unencoded query after an existing file", target(v / "clip.mp3") + "?t=1"},
      {"encoded NUL byte", target(v / "clip.mp3") + "%00"},
      {"unencoded slashes make a relative path", (v / "clip.mp3").string()},
      {"device", target("/dev/null")},
      {"link in a served folder to a kernel file", target(v / "pagemap.mp3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Response r = fetch(c.target);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "Not Found");
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_FALSE(r.header("Accept-Ranges"));
  }
  // A range does not change a not-found answer.
  EXPECT_EQ(fetch(target(v / "missing.mp3"), {"Range: bytes=0-"}).status, 404);
}

TEST_F(MediaServerTest, PathDecoding) {
  const fs::path v = root_ / "videos";
  write_file(v / "a%zz b+c%4.mp3", pattern(10));
  write_file(v / "\xEF\xBF\xBD.mp3", pattern(11));  // the replacement character itself
  write_file(v / "song.mp3?v=1", pattern(12));
  write_file(v / "caf\xC3\xA9.mp3", pattern(13));
  const std::string enc_dir = encode_component(v.string() + "/");
  struct Case {
    const char* what;
    std::string target;
    std::size_t size;
  };
  const Case cases[] = {
      {"bad % sequences stay and + stays +", "/" + enc_dir + "a%zz%20b+c%4.mp3", 10},
      {"invalid UTF-8 becomes U+FFFD", "/" + enc_dir + "%FF.mp3", 11},
      {"unencoded query is part of the path", "/" + enc_dir + "song.mp3?v=1", 12},
      {"encoded UTF-8 name", "/" + enc_dir + "caf%C3%A9.mp3", 13},
      {"lower-case hex digits", "/" + encode_component(v.string()) + "%2fcaf%c3%a9.mp3", 13},
      {"every leading slash removed", "///" + enc_dir + "caf%C3%A9.mp3", 13},
      {"link elsewhere to a file in a served folder", target(root_ / "other" / "link_in.mp3"), 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Response r = fetch(c.target);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, pattern(c.size));
  }
  // A "%" before an encoded path separator does not eat it: "%%2F" is "%/".
  EXPECT_EQ(fetch("/" + enc_dir + "a%zz%20b+c%4.mp3%%2Fx").status, 404);
}

TEST_F(MediaServerTest, HostCheck) {
  const std::string tgt = target(root_ / "videos" / "clip.mp3");
  const std::string p = std::to_string(port());
  struct Case {
    const char* what;
    std::optional<std::string> host;  // nullopt: no Host header at all
    int status;
  };
  const Case cases[] = {
      {"loopback address", "127.0.0.1:" + p, 200},
      {"localhost", "localhost:" + p, 200},
      {"host names ignore case", "LocalHost:" + p, 200},
      {"rebound foreign name", "attacker.example:" + p, 403},
      {"foreign name without port", "attacker.example", 403},
      {"address without port", "127.0.0.1", 403},
      {"other port", "127.0.0.1:" + p + "0", 403},
      {"other loopback address", "127.0.0.2:" + p, 403},
      {"empty", "", 403},
      {"missing", std::nullopt, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string raw = "GET " + tgt + " HTTP/1.1\r\n";
    if (c.host) raw += "Host: " + *c.host + "\r\n";
    raw += "\r\n";
    Response r = round_trip(port(), raw);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 403) {
      EXPECT_EQ(r.body, "Forbidden");
      EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=UTF-8");
    }
  }
  // A second Host header makes the request ambiguous.
  std::string two = "GET " + tgt + " HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nHost: attacker.example\r\n\r\n";
  EXPECT_EQ(round_trip(port(), two).status, 403);
}

TEST_F(MediaServerTest, HeadAnswersWithoutBody) {
  int fd = connect_to(port());
  std::string pending;
  ASSERT_TRUE(send_text(fd, get(target(root_ / "videos" / "clip.mp3"), {"Range: bytes=100-199"}, {}, "HEAD")));
  Response head = read_response(fd, pending, true);
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.header("Content-Length"), "100");
  EXPECT_EQ(head.header("Content-Range"), "bytes 100-199/1000");
  // The connection carries on with the next request, no stray body between.
  ASSERT_TRUE(send_text(fd, get(target(root_ / "videos" / "clip.mp3"))));
  Response next = read_response(fd, pending);
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(next.body, pattern(1000));
  ::close(fd);
}

// ---------------------------------------------------------------- connections

TEST_F(MediaServerTest, KeepAliveAndPipelinedRequests) {
  int fd = connect_to(port());
  ASSERT_GE(fd, 0);
  std::string pending;
  const std::string clip = target(root_ / "videos" / "clip.mp3");
  // After a missing file, the same connection is served normally.
  ASSERT_TRUE(send_text(fd, get(target(root_ / "videos" / "missing.mp3"))));
  EXPECT_EQ(read_response(fd, pending).status, 404);
  ASSERT_TRUE(send_text(fd, get(clip, {"Range: bytes=0-9"}) + get(clip, {"Range: bytes=10-19"}) +
                                get(clip, {"Connection: close"})));
  Response a = read_response(fd, pending);
  Response b = read_response(fd, pending);
  Response c = read_response(fd, pending);
  EXPECT_EQ(a.body, pattern(1000).substr(0, 10));
  EXPECT_EQ(b.body, pattern(1000).substr(10, 10));
  EXPECT_EQ(c.status, 200);
  EXPECT_EQ(c.header("Connection"), "close");
  char byte;
  EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "the server closes after Connection: close";
  ::close(fd);
}

TEST_F(MediaServerTest, IdleConnectionsDoNotHoldUpOthers) {
  int idle = connect_to(port());
  int half = connect_to(port());
  ASSERT_TRUE(send_text(half, "GET " + target(root_ / "videos" / "clip.mp3") + " HTTP/1.1\r\nHost: "));
  expect_served_normally();
  // The half-sent request is answered once it is complete.
  ASSERT_TRUE(send_text(half, host() + "\r\n\r\n"));
  std::string pending;
  EXPECT_EQ(read_response(half, pending).status, 200);
  ::close(half);
  ::close(idle);
}

TEST_F(MediaServerTest, MisbehavingClientsNeverStopTheServer) {
  const std::string big = target(root_ / "videos" / "big.mp3");

  // Connect and hang up at once.
  ::close(connect_to(port()));
  expect_served_normally();

  // Half a request, then hang up.
  {
    int fd = connect_to(port());
    send_text(fd, "GET /tmp/x HTTP/1.1\r\nHo");
    ::close(fd);
  }
  expect_served_normally();

  // Ask for 16 MB and hang up before the answer, or after reading a little
  // of it: the server must neither stop nor raise SIGPIPE (which would end
  // this process, the server's own).
  for (int i = 0; i < 3; ++i) {
    int fd = connect_to(port());
    ASSERT_TRUE(send_text(fd, get(big)));
    ::close(fd);
  }
  expect_served_normally();
  for (int i = 0; i < 3; ++i) {
    int fd = connect_to(port());
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(send_text(fd, get(big)));
    char buf[100];
    EXPECT_GT(::recv(fd, buf, sizeof buf, 0), 0);
    ::close(fd);
  }
  expect_served_normally();

  // Garbage: a 400 answer and the connection closed.
  const std::string garbage[] = {
      std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 17),
      "HELLO\r\n\r\n",
      "GET /x HTTP/2.0\r\nHost: " + host() + "\r\n\r\n",
      "GET  /x HTTP/1.1\r\nHost: " + host() + "\r\n\r\n",
      "GET /x HTTP/1.1\r\nBad Header: 1\r\n\r\n",
      "GET /x HTTP/1.1\r\nHost: " + host() + "\r\n folded\r\n\r\n",
      "GET /x HTTP/1.1\r\nContent-Length: nine\r\n\r\n",
  };
  for (const std::string& g : garbage) {
    SCOPED_TRACE(g);
    Response r = round_trip(port(), g);
    EXPECT_EQ(r.status, 400);
    expect_served_normally();
  }

  // A head larger than the limit.
  Response huge = round_trip(port(), get(target(root_ / "videos" / "clip.mp3"),
                                       {"X-Filler: " + std::string(100000, 'a')}));
  EXPECT_EQ(huge.status, 431);
  // Endless empty lines are bounded the same way.
  Response blank = round_trip(port(), std::string(100000, '\n'));
  EXPECT_EQ(blank.status, 431);

  // A request with a body is answered; the connection then ends.
  Response post = round_trip(port(), "POST " + target(root_ / "videos" / "clip.mp3") +
                                       " HTTP/1.1\r\nHost: " + host() +
                                       "\r\nContent-Length: 5\r\n\r\nhello");
  EXPECT_EQ(post.status, 200);
  EXPECT_EQ(post.header("Connection"), "close");
  expect_served_normally();
}

TEST_F(MediaServerTest, SocketsAreCloseOnExec) {
  int fd = connect_to(port());
  std::string pending;
  ASSERT_TRUE(send_text(fd, get(target(root_ / "videos" / "clip.mp3"))));
  ASSERT_EQ(read_response(fd, pending).status, 200);
  // Every descriptor of this process that is a socket or the stop signal,
  // the server's included, must not leak into child programs.
  DIR* dir = ::opendir("/proc/self/fd");
  ASSERT_NE(dir, nullptr);
  int checked = 0;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    int n = std::atoi(e->d_name);
    if (n == ::dirfd(dir)) continue;
    char link[256] = {};
    std::string p = std::string("/proc/self/fd/") + e->d_name;
    if (::readlink(p.c_str(), link, sizeof link - 1) < 0) continue;
    std::string_view what(link);
    if (what.rfind("socket:", 0) != 0 && what.find("eventfd") == std::string_view::npos) continue;
    ++checked;
    EXPECT_TRUE(::fcntl(n, F_GETFD) & FD_CLOEXEC) << "descriptor " << n << " " << what;
  }
  ::closedir(dir);
  EXPECT_GE(checked, 3);  // listening socket, stop signal, our connection and its server side
  ::close(fd);
}

// ---------------------------------------------------------------- concurrency

// A server of a test's own, with shortened limits.
class OwnServer {
 public:
  explicit OwnServer(rm::MediaServerLimits limits) : server_(0, limits) {
    if (!server_.bound()) ADD_FAILURE() << server_.bind_error();
    thread_ = std::thread([this] { server_.serve(); });
  }
  ~OwnServer() {
    server_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return server_.port(); }

 private:
  MediaServer server_;
  std::thread thread_;
};

constexpr std::size_t kBigSize = 16 << 20;

TEST_F(MediaServerTest, StalledClientsDoNotDelayOthers) {
  const std::string big = pattern(kBigSize);
  std::vector<int> stalled;
  for (int i = 0; i < 3; ++i) stalled.push_back(stalled_client(port()));

  expect_served_normally();
  // Clients at once, each with requests of its own, get their own bytes.
  std::vector<std::string> bodies(4 * 3);
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&, c] {
      int fd = connect_to(port());
      std::string pending;
      for (int k = 0; k < 3; ++k) {
        std::uint64_t start = (c * 3 + k) * 1000003u;
        if (!send_text(fd, get(target(root_ / "videos" / "big.mp3"),
                               {"Range: bytes=" + std::to_string(start) + "-" + std::to_string(start + 999999)})))
          break;
        bodies[c * 3 + k] = read_response(fd, pending).body;
      }
      ::close(fd);
    });
  }
  for (std::thread& t : clients) t.join();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(bodies[i] == big.substr(i * 1000003u, 1000000));
  }

  // The stalled clients were kept all along and get their whole answer once
  // they read.
  for (int fd : stalled) {
    std::string pending;
    Response r = read_response(fd, pending);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == big);
    ::close(fd);
  }
}

TEST_F(MediaServerTest, SilentConnectionsAreDropped) {
  using namespace std::chrono_literals;
  // Long enough that the slow reader below, pausing 40 ms between its reads,
  // is never taken for a stalled one on a busy machine.
  OwnServer server({.stall_timeout = 1500ms});
  const std::uint16_t p = server.port();

  int never_asks = connect_to(p);
  int half_head = connect_to(p);
  ASSERT_TRUE(send_text(half_head, "GET " + target(root_ / "videos" / "clip.mp3") + " HTTP/1.1\r\nHo"));
  int kept_alive = connect_to(p);
  std::string pending;
  ASSERT_TRUE(send_text(kept_alive, get_on(p, target(root_ / "videos" / "clip.mp3"))));
  EXPECT_EQ(read_response(kept_alive, pending).status, 200);
  EXPECT_TRUE(closed_by_server(never_asks));
  EXPECT_TRUE(closed_by_server(half_head));
  EXPECT_TRUE(closed_by_server(kept_alive));

  // A client that stops reading is reset and its answer stays cut short.
  int stalled = stalled_client(p);
  EXPECT_TRUE(reset_by_server(stalled));
  EXPECT_LT(drain(stalled), kBigSize);

  // A client that reads slowly but steadily keeps its connection, however
  // long the whole answer takes.
  int slow = connect_to(p);
  ASSERT_TRUE(send_text(slow, get_on(p, target(root_ / "videos" / "big.mp3"))));
  std::string got;
  std::size_t want = std::string::npos;
  char buf[65536];
  for (std::size_t step = 1; got.size() < want; ++step) {
    while (got.size() < std::min(want, step * (1u << 20))) {
      ssize_t n = ::recv(slow, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
      std::size_t head_end = got.find("\r\n\r\n");
      if (want == std::string::npos && head_end != std::string::npos) want = head_end + 4 + kBigSize;
    }
    if (got.size() < step * (1u << 20) && got.size() < want) break;  // ended early
    std::this_thread::sleep_for(40ms);
  }
  ASSERT_NE(want, std::string::npos);
  EXPECT_TRUE(got.substr(want - kBigSize) == pattern(kBigSize));
  EXPECT_TRUE(closed_by_server(slow));

  for (int fd : {never_asks, half_head, kept_alive, stalled, slow}) ::close(fd);
  expect_served_normally(p);
}

TEST_F(MediaServerTest, OpenConnectionsAreBounded) {
  using namespace std::chrono_literals;
  OwnServer server({.max_connections = 3});
  const std::uint16_t p = server.port();

  int stalled = stalled_client(p);
  // Its answer fills the buffers in a moment; from then on it moves nothing.
  std::this_thread::sleep_for(100ms);
  std::vector<int> idle;
  for (int i = 0; i < 10; ++i) idle.push_back(connect_to(p));
  // The newest connection is served; beyond the bound of three the least
  // recently active ones went, the stalled client first.
  std::string pending;
  ASSERT_TRUE(send_text(idle[9], get_on(p, target(root_ / "videos" / "clip.mp3"))));
  EXPECT_EQ(read_response(idle[9], pending).status, 200);
  EXPECT_TRUE(reset_by_server(stalled));
  EXPECT_LT(drain(stalled), kBigSize);
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(closed_by_server(idle[i])) << "connection " << i;
  for (int i = 7; i < 10; ++i) {
    SCOPED_TRACE(i);
    std::string rest;
    ASSERT_TRUE(send_text(idle[i], get_on(p, target(root_ / "videos" / "clip.mp3"))));
    EXPECT_EQ(read_response(idle[i], rest).body, pattern(1000));
  }
  ::close(stalled);
  for (int fd : idle) ::close(fd);
}

// Many clients at once, far beyond the connection bound (all connected
// before any asks, as a page opening many media at once does): each request
// gets an answer with a status, its file or "503 Service Unavailable" with
// Retry-After, and none is closed unanswered.
TEST_F(MediaServerTest, EveryRequestPastTheBoundGetsAStatus) {
  OwnServer server(rm::MediaServerLimits{});
  const std::uint16_t p = server.port();
  constexpr int kClients = 200;
  std::vector<Response> answers(kClients);
  std::atomic<int> connected{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      int fd = connect_to(p);
      connected.fetch_add(1);
      while (connected.load() < kClients) std::this_thread::yield();
      std::string pending;
      if (fd >= 0 && send_text(fd, get_on(p, target(root_ / "videos" / "clip.mp3"))))
        answers[i] = read_response(fd, pending);
      if (fd >= 0) ::close(fd);
    });
  }
  for (std::thread& t : clients) t.join();
  int served = 0, busy = 0;
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE(i);
    const Response& r = answers[i];
    EXPECT_TRUE(r.complete) << "closed without an answer";
    if (r.status == 200) {
      ++served;
      EXPECT_TRUE(r.body == pattern(1000));
    } else {
      ++busy;
      EXPECT_EQ(r.status, 503);
      EXPECT_EQ(r.header("Retry-After"), "1");
      EXPECT_EQ(r.header("Connection"), "close");
    }
  }
  std::printf("%d served, %d asked to come back\n", served, busy);
  expect_served_normally(p);
}

TEST_F(MediaServerTest, StopEndsAnswersInProgress) {
  auto server = std::make_unique<OwnServer>(rm::MediaServerLimits{});
  int stalled = stalled_client(server->port());
  server.reset();  // returns once every worker has ended
  EXPECT_TRUE(reset_by_server(stalled));
  EXPECT_LT(drain(stalled), kBigSize);
  ::close(stalled);
}

// ---------------------------------------------------------------- bind

int hold_port(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(MediaServerBind, TakenPortIsReported) {
  MediaServer first(0);
  ASSERT_TRUE(first.bound());
  MediaServer second(first.port());
  EXPECT_FALSE(second.bound());
  EXPECT_EQ(second.bind_error(),
            "cannot bind 127.0.0.1:" + std::to_string(first.port()) + ": Address already in use (os error 98)");
  second.serve();  // returns at once
}

TEST(MediaServerBind, RunMediaServerReturnsWhenPort1234IsTaken) {
  int holder = hold_port(rm::kMediaServerPort);
  if (holder < 0) GTEST_SKIP() << "port 1234 is in use by another program";
  ::testing::internal::CaptureStderr();
  rm::run_media_server();  // must return: the thread of the program would end here
  std::string err = ::testing::internal::GetCapturedStderr();
  ::close(holder);
  EXPECT_EQ(err, "local media server not started: cannot bind 127.0.0.1:1234: Address already in use (os error 98)\n");
}

TEST(MediaServerBind, StopBeforeServe) {
  MediaServer s(0);
  ASSERT_TRUE(s.bound());
  s.stop();
  s.serve();  // returns at once
}

}  // namespace
