// Helpers of the workspace-tree tests: JSON from text and a short outline of a forest.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace zymc::tree_testing {

inline Json json_of(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.value.has_value()) << parsed.error << " in " << text;
  return parsed.value.value_or(Json());
}

inline std::vector<Json> list_of(std::string_view text) {
  Json value = json_of(text);
  std::vector<Json> out;
  for (auto& item : value) out.push_back(item);
  return out;
}

// "a(b c(d)) e": ids of the roots, each followed by its children in parentheses; a node
// without "children" is marked with "!".
inline std::string outline(const Json& node) {
  std::string out = node.is_object() && node.contains("id") && node["id"].is_string() ? node["id"].get<std::string>()
                                                                                      : std::string("?");
  if (!node.is_object() || !node.contains("children") || !node["children"].is_array()) return out + "!";
  const Json& children = node["children"];
  if (children.empty()) return out;
  out += "(";
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (i > 0) out += " ";
    out += outline(children[i]);
  }
  return out + ")";
}

inline std::string outline(const std::vector<Json>& forest) {
  std::string out;
  for (const Json& node : forest) {
    if (!out.empty()) out += " ";
    out += outline(node);
  }
  return out;
}

}  // namespace zymc::tree_testing
