/*
 * Finds the first workspace or namespace declaration in a list of parsed objects by comparing kind
 * texts. A readme still on disk is parsed and put through the same search, so both routes agree on
 * what counts as a declaration.
 */
#include "workspace/declarations.hpp"

#include <string_view>

#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"
#include "workspace/file_read.hpp"
#include "workspace/parallel_parse.hpp"
#include "workspace/paths.hpp"
#include "workspace/roots.hpp"

namespace zymc::workspace {

namespace {

// Passes over objects whose kind is missing or not text. The result points into the caller's list
// and is valid only as long as that list is.
const Json* first_of_kind(std::span<const Json> objects, std::string_view kind) {
  for (const Json& o : objects) {
    const Json* k = refs::find_key(o, keys::kKind);
    if (k != nullptr && k->is_string() && k->get_ref<const std::string&>() == kind) return &o;
  }
  return nullptr;
}

}  // namespace

const Json* workspace_declaration(std::span<const Json> objects) { return first_of_kind(objects, kinds::kWorkspace); }

const Json* namespace_declaration(std::span<const Json> objects) { return first_of_kind(objects, kinds::kNamespace); }

std::optional<std::string> declared_workspace_id(const std::filesystem::path& dir) {
  auto text = read_utf8_file(dir / kReadmeName, canonical_or_same(dir));
  if (!text) return std::nullopt;
  const std::vector<Json> objects = parse_to_objects(*text, parser::OutputFormat::Standard, Retention::Lean);
  const Json* declaration = workspace_declaration(objects);
  if (declaration == nullptr) return std::nullopt;
  // Copied into a string because the declaration lives in `objects`, which ends with this call.
  return std::string(refs::text_field(*declaration, keys::kId));
}

}  // namespace zymc::workspace
