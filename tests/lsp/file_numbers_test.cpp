// The short lists of file numbers: ascending, each number once, whether they lie in place
// or have grown out of it.
#include "lsp/file_numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zymc::lsp {
namespace {

std::vector<std::uint32_t> listed(const FileNumbers& numbers) { return {numbers.begin(), numbers.end()}; }

struct Step {
  bool add;
  std::uint32_t number;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::uint32_t> want;
};

class FileNumbersTest : public ::testing::TestWithParam<Case> {};

TEST_P(FileNumbersTest, KeepsEachNumberOnceInOrder) {
  FileNumbers numbers;
  for (const Step& step : GetParam().steps) {
    if (step.add) {
      numbers.insert(step.number);
    } else {
      numbers.erase(step.number);
    }
  }
  EXPECT_EQ(listed(numbers), GetParam().want);
  EXPECT_EQ(numbers.size(), GetParam().want.size());
  // A list moved elsewhere keeps its numbers and leaves an empty one behind.
  FileNumbers moved(std::move(numbers));
  EXPECT_EQ(listed(moved), GetParam().want);
  EXPECT_TRUE(numbers.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
  FileNumbers assigned;
  assigned.insert(99);
  assigned.insert(98);
  assigned.insert(97);
  assigned = std::move(moved);
  EXPECT_EQ(listed(assigned), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FileNumbersTest,
    ::testing::Values(
        Case{"empty", {}, {}},
        Case{"one", {{true, 7}}, {7}},
        Case{"twice", {{true, 7}, {true, 7}}, {7}},
        Case{"two_out_of_order", {{true, 9}, {true, 3}}, {3, 9}},
        Case{"grown_out_of_place", {{true, 5}, {true, 1}, {true, 9}, {true, 3}, {true, 7}}, {1, 3, 5, 7, 9}},
        Case{"added_twice_when_grown", {{true, 5}, {true, 1}, {true, 9}, {true, 1}, {true, 9}}, {1, 5, 9}},
        Case{"erased_first_middle_last", {{true, 1}, {true, 2}, {true, 3}, {true, 4}, {false, 1}, {false, 3}, {false, 4}},
             {2}},
        Case{"erased_absent", {{true, 4}, {false, 5}, {false, 3}}, {4}},
        Case{"emptied_then_added", {{true, 4}, {true, 6}, {true, 8}, {false, 4}, {false, 6}, {false, 8}, {true, 2}},
             {2}},
        Case{"erased_in_place", {{true, 2}, {true, 1}, {false, 2}, {true, 0}}, {0, 1}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zymc::lsp
