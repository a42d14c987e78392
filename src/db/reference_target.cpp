/*
 * Cuts a reference's text at its "#" and first two ":" into views, which the second function
 * copies into strings, so that only its result may outlive the text.
 */
#include "db/reference_target.hpp"

namespace zymc::db {

ReferenceTargetView split_reference_target(std::string_view text) {
  // One leading "#" goes first, so the next search finds only a further one: "#a#b:c" becomes
  // "b:c".
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (auto hash = text.find('#'); hash != std::string_view::npos) text.remove_prefix(hash + 1);

  ReferenceTargetView target;
  auto first = text.find(':');
  if (first == std::string_view::npos) {
    target.id = text;
    return target;
  }
  std::string_view head = text.substr(0, first);
  std::string_view rest = text.substr(first + 1);
  auto second = rest.find(':');
  if (second == std::string_view::npos) {
    target.namespace_ = head;
    target.id = rest;
  } else {
    // Later colons stay in the id: "a:b:c:d" gives id "c:d".
    target.workspace = head;
    target.namespace_ = rest.substr(0, second);
    target.id = rest.substr(second + 1);
  }
  return target;
}

ReferenceTarget parse_reference_target(std::string_view text) {
  ReferenceTargetView parts = split_reference_target(text);
  ReferenceTarget target;
  if (parts.workspace) target.workspace = std::string(*parts.workspace);
  if (parts.namespace_) target.namespace_ = std::string(*parts.namespace_);
  target.id = std::string(parts.id);
  return target;
}

}  // namespace zymc::db
