/*
 * Moves up to three maps of an object into one packed string and back. Both directions must use
 * the same word table, parser::object_words(), or the string cannot be read back. An object with
 * none of the maps gives an empty string, which put_field_details takes as nothing to do.
 */
#include "lsp/field_details.hpp"

#include "json/packed.hpp"
#include "parser/object_table.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::lsp {

namespace {

constexpr const char* kDetailKeys[] = {keys::kTypes, keys::kSyntax, keys::kPositions};

}  // namespace

std::string take_field_details(Json& object) {
  std::string packed;
  if (!object.is_object()) return packed;
  Json::object_t& entries = object.get_ref<Json::object_t&>();
  Json details = Json::object();
  for (const char* key : kDetailKeys) {
    auto found = entries.find(std::string_view(key));
    if (found == entries.end()) continue;
    json::append_new_key(details, key, std::move(found->second));
    // The erase comes after the move, since it destroys the entry that `found` points to.
    json::erase_key_ordered(object, key);
  }
  if (details.empty()) return packed;
  json::pack(details, packed, &parser::object_words());
  packed.shrink_to_fit();
  return packed;
}

void put_field_details(Json& object, std::string_view details) {
  if (details.empty() || !object.is_object()) return;
  Json unpacked = json::unpack(details, &parser::object_words());
  for (auto& [key, value] : unpacked.get_ref<Json::object_t&>()) object[key] = std::move(value);
}

}  // namespace zymc::lsp
