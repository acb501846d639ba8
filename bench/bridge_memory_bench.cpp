// Peak memory of large bridge calls in the host: how much the process grows
// above what it holds before the call while a ~200 MB string goes through the
// router, the registry and a command body, and while a ~200 MB answer goes
// back to the reply. The page's own forms are followed: one large string
// argument as a request body beside the other arguments, the whole arguments'
// JSON text as a request body, and a script message. The engine's own copies
// (the web process, the request body it hands over) are not part of this.
#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "main/registry.h"
#include "shell/bridge_message.h"
#include "shell/bridge_router.h"
#include "shell/main_thread.h"
#include "shell/page_reply.h"
#include "shell/page_scheme.h"
#include "testing/support.h"

namespace {

using rm::json;
using namespace rm::shell;

constexpr size_t kPayload = 200'000'000;
const std::string kToken = "0123456789abcdef0123456789abcdef";
const char* kPage = "reelmint://localhost/index.html";

// A figure of /proc/self/status in MiB ("VmRSS", "VmHWM").
double status_mib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  return 0;
}

// How far the resident memory rises above its level before `run`.
double peak_rise_mib(const std::function<void()>& run) {
  std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current level
  const double before = status_mib("VmRSS");
  run();
  return status_mib("VmHWM") - before;
}

struct NoEvents : rm::AppHandle {
  void emit(const std::string&, const std::string&) override {}
};

struct NoBuiltins : Builtins {
  void emit_event(const std::string&, const std::string&) override {}
  void file_dialog(const json&, ReplyPtr reply, bool) override { reply->ok("null"); }
  void message_dialog(const json&, ReplyPtr reply) override { reply->ok("null"); }
};

struct Inline : rm::TaskRunner {
  void post(std::function<void()> task) override { task(); }
};

// The program's reply, up to the engine: records what would be sent.
class Recorded final : public PageReply {
 public:
  bool ok = false;
  size_t size = 0;

 private:
  void send(bool o, std::string text) override {
    ok = o;
    size = text.size();
  }
  void release() override {}
};

void report(const char* what, double rise, const Recorded& reply) {
  std::printf("%-58s %s, peak +%.0f MiB (%.2fx the %.0f MiB payload)\n", what, reply.ok ? "ok" : "FAILED", rise,
              rise / (kPayload / 1048576.0), kPayload / 1048576.0);
}

}  // namespace

int main() {
  bind_main_thread();
  rm::Registry registry;
  NoEvents events;
  rm::register_all_commands(registry, events);
  Inline runner;
  NoBuiltins builtins;
  BridgeRouter router(kToken, registry, runner, builtins, [](std::function<void()> f) { f(); });
  const rm::testing::TempDir project;
  const json head = {{"projectPath", project.str()}, {"timestamp", 1}};

  {
    // The page's form for one large string argument: the string is the body.
    std::string data(kPayload, 'x');
    auto reply = std::make_shared<Recorded>();
    double rise = peak_rise_mib([&] {
      GInputStream* body = g_memory_input_stream_new_from_data(data.data(), static_cast<gssize>(data.size()), nullptr);
      BodyText read = read_body_text(body, kMaxCallBytes);
      g_object_unref(body);
      route_text_body(router, kPage, kToken, "save_project_data", std::move(read), "data", head.dump(), reply);
    });
    report("save_project_data, 200 MB string as the request body:", rise, *reply);
  }
  {
    // The form for arguments with several large strings: the whole JSON text.
    json args = head;
    args["timestamp"] = 2;
    args["data"] = std::string(kPayload, 'x');
    std::string text = args.dump();
    args = nullptr;
    auto reply = std::make_shared<Recorded>();
    double rise = peak_rise_mib([&] {
      GInputStream* body = g_memory_input_stream_new_from_data(text.data(), static_cast<gssize>(text.size()), nullptr);
      BodyText read = read_body_text(body, kMaxCallBytes);
      g_object_unref(body);
      route_text_body(router, kPage, kToken, "save_project_data", std::move(read), "", "", reply);
    });
    report("save_project_data, 200 MB JSON text as the request body:", rise, *reply);
  }
  {
    // A script message (the page sends only small ones; the host takes any).
    json args = head;
    args["timestamp"] = 3;
    args["data"] = std::string(kPayload, 'x');
    std::string message = kToken + "\n\"save_project_data\"\n" + args.dump();
    args = nullptr;
    auto reply = std::make_shared<Recorded>();
    double rise = peak_rise_mib([&] {
      auto msg = parse_bridge_message(message);
      router.route(kPage, msg->token, msg->command, msg->args_json, reply);
    });
    report("save_project_data, 200 MB script message:", rise, *reply);
  }
  {
    // The answer: the latest snapshot (200 MB) read and handed to the reply.
    auto reply = std::make_shared<Recorded>();
    const std::string args = json{{"projectPath", project.str()}}.dump();
    double rise = peak_rise_mib([&] { router.route(kPage, kToken, "load_latest_project", args, reply); });
    report("load_latest_project, 200 MB snapshot answered:", rise, *reply);
  }
  return 0;
}
