// Which keys are system keys.
#include <gtest/gtest.h>

#include "syntax/system_keys.hpp"

namespace zymc::keys {
namespace {

// The underscores must lead: "a__" ends in two and is refused, while a bare "__" with nothing
// after it already counts.
TEST(IsSystemKey, NeedsTwoUnderscores) {
  EXPECT_FALSE(is_system_key(""));
  EXPECT_FALSE(is_system_key("_"));
  EXPECT_FALSE(is_system_key("_a"));
  EXPECT_FALSE(is_system_key("a__"));
  EXPECT_TRUE(is_system_key("__"));
  EXPECT_TRUE(is_system_key(kId));
  EXPECT_TRUE(is_system_key(kinds::kWorkspace));
}

}  // namespace
}  // namespace zymc::keys
