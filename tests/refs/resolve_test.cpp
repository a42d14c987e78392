#include "refs/resolve.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace refs = zymc::refs;
using zymc::Json;

namespace {

Json obj(const char* id, const char* local_id, const char* ns = nullptr, Json extra = Json::object()) {
  Json o = Json::object();
  o["__id"] = id;
  o["__local_id"] = local_id;
  if (ns != nullptr) o["__namespace"] = ns;
  for (auto it = extra.begin(); it != extra.end(); ++it) o[it.key()] = it.value();
  return o;
}

// The position of the resolved object in `objects`, or -1.
int position(const std::vector<Json>& objects, const Json* found) {
  if (found == nullptr) return -1;
  return static_cast<int>(found - objects.data());
}

}  // namespace

TEST(ReferenceText, LocalIdNamespaceAndFieldSplit) {
  struct LocalCase {
    const char* reference;
    const char* local;
  };
  const LocalCase locals[] = {
      {"#a", "a"},          {"a", "a"},     {"##a", "a"}, {"x#y:z", "y:z"}, {"ns:x", "x"},
      {"ws:ns:x.f", "x.f"}, {"a.b.c", "c"}, {"a.", ""},   {"", ""},         {"#", ""},
  };
  for (const auto& c : locals) EXPECT_EQ(refs::reference_local_id(c.reference), c.local) << c.reference;

  struct NsCase {
    const char* reference;
    std::optional<std::string> ns;
  };
  const NsCase namespaces[] = {
      {"ops:x", "ops"},
      {"#ops:x", "ops"},
      {"x", std::nullopt},
      {":x", ""},
      {"Task:x", std::nullopt},
      {"\xC3\x89t:x", std::nullopt},  // "Ét": a non-ASCII upper-case letter names a kind too
      {"\xC3\xA9t:x", "\xC3\xA9t"},
      {"w:n:x", "w"},
      {"1a:x", "1a"},
  };
  for (const auto& c : namespaces) EXPECT_EQ(refs::reference_namespace(c.reference), c.ns) << c.reference;

  using Split = std::optional<std::pair<std::string_view, std::string_view>>;
  struct SplitCase {
    const char* text;
    Split split;
  };
  const SplitCase splits[] = {
      {"a.b", std::make_pair("a", "b")},
      {"a.b.c", std::make_pair("a.b", "c")},
      {"a.", std::nullopt},
      {".b", std::nullopt},
      {"a.b.", std::nullopt},
      {"ns:a.b", std::nullopt},
      {"ab", std::nullopt},
      {"#a.b", std::make_pair("#a", "b")},  // no "#" is dropped here
  };
  for (const auto& c : splits) EXPECT_EQ(refs::split_field_reference(c.text), c.split) << c.text;
}

TEST(ReferenceText, LookupIdsOfEveryReading) {
  // The texts read with one and with two leading "#" dropped: each whole, the owner of a
  // field, the local id. `each_once`: no text is given twice.
  struct Case {
    const char* reference;
    std::set<std::string> ids;
    bool each_once;
  };
  const Case cases[] = {
      {"#a", {"a"}, true},
      {"a", {"a"}, true},
      {"", {""}, true},
      {"#owner.field", {"owner.field", "owner", "field"}, true},
      {"#ns:id", {"ns:id", "id"}, true},
      {"#doc#block", {"doc#block", "block"}, true},
      {"##a", {"#a", "a"}, false},
      {"##ns:a.b", {"#ns:a.b", "ns:a.b", "a.b"}, false},
      {"###a", {"##a", "#a", "a"}, false},
      {"#a.a", {"a.a", "a"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids = {"before"};
    refs::add_reference_lookup_ids(c.reference, ids);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), "before") << c.reference;  // appended
    ids.erase(ids.begin());
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), c.ids) << c.reference;
    if (c.each_once) EXPECT_EQ(ids.size(), c.ids.size()) << c.reference;
  }
}

