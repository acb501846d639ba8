// The media server's HTTP/1.1 loop on plain POSIX sockets.
//
// Written here rather than taken from an embedded server library: those
// parse, answer or refuse `Range` headers themselves before a handler sees
// them, while this server reads the header in its own lenient way (see
// media_answer.cpp).
//
// Each connection is served by a thread of its own, which reads its requests
// and sends the answers on a non-blocking socket. Every wait is bounded by
// the stall time-out, so a connection that moves no byte for that long is
// dropped, and the number of open connections is bounded too.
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
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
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
constexpr int kLingerMs = 2000;                 // reading leftovers after our side closed
constexpr int kAcceptPauseMs = 100;             // after running out of descriptors

using Clock = std::chrono::steady_clock;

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
    case 503: return "Service Unavailable";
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

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool input_pending(int fd) {
  char byte;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Where a connection stands: waiting for a request, holding one (its first
// bytes have arrived and its status line has not gone out), or sending an
// answer.
enum class Phase { waiting, holding, answering };

// One open connection. `last_active` orders connections by their latest
// progress, for choosing which one goes when there are too many.
// A connection that has to make room while it waits is turned away rather
// than closed: `turned_away` is set and `nudge` signalled, and a request that
// still comes (one on its way, say) is answered 503 before it closes, so that
// no request is ever dropped without a status.
struct Connection {
  explicit Connection(int f) : fd(f), nudge(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Connection() {
    if (nudge >= 0) ::close(nudge);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  int fd;
  int nudge;  // eventfd, or -1 when none could be made
  std::atomic<std::uint64_t> last_active{0};
  std::atomic<Phase> phase{Phase::waiting};
  std::atomic<bool> turned_away{false};
  bool evicted = false;  // made to go by the acceptor; guarded by the pool's mutex
};

// Seconds a client turned away for want of room is asked to wait.
constexpr std::string_view kRetryAfterSeconds = "1";
// How long a connection turned away still waits for a request to answer 503.
constexpr int kTurnedAwayWaitMs = 5000;

// How a connection ends: closed in order, or reset because an answer was
// cut short (a reset also frees at once what the kernel still holds for a
// client that stopped reading).
enum class Ending { close, reset };

// The sockets are non-blocking: every wait is a poll on the connection and
// on the stop signal, bounded by the stall time-out.
class Link {
 public:
  Link(Connection& c, int wake_fd, int stall_ms, std::atomic<std::uint64_t>& ticks)
      : c_(c), wake_fd_(wake_fd), stall_ms_(stall_ms), ticks_(ticks) {}

  // Reads what arrives next into `in`; false at end of stream, on an error,
  // when nothing came for the stall time-out (for a connection turned away,
  // kTurnedAwayWaitMs), or when the server stops.
  bool receive(std::string& in) {
    char buf[kReadChunk];
    int timeout = c_.turned_away.load() ? std::min(stall_ms_, kTurnedAwayWaitMs) : stall_ms_;
    for (;;) {
      ssize_t n = ::recv(c_.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        c_.phase.store(Phase::holding);
        in.append(buf, static_cast<std::size_t>(n));
        touch();
        return true;
      }
      if (n == 0) return false;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      Wait w = wait(POLLIN, timeout);
      if (w == Wait::nudged && c_.turned_away.load()) {
        timeout = std::min(stall_ms_, kTurnedAwayWaitMs);
        continue;
      }
      if (w != Wait::ready) return false;
    }
  }

  // Sends the answer's head and body; false when it could not be sent in
  // full (client gone, stalled, file cut short, server stopping).
  bool send_answer(const Answer& a, bool keep_alive, bool with_body) {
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
    if (!file_body) return send_all(iov, count) && answered();
    // Corked: the head leaves with the file's first bytes and the file in
    // full-sized segments; uncorking pushes out the tail.
    int on = 1, off = 0;
    ::setsockopt(c_.fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    bool sent = send_all(iov, count) && answered() && send_file(a.file.get(), a.file_offset, a.content_length);
    ::setsockopt(c_.fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
    return sent;
  }

  // The status line of the request in hand has gone out (see Connection).
  bool answered() {
    c_.phase.store(Phase::answering);
    return true;
  }

  // Marks whether a request is in hand: bytes of one are waiting in `in`.
  void holding(bool held) { c_.phase.store(held ? Phase::holding : Phase::waiting); }

  // Our side is done: send FIN, then read and drop what the client still
  // sends for a short while, so that unread request bytes do not turn the
  // close into a reset that could destroy the answer before the client read it.
  void linger() {
    ::shutdown(c_.fd, SHUT_WR);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kLingerMs);
    char buf[kReadChunk];
    for (;;) {
      ssize_t n = ::recv(c_.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) continue;
      if (n == 0) return;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return;
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return;
      Wait w = wait(POLLIN, static_cast<int>(left));
      if (w != Wait::ready && w != Wait::nudged) return;
    }
  }

 private:
  void touch() { c_.last_active.store(++ticks_, std::memory_order_relaxed); }

  enum class Wait { ready, timed_out, stopping, nudged };

  // Waits until the connection is ready for `events` (or has failed, which
  // the next call then reports), for at most `timeout_ms`, and not past the
  // stop signal or a nudge of the pool (which is taken).
  Wait wait(short events, int timeout_ms) {
    pollfd p[3] = {{c_.fd, events, 0}, {wake_fd_, POLLIN, 0}, {c_.nudge, POLLIN, 0}};
    const nfds_t count = c_.nudge >= 0 ? 3 : 2;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      int ready = ::poll(p, count, static_cast<int>(std::max<long long>(left, 0)));
      if (ready < 0) {
        if (errno == EINTR || errno == ENOMEM) continue;
        return Wait::stopping;
      }
      if (p[1].revents != 0) return Wait::stopping;
      if (ready == 0) return Wait::timed_out;
      if (p[0].revents != 0) return Wait::ready;
      std::uint64_t value;
      ssize_t taken = ::read(c_.nudge, &value, sizeof value);
      (void)taken;
      return Wait::nudged;
    }
  }

  // wait() for sending: the pool's nudges only matter while receiving.
  bool wait_to_send(int timeout_ms) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      Wait w = wait(POLLOUT, static_cast<int>(std::max<long long>(left, 0)));
      if (w != Wait::nudged) return w == Wait::ready;
    }
  }

  // MSG_NOSIGNAL: a closed connection must not raise SIGPIPE.
  bool send_all(iovec* iov, int count) {
    while (count > 0) {
      msghdr msg{};
      msg.msg_iov = iov;
      msg.msg_iovlen = static_cast<std::size_t>(count);
      ssize_t n = ::sendmsg(c_.fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_to_send(stall_ms_)) continue;
        return false;
      }
      touch();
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

  // Sends `len` bytes of `file` from `offset` without copying them through
  // our memory. False also when the file ended early or could not be read
  // (it shrank after its size was taken): the answer is then cut short.
  bool send_file(int file, std::uint64_t offset, std::uint64_t len) {
    auto off = static_cast<off_t>(offset);
    while (len > 0) {
      ssize_t n = ::sendfile(c_.fd, file, &off, static_cast<std::size_t>(std::min<std::uint64_t>(len, 1u << 30)));
      if (n < 0) {
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_to_send(stall_ms_)) continue;
        // sendfile has no MSG_NOSIGNAL: SIGPIPE is blocked on the server's
        // threads and the one a closed connection left pending is taken here.
        if (errno == EPIPE) discard_pending_sigpipe();
        return false;
      }
      if (n == 0) return false;
      touch();
      len -= static_cast<std::uint64_t>(n);
    }
    return true;
  }

  Connection& c_;
  const int wake_fd_;
  int stall_ms_;
  std::atomic<std::uint64_t>& ticks_;
};

// The answer to a client turned away while every connection is busy with a
// request of its own.
Answer busy_answer() {
  Answer a = protocol_error(503);
  a.headers.push_back({"Retry-After", std::string(kRetryAfterSeconds)});
  return a;
}

// Answers the requests of one connection in turn until it ends. A connection
// turned away (see Connection) gets a 503 answer to its next request and is
// closed.
Ending serve_connection(Link& link, Connection& c, std::uint16_t port) {
  const int fd = c.fd;
  std::string in;  // received bytes not yet used
  auto refuse = [&](int status) {
    if (!link.send_answer(protocol_error(status), false, true)) return Ending::reset;
    link.linger();
    return Ending::close;
  };
  for (;;) {
    link.holding(!in.empty());
    std::size_t head_end = 0;
    HeadScan scan = media_server::scan_head(in, kMaxHead, &head_end);
    if (scan == HeadScan::incomplete) {
      if (!link.receive(in)) return Ending::close;
      continue;
    }
    if (scan == HeadScan::too_large) return refuse(431);
    HttpRequest req;
    if (!media_server::parse_head(std::string_view(in).substr(0, head_end), &req)) return refuse(400);
    in.erase(0, head_end);
    const bool head_only = req.method == "HEAD";
    if (c.turned_away.load()) {
      if (!link.send_answer(busy_answer(), false, !head_only)) return Ending::reset;
      link.linger();
      return Ending::close;
    }
    Answer a = media_server::answer_request(req.target, req.headers, port);
    if (!link.send_answer(a, req.keep_alive, !head_only)) return Ending::reset;
    if (!req.keep_alive) {
      // Nothing more can arrive from a well-behaved client: close at once
      // (the answer still goes out ahead of the FIN), unless bytes are left
      // to read, which a plain close would turn into a reset.
      if (!req.has_body && in.empty() && !input_pending(fd)) return Ending::close;
      link.linger();
      return Ending::close;
    }
  }
}

// The open connections and the threads that serve them. One thread at a
// time (the leader) waits for the next connection; having accepted one, it
// passes the waiting on to an idle thread, or to a new one, and serves that
// connection itself, so that no hand-over stands between a client's
// connect and its answer. Threads are started as connections need them and
// wait for their next turn when done.
//
// At the connection bound a new connection makes the least recently active
// one go that holds no unanswered request (one waiting for its next request,
// or one whose answer is under way, such as a client that stopped reading);
// when every open connection holds one, the new connection is turned away
// with "503 Service Unavailable" and Retry-After, so that no request is ever
// dropped without a status. Turned-away connections have threads of their
// own, as many as the bound at most; beyond that, new connections wait in
// the listening queue until a thread is free.
class ConnectionPool {
 public:
  ConnectionPool(int listen_fd, int wake_fd, std::uint16_t port, const MediaServerLimits& limits)
      : listen_fd_(listen_fd),
        wake_fd_(wake_fd),
        port_(port),
        stall_ms_(static_cast<int>(std::clamp<long long>(limits.stall_timeout.count(), 1, INT_MAX))),
        max_(std::max<std::size_t>(limits.max_connections, 1)),
        max_threads_(2 * max_ + 1) {}

  // Serves on the calling thread and on the threads it starts until the
  // stop signal comes; returns once all of them have ended.
  void run() {
    work();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(m_);
      threads = std::move(threads_);  // none is started once stopping
    }
    for (std::thread& t : threads) t.join();
  }

 private:
  void work() {
    std::unique_lock lock(m_);
    for (;;) {
      ++idle_;
      cv_.wait(lock, [this] { return stopping_ || !leader_; });
      --idle_;
      if (stopping_) return;
      leader_ = true;
      lock.unlock();
      int fd = accept_next();
      lock.lock();
      leader_ = false;
      if (fd < 0) {
        stopping_ = true;
        cv_.notify_all();
        return;
      }
      auto c = std::make_unique<Connection>(fd);
      add(*c);
      lock.unlock();

      Link link(*c, wake_fd_, stall_ms_, ticks_);
      Ending ending = serve_connection(link, *c, port_);
      if (ending == Ending::reset) {
        linger no_linger{1, 0};
        ::setsockopt(c->fd, SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger);
      }

      lock.lock();
      // Closed with the lock held: eviction never shuts down a descriptor
      // number that has since been reused.
      if (!c->evicted) std::erase(open_, c.get());
      ::close(c->fd);
    }
  }

  // With m_ held: registers a newly accepted connection, beyond the bound
  // after an open one made room, and finds the next leader. When none can
  // make room, the new connection is turned away (and not counted).
  void add(Connection& c) {
    const bool room = open_.size() < max_ || evict_least_active(/*only_without_request=*/true);
    c.last_active.store(++ticks_, std::memory_order_relaxed);
    if (room) open_.push_back(&c);
    else c.turned_away.store(true);
    if (idle_ > 0) {
      cv_.notify_one();
    } else if (threads_.size() < max_threads_) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // No thread to be had: the next one done with its connection leads.
      }
    }
  }

  // With m_ held: makes the least recently active connection go (of those
  // holding no unanswered request, when `only_without_request`). One waiting
  // for a request is turned away (its thread is nudged and closes it unless
  // a request comes at once, which is answered 503); one sending an answer
  // is shut down, which its thread notices at once, whatever it waits for,
  // and closes it. False when none may go.
  bool evict_least_active(bool only_without_request = false) {
    auto held = [](const Connection* c) { return c->phase.load() == Phase::holding; };
    auto it = open_.end();
    for (auto at = open_.begin(); at != open_.end(); ++at) {
      if (only_without_request && held(*at)) continue;
      if (it == open_.end() ||
          (*at)->last_active.load(std::memory_order_relaxed) < (*it)->last_active.load(std::memory_order_relaxed))
        it = at;
    }
    if (it == open_.end()) return false;
    Connection& c = **it;
    if (c.phase.load() == Phase::answering || c.nudge < 0) {
      ::shutdown(c.fd, SHUT_RDWR);
    } else {
      // Whatever the thread does meanwhile, a request it gets from now on
      // is answered 503.
      c.turned_away.store(true);
      const std::uint64_t one = 1;
      ssize_t written = ::write(c.nudge, &one, sizeof one);
      (void)written;
    }
    c.evicted = true;
    open_.erase(it);
    return true;
  }

  // The next connection, or -1 once the stop signal came.
  int accept_next() {
    for (;;) {
      pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
      int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR || errno == ENOMEM) continue;
        return -1;  // cannot happen with valid descriptors
      }
      if (fds[0].revents != 0) return -1;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED ||
          errno == EPROTO)
        continue;
      // Out of descriptors or memory: make room by dropping the least
      // recently active connection that holds no unanswered request (its
      // thread closes it) and pause.
      {
        std::lock_guard lock(m_);
        evict_least_active(/*only_without_request=*/true);
      }
      pollfd wake{wake_fd_, POLLIN, 0};
      if (::poll(&wake, 1, kAcceptPauseMs) > 0) return -1;
    }
  }

  const int listen_fd_;
  const int wake_fd_;
  const std::uint16_t port_;
  const int stall_ms_;
  const std::size_t max_;
  const std::size_t max_threads_;  // the bound, as many turning away, and the one accepting
  std::atomic<std::uint64_t> ticks_{0};

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Connection*> open_;     // being served and not evicted
  std::vector<std::thread> threads_;  // started by the pool (not the one calling run())
  std::size_t idle_ = 0;              // threads waiting for their turn to lead
  bool leader_ = false;               // a thread waits for the next connection
  bool stopping_ = false;
};

}  // namespace

MediaServer::MediaServer(std::uint16_t port, MediaServerLimits limits) : limits_(limits) {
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
  // sendfile has no MSG_NOSIGNAL: SIGPIPE is blocked on this thread, and so
  // on the threads it starts, which take one left pending at once.
  sigset_t pipe_only, old_mask;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  ConnectionPool(listen_fd_, wake_fd_, port_, limits_).run();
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
