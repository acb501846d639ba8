// The answer of one page call through an engine object (a script message
// reply, a scheme request): sent at most once, on the main thread, and only
// to the page that made the call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/bridge_router.h"

namespace rm::shell {

// The page the web view shows: a new number after every page load and every
// end of the web process. Main thread only.
uint64_t current_page();
void page_gone();

class PageReply : public Reply, public std::enable_shared_from_this<PageReply> {
 public:
  PageReply() : page_(current_page()) {}

  // An answer given on another thread is handed to the main thread. Only the
  // first answer counts; one for a page that has gone since the call is
  // dropped. The engine object is released right after, on the main thread.
  void ok(std::string json_text) final { answer(true, std::move(json_text)); }
  void error(std::string text) final { answer(false, std::move(text)); }

 protected:
  // Sends the answer through the engine object (main thread, at most once).
  virtual void send(bool ok, std::string text) = 0;
  // Releases the engine object (main thread; once answered or dropped).
  virtual void release() = 0;

 private:
  void answer(bool ok, std::string text);

  const uint64_t page_;
  bool answered_ = false;
};

}  // namespace rm::shell
