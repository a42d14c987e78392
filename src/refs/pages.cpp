/*
 * Builds the global id text of an object from its workspace, unwrapped namespace and id.
 */
#include "refs/pages.hpp"

#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::refs {

std::string object_global_id(const Json& object) {
  const std::string_view workspace = text_field(object, keys::kWorkspace);
  const std::string_view ns = syntax::unwrap_reference(text_field(object, keys::kNamespace));
  const std::string_view id = text_field(object, keys::kId);
  std::string out;
  // The 2 is for the colons. They are written even around empty parts, so the text has at least
  // two.
  out.reserve(workspace.size() + ns.size() + id.size() + 2);
  out.append(workspace);
  out.push_back(':');
  out.append(ns);
  out.push_back(':');
  out.append(id);
  return out;
}

}  // namespace zymc::refs
