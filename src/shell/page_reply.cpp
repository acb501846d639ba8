/*
 * Sends a reply's first answer on the main thread if its page is still current.
 */
#include "shell/page_reply.h"

#include "shell/main_thread.h"

namespace rm::shell {

namespace {
uint64_t page_number = 0;
}  // namespace

uint64_t current_page() { return page_number; }

void page_gone() { ++page_number; }

void PageReply::answer(bool ok, std::string text) {
  if (!on_main_thread()) {
    // The captured shared pointer keeps this reply alive until the main loop runs the lambda.
    on_main([self = shared_from_this(), ok, text = std::move(text)]() mutable { self->answer(ok, std::move(text)); });
    return;
  }
  if (answered_) return;
  answered_ = true;
  if (page_ == current_page()) send(ok, std::move(text));
  release();
}

}  // namespace rm::shell
