// The ordered object map against a plain list of entries searched from the front: every
// way of changing a map must keep insertion order and every look-up right, across the
// size where the map starts and stops keeping its hash index.
#include "json/object_map.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "json/json.hpp"

namespace zymc::json {
namespace {

using Map = ObjectMap<std::string, int>;
using Model = std::vector<std::pair<std::string, int>>;

std::size_t model_find(const Model& model, const std::string& key) {
  for (std::size_t i = 0; i < model.size(); ++i)
    if (model[i].first == key) return i;
  return model.size();
}

// Same entries in the same order, every key of the pool found where the model has it, and
// the index kept exactly when the map is large.
void expect_same(const Map& map, const Model& model, const std::vector<std::string>& pool) {
  ASSERT_EQ(map.size(), model.size());
  for (std::size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(map.begin()[static_cast<std::ptrdiff_t>(i)].first, model[i].first) << i;
    ASSERT_EQ(map.begin()[static_cast<std::ptrdiff_t>(i)].second, model[i].second) << i;
  }
  for (const std::string& key : pool) {
    const std::size_t at = model_find(model, key);
    ASSERT_EQ(static_cast<std::size_t>(map.find(key) - map.begin()), at) << key;
    ASSERT_EQ(map.count(std::string_view(key)), at == model.size() ? 0u : 1u) << key;
  }
  EXPECT_EQ(map.indexed(), map.size() >= Map::kIndexedFrom);
}

TEST(ObjectMap, EveryMutationKeepsOrderAndLookUps) {
  std::vector<std::string> pool;
  for (int i = 0; i < 300; ++i) pool.push_back("k" + std::to_string(i * 7919 % 1000));
  std::mt19937 rng(16);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };

  Map map;
  Model model;
  for (int step = 0; step < 6000; ++step) {
    // Phases of growth and shrinking carry the size across the index threshold and up
    // to a few hundred keys.
    const bool growing = (step / 400) % 2 == 0;
    const std::string& key = pool[pick(pool.size())];
    const int value = step;
    const std::size_t op = pick(14);
    SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
    if (op < 6 && (growing || op < 2)) {
      switch (op % 3) {
        case 0: {
          auto [it, added] = map.emplace(std::string(key), int(value));
          const std::size_t at = model_find(model, key);
          EXPECT_EQ(added, at == model.size());
          if (added) model.emplace_back(key, value);
          EXPECT_EQ(it->first, key);
          break;
        }
        case 1:
          map[key] = value;
          if (std::size_t at = model_find(model, key); at < model.size()) model[at].second = value;
          else model.emplace_back(key, value);
          break;
        default:
          if (model_find(model, key) == model.size()) {
            if (value % 2) map.emplace_back(key, value);
            else map.push_back({key, value});
            model.emplace_back(key, value);
          }
          break;
      }
    } else if (op < 10 && !model.empty()) {
      const std::size_t at = pick(model.size());
      switch (op) {
        case 6:
          EXPECT_EQ(map.erase(model[at].first), 1u);
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 7: {
          auto next = map.erase(map.begin() + static_cast<std::ptrdiff_t>(at));
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
          EXPECT_EQ(static_cast<std::size_t>(next - map.begin()), at);
          break;
        }
        case 8:
          if (at % 3 == 0) {
            map.pop_back();
            model.pop_back();
            break;
          }
          map.erase_moving_last(map.begin() + static_cast<std::ptrdiff_t>(at));
          if (at + 1 != model.size()) model[at] = model.back();
          model.pop_back();
          break;
        default: {
          const std::size_t last = std::min(model.size(), at + 1 + pick(4));
          map.erase(map.cbegin() + static_cast<std::ptrdiff_t>(at), map.cbegin() + static_cast<std::ptrdiff_t>(last));
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(at), model.begin() + static_cast<std::ptrdiff_t>(last));
          break;
        }
      }
    } else if (op == 10) {
      EXPECT_EQ(map.erase(std::string("absent")), 0u);
    } else if (op == 11) {
      // Copies and moves carry the entries and a working index.
      Map copy(map);
      expect_same(copy, model, pool);
      Map assigned;
      assigned["x"] = 1;
      assigned = copy;
      expect_same(assigned, model, pool);
      Map moved(std::move(copy));
      expect_same(moved, model, pool);
      map = std::move(moved);
    } else if (op == 12) {
      Map other;
      other.swap(map);
      expect_same(other, model, pool);
      EXPECT_TRUE(map.empty());
      map.swap(other);
    } else if (op == 13 && step % 50 == 0) {
      map.clear();
      model.clear();
    }
    expect_same(map, model, pool);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ObjectMap, RangeBuiltMapsIndexTheirEntries) {
  std::vector<std::pair<std::string, int>> entries;
  for (int i = 0; i < 100; ++i) entries.emplace_back("key" + std::to_string(i), i);
  Map from_range(entries.begin(), entries.end());
  Map inserted;
  inserted.insert(entries.begin(), entries.end());
  for (const Map* map : {&from_range, &inserted}) {
    EXPECT_TRUE(map->indexed());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(map->at("key" + std::to_string(i)), i);
    EXPECT_EQ(map->find("key100"), map->end());
  }
  EXPECT_TRUE(from_range == inserted);
}

// Large objects through the JSON value type: reading, look-ups, both removals and copies.
TEST(ObjectMap, LargeJsonObjects) {
  std::string text = "{";
  for (int i = 0; i < 2000; ++i) text += (i ? ",\"f" : "\"f") + std::to_string(i) + "\":" + std::to_string(i);
  text += "}";
  auto parsed = parse(text);
  ASSERT_TRUE(parsed.value);
  Json object = *parsed.value;
  EXPECT_EQ(dump(object, false), text);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(object.at("f" + std::to_string(i)), i);
  EXPECT_TRUE(erase_key_ordered(object, "f10"));
  EXPECT_TRUE(erase_key_swap_last(object, "f20"));
  const Json copy = object;
  EXPECT_EQ(copy.size(), 1998u);
  EXPECT_FALSE(copy.contains("f10"));
  EXPECT_FALSE(copy.contains("f20"));
  EXPECT_EQ(copy.at("f1999"), 1999);
  EXPECT_EQ(std::next(copy.begin(), 19).key(), "f1999");  // moved into the place of f20
  EXPECT_EQ(std::next(copy.begin(), 10).key(), "f11");
}

}  // namespace
}  // namespace zymc::json
