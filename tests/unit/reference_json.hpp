// A small reader for the worked reference cases in tests/data/reference:
// JSON objects, arrays, strings (without escapes beyond \" and \\),
// numbers, true, false and null. Enough for those files and no more; a
// malformed file fails the test that reads it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quelmar::reference {

// The type tells which field holds the value; the others keep their defaults, and nothing checks
// that a reader takes the matching one.
struct Json {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  bool IsNull() const { return type == Type::Null; }
  // A missing key, or a value that is no object, gives one shared null, so lookups can be chained
  // without checking each step. Has tells a missing key from a stored null.
  const Json& operator[](const std::string& key) const {
    static const Json kNull;
    const auto it = fields.find(key);
    return it == fields.end() ? kNull : it->second;
  }
  // Unlike a missing key, an index past the end throws std::out_of_range.
  const Json& operator[](std::size_t i) const { return items.at(i); }
  std::size_t size() const { return items.size(); }
  bool Has(const std::string& key) const { return fields.count(key) != 0; }
};

class JsonParser {
 public:
  explicit JsonParser(std::string text) : s_(std::move(text)) {}

  // Only white space may follow the single top-level value, so the text 1 2 is refused.
  bool Parse(Json& out) {
    const bool ok = Value(out);
    Skip();
    return ok && p_ == s_.size();
  }

 private:
  void Skip() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' ||
                              s_[p_] == '\r' || s_[p_] == '\t'))
      ++p_;
  }
  // Moves on only after a match, so a failed attempt leaves the place unchanged for the next word.
  bool Literal(const char* word) {
    const std::string w(word);
    if (s_.compare(p_, w.size(), w) != 0) return false;
    p_ += w.size();
    return true;
  }
  bool String(std::string& out) {
    if (s_[p_] != '"') return false;
    ++p_;
    while (p_ < s_.size() && s_[p_] != '"') {
      // Steps over the backslash, so an escaped quote joins the text instead of ending the string.
      if (s_[p_] == '\\' && p_ + 1 < s_.size()) ++p_;
      out += s_[p_++];
    }
    if (p_ >= s_.size()) return false;
    ++p_;
    return true;
  }
  // Recursive descent: a call consumes one value, and the first mismatch is handed up as false
  // through all levels. Reading s_[p_] at the very end yields the terminating null character,
  // which matches nothing expected, so truncated input also ends in false.
  bool Value(Json& v) {
    Skip();
    if (p_ >= s_.size()) return false;
    const char c = s_[p_];
    if (c == '{') {
      v.type = Json::Type::Object;
      ++p_;
      Skip();
      if (s_[p_] == '}') return ++p_, true;
      for (;;) {
        Skip();
        std::string key;
        if (!String(key)) return false;
        Skip();
        if (s_[p_++] != ':') return false;
        if (!Value(v.fields[key])) return false;
        Skip();
        if (s_[p_] == ',') {
          ++p_;
          continue;
        }
        return s_[p_++] == '}';
      }
    }
    if (c == '[') {
      v.type = Json::Type::Array;
      ++p_;
      Skip();
      if (s_[p_] == ']') return ++p_, true;
      for (;;) {
        v.items.emplace_back();
        if (!Value(v.items.back())) return false;
        Skip();
        if (s_[p_] == ',') {
          ++p_;
          continue;
        }
        return s_[p_++] == ']';
      }
    }
    if (c == '"') {
      v.type = Json::Type::String;
      return String(v.text);
    }
    if (Literal("null")) return true;
    if (Literal("true")) {
      v.type = Json::Type::Bool;
      v.boolean = true;
      return true;
    }
    if (Literal("false")) {
      v.type = Json::Type::Bool;
      return true;
    }
    // Whatever matched nothing above is tried as a number. If strtod consumes nothing, end stays
    // at the start and the value is refused, as happens with the bracket after a trailing comma.
    char* end = nullptr;
    v.type = Json::Type::Number;
    v.number = std::strtod(s_.c_str() + p_, &end);
    if (end == s_.c_str() + p_) return false;
    p_ = static_cast<std::size_t>(end - s_.c_str());
    return true;
  }

  std::string s_;
  std::size_t p_ = 0;
};

// Reads tests/data/reference/<file>; an unreadable or malformed file
// fails the calling test and gives null.
inline Json ReadReferenceFile(const std::string& file) {
  const std::string path = std::string(QUELMAR_TEST_DATA) + "/reference/" + file;
  std::ifstream in(path);
  // EXPECT lets the function go on: an unreadable file gives empty text, which Parse refuses too,
  // so both failures are reported.
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::stringstream text;
  text << in.rdbuf();
  Json root;
  EXPECT_TRUE(JsonParser(text.str()).Parse(root)) << "malformed " << path;
  return root;
}

}  // namespace quelmar::reference
