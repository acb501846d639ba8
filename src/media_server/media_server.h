// The local media server: a loopback HTTP endpoint that hands the page's
// source monitor local files by their path, whole or by byte range.
//
// serve() accepts connections on its own thread and hands each to a worker
// thread of its own, so that a client that reads slowly (or not at all)
// holds up nobody else.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rm {

inline constexpr std::uint16_t kMediaServerPort = 1234;

// Thread body started first at start-up: binds 127.0.0.1:1234 and serves
// until the process ends. When the bind fails it writes a message naming the
// failure to standard error and returns.
void run_media_server();

// How long and how many connections are kept.
struct MediaServerLimits {
  // A connection that moves no byte in either direction for this long is
  // dropped: an idle keep-alive connection, a request head that stops half
  // way, a client that stops reading its answer.
  std::chrono::milliseconds stall_timeout{30'000};
  // Open connections at most; a new one beyond this makes the least recently
  // active one go.
  std::size_t max_connections = 64;
};

// One server instance on 127.0.0.1. run_media_server uses it on the fixed
// port; tests and benchmarks run their own on a free one.
class MediaServer {
 public:
  // Binds and listens on 127.0.0.1:`port` (0 lets the system pick a free
  // port). Connections made after construction wait until serve() runs.
  explicit MediaServer(std::uint16_t port, MediaServerLimits limits = {});
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  bool bound() const { return listen_fd_ >= 0; }
  // Why the bind failed, e.g. "bind 127.0.0.1:1234: Address already in use (os error 98)".
  const std::string& bind_error() const { return bind_error_; }
  std::uint16_t port() const { return port_; }

  // Answers requests until stop() is called, then closes every connection
  // and returns once its workers have ended; returns at once when not bound.
  void serve();
  // Makes serve() return (from any thread, also before serve() started).
  void stop();

 private:
  int listen_fd_ = -1;
  int wake_fd_ = -1;  // eventfd signalled by stop()
  std::uint16_t port_ = 0;
  std::string bind_error_;
  MediaServerLimits limits_;
};

}  // namespace rm
