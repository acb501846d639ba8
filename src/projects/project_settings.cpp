/*
 * Converts the settings record between its C++ form and JSON. Reading has two entries:
 * read_settings_value() takes a value already parsed, and parse_settings_text() runs the Reader
 * over raw text so that refusals carry a position. Both fill a local record and hand it over only
 * when complete. Writing goes through join_fields(), which the indented and the compact form
 * share. The field names and their numbering tie all of this together, so a new field has to be
 * added to the reading switches and to value_texts() alike.
 */
#include "projects/project_settings.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "main/json_text.h"
#include "projects/json_tokenizer.h"
#include "platform/text.h"

namespace rm::projects {

using nlohmann::json;

// Returns nothing on success and the refusal's text otherwise, in which case `out` is untouched.
// Missing fields are reported before any value is checked, and unknown keys are ignored.
std::optional<std::string> read_settings_value(const json& v, ProjectSettings& out) {
  if (!v.is_object()) return invalid_type(v, "struct ProjectSettings");
  for (const char* k : kFieldNames)
    if (!v.contains(k)) return std::string("missing field `") + k + "`";
  // Values are checked in the order of the record's fields.
  ProjectSettings rec;
  for (int f = 0; f < kFieldCount; ++f) {
    const json& value = v.at(kFieldNames[f]);
    switch (f) {
      case kName:
      case kBackground:
        if (!value.is_string()) return invalid_type(value, "a string");
        (f == kName ? rec.name : rec.background_color) = value.get<std::string>();
        break;
      case kFps:
        if (!value.is_number()) return invalid_type(value, "f32");
        // Integers are accepted too: 30 becomes 30.0. Narrowing to float rounds, so 29.97 is kept
        // as the nearest float.
        rec.fps = static_cast<float>(value.get<double>());
        break;
      default: {
        json n;
        // The limit is 4294967295, the largest uint32_t, which the cast below relies on.
        if (auto err = read_unsigned(value, 0xFFFFFFFFull, "u32", n)) return err;
        (f == kWidth ? rec.width : f == kHeight ? rec.height : rec.sample_rate) =
            static_cast<uint32_t>(n.get<uint64_t>());
      }
    }
  }
  out = std::move(rec);
  return std::nullopt;
}

namespace {

// dump() adds the quotes and the escapes. The text must be valid UTF-8, because dump() throws on
// other bytes.
std::string quoted(const std::string& s) { return json(s).dump(); }

// JSON has no notation for infinity or NaN.
std::string fps_text(float v) { return std::isfinite(v) ? platform::shortest_float(v) : "null"; }

// The record's values as JSON texts, in record order.
std::vector<std::string> value_texts(const ProjectSettings& s) {
  // join_fields() pairs these with kFieldNames by index, so the order here must match that of the
  // names.
  return {quoted(s.name),   platform::decimal(s.width),   platform::decimal(s.height),
          fps_text(s.fps), quoted(s.background_color), platform::decimal(s.sample_rate)};
}

std::string join_fields(const ProjectSettings& s, const char* open, const char* key_sep, const char* sep,
                        const char* close) {
  std::vector<std::string> values = value_texts(s);
  std::string out = open;
  for (int f = 0; f < kFieldCount; ++f) {
    if (f > 0) out += sep;
    out += quoted(kFieldNames[f]) + key_sep + values[f];
  }
  return out + close;
}

}  // namespace

// The indentation of two spaces sits in the opening text and in the separator, so the closing
// brace lands at the margin.
std::string settings_pretty(const ProjectSettings& s) { return join_fields(s, "{\n  ", ": ", ",\n  ", "\n}"); }

std::string settings_compact(const ProjectSettings& s) { return join_fields(s, "{", ":", ",", "}"); }

// ---- reading a settings file -------------------------------------------------

namespace {

// The settings record read field by field, with the tokenizer's positions in
// its refusals.
class Reader : public JsonTokenizer {
 public:
  using JsonTokenizer::JsonTokenizer;

  ProjectSettings read_record() {
    skip_ws();
    if (eof()) fail("EOF while parsing a value");
    char c = s_[i_];
    if (c != '{') {
      if (c == '[') fail(invalid_type(json::array(), "struct ProjectSettings"));
      wrong_type("struct ProjectSettings");
    }
    eat();
    ProjectSettings out;
    // Serves twice: to refuse a repeated field, and after the closing brace to find a missing one.
    bool seen[kFieldCount] = {};
    skip_ws();
    if (eof()) fail("EOF while parsing an object");
    if (s_[i_] == '}') {
      eat();
    } else {
      for (;;) {
        if (s_[i_] != '"') peek_fail("key must be a string");
        eat();
        std::string key = read_string();
        int field = -1;
        for (int f = 0; f < kFieldCount; ++f)
          if (key == kFieldNames[f]) field = f;
        // Checked before the colon is read, so the position is that of the key's closing quote.
        // Unknown keys may repeat.
        if (field >= 0 && seen[field]) fail(std::string("duplicate field `") + kFieldNames[field] + "`");
        colon();
        if (field < 0) {
          // An unknown field's value is dropped, but its syntax must still be right.
          read_value(0);
        } else {
          seen[field] = true;
          read_field(static_cast<SettingsField>(field), out);
        }
        skip_ws();
        if (eof()) fail("EOF while parsing an object");
        if (s_[i_] == '}') {
          eat();
          break;
        }
        if (s_[i_] != ',') peek_fail("expected `,` or `}`");
        eat();
        skip_ws();
        if (eof()) fail("EOF while parsing a value");
        if (s_[i_] == '}') peek_fail("trailing comma");
      }
    }
    for (int f = 0; f < kFieldCount; ++f)
      if (!seen[f]) fail(std::string("missing field `") + kFieldNames[f] + "`");
    skip_ws();
    if (!eof()) peek_fail("trailing characters");
    return out;
  }

 private:
  void read_field(SettingsField f, ProjectSettings& out) {
    skip_ws();
    if (eof()) fail("EOF while parsing a value");
    char c = s_[i_];
    bool numeric = c == '-' || (c >= '0' && c <= '9');
    switch (f) {
      case kName:
      case kBackground: {
        // wrong_type() throws, so the lines after it run only at an opening quote.
        if (c != '"') wrong_type("a string");
        eat();
        (f == kName ? out.name : out.background_color) = read_string();
        return;
      }
      case kFps: {
        if (!numeric) wrong_type("f32");
        json v = read_number();
        out.fps = static_cast<float>(v.get<double>());
        return;
      }
      default: {
        if (!numeric) wrong_type("u32");
        json v = read_number();
        json n;
        // The number has been read whole, so a value out of range is reported at its last digit.
        if (auto err = read_unsigned(v, 0xFFFFFFFFull, "u32", n)) fail(*err);
        uint32_t u = static_cast<uint32_t>(n.get<uint64_t>());
        (f == kWidth ? out.width : f == kHeight ? out.height : out.sample_rate) = u;
        return;
      }
    }
  }
};

}  // namespace

// `error` is set only on failure. JsonFailure alone is caught; other exceptions pass through to
// the caller. The text must already be valid UTF-8, as the tokenizer does not check that.
std::optional<ProjectSettings> parse_settings_text(std::string_view text, std::string& error) {
  try {
    Reader r(text);
    return r.read_record();
  } catch (const JsonFailure& f) {
    error = f.text;
    return std::nullopt;
  }
}

}  // namespace rm::projects
