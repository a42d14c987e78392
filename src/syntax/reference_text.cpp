/*
 * Builds and takes apart the bracketed text of references and annotations by plain byte
 * comparison. The readers build on each other: unwrapping asks for the target, which first asks
 * whether the whole text is a reference, so all three agree on what one is. Parsing likewise runs
 * the view-based split and copies its parts into strings. Views that are returned point into the
 * caller's text, which has to outlive them.
 */
#include "syntax/reference_text.hpp"

namespace zymc::syntax {

std::string reference_text(std::string_view target) {
  std::string out;
  out.reserve(target.size() + kReferenceOpen.size() + kClose.size());
  out.append(kReferenceOpen).append(target).append(kClose);
  return out;
}

std::string bracketed(std::string_view text) {
  std::string out;
  out.reserve(text.size() + kAnnotationOpen.size() + kClose.size());
  out.append(kAnnotationOpen).append(text).append(kClose);
  return out;
}

std::string annotation_text(std::string_view id, std::string_view kind) {
  std::string out(kAnnotationOpen);
  out.append(id).append(": ").append(kind).append(kClose);
  return out;
}

bool is_reference_text(std::string_view text) {
  return text.size() >= kReferenceOpen.size() + kClose.size() && text.starts_with(kReferenceOpen) &&
         text.ends_with(kClose);
}

std::optional<std::string_view> reference_target(std::string_view text) {
  if (!is_reference_text(text)) return std::nullopt;
  // The check above guarantees at least five bytes, so the subtraction cannot wrap: "[[#ab]]"
  // gives 7 - 3 - 2 = 2 bytes from offset 3.
  return text.substr(kReferenceOpen.size(), text.size() - kReferenceOpen.size() - kClose.size());
}

std::string_view unwrap_reference(std::string_view text) { return reference_target(text).value_or(text); }

std::string_view without_hash(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return text;
}

ReferenceTargetView split_reference_target(std::string_view text) {
  text = without_hash(text);
  // Only the first remaining "#" cuts, so "a#b#c" becomes "b#c".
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
    // Just the first two colons split: "ws:ns:a:b" keeps "a:b" as its id.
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

}  // namespace zymc::syntax
