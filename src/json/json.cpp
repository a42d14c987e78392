#include "json/json.hpp"
#include "json/text_out.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <array>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "unicode/unicode.hpp"

namespace zymc::json {

namespace {

// Bytes that a JSON string can hold as they are: printable ASCII other than '"' and '\\'.
constexpr bool is_plain_byte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = is_plain_byte(static_cast<unsigned char>(c));
  return table;
}();

// End of the run of plain bytes that starts at `i`.
std::size_t plain_run_end(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
#ifdef __SSE2__
  // Sixteen bytes at a time: a signed compare below 0x20 also catches every byte from
  // 0x80 up, which must go through the UTF-8 check.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (i + 16 <= n) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const __m128i special = _mm_or_si128(
        _mm_cmplt_epi8(chunk, space),
        _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
    const int mask = _mm_movemask_epi8(special);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  while (i < n && kPlainBytes[static_cast<unsigned char>(s[i])]) ++i;
  return i;
}

}  // namespace

void write_string(TextOut& out, std::string_view s) {
  const std::size_t n = s.size();
  // The common case, a string with nothing to escape, is one room check and one copy.
  std::size_t i = plain_run_end(s, 0);
  if (i == n) {
    out.ensure(n + 2);
    out.put_unchecked('"');
    out.put_unchecked(s.data(), n);
    out.put_unchecked('"');
    return;
  }
  out.push_back('"');
  out.append(s.data(), i);
  while (i < n) {
    // Copy the run of bytes that need no escaping in one go.
    std::size_t run = plain_run_end(s, i);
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

namespace {

void indent(TextOut& out, int depth) { out.append_repeated(static_cast<std::size_t>(depth) * 2, ' '); }

template <class Int>
void write_number(TextOut& out, Int value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

void write_scalar(TextOut& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: write_number(out, v.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: write_number(out, v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: out += format_double(v.get<double>()); break;
    case Json::value_t::string: write_string(out, v.get_ref<const std::string&>()); break;
    default: out += "null"; break;
  }
}

// Iterative writer: values built by the program (trees of dotted ids, deep parent chains)
// can nest far deeper than the call stack allows. Containers are walked by index over
// their own vectors. `base_depth` is the nesting of `root` in the whole text.
void write_value(TextOut& out, const Json& root, bool pretty, int base_depth = 0) {
  struct Frame {
    const Json* container;
    std::size_t next;
    std::size_t size;
  };
  std::vector<Frame> stack;
  auto open = [&](const Json& v) {
    if (!v.is_object() && !v.is_array()) {
      write_scalar(out, v);
      return;
    }
    const bool object = v.is_object();
    const std::size_t n =
        object ? v.get_ref<const Json::object_t&>().size() : v.get_ref<const Json::array_t&>().size();
    if (n == 0) {
      out += object ? "{}" : "[]";
      return;
    }
    out.push_back(object ? '{' : '[');
    stack.push_back(Frame{&v, 0, n});
  };
  open(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const int depth = static_cast<int>(stack.size()) + base_depth;
    const bool is_object = top.container->is_object();
    if (top.next == top.size) {
      if (pretty) { out.push_back('\n'); indent(out, depth - 1); }
      out.push_back(is_object ? '}' : ']');
      stack.pop_back();
      continue;
    }
    if (top.next != 0) out.push_back(',');
    if (pretty) { out.push_back('\n'); indent(out, depth); }
    const std::size_t at = top.next++;
    if (is_object) {
      const auto& entry = *(top.container->get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(at));
      write_string(out, entry.first);
      out += pretty ? ": " : ":";
      open(entry.second);  // may grow the stack: `top` is not used after this point
    } else {
      open(top.container->get_ref<const Json::array_t&>()[at]);
    }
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

void write_integer(TextOut& out, std::int64_t value) { write_number(out, value); }

void write_unsigned(TextOut& out, std::uint64_t value) { write_number(out, value); }

void write_compact(TextOut& out, const Json& value) { write_value(out, value, false); }

void dump_to(std::string& out, const Json& value, bool pretty) {
  TextOut writer(out);
  write_value(writer, value, pretty);
  writer.finish();
}

void dump_in_chunks(const Json& value, bool pretty, const ChunkSink& sink) {
  std::string buffer;
  TextOut writer(buffer, &sink, std::size_t{1} << 20);
  write_value(writer, value, pretty);
  writer.finish();
}

namespace {

// Items per piece, and pieces printed at once: enough to keep every thread busy while
// holding only a few megabytes of text.
constexpr std::size_t kItemsPerPiece = 256;
constexpr std::size_t kPiecesAtOnce = 32;

// One item of an array at `depth`, with the separator and indentation before it.
void write_item(TextOut& out, const Json& item, bool pretty, bool first, int depth) {
  if (!first) out.push_back(',');
  if (pretty) {
    out.push_back('\n');
    indent(out, depth + 1);
  }
  write_value(out, item, pretty, depth + 1);
}

bool is_long_array(const Json& v) {
  return v.is_array() && v.get_ref<const Json::array_t&>().size() >= 2 * kItemsPerPiece;
}

// The inside of an array at `depth` whose brackets the caller writes: each item with the
// separator and indentation before it, as the whole text has them. Pieces of items are
// printed side by side through `run` and handed to `sink` in order.
void write_items_side_by_side(const Json::array_t& items, int depth, bool pretty, const ChunkSink& sink,
                              const ParallelRun& run) {
  const std::size_t count = items.size();
  auto print_piece = [&](std::size_t first, std::size_t last, std::string& text) {
    text.clear();
    TextOut out(text);
    for (std::size_t i = first; i < last; ++i) write_item(out, items[i], pretty, i == 0, depth);
    out.finish();
  };
  const std::size_t pieces = (count + kItemsPerPiece - 1) / kItemsPerPiece;
  std::vector<std::string> texts(std::min(pieces, kPiecesAtOnce));
  for (std::size_t wave = 0; wave < pieces; wave += kPiecesAtOnce) {
    const std::size_t in_wave = std::min(kPiecesAtOnce, pieces - wave);
    run(in_wave, [&](std::size_t k) {
      const std::size_t first = (wave + k) * kItemsPerPiece;
      print_piece(first, std::min(count, first + kItemsPerPiece), texts[k]);
    });
    for (std::size_t k = 0; k < in_wave; ++k) sink(texts[k]);
  }
}

}  // namespace

void dump_in_chunks(const Json& value, bool pretty, const ChunkSink& sink, const ParallelRun& run) {
  bool has_long_array = is_long_array(value);
  if (value.is_object())
    for (const auto& entry : value.get_ref<const Json::object_t&>()) has_long_array = has_long_array || is_long_array(entry.second);
  if (!run || !has_long_array) {
    dump_in_chunks(value, pretty, sink);
    return;
  }
  if (value.is_array()) {
    sink("[");
    write_items_side_by_side(value.get_ref<const Json::array_t&>(), 0, pretty, sink, run);
    sink(pretty ? "\n]" : "]");
    return;
  }
  // An object holding long arrays: its other entries are printed as they come, in pieces.
  std::string buffer;
  TextOut out(buffer, &sink, std::size_t{1} << 20);
  out.push_back('{');
  bool first = true;
  for (const auto& [key, entry] : value.get_ref<const Json::object_t&>()) {
    if (!first) out.push_back(',');
    first = false;
    if (pretty) out += "\n  ";
    write_string(out, key);
    out += pretty ? ": " : ":";
    if (!is_long_array(entry)) {
      write_value(out, entry, pretty, 1);
      continue;
    }
    out.push_back('[');
    out.flush();
    write_items_side_by_side(entry.get_ref<const Json::array_t&>(), 1, pretty, sink, run);
    out += pretty ? "\n  ]" : "]";
  }
  out += pretty ? "\n}" : "}";
  out.finish();
}

void dump_array_items(std::string& out, std::span<const Json> items, bool pretty, bool first) {
  TextOut writer(out);
  for (std::size_t i = 0; i < items.size(); ++i) write_item(writer, items[i], pretty, first && i == 0, 0);
  writer.finish();
}

ItemWithLongArray::ItemWithLongArray(const Json& head, bool pretty, bool first) : pretty_(pretty) {
  // The array printed empty, "[]", is the last thing before the object's closing.
  std::string whole;
  dump_array_items(whole, std::span<const Json>(&head, 1), pretty, first);
  const std::size_t at = whole.rfind("[]");
  before_ = whole.substr(0, at + 1);
  after_ = whole.substr(at + 1);
}

void ItemWithLongArray::items(std::string& out, std::span<const Json> run) {
  // Items of an array in an object that is an item of the top array: two levels down.
  constexpr int kDepth = 2;
  TextOut writer(out);
  for (const Json& item : run) {
    write_item(writer, item, pretty_, !any_, kDepth);
    any_ = true;
  }
  writer.finish();
}

void ItemWithLongArray::close(std::string& out) const {
  if (pretty_ && any_) out += "\n    ";
  out += after_;
}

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
  Json::object_t& entries = object.get_ref<Json::object_t&>();
  auto it = entries.find(key);
  if (it == entries.end()) return false;
  entries.erase_moving_last(it);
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
  // The library's reader takes a NUL byte for the end of its input and would accept
  // "[]" followed by a NUL and anything at all. No JSON text holds a NUL (inside strings it
  // must be escaped), so one anywhere is an error.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    result.error = "syntax error: unexpected NUL byte at offset " + std::to_string(nul);
    return result;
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
