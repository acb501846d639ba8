// The media server's HTTP/1.1 loop on plain POSIX sockets.
//
// Written here rather than taken from an embedded server library: those
// parse, answer or refuse `Range` headers themselves before a handler sees
// them, while this server reads the header in its own lenient way (see
// media_answer.cpp).
//
// One thread polls the listening socket and every open connection; a
// complete request head is answered at once and in full before the loop
// goes on, so requests are handled one at a time while idle keep-alive
// connections and slow senders hold nothing up.
#include "media_server/media_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

#include "media_server/http_request.h"
#include "media_server/media_answer.h"
#include "platform/text.h"

namespace rm {
namespace {

using media_server::Answer;
using media_server::HeadScan;
using media_server::HttpRequest;

constexpr std::size_t kMaxHead = 32 * 1024;     // request line and headers together
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kMaxConnections = 64;     // beyond this the least recently active one goes
constexpr int kSendStallSeconds = 30;           // a client that takes no byte for this long is dropped
constexpr int kLingerMs = 2000;                 // reading leftovers after our side closed
constexpr int kAcceptPauseMs = 100;             // after running out of descriptors

using Clock = std::chrono::steady_clock;

struct Connection {
  int fd = -1;
  std::string in;               // received bytes not yet used
  std::uint64_t last_active = 0;
  bool closing = false;         // our side is shut; leftovers are read and dropped
  Clock::time_point linger_until{};
};

void append_decimal(std::string& out, std::uint64_t v, int min_digits = 1) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  for (int n = static_cast<int>(res.ptr - buf); n < min_digits; ++n) out.push_back('0');
  out.append(buf, res.ptr);
}

// "Sun, 06 Nov 1994 08:49:37 GMT", independent of the locale.
void append_http_date(std::string& out) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  out += kDays[tm.tm_wday];
  out += ", ";
  append_decimal(out, static_cast<std::uint64_t>(tm.tm_mday), 2);
  out += ' ';
  out += kMonths[tm.tm_mon];
  out += ' ';
  append_decimal(out, static_cast<std::uint64_t>(tm.tm_year + 1900), 4);
  out += ' ';
  append_decimal(out, static_cast<std::uint64_t>(tm.tm_hour), 2);
  out += ':';
  append_decimal(out, static_cast<std::uint64_t>(tm.tm_min), 2);
  out += ':';
  append_decimal(out, static_cast<std::uint64_t>(tm.tm_sec), 2);
  out += " GMT";
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    default: return "Unknown";
  }
}

Answer protocol_error(int status) { return media_server::text_answer(status, reason_phrase(status)); }

// Takes a SIGPIPE that a write to a closed connection left pending on this
// thread (where it is blocked, see serve()), so that it is never delivered.
void discard_pending_sigpipe() {
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  timespec zero{0, 0};
  while (::sigtimedwait(&pipe_only, nullptr, &zero) == SIGPIPE) {
  }
}

// Writes everything; false when the client has gone or took nothing for
// kSendStallSeconds. MSG_NOSIGNAL: a closed connection must not raise SIGPIPE.
bool send_all(int fd, iovec* iov, int count, int flags) {
  while (count > 0) {
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | flags);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto left = static_cast<std::size_t>(n);
    while (count > 0 && left >= iov->iov_len) {
      left -= iov->iov_len;
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + left;
      iov->iov_len -= left;
    }
  }
  return true;
}

// Sends `len` bytes of `file` from `offset` without copying them through our
// memory. False when the client has gone or stalls, and when the file ended
// early or could not be read (it shrank after its size was taken): the
// answer is then cut short and the connection must be dropped.
bool send_file(int fd, int file, std::uint64_t offset, std::uint64_t len) {
  auto off = static_cast<off_t>(offset);
  while (len > 0) {
    ssize_t n = ::sendfile(fd, file, &off, static_cast<std::size_t>(std::min<std::uint64_t>(len, 1u << 30)));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) discard_pending_sigpipe();
      return false;
    }
    if (n == 0) return false;
    len -= static_cast<std::uint64_t>(n);
  }
  return true;
}

