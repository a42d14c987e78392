// NUL characters written as U+FFFD.
#include "text/nul_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(NulText, EachNulBecomesOneReplacementCharacter) {
  struct Case {
    std::string_view before;
    std::string_view source;
    std::string_view expected;
  };
  // The sv suffix keeps the length of literals that hold NULs; a plain literal would end at the
  // first one. The fourth expected text is split before "b" because b is a hex digit and would
  // join the escape before it.
  const Case cases[] = {
      {"", "", ""},
      {"kept ", "no nul", "kept no nul"},
      {"", "\0"sv, "\xEF\xBF\xBD"},
      {"", "a\0\0b"sv, "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
      {"x", "\0tail\0"sv, "x\xEF\xBF\xBDtail\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    std::string out(c.before);
    zymc::text::append_nul_replaced(out, c.source);
    EXPECT_EQ(out, c.expected) << "source of size " << c.source.size();
  }
}

}  // namespace
