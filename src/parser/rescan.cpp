#include "parser/rescan.hpp"

#include <optional>
#include <string>

#include "parser/output.hpp"
#include "parser/state.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

void scannable_lines(std::string_view text,
                     const std::function<void(std::size_t, std::string_view)>& yield) {
  std::size_t depth = 0;
  std::size_t index = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::string_view line;
    if (nl == std::string_view::npos) {
      line = text.substr(at);
      at = text.size();
    } else {
      line = text.substr(at, nl - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      at = nl + 1;
    }
    std::string_view t = unicode::trim(line);
    if (t.size() >= 3 && t.substr(0, 3) == "```") {
      if (depth > 0) {
        if (t == "```")
          --depth;
        else
          ++depth;
      } else if (t.substr(3).find("example") != std::string_view::npos) {
        depth = 1;
      }
    } else if (depth == 0) {
      yield(index, line);
    }
    ++index;
  }
}

void rescan_references(std::vector<Json>& list, const std::vector<std::string_view>& lines) {
  for (Json& m : list) {
    if (!m.is_object()) continue;
    std::vector<Json> refs;
    if (auto it = m.find("__references"); it != m.end() && it->is_array())
      for (const Json& r : *it) refs.push_back(r);

    std::string kind;
    if (auto it = m.find("__kind"); it != m.end() && it->is_string()) kind = it->get<std::string>();
    const Json* syntax = nullptr;
    if (auto it = m.find("__syntax"); it != m.end() && it->is_object()) syntax = &*it;

    std::vector<std::string> candidates;
    for (auto it = m.begin(); it != m.end(); ++it) {
      const std::string& key = it.key();
      if (key.size() >= 2 && key.rfind("__", 0) == 0) continue;
      if (key == "content" && kind == "__TextBlock") continue;
      if (kind == "__Document") {
        if (it->is_string() && it->get_ref<const std::string&>().find("[[") != std::string::npos)
          candidates.push_back(key);
      } else if (syntax != nullptr) {
        auto s = syntax->find(key);
        if (s != syntax->end() && s->is_string() && *s == "multiline_text") candidates.push_back(key);
      }
    }

    std::size_t start = 0;
    if (auto it = m.find("__line"); it != m.end()) {
      if (std::optional<std::int64_t> n = as_int64(*it); n && *n >= 0)
        start = *n == 0 ? 0 : static_cast<std::size_t>(*n - 1);
    }

    auto already = [&](const Json& r) {
      for (const Json& have : refs) {
        auto hl = have.find("line");
        auto hc = have.find("start_col");
        if (hl == have.end() || hc == have.end()) continue;
        if (!hl->is_number_integer() || !hc->is_number_integer()) continue;
        if (*hl == r["line"] && *hc == r["start_col"]) return true;
      }
      return false;
    };

    for (const std::string& key : candidates) {
      const Json& v = m[key];
      if (!v.is_string()) continue;
      const std::string& value = v.get_ref<const std::string&>();
      if (value.find("[[") == std::string::npos) continue;
      std::size_t pos = start;
      scannable_lines(value, [&](std::size_t, std::string_view line) {
        if (line.find("[[") == std::string_view::npos) return;
        std::string_view needle = unicode::trim(line);
        for (std::size_t k = pos; k < lines.size(); ++k) {
          if (lines[k].find(needle) == std::string_view::npos) continue;
          for (Json& r : references_in_line(lines[k], static_cast<std::uint32_t>(k + 1)))
            if (!already(r)) refs.push_back(std::move(r));
          pos = k + 1;
          return;
        }
      });
    }

    if (refs.empty()) continue;
    Json arr = Json::array();
    for (Json& r : refs) arr.push_back(std::move(r));
    m["__references"] = std::move(arr);
    for (const char* key : {"__positions", "__labels"}) {
      auto it = m.find(key);
      if (it == m.end()) continue;
      Json value = std::move(*it);
      json::erase_key_ordered(m, key);
      m[key] = std::move(value);
    }
  }
}

}  // namespace zymc::parser
