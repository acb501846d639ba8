// Test helpers: named pipes.
//
// IdlePipe: a named pipe that nobody writes to. Code that opens or reads
// it waits for ever; a watchdog opens it for writing after a few seconds and
// closes it again, so that such code sees an empty file and fails its test
// instead of hanging the test program.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace rm::testing {

class IdlePipe {
 public:
  explicit IdlePipe(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path_);
    watchdog_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(m_);
      while (!stop_) {
        if (cv_.wait_for(lock, std::chrono::seconds(5), [this] { return stop_; })) break;
        // Something has waited too long: give it an end of file.
        int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          ++released_;
          ::usleep(100 * 1000);
          ::close(fd);
        }
      }
    });
  }
  ~IdlePipe() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    watchdog_.join();
  }
  IdlePipe(const IdlePipe&) = delete;
  IdlePipe& operator=(const IdlePipe&) = delete;

  const std::string& path() const { return path_; }
  // How often the watchdog had to release a reader that waited on the pipe.
  int released() {
    std::lock_guard<std::mutex> lock(m_);
    return released_;
  }

 private:
  std::string path_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  int released_ = 0;
  std::thread watchdog_;
};

// Test helper: a named pipe that has a reader, so that code opening it for
// writing goes on at once instead of waiting; received() tells what reached it.
class ReadPipe {
 public:
  explicit ReadPipe(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path_);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open the pipe: " + path_);
  }
  ~ReadPipe() { ::close(fd_); }
  ReadPipe(const ReadPipe&) = delete;
  ReadPipe& operator=(const ReadPipe&) = delete;

  const std::string& path() const { return path_; }
  // What has been written into the pipe so far.
  std::string received() {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace rm::testing