TEST(ResolveReference, StepsInOrder) {
  const std::vector<Json> objects = {
      obj("a", "a", nullptr, {{"b", "value"}, {"__line", 1}}),  // 0: owner of field b
      obj("b", "b"),                                            // 1
      obj("a.b", "b"),                                          // 2: dotted id
      obj("p.items.c", "c", "dev"),                             // 3
      obj("q.items.c", "c", "dev"),                             // 4
      obj("r.items.d", "d", "ops"),                             // 5
      obj("s.items.e", "e"),                                    // 6
      obj("t.items.e", "e", "ops"),                             // 7
      obj("x", "x"),                                            // 8
      obj("x", "x", "ops"),                                     // 9
      obj("owner", "owner", nullptr, {{"f", 1}}),               // 10
  };
  const refs::ResolverIndex index = refs::build_resolver_index(objects);
  struct Case {
    const char* reference;
    std::optional<std::string_view> context;
    int expected;
  };
  const Case cases[] = {
      {"#a.b", std::nullopt, 2},  // the dotted id whole comes first
      {"a.b", std::nullopt, 2},
      {"owner.f", std::nullopt, 10},   // the owner of the field, not the value
      {"owner.zz", std::nullopt, -1},  // no such field; no id "zz"
      {"a.__line", std::nullopt, -1},  // system keys never count as fields
      {"ns:b", std::nullopt, 1},       // ids win whatever the namespace
      {"x", std::nullopt, 8},          // two objects with id x: the first
      {"#x", "ops", 8},
      {"d", std::nullopt, -1},  // only in ops, no context
      {"d", "ops", 5},
      {"d", "", -1},  // an empty context counts as none
      {"ops:d", std::nullopt, 5},
      {"Task:d", "ops", 5},    // a kind prefix: the context namespace is used
      {":d", "ops", -1},       // empty namespace written: only objects without one
      {"c", "dev", -1},        // two local-id matches in dev: ambiguous
      {"e", std::nullopt, 6},  // one match without namespace
      {"e", "ops", 7},
      {"", std::nullopt, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(position(objects, refs::resolve_reference(index, c.reference, c.context)), c.expected)
        << c.reference << " in " << c.context.value_or("<none>");
  }
}

TEST(ResolveReference, EmptyIdsAreKeysAndNonMapsAreSkipped) {
  const std::vector<Json> objects = {Json("not a map"), obj("", ""), Json{{"__id", 5}, {"__local_id", "n"}}};
  const refs::ResolverIndex index = refs::build_resolver_index(objects);
  EXPECT_EQ(position(objects, refs::resolve_reference(index, "", std::nullopt)), 1);
  EXPECT_EQ(index.objects_by_id.size(), 1u);
  EXPECT_EQ(position(objects, refs::find_object(index, "n")), 2);
}

TEST(FindObject, NamespacePreferenceAndFallback) {
  const std::vector<Json> objects = {
      obj("x", "x", "dev"),    // 0
      obj("x", "x", "ops"),    // 1
      obj("x", "x"),           // 2
      obj("p.c", "c", "dev"),  // 3
      obj("q.c", "c"),         // 4
  };
  const refs::ResolverIndex index = refs::build_resolver_index(objects);
  struct Case {
    const char* id;
    std::optional<std::string_view> ns;
    int expected;
  };
  const Case cases[] = {
      {"x", std::nullopt, 0},   {"x", "ops", 1}, {"x", "", 2},
      {"x", "nowhere", 0},  // by id: falls back to the first
      {"c", std::nullopt, 3},   {"c", "", 4},    {"c", "dev", 3},
      {"c", "nowhere", -1},  // by local id: no fallback
      {"zz", std::nullopt, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(position(objects, refs::find_object(index, c.id, c.ns)), c.expected)
        << c.id << " in " << c.ns.value_or("<none>");
  }
}
