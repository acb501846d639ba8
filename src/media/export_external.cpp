#include "media/export_external.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <utility>

#include "media/export_state.h"
#include "media/media_text.h"
#include "platform/files.h"
#include "platform/text.h"

namespace rm::media {

namespace fs = std::filesystem;

namespace {

// ---- the job file's JSON form ------------------------------------------------

void write_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

void newline(std::string& out, int depth) {
  out.push_back('\n');
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

// A float in the JSON writer's form: the shortest digits that read back as
// the same double, laid out as 100.0, 0.001234, 0.00001, 1e16, 1.5e-7 (plain
// notation from 1e-5 up to below 1e16, an unpadded exponent outside). Neither
// nlohmann's dump (1e+20, 1e-05) nor platform::shortest_double (1e+15 → 1e15,
// 1e-05) writes this form.
std::string json_float(double v) {
  if (!std::isfinite(v)) return "null";
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  const auto [negative, digits, kk] = shortest_digits(v);  // the value is 0.digits × 10^kk
  std::string out = negative ? "-" : "";
  const int length = static_cast<int>(digits.size());
  const int k = kk - length;   // the value is digits × 10^k
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += platform::decimal(kk - 1);
  }
  return out;
}

void write_value(std::string& out, const json& v, int depth) {
  switch (v.type()) {
    case json::value_t::null: out += "null"; break;
    case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case json::value_t::number_integer: out += platform::decimal(v.get<int64_t>()); break;
    case json::value_t::number_unsigned: out += platform::decimal(v.get<uint64_t>()); break;
    case json::value_t::number_float: {
      out += json_float(v.get<double>());
      break;
    }
    case json::value_t::string: write_string(out, v.get_ref<const std::string&>()); break;
    case json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        break;
      }
      out.push_back('[');
      bool first = true;
      for (const json& e : v) {
        if (!first) out.push_back(',');
        first = false;
        newline(out, depth + 1);
        write_value(out, e, depth + 1);
      }
      newline(out, depth);
      out.push_back(']');
      break;
    }
    case json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        break;
      }
      // json objects are std::map: the keys come in ascending byte order.
      out.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        newline(out, depth + 1);
        write_string(out, it.key());
        out += ": ";
        write_value(out, it.value(), depth + 1);
      }
      newline(out, depth);
      out.push_back('}');
      break;
    }
    default: out += "null"; break;  // binary and discarded values do not come from a call
  }
}

using platform::console_line;
using platform::decimal;

// Where the executable's folder is: the `exporter` lives there (or in the
// parent of a folder named "deps"). Empty with `err` set when unknown.
fs::path sidecar_folder(int& err) {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) {
    err = errno;
    return {};
  }
  fs::path dir = fs::path(std::string(buf, static_cast<size_t>(n))).parent_path();
  if (dir.filename() == "deps") dir = dir.parent_path();
  return dir;
}

}  // namespace

std::string export_config_text(const std::string& project_path, const std::string& export_path,
                               const std::string& reelmint_settings,
                               const json& project_dimensions, const json& clips) {
  json config = json::object();
  config["clips"] = clips;
  config["export_path"] = export_path;
  config["project_dimensions"] = project_dimensions;
  config["project_path"] = project_path;
  config["reelmint_settings"] = reelmint_settings;
  std::string out;
  write_value(out, config, 0);
  return out;
}

std::optional<uint32_t> progress_value(std::string_view line) {
  static constexpr std::string_view kMarker = "PERCENT:";
  size_t at = line.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + kMarker.size());
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

void relay_export_progress(const platform::StreamEvent& event, AppHandle* app) {
  using Kind = platform::StreamEvent::Kind;
  switch (event.kind) {
    case Kind::Stderr: {
      // One event is one line: the runner splits at every line feed.
      const std::string line = platform::lossy_utf8(event.text);
      if (auto pct = progress_value(trim_unicode(line))) {
        console_line("Progresso Real: " + decimal(*pct) + "%");
        if (app != nullptr) app->emit("export-progress", decimal(*pct));
      }
      break;
    }
    case Kind::Terminated:
      console_line("Renderização concluída com código: " +
                   (event.exit_code ? "Some(" + decimal(*event.exit_code) + ")" : std::string("None")));
      break;
    case Kind::Stdout:
    case Kind::Error:
      break;
  }
}

Outcome export_video(const std::string& project_path, const std::string& export_path,
                     const std::string& reelmint_settings, const json& project_dimensions,
                     const json& clips, AppHandle& app, ExportState& state) {
  const std::string config =
      export_config_text(project_path, export_path, reelmint_settings, project_dimensions, clips);

  if (!platform::exists(project_path))
    return Outcome::error("A pasta do projeto não existe: " + project_path);

  const fs::path config_path = fs::path(project_path) / kExportConfigFile;
  if (int err = platform::write_file(config_path, config))
    return Outcome::error("Erro ao gravar export_config.json no projeto: " + platform::os_error_text(err));

  int err = 0;
  const fs::path folder = sidecar_folder(err);
  if (folder.empty()) return Outcome::error("Sidecar não encontrado: " + platform::os_error_text(err));

  platform::StreamOptions options;
  options.env.emplace_back("PYTHONUNBUFFERED", "1");
  options.stdin_pipe = true;
  platform::StreamStart started = platform::start_streamed(
      (folder / "exporter").native(), {platform::lossy_utf8(config_path.native())}, options,
      [events = &app](const platform::StreamEvent& event) { relay_export_progress(event, events); });
  if (!started.started()) return Outcome::error("Falha ao iniciar processo Python: " + started.start_error);

  std::lock_guard<std::mutex> lock(state.mutex);
  // An earlier handle is dropped: its process runs on, without standard
  // input, and can no longer be cancelled.
  state.exporter = std::move(started.handle);
  return Outcome::null();
}

Outcome cancel_export(ExportState& state) {
  std::lock_guard<std::mutex> lock(state.mutex);
  std::optional<platform::ProcessHandle> handle = std::move(state.exporter);
  state.exporter.reset();
  if (!handle) return Outcome::null();
  // The handle reaches the process through its pidfd: an exporter that has
  // already ended (and may have been reaped) is not signalled, and that is no
  // failure.
  if (int err = handle->kill(SIGKILL)) return Outcome::error("Failed to kill process: " + platform::os_error_text(err));
  return Outcome::null();
}

}  // namespace rm::media
