// Shared helpers of the end-to-end tests: JSON reading and the usage hint.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"
#include "support/temp_dir.hpp"
#include "support/test_support.hpp"

namespace zymc::e2e {

inline Json json_of(const std::string& text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.value) << r.error << "\n" << text;
  return r.value.value_or(Json());
}

inline const char* const kUsageHint = "\n\nFor more information, try '--help'.\n";

inline bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace zymc::e2e
