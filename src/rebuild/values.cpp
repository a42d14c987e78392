#include "rebuild/values.hpp"

#include <array>
#include <optional>

#include "parser/embedded.hpp"
#include "parser/value_parser.hpp"
#include "rebuild/read_back.hpp"
#include "syntax/reference_text.hpp"
#include "unicode/unicode.hpp"

namespace zymc::rebuild {

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string wrap(std::string_view s, char quote) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back(quote);
  out.append(s);
  out.push_back(quote);
  return out;
}

// Whether the written text `written` reads back as the string `s`: as a whole field
// value (or table cell), or as one item of a bracketed array.
bool reads_back_as(std::string_view written, std::string_view s, bool as_item) {
  if (as_item) {
    if (!scans_as_one_item(written)) return false;
    Json v = read_array_item(written);
    return v.is_string() && v.get_ref<const std::string&>() == s;
  }
  // A lone bar after "key:" opens a block value instead of being a text.
  if (written == "|" || looks_like_unsupported_number(written)) return false;
  Json v = read_scalar(written);
  return v.is_string() && v.get_ref<const std::string&>() == s;
}

// The first quoting of `s` (double, then single quotes) that reads back as `s`, if any.
std::optional<std::string> quoted_reading_back(std::string_view s, bool as_item) {
  for (char q : {'"', '\''}) {
    std::string candidate = wrap(s, q);
    if (reads_back_as(candidate, s, as_item)) return candidate;
  }
  return std::nullopt;
}

// The quoting of a text value. `inside_array` selects the quoting of bracketed array
// elements; `as_item` says how the written text is read back.
std::string format_text(std::string_view s, bool inside_array, bool as_item) {
  if (s.empty()) return "\"\"";
  bool quote = (s.size() >= 2 && starts_with(s, "[[") && !ends_with(s, "]]")) ||
               (s.size() >= 2 && starts_with(s, "- ")) ||
               (inside_array && (s.find(' ') != std::string_view::npos ||
                                 s.find(',') != std::string_view::npos ||
                                 (starts_with(s, "[") && !starts_with(s, "[["))));
  std::string written = quote ? wrap(s, '"') : std::string(s);
  // Texts spread over several lines cannot be a one-line value whatever the quoting.
  if (has_line_break(s) || reads_back_as(written, s, as_item)) return written;
  return quoted_reading_back(s, as_item).value_or(std::move(written));
}

// The text of the last item of a bracketed array, `written` as format_text gave it. A text
// that no quoting writes back as one item (one read from a last item whose quote never
// closed, such as '""",) may leave a quote open there, which hides only the closing
// bracket: it is written as it is, or quoted, whichever reads back.
std::string last_item_text(std::string written, std::string_view s) {
  if (reads_back_as(written, s, true)) return written;
  for (std::string candidate : {std::string(s), wrap(s, '"'), wrap(s, '\'')}) {
    if (!scans_as_last_item(candidate)) continue;
    Json v = read_array_item(candidate);
    if (v.is_string() && v.get_ref<const std::string&>() == s) return candidate;
  }
  return written;
}

// Whether a line of a multi-line array that begins with `written` could open a block of
// its own (a heading, a fence, a quote, a list item, an HTML block, a heading underline, a
// table row), which would end the field's item there.
bool may_open_block(std::string_view written) {
  if (written.empty()) return false;
  if (std::string_view("#`~>-+*=_<|").find(written.front()) != std::string_view::npos) return true;
  const std::size_t digits = written.find_first_not_of("0123456789");
  return digits > 0 && digits != std::string_view::npos && (written[digits] == '.' || written[digits] == ')');
}

// The number forms of the YAML core schema: integers, "0o" and "0x" integers (here also
// after a sign), floats with an optional exponent, and the infinities and not-a-number
// words.
bool yaml_number_like(std::string_view s) {
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  if (parser::is_yaml_core_float(s)) return true;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
    std::string_view digits = s[1] == 'o' ? "01234567" : "0123456789abcdefABCDEF";
    if (s.substr(2).find_first_not_of(digits) == std::string_view::npos) return true;
  }
  return false;
}

// Plain YAML scalars that a YAML reader takes for null, a boolean or a number.
bool yaml_reads_as_non_string(std::string_view s) {
  static constexpr std::array<std::string_view, 10> kWords = {
      "~", "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE"};
  for (std::string_view w : kWords) {
    if (s == w) return true;
  }
  return yaml_number_like(s);
}

