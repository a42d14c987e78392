/*
 * Turns the rows of a parsed table into one ordered JSON map per data row. The parent's reference
 * and the header's source texts are worked out once and copied into every element; each row then
 * gets its id, its typed cells and its bookkeeping keys. The object table is only read, so storing
 * the returned elements is left to the caller. The side inputs are indexed like the rows, header
 * at 0, and may be null or shorter.
 */
#include "parser/element_objects.hpp"

#include <string_view>
#include <utility>

#include "parser/value_parser.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::parser {

namespace {

// Writes keys into a map being built: a key written before keeps its place and takes the
// new value, a new key is appended.
class KeyWriter {
 public:
  // The map must already hold an object, since its underlying container is reached directly; the
  // expected size only reserves room and is no limit.
  KeyWriter(Json& map, std::size_t expected) : map_(map) { map_.get_ref<Json::object_t&>().reserve(expected); }
  void write(const std::string& key, Json value) { map_[key] = std::move(value); }

 private:
  Json& map_;
};

// Falls back to the lookup key itself when the parent is absent, is not an object or has no string
// id.
std::string parent_id_of(const ObjectTable& objects, const std::string& parent_key) {
  const Json* parent = objects.find(parent_key);
  if (parent != nullptr && parent->is_object()) {
    auto id = parent->find(keys::kId);
    if (id != parent->end() && id->is_string()) return id->get<std::string>();
  }
  return parent_key;
}

}  // namespace

// One colon at most is dropped from each end, so ":--:" leaves "--" and passes, while ":" or "::"
// leaves nothing and fails.
bool delimiter_cell(std::string_view cell) {
  if (cell.starts_with(':')) cell.remove_prefix(1);
  if (cell.ends_with(':')) cell.remove_suffix(1);
  return !cell.empty() && cell.find_first_not_of('-') == std::string_view::npos;
}

std::vector<ElementObject> build_element_object(const std::vector<std::vector<std::string>>& rows,
                                                const std::string& parent_key,
                                                const std::string& field, const std::string& kind,
                                                const ObjectTable& objects, const CellSources* sources,
                                                const std::vector<std::string>* cells_beyond) {
  std::vector<ElementObject> result;
  if (rows.size() <= 1) return result;
  const std::vector<std::string>& header = rows.front();
  const std::string parent_ref = syntax::reference_text(parent_id_of(objects, parent_key));
  result.reserve(rows.size() - 1);
  // The header cells as written, where they differ from the names read: every element
  // keeps them, as it keeps its columns.
  Json column_sources = Json::object();
  if (sources != nullptr && !sources->empty()) {
    const std::vector<std::optional<std::string>>& written = sources->front();
    for (std::size_t i = 0; i < header.size(); ++i) {
      // With two columns of one name the later decides: if it has no written form, the erase drops
      // what the earlier one left.
      if (i < written.size() && written[i] && !written[i]->empty())
        column_sources[header[i]] = *written[i];
      else
        column_sources.erase(header[i]);
    }
  }

  // Three rows under field "items" give "items_0" from rows[1] and "items_1" from rows[2].
  for (std::size_t n = 0; n + 1 < rows.size(); ++n) {
    const std::vector<std::string>& row = rows[n + 1];
    const std::string local = field + "_" + std::to_string(n);
    auto [id, local_id] = child_dot_path_id(objects, parent_key, local, field);

    // A row of two cells under three headers gets two fields; the third is absent, not null.
    const std::size_t columns = std::min(header.size(), row.size());
    Json map = Json::object();
    KeyWriter written(map, columns + 8);
    written.write(keys::kId, id);

    Json types = Json::object();
    KeyWriter typed(types, columns);
    const std::vector<std::optional<std::string>>* row_sources =
        sources != nullptr && n + 1 < sources->size() ? &(*sources)[n + 1] : nullptr;
    Json cell_sources = Json::object();
    for (std::size_t i = 0; i < columns; ++i) {
      ScalarValue cell = parse_scalar_value(row[i]);
      // The label must be copied before the next line moves the value away.
      if (i == 0 && cell.value.is_string()) written.write(keys::kLabel, cell.value);
      written.write(header[i], std::move(cell.value));
      typed.write(header[i], cell.type);
      // A column named twice takes its last cell, as written or not.
      if (row_sources != nullptr && i < row_sources->size() && (*row_sources)[i])
        cell_sources[header[i]] = *(*row_sources)[i];
      else if (row_sources != nullptr)
        cell_sources.erase(header[i]);
    }

    written.write(keys::kKind, kind);
    if (local_id) written.write(keys::kLocalId, *local_id);
    written.write(keys::kParent, parent_ref);
    written.write(keys::kParentField, field);
    if (!types.empty()) written.write(keys::kTypes, std::move(types));
    if (!cell_sources.empty()) written.write(keys::kCellSources, std::move(cell_sources));
    if (cells_beyond != nullptr && n + 1 < cells_beyond->size() && !(*cells_beyond)[n + 1].empty())
      written.write(keys::kCellsBeyond, (*cells_beyond)[n + 1]);
    if (!column_sources.empty()) written.write(keys::kColumnSources, column_sources);

    // The map took its own copy of the id earlier, so both can be moved here.
    result.push_back({std::move(id), std::move(map)});
  }
  return result;
}

}  // namespace zymc::parser