bool send_answer(int fd, const Answer& a, bool keep_alive, bool with_body) {
  std::string head = "HTTP/1.1 ";
  append_decimal(head, static_cast<std::uint64_t>(a.status));
  head += ' ';
  head += reason_phrase(a.status);
  head += "\r\n";
  for (const auto& h : a.headers) {
    head += h.name;
    head += ": ";
    head += h.value;
    head += "\r\n";
  }
  head += "Date: ";
  append_http_date(head);
  head += "\r\nContent-Length: ";
  append_decimal(head, a.content_length);
  head += "\r\n";
  if (!keep_alive) head += "Connection: close\r\n";
  head += "\r\n";

  iovec iov[2];
  int count = 1;
  iov[0] = {head.data(), head.size()};
  const bool file_body = with_body && a.file.get() >= 0 && a.content_length > 0;
  if (with_body && !a.text.empty()) {
    iov[1] = {const_cast<char*>(a.text.data()), a.text.size()};
    count = 2;
  }
  if (!file_body) return send_all(fd, iov, count, 0);
  // Corked: the head leaves with the file's first bytes and the file in
  // full-sized segments; uncorking pushes out the tail.
  int on = 1, off = 0;
  ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
  bool sent = send_all(fd, iov, count, 0) && send_file(fd, a.file.get(), a.file_offset, a.content_length);
  ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
  return sent;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Our side is done: send FIN, then read and drop what the client still sends
// for a short while, so that unread request bytes do not turn the close into
// a reset that could destroy the answer before the client read it.
void begin_closing(Connection& c) {
  ::shutdown(c.fd, SHUT_WR);
  c.closing = true;
  c.in.clear();
  c.in.shrink_to_fit();
  c.linger_until = Clock::now() + std::chrono::milliseconds(kLingerMs);
}

bool input_pending(int fd) {
  char byte;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Answers every complete request buffered on `c`. Returns false when the
// connection is to be closed at once.
bool answer_buffered(Connection& c, std::uint16_t port) {
  while (!c.closing) {
    std::size_t head_end = 0;
    HeadScan scan = media_server::scan_head(c.in, kMaxHead, &head_end);
    if (scan == HeadScan::incomplete) return true;
    if (scan == HeadScan::too_large) {
      if (!send_answer(c.fd, protocol_error(431), false, true)) return false;
      begin_closing(c);
      return true;
    }
    HttpRequest req;
    if (!media_server::parse_head(std::string_view(c.in).substr(0, head_end), &req)) {
      if (!send_answer(c.fd, protocol_error(400), false, true)) return false;
      begin_closing(c);
      return true;
    }
    c.in.erase(0, head_end);
    bool head_only = req.method == "HEAD";
    Answer a = media_server::answer_request(req.target, req.headers, port);
    if (!send_answer(c.fd, a, req.keep_alive, !head_only)) return false;
    if (!req.keep_alive) {
      // Nothing more can arrive from a well-behaved client: close at once
      // (the answer still goes out ahead of the FIN), unless bytes are
      // left to read, which a plain close would turn into a reset.
      if (!req.has_body && c.in.empty() && !input_pending(c.fd)) return false;
      begin_closing(c);
    }
  }
  return true;
}

// Reads what has arrived; false at end of stream or on an error.
bool receive(Connection& c) {
  char buf[kReadChunk];
  for (;;) {
    ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      if (!c.closing) c.in.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

}  // namespace

MediaServer::MediaServer(std::uint16_t port) {
  auto fail = [&](const char* what) {
    int err = errno;
    bind_error_ = std::string(what) + " 127.0.0.1:";
    append_decimal(bind_error_, port);
    bind_error_ += ": " + platform::os_error_text(err);
    close_fd(listen_fd_);
  };
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) {
    fail("cannot create a socket for");
    return;
  }
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    fail("cannot bind");
    return;
  }
  if (::listen(listen_fd_, SOMAXCONN) != 0) {
    fail("cannot listen on");
    return;
  }
  socklen_t len = sizeof addr;
  if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    fail("cannot read the address of");
    return;
  }
  port_ = ntohs(addr.sin_port);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) fail("cannot create the stop signal for");
}

MediaServer::~MediaServer() {
  close_fd(listen_fd_);
  close_fd(wake_fd_);
}

void MediaServer::stop() {
  if (wake_fd_ < 0) return;
  std::uint64_t one = 1;
  ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
  (void)ignored;
}

void MediaServer::serve() {
  if (!bound()) return;
  // sendfile has no MSG_NOSIGNAL: SIGPIPE is blocked on this thread instead,
  // and one left pending by a closed connection is taken at once.
  sigset_t pipe_only, old_mask;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  std::vector<Connection> conns;
  std::vector<pollfd> fds;
  std::uint64_t tick = 0;
  Clock::time_point accept_paused_until{};

  auto drop = [](Connection& c) { close_fd(c.fd); };
  auto drop_least_active = [&]() -> bool {
    auto it = std::min_element(conns.begin(), conns.end(), [](const Connection& a, const Connection& b) {
      return a.last_active < b.last_active;
    });
    if (it == conns.end()) return false;
    drop(*it);
    conns.erase(it);
    return true;
  };

  for (;;) {
    Clock::time_point now = Clock::now();
    bool accepting = now >= accept_paused_until;
    fds.clear();
    fds.push_back({wake_fd_, POLLIN, 0});
    fds.push_back({accepting ? listen_fd_ : -1, POLLIN, 0});
    int timeout_ms = -1;
    auto consider = [&](Clock::time_point t) {
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - now).count();
      int m = static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
      timeout_ms = timeout_ms < 0 ? m : std::min(timeout_ms, m);
    };
    if (!accepting) consider(accept_paused_until);
    for (const Connection& c : conns) {
      fds.push_back({c.fd, POLLIN, 0});
      if (c.closing) consider(c.linger_until);
    }

    int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready < 0 && errno != EINTR && errno != ENOMEM) break;  // cannot happen with valid fds
    if (ready < 0) continue;
    if (fds[0].revents != 0) break;  // stop()

    now = Clock::now();
    for (std::size_t i = 0; i < conns.size(); ++i) {
      Connection& c = conns[i];
      short ev = fds[i + 2].revents;
      if (ev != 0) {
        c.last_active = ++tick;
        if (!receive(c) || !answer_buffered(c, port_)) {
          drop(c);
          continue;
        }
      }
      if (c.closing && now >= c.linger_until) drop(c);
    }
    std::erase_if(conns, [](const Connection& c) { return c.fd < 0; });

    if (fds[1].revents != 0) {
      for (;;) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
          if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
          if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            if (drop_least_active()) continue;
            accept_paused_until = Clock::now() + std::chrono::milliseconds(kAcceptPauseMs);
          }
          break;  // EAGAIN: nothing more waiting
        }
        if (conns.size() >= kMaxConnections) drop_least_active();
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval stall{kSendStallSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &stall, sizeof stall);
        Connection c;
        c.fd = fd;
        c.last_active = ++tick;
        conns.push_back(std::move(c));
      }
    }
  }
  for (Connection& c : conns) drop(c);
  discard_pending_sigpipe();
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

void run_media_server() {
  MediaServer server(kMediaServerPort);
  if (!server.bound()) {
    std::fprintf(stderr, "local media server not started: %s\n", server.bind_error().c_str());
    std::fflush(stderr);
    return;
  }
  server.serve();
}

}  // namespace rm
