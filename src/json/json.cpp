#include "json/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "unicode/unicode.hpp"

namespace zymc::json {

namespace {

// Bytes that a JSON string can hold as they are: printable ASCII other than '"' and '\\'.
constexpr bool is_plain_byte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

void write_string(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    // Copy the run of bytes that need no escaping in one go.
    std::size_t run = i;
    while (run < n && is_plain_byte(static_cast<unsigned char>(s[run]))) ++run;
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      if (i == n) break;
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t len;
      char32_t cp = unicode::decode(s, i, len);
      if (cp == 0xFFFD && len == 1) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(s.substr(i, len));
      }
      i += len;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
    }
    ++i;
  }
  out.push_back('"');
}

void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

template <class Int>
void write_integer(std::string& out, Int value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void write_scalar(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: write_integer(out, v.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: write_integer(out, v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: out += format_double(v.get<double>()); break;
    case Json::value_t::string: write_string(out, v.get_ref<const std::string&>()); break;
    default: out += "null"; break;
  }
}

// Iterative writer: values built by the program (trees of dotted ids, deep parent chains)
// can nest far deeper than the call stack allows.
void write_value(std::string& out, const Json& root, bool pretty) {
  struct Frame {
    const Json* container;
    Json::const_iterator next;
    bool first;
  };
  std::vector<Frame> stack;
  auto open = [&](const Json& v) {
    if ((v.is_array() || v.is_object()) && !v.empty()) {
      out.push_back(v.is_array() ? '[' : '{');
      stack.push_back(Frame{&v, v.cbegin(), true});
    } else if (v.is_array()) {
      out += "[]";
    } else if (v.is_object()) {
      out += "{}";
    } else {
      write_scalar(out, v);
    }
  };
  open(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const int depth = static_cast<int>(stack.size());
    if (top.next == top.container->cend()) {
      if (pretty) { out.push_back('\n'); indent(out, depth - 1); }
      out.push_back(top.container->is_array() ? ']' : '}');
      stack.pop_back();
      continue;
    }
    if (!top.first) out.push_back(',');
    top.first = false;
    if (pretty) { out.push_back('\n'); indent(out, depth); }
    auto it = top.next++;
    if (top.container->is_object()) {
      write_string(out, it.key());
      out += pretty ? ": " : ":";
    }
    open(*it);  // may grow the stack: `top` is not used after this point
  }
}

}  // namespace

std::string format_double(double d) {
  if (!std::isfinite(d)) return "null";
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
  // Shortest round-trip digits in scientific form: "d.ddde±x".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  bool negative = sci[0] == '-';
  if (negative) sci.erase(0, 1);
  auto epos = sci.find('e');
  std::string mant = sci.substr(0, epos);
  int exp10 = std::stoi(sci.substr(epos + 1));
  std::string digits;
  for (char c : mant) if (c != '.') digits.push_back(c);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // value = 0.digits * 10^(exp10 + 1)
  int point = exp10 + 1;  // position of the decimal point within digits
  std::string out;
  if (negative) out.push_back('-');
  if (exp10 >= -5 && exp10 < 16) {
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
      out += digits;
      out.append(static_cast<std::size_t>(point) - digits.size(), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(point));
      out.push_back('.');
      out += digits.substr(static_cast<std::size_t>(point));
    }
  } else {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out += std::to_string(exp10);
  }
  return out;
}

void dump_to(std::string& out, const Json& value, bool pretty) { write_value(out, value, pretty); }

std::string dump(const Json& value, bool pretty) {
  std::string out;
  dump_to(out, value, pretty);
  return out;
}

bool erase_key_ordered(Json& object, std::string_view key) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  if (it == object.end()) return false;
  object.erase(it);
  return true;
}

bool erase_key_swap_last(Json& object, std::string_view key) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  if (it == object.end()) return false;
  auto last = std::prev(object.end());
  if (it == last) {
    object.erase(it);
    return true;
  }
  // Replace the removed entry by the last one, then drop the last slot.
  std::string last_key = last.key();
  Json last_value = std::move(*last);
  object.erase(last);
  Json rebuilt = Json::object();
  for (auto jt = object.begin(); jt != object.end(); ++jt) {
    if (jt.key() == key) rebuilt[last_key] = std::move(last_value);
    else rebuilt[jt.key()] = std::move(*jt);
  }
  object = std::move(rebuilt);
  return true;
}

ParseResult parse(std::string_view text) {
  ParseResult result;
  // Depth guard first: the library's parser is iterative, but deep values are refused so
  // that every later recursive walk stays bounded.
  int depth = 0;
  bool in_string = false, escape = false;
  for (char c : text) {
    if (in_string) {
      if (escape) escape = false;
      else if (c == '\\') escape = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) {
        result.error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
        return result;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    try {
      Json discard = Json::parse(text.begin(), text.end());
      (void)discard;
      result.error = "invalid JSON";
    } catch (const Json::parse_error& e) {
      result.error = e.what();
    }
    return result;
  }
  result.value = std::move(value);
  return result;
}

}  // namespace zymc::json