// True when `s` can stand as a plain YAML scalar (a key or a value after "key: ") and
// reads back as the same string.
bool yaml_plain_safe(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  if (s.front() == ' ' || s.back() == ' ') return false;
  static constexpr std::string_view kAlwaysIndicators = ",[]{}#&*!|>'\"%@`";
  if (kAlwaysIndicators.find(s.front()) != std::string_view::npos) return false;
  if (s.front() == '-' || s.front() == '?' || s.front() == ':') {
    if (s.size() == 1 || s[1] == ' ') return false;
  }
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos ||
      s.back() == ':') {
    return false;
  }
  if (s == "---" || s == "...") return false;
  return !yaml_reads_as_non_string(s);
}

// A YAML key or text value: plain when that reads back unchanged, else double-quoted
// with escapes.
std::string yaml_text(std::string_view s) {
  if (yaml_plain_safe(s)) return std::string(s);
  return json::dump(Json(std::string(s)), false);
}

// One element of a YAML list: a text as a YAML scalar; anything else on one line as a
// field value gives it (nested lists in brackets, maps as compact JSON). A nested list
// whose bracket form YAML would read differently (a text such as "False" or "#x" in
// it) is written as compact JSON instead, which YAML reads exactly.
std::string yaml_element(const Json& element) {
  if (element.is_string()) return yaml_text(element.get_ref<const std::string&>());
  std::string text = format_scalar(element, false);
  if (element.is_array() && !element.empty()) {
    std::optional<Json> back = parser::read_embedded_yaml("- " + text + "\n");
    if (!back || !back->is_array() || back->size() != 1 || (*back)[0] != element) {
      return json::dump(element, false);
    }
  }
  return text;
}

// A bracketed array as written, before the check that it reads back.
std::string array_text(const Json& value, bool inside_array) {
  std::string out = "[";
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i > 0) out += ", ";
    std::string element = format_scalar(value[i], true);
    // Inside another array a quote left open would hide the items after this one.
    if (!inside_array && i + 1 == value.size() && value[i].is_string())
      element = last_item_text(std::move(element), value[i].get_ref<const std::string&>());
    out += element;
  }
  out.push_back(']');
  // "[[" opens a reference, not an array: a bracketed first element is set off by a blank
  // so that the whole reads back as an array (as an array element, a text that begins
  // with "[[" and ends with "]]" would read back as a reference text).
  if (starts_with(out, "[[") && (inside_array || !starts_with(out, "[[["))) out.insert(1, " ");
  return out;
}

}  // namespace


std::string format_scalar(const Json& value, bool inside_array) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return json::dump(value, false);
    case Json::value_t::string:
      return format_text(value.get_ref<const std::string&>(), inside_array, inside_array);
    case Json::value_t::array: {
      std::string out = array_text(value, inside_array);
      if (inside_array) return out;
      // Texts that no quoting sets apart as items (one that holds both quotes and a comma,
      // say) read back as other items: the array is written as what it reads back as, when
      // that reads back as itself, so that formatting the output again changes nothing.
      const Json back = read_scalar(out);
      if (back == value || !back.is_array()) return out;
      std::string again = array_text(back, false);
      return read_scalar(again) == back ? again : out;
    }
    case Json::value_t::object: return json::dump(value, false);
    default: return "";
  }
}

std::string field_value_text(const Json& value, const std::string* source) {
  if (source != nullptr && !source->empty() && !has_line_break(*source) &&
      json::dump(read_scalar(*source), false) == json::dump(value, false))
    return *source;
  return format_scalar(value, false);
}

std::vector<std::string> element_spellings(const Json& value, const std::string* source) {
  std::vector<std::string> out;
  if (source == nullptr || !value.is_array()) return out;
  const std::string_view t = unicode::trim(*source);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return out;
  const parser::InlineArraySplit split = parser::split_inline_array(t.substr(1, t.size() - 2));
  if (split.items.size() != value.size()) return out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::string_view item = unicode::trim(split.items[i]);
    const bool kept = value[i].is_number() && !item.empty() && !has_line_break(item) &&
                      json::dump(parser::parse_array_item(item), false) == json::dump(value[i], false);
    out.push_back(kept ? std::string(item) : std::string());
  }
  return out;
}

