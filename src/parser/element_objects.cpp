#include "parser/element_objects.hpp"

#include <unordered_set>
#include <utility>

#include "parser/value_parser.hpp"

namespace zymc::parser {

namespace {

// Writes a key into a map being built: a key written before keeps its place and takes the
// new value, a new key is appended. `written` holds the keys already in the map, so that
// wide tables do not search the map for every cell.
void write_key(Json& map, std::unordered_set<std::string>& written, const std::string& key,
               Json value) {
  if (written.insert(key).second)
    append_new_key(map, key, std::move(value));
  else
    map[key] = std::move(value);
}

std::string parent_id_of(const ObjectTable& objects, const std::string& parent_key) {
  const Json* parent = objects.find(parent_key);
  if (parent != nullptr && parent->is_object()) {
    auto id = parent->find("__id");
    if (id != parent->end() && id->is_string()) return id->get<std::string>();
  }
  return parent_key;
}

}  // namespace

std::vector<ElementObject> build_element_object(const std::vector<std::vector<std::string>>& rows,
                                                const std::string& parent_key,
                                                const std::string& field, const std::string& kind,
                                                const ObjectTable& objects) {
  std::vector<ElementObject> result;
  if (rows.size() <= 1) return result;
  const std::vector<std::string>& header = rows.front();
  const std::string parent_ref = "[[#" + parent_id_of(objects, parent_key) + "]]";
  result.reserve(rows.size() - 1);

  for (std::size_t n = 0; n + 1 < rows.size(); ++n) {
    const std::vector<std::string>& row = rows[n + 1];
    const std::string local = field + "_" + std::to_string(n);
    auto [id, local_id] = child_dot_path_id(objects, parent_key, local, field);

    Json map = Json::object();
    std::unordered_set<std::string> written;
    write_key(map, written, "__id", id);

    Json types = Json::object();
    std::unordered_set<std::string> typed;
    const std::size_t columns = std::min(header.size(), row.size());
    for (std::size_t i = 0; i < columns; ++i) {
      ScalarValue cell = parse_scalar_value(row[i]);
      if (i == 0 && cell.value.is_string()) write_key(map, written, "__label", cell.value);
      write_key(map, written, header[i], std::move(cell.value));
      write_key(types, typed, header[i], cell.type);
    }

    write_key(map, written, "__kind", kind);
    if (local_id) write_key(map, written, "__local_id", *local_id);
    write_key(map, written, "__parent", parent_ref);
    write_key(map, written, "__parent_field", field);
    if (!types.empty()) write_key(map, written, "__types", std::move(types));

    result.push_back({std::move(id), std::move(map)});
  }
  return result;
}

}  // namespace zymc::parser
