#include "lsp/search_texts.hpp"

#include <algorithm>
#include <cstring>

namespace zymc::lsp {

void SearchTexts::add(const ObjectRow& row) {
  if (!row.id()) return;
  const std::size_t at = row.file() ? std::size_t{*row.file()} + 1 : 0;
  if (parts_.size() <= at) parts_.resize(at + 1);
  Part& part = parts_[at];
  part.lower.append(row.lower_id()).push_back('\0');
  part.marks.push_back(static_cast<std::uint32_t>(part.lower.size() - 1));
  part.lower.append(row.lower_label()).push_back('\0');
  part.marks.push_back(static_cast<std::uint32_t>(part.lower.size() - 1));
  part.ids.append(*row.id());
  part.id_ends.push_back(static_cast<std::uint32_t>(part.ids.size()));
}

void SearchTexts::clear_file(std::uint32_t file) {
  if (std::size_t{file} + 1 < parts_.size()) parts_[std::size_t{file} + 1] = Part();
}

void SearchTexts::fit_file(std::optional<std::uint32_t> file) {
  const std::size_t at = file ? std::size_t{*file} + 1 : 0;
  if (at >= parts_.size()) return;
  Part& part = parts_[at];
  part.lower.shrink_to_fit();
  part.marks.shrink_to_fit();
  part.ids.shrink_to_fit();
  part.id_ends.shrink_to_fit();
}

std::vector<std::string_view> SearchTexts::find(std::string_view query, bool labels) const {
  std::vector<std::string_view> out;
  for (const Part& part : parts_) {
    const char* const base = part.lower.data();
    std::size_t from = 0;
    while (from < part.lower.size()) {
      const void* hit = memmem(base + from, part.lower.size() - from, query.data(), query.size());
      if (hit == nullptr) break;
      const auto offset = static_cast<std::uint32_t>(static_cast<const char*>(hit) - base);
      // The text the hit lies in: the query holds no NUL, so it lies inside one.
      const std::size_t mark = static_cast<std::size_t>(
          std::lower_bound(part.marks.begin(), part.marks.end(), offset) - part.marks.begin());
      const std::size_t object = mark / 2;
      if (mark % 2 == 0 || labels) {
        const std::uint32_t begin = object == 0 ? 0 : part.id_ends[object - 1];
        out.emplace_back(part.ids.data() + begin, part.id_ends[object] - begin);
        from = part.marks[object * 2 + 1] + 1;  // the object's next text could only say it again
      } else {
        from = part.marks[mark] + 1;
      }
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::pair<std::optional<std::uint32_t>, std::string>> SearchTexts::entries() const {
  std::vector<std::pair<std::optional<std::uint32_t>, std::string>> out;
  for (std::size_t p = 0; p < parts_.size(); ++p) {
    const Part& part = parts_[p];
    for (std::size_t object = 0; object < part.id_ends.size(); ++object) {
      const std::uint32_t id_begin = object == 0 ? 0 : part.id_ends[object - 1];
      const std::uint32_t lower_begin = object == 0 ? 0 : part.marks[object * 2 - 1] + 1;
      std::string text = part.lower.substr(lower_begin, part.marks[object * 2 + 1] - lower_begin);
      text[part.marks[object * 2] - lower_begin] = '|';
      text.append("|").append(part.ids, id_begin, part.id_ends[object] - id_begin);
      std::optional<std::uint32_t> file;
      if (p > 0) file = static_cast<std::uint32_t>(p - 1);
      out.emplace_back(file, std::move(text));
    }
  }
  return out;
}

}  // namespace zymc::lsp
