/*
 * Keeps stored objects as packed bytes with a small row beside them, so that an id, kind or label
 * can be read without unpacking JSON. object_row finds the texts once and notes where they lie;
 * IdObjects::add then takes the row and points it at the bytes it is to be read from. A row does
 * not own those bytes, which must stay in place while it is read, but it owns its lower-cased
 * copies. ObjectFiles numbers file names, and stored_words holds common words that rows refer to
 * by number.
 */
#include "lsp/object_rows.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "lsp/positions.hpp"
#include "lsp/uri.hpp"
#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::lsp {

namespace {

constexpr std::string_view kObjectKind = "__Object";

// Lower-cased `text`; empty when that changes nothing.
std::string changed_lower(const ObjectRow::Text& text) {
  if (!text) return {};
  std::string lower = unicode::to_lower(*text);
  // Empty stands for "same as the original", which lets lower_id and lower_label fall back to the
  // text itself.
  if (lower == *text) lower.clear();
  return lower;
}

}  // namespace

std::uint32_t ObjectFiles::number(std::string_view name, const std::filesystem::path* folder) {
  // Runs of objects from one file hit this shortcut and skip the map; the bounds check covers the
  // empty list at the start.
  if (last_ < files_.size() && files_[last_].name == name) return last_;
  if (auto found = numbers_.find(name); found != numbers_.end()) return last_ = found->second;
  const auto number = static_cast<std::uint32_t>(files_.size());
  last_ = number;
  File& file = files_.emplace_back();
  file.name = std::string(name);
  // The URI is made when the name is first seen; `folder` has no effect on later calls with that
  // name.
  if (folder != nullptr) file.uri = path_to_file_uri(*folder / file.name);
  numbers_.emplace(file.name, number);
  return number;
}

std::optional<std::uint32_t> ObjectFiles::find(std::string_view name) const {
  if (auto found = numbers_.find(name); found != numbers_.end()) return found->second;
  return std::nullopt;
}

ObjectRow::ObjectRow(const ObjectRow& other)
    : line(other.line),
      size_(other.size_),
      bytes_(other.bytes_),
      file_(other.file_),
      details_size_(other.details_size_) {
  std::copy(std::begin(other.texts_), std::end(other.texts_), std::begin(texts_));
  if (other.changed_lower_) {
    std::uint32_t sizes[2];
    std::memcpy(sizes, other.changed_lower_.get(), sizeof sizes);
    // The buffer holds two 32-bit sizes, then the lower-cased id, then the label: an id of 5 bytes
    // and no label make 8 + 5 + 0 = 13 bytes. The packed bytes themselves are shared with `other`,
    // not copied.
    const std::size_t bytes = sizeof sizes + sizes[0] + sizes[1];
    changed_lower_ = std::make_unique_for_overwrite<char[]>(bytes);
    std::memcpy(changed_lower_.get(), other.changed_lower_.get(), bytes);
  }
}

ObjectRow& ObjectRow::operator=(const ObjectRow& other) {
  // The copy is built first, so a failed allocation leaves this row as it was; the temporary is
  // then moved in. Without a move assignment this line would call itself forever.
  if (this != &other) *this = ObjectRow(other);
  return *this;
}

ObjectRow::Text ObjectRow::text(std::uint8_t which) const {
  const Place& place = texts_[which];
  if (place.at == kAbsent) return std::nullopt;
  if ((place.at & kWord) != 0) return std::string_view(stored_words().word(place.at & ~kWord));
  return std::string_view(bytes_ + place.at, place.size);
}

std::string_view ObjectRow::kind_text() const { return kind().value_or(kObjectKind); }

std::string_view ObjectRow::display_label() const {
  if (const Text text = label()) return *text;
  return id().value_or(std::string_view());
}

std::string_view ObjectRow::lower_id() const {
  if (changed_lower_) {
    std::uint32_t sizes[2];
    std::memcpy(sizes, changed_lower_.get(), sizeof sizes);
    // Size 0 means that lower-casing changed nothing or there is no id, and the fallback below
    // answers for both.
    if (sizes[0] != 0) return std::string_view(changed_lower_.get() + sizeof sizes, sizes[0]);
  }
  return id().value_or(std::string_view());
}

