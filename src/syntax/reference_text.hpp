// The written form of references and annotations, shared by every layer: a reference is
// "[[#" target "]]", an annotation "[[" id "]]" or "[[" id ": " Kind "]]", and a target
// names an id, optionally qualified as "namespace:id" or "workspace:namespace:id".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zymc::syntax {

inline constexpr std::string_view kReferenceOpen = "[[#";
inline constexpr std::string_view kAnnotationOpen = "[[";
inline constexpr std::string_view kClose = "]]";

// "[[#" target "]]".
std::string reference_text(std::string_view target);
// "[[" text "]]": an annotation "[[id]]", or a reference shown without its "#".
std::string bracketed(std::string_view text);
// "[[" id ": " kind "]]".
std::string annotation_text(std::string_view id, std::string_view kind);

// True when the whole text is one reference: at least five bytes, "[[#" first and "]]"
// last. "[[id]]" is not one.
bool is_reference_text(std::string_view text);
// The target of a whole reference text ("[[#]]" gives the empty target), or absent for
// any other text.
std::optional<std::string_view> reference_target(std::string_view text);
// The target of a whole reference text; any other text stands for itself.
std::string_view unwrap_reference(std::string_view text);
// The text without one leading "#" (a target written as "#id" or "id").
std::string_view without_hash(std::string_view text);

// The parts of one reference target. A present namespace that is empty (as in "ws::id")
// means any namespace of the workspace. `id` keeps a ".field" suffix in place.
struct ReferenceTarget {
  std::optional<std::string> workspace;
  std::optional<std::string> namespace_;
  std::string id;

  bool operator==(const ReferenceTarget&) const = default;
};

// The same parts as views into the split text.
struct ReferenceTargetView {
  std::optional<std::string_view> workspace;
  std::optional<std::string_view> namespace_;
  std::string_view id;
};

// Splits the text between "[[" and "]]" (with or without its leading "#"): "a:b:rest" is
// workspace a, namespace b and id rest; "a:rest" is namespace a and id rest; a text
// without ":" is the id alone. Text up to a further "#" is dropped. Purely textual;
// cannot fail.
ReferenceTarget parse_reference_target(std::string_view text);
ReferenceTargetView split_reference_target(std::string_view text);

// Calls `on_target(target)` for every "[[#" target "]]" of a text, left to right: the
// target is not empty and ends at the first "]", which a second "]" follows. Only "[[#"
// opens a reference here; "[[id]]" annotations are passed over.
template <typename F>
void for_each_reference_target(std::string_view text, F&& on_target) {
  std::size_t close = 0;  // position of the first "]" at or after the search point, cached
  std::size_t i = 0;
  while (i + kReferenceOpen.size() <= text.size()) {
    const std::size_t open = text.find(kReferenceOpen, i);
    if (open == std::string_view::npos) return;
    const std::size_t body = open + kReferenceOpen.size();
    if (close < body) close = text.find(']', body);
    if (close == std::string_view::npos) return;
    if (close > body && close + 1 < text.size() && text[close + 1] == ']') {
      on_target(text.substr(body, close - body));
      i = close + 2;
    } else {
      i = open + 1;
    }
  }
}

}  // namespace zymc::syntax
