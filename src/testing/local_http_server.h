// Test support: a small HTTP/1.1 server on 127.0.0.1 (a port chosen by the
// system) that answers from routes set by the test and logs every request
// with its "User-Agent". One thread per connection, so a route that waits on
// a Gate holds only its own request.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rm::testing {

// Plays the far end for HTTP client code under test: it accepts loopback connections, reads one
// request head from each, logs it and answers from the handler stored for that exact target. The
// accept thread, the connection threads and the test's own calls share the routes, the log and the
// thread list under one mutex. A request is logged before its handler runs, so a test can wait for
// its arrival while a Gate still holds the answer. Destruction joins the connection threads, so
// gates must be open and clients done by then.
struct HttpRequestSeen {
  std::string method;
  std::string target;                     // as sent, e.g. "/fonts.json"
  std::optional<std::string> user_agent;  // absent when no such header came
};

// Content-Length and Connection are added by serve_connection, so `headers` holds only what comes
// on top of them.
struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, only this many bytes of the body are sent (the declared length
  // stays that of the whole body) before the connection is closed.
  std::optional<size_t> cut_after;

  static HttpReply with(int status, std::string body) { return HttpReply{status, {}, std::move(body), {}}; }
  static HttpReply redirect(int status, std::string location) {
    return HttpReply{status, {{"Location", std::move(location)}}, "", {}};
  }
};

// A one-shot barrier a route can wait on until the test opens it.
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> l(m_);
    open_ = true;
    cv_.notify_all();
  }
  // Returns at once when open() came first; a gate never closes again, so later waiters pass too.
  void wait() {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

class LocalHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequestSeen&)>;

  LocalHttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one it was.
    a.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 64) != 0)
      throw std::runtime_error("bind/listen");
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~LocalHttpServer() {
    {
      std::lock_guard<std::mutex> l(m_);
      // Set before the shutdown that wakes accept4, so that the accept loop finds the flag when it
      // wakes and ends.
      stopping_ = true;
    }
    ::shutdown(fd_, SHUT_RDWR);
    // Once this thread has ended, nothing adds to connections_, so the swap below takes the final
    // list.
    accept_thread_.join();
    ::close(fd_);
    std::vector<std::thread> conns;
    {
      std::lock_guard<std::mutex> l(m_);
      conns.swap(connections_);
    }
    // Joined without m_ held: a connection thread may still need the lock to log its request, and
    // would deadlock.
    for (auto& t : conns) t.join();
  }

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Replaces an earlier handler for the same target. The query string counts as part of it:
  // "/a?x=1" does not match "/a".
  void route(const std::string& target, Handler h) {
    std::lock_guard<std::mutex> l(m_);
    routes_[target] = std::move(h);
  }
  void serve(const std::string& target, int status, std::string body) {
    route(target, [status, body = std::move(body)](const HttpRequestSeen&) { return HttpReply::with(status, body); });
  }

  std::vector<HttpRequestSeen> requests() const {
    std::lock_guard<std::mutex> l(m_);
    return log_;
  }
  std::vector<HttpRequestSeen> requests_for(const std::string& target) const {
    std::vector<HttpRequestSeen> out;
    for (auto& r : requests())
      if (r.target == target) out.push_back(r);
    return out;
  }
  size_t count(const std::string& target) const { return requests_for(target).size(); }
  void clear_log() {
    std::lock_guard<std::mutex> l(m_);
    log_.clear();
  }
  // Blocks until `n` requests for `target` have arrived.
  void wait_for(const std::string& target, size_t n) {
    std::unique_lock<std::mutex> l(m_);
    // Counts arrivals since the last clear_log(), whether or not they have been answered.
    cv_.wait(l, [&] {
      return static_cast<size_t>(std::count_if(log_.begin(), log_.end(),
                                               [&](const HttpRequestSeen& r) { return r.target == target; })) >= n;
    });
  }

 private:
  void accept_loop() {
    for (;;) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      // Locked only after accept4 returns, so that waiting for a client does not block the other
      // users of m_.
      std::lock_guard<std::mutex> l(m_);
      if (stopping_) {
        if (c >= 0) ::close(c);
        return;
      }
      if (c < 0) continue;
      // The new thread owns `c` and closes it; its entry stays here until the destructor joins it.
      connections_.emplace_back([this, c] { serve_connection(c); });
    }
  }

  static void send_all(int c, const char* p, size_t n) {
    while (n > 0) {
      // May take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that hung up
      // into an error instead of a SIGPIPE that would end the test program.
      ssize_t w = ::send(c, p, n, MSG_NOSIGNAL);
      if (w <= 0) return;
      p += w;
      n -= static_cast<size_t>(w);
    }
  }

  static const char* reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 301: return "Moved Permanently";
      case 302: return "Found";
      case 307: return "Temporary Redirect";
      case 308: return "Permanent Redirect";
      case 403: return "Forbidden";
      case 404: return "Not Found";
      case 500: return "Internal Server Error";
      case 503: return "Service Unavailable";
      default: return "Status";
    }
  }

  void serve_connection(int c) {
    std::string head;
    char buf[4096];
    // Searches all bytes so far, since the blank line may be split across two reads.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t r = ::recv(c, buf, sizeof buf, 0);
      if (r <= 0) {
        ::close(c);
        return;
      }
      head.append(buf, static_cast<size_t>(r));
    }
    HttpRequestSeen req;
    size_t eol = head.find("\r\n");
    std::string first = head.substr(0, eol);
    // "GET /fonts.json HTTP/1.1" gives s1 = 3 and s2 = 15, so the target is the 11 characters from
    // index 4.
    size_t s1 = first.find(' '), s2 = first.rfind(' ');
    req.method = first.substr(0, s1);
    req.target = (s1 != std::string::npos && s2 > s1) ? first.substr(s1 + 1, s2 - s1 - 1) : "";
    size_t pos = eol + 2;
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos || e == pos) break;
      std::string line = head.substr(pos, e - pos);
      pos = e + 2;
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(value.begin());
      // An empty header gives an empty string, not nullopt; of repeated ones the last wins.
      if (name == "user-agent") req.user_agent = value;
    }
    // Copied out so that it runs without the lock: a handler held at a Gate would otherwise stall
    // every other request.
    Handler h;
    {
      std::lock_guard<std::mutex> l(m_);
      log_.push_back(req);
      auto it = routes_.find(req.target);
      if (it != routes_.end()) h = it->second;
    }
    cv_.notify_all();
    HttpReply reply = h ? h(req) : HttpReply::with(404, "not found");
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
    for (auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    out += "\r\n";
    send_all(c, out.data(), out.size());
    // With cut_after = 3 and a 10-byte body, the client is told 10 and gets 3; a value beyond the
    // body sends all of it.
    size_t n = reply.cut_after ? std::min(*reply.cut_after, reply.body.size()) : reply.body.size();
    send_all(c, reply.body.data(), n);
    ::shutdown(c, SHUT_WR);
    // Let the client see the end before the socket goes away.
    while (::recv(c, buf, sizeof buf, 0) > 0) {
    }
    ::close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  // Guards stopping_, routes_, log_ and connections_; mutable so that the const readers can lock
  // it.
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::map<std::string, Handler> routes_;
  std::vector<HttpRequestSeen> log_;
  std::thread accept_thread_;
  std::vector<std::thread> connections_;
};

}  // namespace rm::testing
