// A small JSON tokenizer that knows where it stands: every refusal ends in
// " at line L column C". The library's parser reports neither the line and
// column of a missing or mistyped field nor a key given twice, and both belong
// to the answers of the settings reader ("missing field `fps` at line 6
// column 1"). A reader of a record derives from it and reads its fields.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "main/json_text.h"

namespace rm::projects {

// A refusal, with its position.
struct JsonFailure {
  // Complete message for the caller, with the position already appended by at().
  std::string text;
};

// Reads the text in one forward pass with one byte of lookahead. The index, line and column move
// together in eat() and nowhere else, so they cannot drift apart. A refusal is thrown as
// JsonFailure through however many nested calls are open, so the code that starts a derived reader
// has to catch it.
class JsonTokenizer {
 public:
  // The view is kept, not copied: the text must outlive the tokenizer.
  explicit JsonTokenizer(std::string_view s) : s_(s) {}

 protected:
  using json = nlohmann::json;

  bool eof() const { return i_ >= s_.size(); }

  void eat() {
    if (s_[i_] == '\n') {
      ++line_;
      col_ = 0;
    } else {
      ++col_;
    }
    ++i_;
  }

  void skip_ws() {
    while (!eof() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) eat();
  }

  std::string at(size_t line, size_t col) const {
    return " at line " + std::to_string(line) + " column " + std::to_string(col);
  }

  // An error at the last byte read.
  [[noreturn]] void fail(const std::string& what) const { throw JsonFailure{what + at(line_, col_)}; }

  // An error at the byte looked at but not yet read.
  [[noreturn]] void peek_fail(const std::string& what) const {
    // At the end there is no byte to point at, so the position of the last byte read is given.
    if (eof()) fail(what);
    // These are the numbers eat() would reach by reading the newline, so both kinds of failure
    // count positions alike.
    if (s_[i_] == '\n') throw JsonFailure{what + at(line_ + 1, 0)};
    throw JsonFailure{what + at(line_, col_ + 1)};
  }

  void colon() {
    skip_ws();
    if (eof()) fail("EOF while parsing an object");
    if (s_[i_] != ':') peek_fail("expected `:`");
    eat();
  }

  // Takes the letters after the first, which the caller has read. The byte is read before it is
  // compared, so the column is that of the wrong letter: "nux" at the start of a text fails at
  // column 3. What follows the literal is left to the caller, which then finds no separator in
  // "nullx".
  void literal(const char* rest) {
    for (const char* p = rest; *p; ++p) {
      if (eof()) fail("EOF while parsing a value");
      char c = s_[i_];
      eat();
      if (c != *p) fail("expected ident");
    }
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads exactly four digits, the highest first: "00e9" gives 0xE9. A wrong digit is read before
  // the refusal, so the position is its own.
  unsigned read_hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      if (eof()) fail("EOF while parsing a string");
      int h = hex(s_[i_]);
      eat();
      if (h < 0) fail("invalid escape");
      v = v * 16 + static_cast<unsigned>(h);
    }
    return v;
  }