std::string_view ObjectRow::lower_label() const {
  if (changed_lower_) {
    std::uint32_t sizes[2];
    std::memcpy(sizes, changed_lower_.get(), sizeof sizes);
    if (sizes[1] != 0) return std::string_view(changed_lower_.get() + sizeof sizes + sizes[0], sizes[1]);
  }
  return label().value_or(std::string_view());
}

PackedView ObjectRow::object() const { return PackedView(std::string_view(bytes_, size_)); }

void ObjectRow::view_in(PackedView object) {
  bytes_ = object.bytes().data();
  size_ = static_cast<std::uint32_t>(object.bytes().size());
}

ObjectRow object_row(const Json& object, PackedView packed) {
  const std::string_view bytes = packed.bytes();
  // Offsets must stay below kWord, whose bit tells a word number from an offset.
  if (bytes.size() >= ObjectRow::kWord) throw std::length_error("stored object too long");
  ObjectRow row;
  row.view_in(packed);
  // The position in this list is the index that text() takes, so the order must match the row's
  // accessors.
  static constexpr std::string_view kKeys[ObjectRow::kTexts] = {"__id", "__kind", "__label", "__local_id", "kind"};
  for (std::uint8_t k = 0; k < ObjectRow::kTexts; ++k) {
    const ObjectRow::Text text = json::packed_text(bytes, kKeys[k], &stored_words());
    if (!text) continue;
    ObjectRow::Place& place = row.texts_[k];
    // The text found may lie in the object's bytes or in the word table; the first is kept as an
    // offset, the second as a number.
    if (text->data() >= bytes.data() && text->data() + text->size() <= bytes.data() + bytes.size()) {
      place.at = static_cast<std::uint32_t>(text->data() - bytes.data());
      place.size = static_cast<std::uint32_t>(text->size());
    } else if (const auto word = stored_words().number(*text)) {
      place.at = ObjectRow::kWord | *word;
    } else {
      place.at = 0;  // an empty text
    }
  }
  const std::string lower_id = changed_lower(row.id());
  const std::string lower_label = changed_lower(row.label());
  if (!lower_id.empty() || !lower_label.empty()) {
    const std::uint32_t sizes[2] = {static_cast<std::uint32_t>(lower_id.size()),
                                    static_cast<std::uint32_t>(lower_label.size())};
    row.changed_lower_ = std::make_unique_for_overwrite<char[]>(sizeof sizes + lower_id.size() + lower_label.size());
    char* out = row.changed_lower_.get();
    std::memcpy(out, sizes, sizeof sizes);
    std::memcpy(out + sizeof sizes, lower_id.data(), lower_id.size());
    std::memcpy(out + sizeof sizes + lower_id.size(), lower_label.data(), lower_label.size());
  }
  if (object.is_object()) row.line = object_line(object);
  return row;
}

ObjectRow object_row(const Json& object, PackedView packed, ObjectFiles& files, const std::filesystem::path* folder) {
  ObjectRow row = object_row(object, packed);
  if (const auto file = json::packed_text(packed.bytes(), "__file", &stored_words())) {
    row.set_file(files.number(*file, folder));
  }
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
  ObjectRow& stored = rows_.emplace_back(std::move(row));
  // `bytes` must hold the same packed object the row was made from, as its offsets are kept. The
  // returned view points at them and not at the row, so it outlasts growth of rows_.
  stored.view_in(PackedView(std::string_view(bytes, size)));
  stored.details_size_ = details_size;
  return stored.object();
}

std::string_view IdObjects::details_of(PackedView object) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // Compares addresses, not contents: an equal object stored elsewhere gives an empty result.
    if (rows_[i].bytes_ == object.bytes().data()) return details(i);
  }
  return {};
}

void to_json(Json& out, const IdObjects& objects) { out = Json::array_t(objects.begin(), objects.end()); }

}  // namespace zymc::lsp
