#include "lsp/object_rows.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "lsp/positions.hpp"
#include "lsp/uri.hpp"
#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::lsp {

namespace {

constexpr std::string_view kObjectKind = "__Object";

ObjectRow::Text text_of(const Json& object, std::string_view key) {
  const Json* value = refs::find_key(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_ref<const std::string&>());
}

// Lower-cased `text`; empty when that changes nothing.
std::string changed_lower(const ObjectRow::Text& text) {
  if (!text) return {};
  std::string lower = unicode::to_lower(*text);
  if (lower == *text) lower.clear();
  return lower;
}

ObjectRow::Text packed_text_of(PackedView object, std::string_view key) {
  return json::packed_text(object.bytes(), key, &stored_words());
}

}  // namespace

std::uint32_t ObjectFiles::number(std::string_view name, const std::filesystem::path* folder) {
  if (last_ < files_.size() && files_[last_].name == name) return last_;
  if (auto found = numbers_.find(name); found != numbers_.end()) return last_ = found->second;
  const auto number = static_cast<std::uint32_t>(files_.size());
  last_ = number;
  File& file = files_.emplace_back();
  file.name = std::string(name);
  if (folder != nullptr) file.uri = path_to_file_uri(*folder / file.name);
  numbers_.emplace(file.name, number);
  return number;
}

std::optional<std::uint32_t> ObjectFiles::find(std::string_view name) const {
  if (auto found = numbers_.find(name); found != numbers_.end()) return found->second;
  return std::nullopt;
}

std::string_view ObjectRow::kind_text() const { return kind ? *kind : kObjectKind; }

std::string_view ObjectRow::display_label() const {
  if (label) return *label;
  return id.value_or(std::string_view());
}

std::string_view ObjectRow::lower_id() const {
  return changed_lower_id_.empty() ? id.value_or(std::string_view()) : changed_lower_id_;
}

std::string_view ObjectRow::lower_label() const {
  return changed_lower_label_.empty() ? label.value_or(std::string_view()) : changed_lower_label_;
}

void ObjectRow::view_in(PackedView object) {
  id = packed_text_of(object, "__id");
  kind = packed_text_of(object, "__kind");
  label = packed_text_of(object, "__label");
  local_id = packed_text_of(object, "__local_id");
  user_kind = packed_text_of(object, "kind");
}

ObjectRow object_row(const Json& object, ObjectFiles& files, const std::filesystem::path* folder) {
  ObjectRow row = object_row(object);
  if (auto file = text_of(object, "__file")) row.file = files.number(*file, folder);
  return row;
}

ObjectRow object_row(const Json& object) {
  ObjectRow row;
  row.id = text_of(object, "__id");
  row.changed_lower_id_ = changed_lower(row.id);
  row.kind = text_of(object, "__kind");
  row.label = text_of(object, "__label");
  row.changed_lower_label_ = changed_lower(row.label);
  row.local_id = text_of(object, "__local_id");
  row.user_kind = text_of(object, "kind");
  if (object.is_object()) row.line = object_line(object);
  return row;
}

const json::PackedWords& stored_words() {
  static const json::PackedWords words{
      keys::kId, keys::kLocalId, keys::kKind, keys::kLabel, keys::kLevel, keys::kLine, keys::kParent,
      keys::kParentField, keys::kFile, keys::kWorkspace, keys::kNamespace, kinds::kObject, kinds::kDocument,
      kinds::kTextBlock, kinds::kNamespace, kinds::kWorkspace};
  return words;
}

std::string_view PackedView::text(std::string_view key) const {
  return json::packed_text(bytes_, key, &stored_words()).value_or(std::string_view());
}

Json PackedView::json() const { return json::unpack(bytes_, &stored_words()); }

PackedView IdObjects::add(const char* bytes, std::uint32_t size, std::uint32_t details_size, ObjectRow row) {
  objects_.push_back(Packed{bytes, size, details_size});
  const PackedView object = view(objects_.size() - 1);
  rows_.emplace_back(std::move(row)).view_in(object);
  return object;
}

std::string_view IdObjects::details_of(PackedView object) const {
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i].bytes == object.bytes().data()) return details(i);
  }
  return {};
}

void to_json(Json& out, const IdObjects& objects) { out = Json::array_t(objects.begin(), objects.end()); }

}  // namespace zymc::lsp
