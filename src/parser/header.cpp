#include "parser/header.hpp"

#include "parser/utils.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

namespace {


// `text` without the matched stretches.
std::string without_matches(std::string_view text, const std::vector<PatternMatch>& matches) {
  std::string rest;
  std::size_t at = 0;
  for (const PatternMatch& m : matches) {
    rest.append(text.substr(at, m.start - at));
    at = m.end;
  }
  rest.append(text.substr(at));
  return rest;
}

bool is_field_type_word(std::string_view word) {
  return word == "map" || word == "yaml" || word == "json" || word == "text" || word == "array";
}

}  // namespace

std::string normalise_blanks(std::string_view text) {
  std::string out;
  bool pending_blank = false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = 0;
    char32_t cp = unicode::decode(text, pos, len);
    if (unicode::is_white_space(cp)) {
      pending_blank = !out.empty();
    } else {
      if (pending_blank) out.push_back(' ');
      pending_blank = false;
      out.append(text.substr(pos, len));
    }
    pos += len;
  }
  return out;
}

HeadingInfo parse_heading(std::string_view heading_text, std::uint64_t& id_state) {
  HeadingInfo info;
  std::string_view t = unicode::trim(heading_text);
  // Annotations inside inline code do not count: search a copy with the code blanked,
  // then cut the texts out of the original (both have the same byte positions).
  std::string blanked = blank_code_spans(t);
  std::vector<PatternMatch> matches = find_annotations(blanked);

  if (matches.empty()) {
    info.id = slugify(t, id_state);
    info.label = std::string(t);
    return info;
  }

  if (matches.size() >= 2) {
    std::vector<std::string> defs;
    defs.reserve(matches.size());
    for (const PatternMatch& m : matches) defs.emplace_back(t.substr(m.start, m.end - m.start));
    info.definitions = std::move(defs);
  }

  std::string rest = without_matches(t, matches);
  // Removing the annotations can join what stood around them into a new one ("[[a [[x]] b]]"
  // leaves "[[a b]]"): that goes too, so that the label, written before the annotation,
  // reads back as the same label and the same annotation.
  for (std::vector<PatternMatch> more = find_annotations(blank_code_spans(rest)); !more.empty();
       more = find_annotations(blank_code_spans(rest)))
    rest = without_matches(rest, more);
  info.label = normalise_blanks(rest);

  const PatternMatch& first = matches.front();
  std::string_view inside = unicode::trim(t.substr(first.start + 2, first.end - first.start - 4));
  std::size_t colon = inside.find(':');
  if (colon == std::string_view::npos) {
    info.id = inside.empty() ? random_object_id(id_state) : std::string(inside);
  } else {
    std::string_view p = unicode::trim(inside.substr(0, colon));
    std::string_view k = unicode::trim(inside.substr(colon + 1));
    std::string lower = unicode::to_lower(k);
    if (is_field_type_word(lower)) {
      info.field_type = lower;
      info.id = p.empty() ? random_object_id(id_state) : std::string(p);
    } else if (k.size() >= 2 && k.front() == '[' && k.back() == ']') {
      info.field_type = "object_array";
      info.array_kind = std::string(unicode::trim(k.substr(1, k.size() - 2)));
      info.id = p.empty() ? random_object_id(id_state) : std::string(p);
    } else {
      info.kind = std::string(k);
      if (!p.empty()) {
        info.id = std::string(p);
      } else if (!info.label.empty()) {
        info.id = slugify(info.label, id_state);
      } else {
        info.id = random_object_id(id_state);
      }
    }
  }
  info.annotated = true;
  return info;
}

}  // namespace zymc::parser
