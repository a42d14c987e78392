#include "parser/embedded.hpp"

#include <libfyaml.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zymc::parser {
namespace {

// ---- scalar resolution (YAML 1.2 core schema) ----------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view s, std::size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}

// [-+]?[0-9]+
bool is_core_decimal_int(std::string_view s) {
  std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  std::size_t end = skip_digits(s, i);
  return end > i && end == s.size();
}

}  // namespace

bool is_yaml_core_float(std::string_view s) {
  std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  if (i < s.size() && s[i] == '.') {
    std::size_t end = skip_digits(s, i + 1);
    if (end == i + 1) return false;
    i = end;
  } else {
    std::size_t end = skip_digits(s, i);
    if (end == i) return false;
    i = end;
    if (i < s.size() && s[i] == '.') i = skip_digits(s, i + 1);
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t end = skip_digits(s, i);
    if (end == i) return false;
    i = end;
  }
  return i == s.size();
}

namespace {

int radix_digit(char c, int radix) {
  int d = -1;
  if (is_digit(c)) d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < radix ? d : -1;
}

// Digits of "0o..." or "0x..." (after the prefix): an integer when it fits 64 bits, a
// double beyond that. Empty when a character is not a digit of the radix.
std::optional<Json> radix_integer(std::string_view digits, int radix) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  double approx = 0.0;
  bool overflow = false;
  for (char c : digits) {
    int d = radix_digit(c, radix);
    if (d < 0) return std::nullopt;
    approx = approx * radix + d;
    if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(d)) /
                    static_cast<std::uint64_t>(radix)) {
      overflow = true;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
  }
  if (overflow) return Json(approx);
  if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return Json(static_cast<std::int64_t>(value));
  }
  return Json(value);
}

// A decimal or float text as a double; empty when it is not finite.
std::optional<double> read_double(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double value = 0.0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports overflow and underflow alike; strtod tells them apart (the text
    // is plain ASCII digits, signs, "." and "e", which every locale reads alike).
    std::string copy(s);
    value = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc() || end != s.data() + s.size()) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

struct Resolved {
  Json value;
  bool ok = true;  // false: a non-finite number, which fails the read
};

Resolved resolve_plain(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return {nullptr};
  if (s == "true" || s == "True" || s == "TRUE") return {true};
  if (s == "false" || s == "False" || s == "FALSE") return {false};
  if (is_core_decimal_int(s)) {
    std::string_view digits = s[0] == '+' ? s.substr(1) : s;
    std::int64_t i = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
    if (ec == std::errc() && end == digits.data() + digits.size()) return {Json(i)};
    if (digits[0] != '-') {
      std::uint64_t u = 0;
      auto [uend, uec] = std::from_chars(digits.data(), digits.data() + digits.size(), u);
      if (uec == std::errc() && uend == digits.data() + digits.size()) return {Json(u)};
    }
    if (auto d = read_double(s)) return {Json(*d)};
    return {nullptr, false};
  }
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
    if (auto v = radix_integer(s.substr(2), s[1] == 'o' ? 8 : 16)) return {std::move(*v)};
  }
  if (is_yaml_core_float(s)) {
    if (auto d = read_double(s)) return {Json(*d)};
    return {nullptr, false};
  }
  std::string_view body = (s[0] == '-' || s[0] == '+') ? s.substr(1) : s;
  if (body == ".inf" || body == ".Inf" || body == ".INF" || s == ".nan" || s == ".NaN" ||
      s == ".NAN") {
    return {nullptr, false};
  }
  return {std::string(s)};
}

std::string_view token_text(fy_token* token) {
  if (token == nullptr) return {};
  std::size_t len = 0;
  const char* text = fy_token_get_text(token, &len);
  return text == nullptr ? std::string_view() : std::string_view(text, len);
}

// ---- the document builder -----------------------------------------------------------

// libfyaml's messages are of no use here: a block that does not read is kept as text.
void discard_diagnostic(fy_diag*, void*, const char*, std::size_t) {}

struct ParserHandle {
  fy_diag* diag = nullptr;
  fy_parser* parser = nullptr;
  ~ParserHandle() {
    if (parser != nullptr) fy_parser_destroy(parser);
    if (diag != nullptr) fy_diag_destroy(diag);
  }
};

struct EventHandle {
  fy_parser* parser;
  fy_event* event;
  ~EventHandle() {
    if (event != nullptr) fy_parser_event_free(parser, event);
  }
};

class Builder {
 public:
  // Each returns false when the document cannot become a JSON value.
  bool scalar(fy_event* e) {
    fy_token* value = e->scalar.value;
    std::string_view text = token_text(value);
    Json v;
    std::string_view tag = token_text(e->scalar.tag);
    bool forced_string = tag == "!" || tag == "tag:yaml.org,2002:str";
    if (fy_token_scalar_style(value) == FYSS_PLAIN && !forced_string) {
      Resolved r = resolve_plain(text);
      if (!r.ok) return false;
      v = std::move(r.value);
    } else {
      // A block scalar with no line under it, last in the document, comes out as the NUL
      // that ends the reader's buffer: YAML text holds no NUL, so it is no part of the value.
      if (fy_token_scalar_style(value) == FYSS_LITERAL || fy_token_scalar_style(value) == FYSS_FOLDED)
        while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
      v = std::string(text);
    }
    std::string key(text);
    remember(e->scalar.anchor, v, 1, &key);
    return add(std::move(v), 1, &key);
  }