std::string format_array_line_element(const Json& value, bool last) {
  if (!value.is_string()) return format_scalar(value, false);
  std::string_view s = value.get_ref<const std::string&>();
  while (true) {
    std::string written = format_text(s, false, true);
    // The blanks at either end of a line are not part of its text: unquoted, they are lost.
    const bool loses_blanks = written == s && unicode::trim(s).size() != s.size();
    // The last item's line ends with no comma: a backslash there breaks the line instead.
    const bool breaks_line = last && !written.empty() && written.back() == '\\';
    if (may_open_block(written) || loses_blanks || breaks_line) {
      if (auto quoted = quoted_reading_back(s, true)) return *std::move(quoted);
    }
    // When no quoting keeps them, the text is written without them, as it would read back.
    if (loses_blanks) {
      s = unicode::trim(s);
      continue;
    }
    return last ? last_item_text(std::move(written), s) : written;
  }
}

std::string join_comma(const Json& value) {
  if (!value.is_array()) return format_scalar(value, false);
  std::string out;
  bool first = true;
  for (const Json& element : value) {
    if (!first) out += ", ";
    first = false;
    if (element.is_string()) out += element.get_ref<const std::string&>();
  }
  return out;
}

std::string write_yaml_value(std::string_view key, const Json& value, std::size_t depth) {
  std::string indent(depth * 2, ' ');
  std::string out = indent + yaml_text(key);
  switch (value.type()) {
    case Json::value_t::null: return out + ": null\n";
    case Json::value_t::boolean: return out + (value.get<bool>() ? ": true\n" : ": false\n");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return out + ": " + json::dump(value, false) + "\n";
    case Json::value_t::string:
      return out + ": " + yaml_text(value.get_ref<const std::string&>()) + "\n";
    case Json::value_t::array: {
      // An empty list or map is written in flow form: a key alone would read back as null.
      if (value.empty()) return out + ": []\n";
      out += ":\n";
      std::string inner(depth * 2 + 2, ' ');
      for (const Json& element : value) out += inner + "- " + yaml_element(element) + "\n";
      return out;
    }
    case Json::value_t::object: {
      if (value.empty()) return out + ": {}\n";
      out += ":\n";
      // Nesting is bounded by the JSON reader's depth limit.
      for (const auto& [k, v] : value.items()) out += write_yaml_value(k, v, depth + 1);
      return out;
    }
    default: return out + ":\n";
  }
}

std::string capitalize_word(std::string_view word) {
  if (word.empty()) return {};
  std::size_t len = 0;
  unicode::decode(word, 0, len);
  std::string out = unicode::to_upper(word.substr(0, len));
  out.append(word.substr(len));
  return out;
}

std::string humanize_key(std::string_view key) {
  std::string spaced(key);
  for (char& c : spaced) {
    if (c == '_') c = ' ';
  }
  std::string out;
  std::size_t i = 0;
  std::size_t word_start = std::string::npos;
  auto end_word = [&](std::size_t end) {
    if (word_start == std::string::npos) return;
    if (!out.empty()) out.push_back(' ');
    out += capitalize_word(std::string_view(spaced).substr(word_start, end - word_start));
    word_start = std::string::npos;
  };
  while (i < spaced.size()) {
    std::size_t len = 0;
    char32_t cp = unicode::decode(spaced, i, len);
    if (unicode::is_white_space(cp)) {
      end_word(i);
    } else if (word_start == std::string::npos) {
      word_start = i;
    }
    i += len;
  }
  end_word(spaced.size());
  return out;
}

std::optional<std::string> ref_target_id(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  auto target = syntax::reference_target(value.get_ref<const std::string&>());
  if (!target) return std::nullopt;
  return std::string(*target);
}

}  // namespace zymc::rebuild

namespace zymc::rebuild {

std::string write_yaml_document(const Json& value) {
  std::string out;
  if (value.is_object()) {
    if (value.empty()) return "{}\n";
    for (const auto& [k, v] : value.items()) out += write_yaml_value(k, v, 0);
    return out;
  }
  if (value.is_array()) {
    if (value.empty()) return "[]\n";
    for (const Json& element : value) out += "- " + yaml_element(element) + "\n";
    return out;
  }
  return yaml_element(value) + "\n";
}

}  // namespace zymc::rebuild
