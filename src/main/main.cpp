// Start-up: the media server thread, the registry, the application context
// (built on a thread of its own with an 8 MiB stack), then the shell's loop.
#include <pthread.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "main/registry.h"
#include "manifest/app_config.h"
#include "media/export_journal.h"
#include "media_server/media_server.h"
#include "platform/text.h"
#include "shell/shell.h"

namespace {

[[noreturn]] void stop_start(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

struct ContextJob {
  std::optional<rm::manifest::AppContext> ctx;
  std::string error;
};

void* build_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->ctx = rm::manifest::build_app_context();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

}  // namespace

int main() {
  // Texts and number formats must not follow the user's locale; only the
  // character type is UTF-8 so file names and window texts pass unchanged.
  std::setlocale(LC_ALL, "C");
  std::setlocale(LC_CTYPE, "C.UTF-8");

  // 1. The local media server, on a detached thread of its own.
  pthread_t server;
  int err = pthread_create(
      &server, nullptr,
      [](void*) -> void* {
        rm::run_media_server();
        return nullptr;
      },
      nullptr);
  if (err != 0) stop_start("failed to spawn thread: " + rm::platform::os_error_text(err));
  pthread_detach(server);

  // The back end's commands; their events go to the page.
  static rm::Registry registry;
  rm::register_all_commands(registry, rm::shell::page_events());
  // What exports of a killed run left is removed meanwhile.
  rm::media::sweep_killed_exports_in_background();

  // The application context, on a thread with an 8 MiB stack.
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) stop_start("unable to create thread with 8MiB stack: " + rm::platform::os_error_text(rc));
  pthread_setname_np(thread, "gen-app-context");
  pthread_join(thread, nullptr);
  if (!job.ctx) stop_start("the generated application context failed during its creation: " + job.error);

  std::string error = rm::shell::run(*job.ctx, registry);
  stop_start("error while running the application: " + error);
}