  bool alias(fy_event* e) {
    auto it = anchors_.find(std::string(token_text(e->alias.anchor)));
    if (it == anchors_.end()) return false;
    expanded_ += it->second.nodes;
    if (expanded_ > kMaxYamlAliasNodes) return false;
    const std::string* key = it->second.scalar_text ? &*it->second.scalar_text : nullptr;
    return add(it->second.value, it->second.nodes, key);
  }

  bool open(bool is_map, fy_token* anchor) {
    if (static_cast<int>(stack_.size()) >= kMaxYamlDepth) return false;
    Frame f;
    f.is_map = is_map;
    f.value = is_map ? Json::object() : Json::array();
    // The event and its tokens are freed before the collection ends: keep the name.
    if (anchor != nullptr) f.anchor = std::string(token_text(anchor));
    stack_.push_back(std::move(f));
    return true;
  }

  bool close() {
    if (stack_.empty()) return false;
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    if (f.key) return false;  // a key without its value
    std::size_t nodes = f.nodes + 1;
    if (f.anchor) anchors_[*f.anchor] = Anchored{f.value, nodes, std::nullopt};
    return add(std::move(f.value), nodes, nullptr);
  }

  bool has_root() const { return root_.has_value(); }
  std::optional<Json> take_root() { return std::move(root_); }

 private:
  struct Frame {
    Json value;
    bool is_map = false;
    std::optional<std::string> key;  // a mapping's key waiting for its value
    std::unordered_set<std::string> keys;
    std::size_t nodes = 0;  // nodes below this collection
    std::optional<std::string> anchor;
  };

  struct Anchored {
    Json value;
    std::size_t nodes = 0;
    std::optional<std::string> scalar_text;  // the text of a scalar, for use as a key
  };

  void remember(fy_token* anchor, const Json& value, std::size_t nodes, const std::string* text) {
    if (anchor == nullptr) return;
    Anchored a{value, nodes, text ? std::optional<std::string>(*text) : std::nullopt};
    anchors_[std::string(token_text(anchor))] = std::move(a);
  }

  // `key_text` is the scalar's text when the value is a scalar (it may be a mapping key).
  bool add(Json value, std::size_t nodes, const std::string* key_text) {
    if (stack_.empty()) {
      if (root_) return false;
      root_ = std::move(value);
      return true;
    }
    Frame& top = stack_.back();
    top.nodes += nodes;
    if (!top.is_map) {
      top.value.push_back(std::move(value));
      return true;
    }
    if (!top.key) {
      if (key_text == nullptr) return false;  // a collection as a key
      if (!top.keys.insert(*key_text).second) return false;  // a repeated key
      top.key = *key_text;
      return true;
    }
    // Keys are known to be unique, so the entry goes straight to the end of the ordered
    // map without the map's own linear search.
    top.value.get_ref<Json::object_t&>().push_back({std::move(*top.key), std::move(value)});
    top.key.reset();
    return true;
  }

  std::vector<Frame> stack_;
  std::unordered_map<std::string, Anchored> anchors_;
  std::size_t expanded_ = 0;
  std::optional<Json> root_;
};

}  // namespace

std::optional<Json> read_embedded_yaml(std::string_view text) {
  // The parser reads from this copy until it is destroyed, so the copy outlives it.
  std::string input(text);
  ParserHandle h;
  fy_diag_cfg dcfg;
  fy_diag_cfg_default(&dcfg);
  dcfg.fp = nullptr;
  dcfg.output_fn = discard_diagnostic;
  dcfg.colorize = false;
  h.diag = fy_diag_create(&dcfg);
  if (h.diag == nullptr) return std::nullopt;

  fy_parse_cfg cfg{};
  cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2);
  cfg.diag = h.diag;
  h.parser = fy_parser_create(&cfg);
  if (h.parser == nullptr) return std::nullopt;

  if (fy_parser_set_string(h.parser, input.c_str(), input.size()) != 0) return std::nullopt;

  Builder builder;
  int documents = 0;
  while (true) {
    EventHandle ev{h.parser, fy_parser_parse(h.parser)};
    if (ev.event == nullptr) break;
    bool ok = true;
    switch (ev.event->type) {
      case FYET_DOCUMENT_START:
        ok = ++documents <= 1;
        break;
      case FYET_SCALAR:
        ok = builder.scalar(ev.event);
        break;
      case FYET_ALIAS:
        ok = builder.alias(ev.event);
        break;
      case FYET_SEQUENCE_START:
        ok = builder.open(false, ev.event->sequence_start.anchor);
        break;
      case FYET_MAPPING_START:
        ok = builder.open(true, ev.event->mapping_start.anchor);
        break;
      case FYET_SEQUENCE_END:
      case FYET_MAPPING_END:
        ok = builder.close();
        break;
      default:
        break;
    }
    if (!ok) return std::nullopt;
  }
  if (fy_parser_get_stream_error(h.parser)) return std::nullopt;
  // A block with no document at all (empty, or only comments) reads as null.
  if (!builder.has_root()) return documents == 0 ? std::optional<Json>(nullptr) : std::nullopt;
  return builder.take_root();
}

std::optional<Json> read_embedded_json(std::string_view text) {
  json::ParseResult result = json::parse(text);
  return std::move(result.value);
}

std::optional<Json> read_embedded(std::string_view field_type, std::string_view text) {
  if (field_type == "yaml") return read_embedded_yaml(text);
  if (field_type == "json") return read_embedded_json(text);
  return std::nullopt;
}

}  // namespace zymc::parser