  // Writes one code point in one to four bytes: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
  // Surrogate halves do not get here, because read_string() joins or refuses them first.
  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // After the opening quote; the text is valid UTF-8 already.
  std::string read_string() {
    std::string out;
    for (;;) {
      if (eof()) fail("EOF while parsing a string");
      char c = s_[i_];
      eat();
      if (c == '"') return out;
      // The cast matters where char is signed: bytes from 0x80 up would be negative there, and
      // each non-ASCII character would be refused as a control character.
      if (static_cast<unsigned char>(c) < 0x20)
        fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (eof()) fail("EOF while parsing a string");
      char e = s_[i_];
      eat();
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          unsigned cp = read_hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (eof() || s_[i_] != '\\') fail("unexpected end of hex escape");
            eat();
            if (eof() || s_[i_] != 'u') fail("unexpected end of hex escape");
            eat();
            unsigned lo = read_hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default: fail("invalid escape");
      }
    }
  }

  bool digit() const { return !eof() && s_[i_] >= '0' && s_[i_] <= '9'; }

  // At '-' or a digit.
  json read_number() {
    size_t start = i_;
    bool neg = false;
    if (s_[i_] == '-') {
      neg = true;
      eat();
    }
    if (!digit()) {
      if (eof()) fail("EOF while parsing a value");
      peek_fail("invalid number");
    }
    bool is_float = false;
    // A leading zero must stand alone before any fraction or exponent: "0.5" is read, while "01"
    // is refused at the 1.
    if (s_[i_] == '0') {
      eat();
      if (digit()) peek_fail("invalid number");
    } else {
      while (digit()) eat();
    }
    if (!eof() && s_[i_] == '.') {
      is_float = true;
      eat();
      if (!digit()) {
        if (eof()) fail("EOF while parsing a value");
        peek_fail("invalid number");
      }
      while (digit()) eat();
    }
    if (!eof() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      is_float = true;
      eat();
      if (!eof() && (s_[i_] == '+' || s_[i_] == '-')) eat();
      if (!digit()) {
        if (eof()) fail("EOF while parsing a value");
        peek_fail("invalid number");
      }
      while (digit()) eat();
    }
    std::string_view text = s_.substr(start, i_ - start);
    // Integers stay exact while they fit 64 bits, unsigned without a sign and signed with one. A
    // larger one falls through to the double below, so 18446744073709551616 is read as a rounded
    // floating-point number.
    if (!is_float) {
      if (!neg) {
        uint64_t u = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), u);
        if (r.ec == std::errc()) return json(u);
      } else {
        int64_t v = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec == std::errc()) return json(v);
      }
    }
    double d = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      // Tiny magnitudes read as zero; only huge ones are out of range.
      if (!std::isinf(d) && std::fabs(d) < 1.0) return json(neg ? -0.0 : 0.0);
      fail("number out of range");
    }
    if (r.ec != std::errc() || std::isinf(d)) fail("number out of range");
    return json(d);
  }

  // Any JSON value (its content is kept only where a field needs it).
  json read_value(int depth) {
    skip_ws();
    if (eof()) fail("EOF while parsing a value");
    char c = s_[i_];
    switch (c) {
      case 'n': eat(); literal("ull"); return nullptr;
      case 't': eat(); literal("rue"); return true;
      case 'f': eat(); literal("alse"); return false;
      case '"': eat(); return read_string();
      case '[': {
        // Each nested list or object takes another level of recursion, so the depth is bounded to
        // protect the stack. Started at depth 0, 127 nested levels are read and the 128th is
        // refused before its bracket is read.
        if (depth >= 127) fail("recursion limit exceeded");
        eat();
        skip_ws();
        if (eof()) fail("EOF while parsing a list");
        if (s_[i_] == ']') {
          eat();
          return json::array();
        }
        // Elements are checked for syntax and dropped, so [1, 2] comes back as an empty array: the
        // kind of the value survives, its content does not.
        for (;;) {
          read_value(depth + 1);
          skip_ws();
          if (eof()) fail("EOF while parsing a list");
          if (s_[i_] == ']') {
            eat();
            return json::array();
          }
          if (s_[i_] != ',') peek_fail("expected `,` or `]`");
          eat();
          skip_ws();
          // Only a closing bracket is looked for here. If the text ends after the comma, the next
          // read_value() refuses it.
          if (!eof() && s_[i_] == ']') peek_fail("trailing comma");
        }
      }
      case '{': {
        if (depth >= 127) fail("recursion limit exceeded");
        eat();
        skip_ws();
        if (eof()) fail("EOF while parsing an object");
        if (s_[i_] == '}') {
          eat();
          return json::object();
        }
        for (;;) {
          // A byte is there on every pass: the end of the text was ruled out before the loop and
          // is again after each comma.
          if (s_[i_] != '"') peek_fail("key must be a string");
          eat();
          // The key is dropped, so a key given twice inside a skipped object is not noticed.
          read_string();
          colon();
          read_value(depth + 1);
          skip_ws();
          if (eof()) fail("EOF while parsing an object");
          if (s_[i_] == '}') {
            eat();
            return json::object();
          }
          if (s_[i_] != ',') peek_fail("expected `,` or `}`");
          eat();
          skip_ws();
          if (eof()) fail("EOF while parsing a value");
          if (s_[i_] == '}') peek_fail("trailing comma");
        }
      }
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return read_number();
        peek_fail("expected value");
    }
  }

  // A value of the wrong kind where `expected` was wanted. Scalars are read
  // first; a list or an object is refused where it starts.
  [[noreturn]] void wrong_type(const std::string& expected) {
    // The caller has skipped white space and ruled out the end of the text.
    char c = s_[i_];
    if (c == '[') fail(invalid_type(json::array(), expected));
    if (c == '{') fail(invalid_type(json::object(), expected));
    if (c == 'n' || c == 't' || c == 'f' || c == '"' || c == '-' || (c >= '0' && c <= '9')) {
      // Reading the scalar puts the position at its end. A broken scalar such as "nul" throws its
      // own syntax error here, before its type is judged.
      json v = read_value(0);
      fail(invalid_type(v, expected));
    }
    peek_fail("expected value");
  }

  std::string_view s_;
  // Index of the next unread byte.
  size_t i_ = 0;
  size_t line_ = 1;
  // Bytes read on the current line, so a two-byte UTF-8 character counts as two columns.
  size_t col_ = 0;
};

}  // namespace rm::projects
