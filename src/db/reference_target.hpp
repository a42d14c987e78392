// Splitting a reference's target text into workspace, namespace and id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zymc::db {

// The parts of one reference text. A present namespace that is empty (as in "ws::id")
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

}  // namespace zymc::db
