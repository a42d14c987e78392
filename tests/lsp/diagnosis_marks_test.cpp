#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lsp/diagnosis_marks.hpp"
#include "lsp/discovery.hpp"
#include "lsp/document_loading.hpp"
#include "lsp/features/diagnostics.hpp"
#include "lsp/protocol/write.hpp"
#include "lsp/fixture.hpp"
#include "lsp/session/file_changes.hpp"
#include "lsp/session/text_sync.hpp"

namespace zymc::lsp {
namespace {

Json objects_of(const std::string& text) { return json::parse(text).value.value(); }

// The ids a change of a file's objects touches: those of the objects that went, came or
// changed, with their local ids; not those of objects left as they were.
TEST(DiagnosisMarks, TouchedIds) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
    std::set<std::string> touched;
  };
  const std::vector<Case> cases = {
      {"nothing changed", R"([{"__id": "a", "n": 1}, {"__id": "b"}])", R"([{"__id": "a", "n": 1}, {"__id": "b"}])", {}},
      {"a value changed", R"([{"__id": "a", "n": 1}, {"__id": "b"}])", R"([{"__id": "a", "n": 2}, {"__id": "b"}])",
       {"a"}},
      {"an id added", R"([{"__id": "a"}])", R"([{"__id": "a"}, {"__id": "p.c", "__local_id": "c"}])", {"p.c", "c"}},
      {"an id removed", R"([{"__id": "a"}, {"__id": "b"}])", R"([{"__id": "a"}])", {"b"}},
      {"an id renamed", R"([{"__id": "a"}, {"__id": "b"}])", R"([{"__id": "a"}, {"__id": "c"}])", {"b", "c"}},
      {"an id given twice", R"([{"__id": "a"}])", R"([{"__id": "a"}, {"__id": "a"}])", {"a"}},
      {"the file gone", R"([{"__id": "a", "__local_id": "x"}])", "[]", {"a", "x"}},
  };
  for (const Case& c : cases) {
    const Json before = objects_of(c.before);
    const Json after = objects_of(c.after);
    EXPECT_EQ(touched_ids(before.get_ref<const Json::array_t&>(), after.get_ref<const Json::array_t&>()), c.touched)
        << c.name;
  }
}

// Several open documents. A change of one file re-publishes, besides that file, only the
// open documents whose diagnostics it may change: those whose references look up an id it
// added, removed or changed, and those that define such an id. Every document's last
// published diagnostics are always those it gets when diagnosed afresh, as when every
// document was published again.
class RepublishTest : public LspTest {
 protected:
  void SetUp() override {
    LspTest::SetUp();
    write("shop/readme.zym.md", "# Shop [[shop: __Workspace]]\n");
    write("shop/a.zym.md", kA);
    write("shop/b.zym.md", "# B [[b: Item]]\n\n- see: [[#c]]\n");
    write("shop/d.zym.md", "# D [[d: Item]]\n\n- see: [[#a]]\n");
    write("shop/e.zym.md", "# E [[e: Item]]\n\n- x: 1\n");
    write("shop/f.zym.md", "# F [[f: Item]]\n\n- see: [[#a.n]]\n");
    index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
    for (const char* name : {"a", "b", "d", "e", "f"}) {
      const std::string rel = std::string("shop/") + name + ".zym.md";
      const std::string text = read(rel);
      did_open(*server_, document_params(uri(rel), &text));
    }
    published();
  }

  static constexpr const char* kA = "# A [[a: Item]]\n\n- n: 1\n";

  std::string read(const std::string& rel) const {
    std::ifstream in(path(rel));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The names of the documents published since the last look; records their diagnostics.
  std::set<std::string> published() {
    std::set<std::string> names;
    for (const auto& s : client_->take()) {
      if (s.method != "textDocument/publishDiagnostics") continue;
      const std::string u = s.params["uri"].get<std::string>();
      last_[u] = s.params["diagnostics"];
      names.insert(u.substr(u.rfind('/') + 1, 1));
    }
    return names;
  }

  // Every cached document's last published diagnostics are those it gets now.
  void expect_up_to_date() {
    for (const auto& [u, entry] : server_->documents.entries()) {
      EXPECT_EQ(last_[u], protocol::to_json(features::compute_diagnostics(*server_, u, *entry.document))) << u;
    }
  }

  void save(const std::string& text) {
    Json params = document_params(uri("shop/a.zym.md"));
    params["text"] = text;
    did_save(*server_, params);
  }

  void edit(const std::string& text) {
    Json change = Json::object();
    change["text"] = text;
    Json params = document_params(uri("shop/a.zym.md"));
    params["contentChanges"] = Json::array({change});
    did_change(*server_, params);
  }

  std::map<std::string, Json> last_;
};

TEST_F(RepublishTest, OnlyTheDocumentsAChangeConcernsArePublishedAgain) {
  struct Step {
    const char* name;
    bool save;  // else an edit, which publishes the edited document alone
    std::string text;
    std::set<std::string> published;
    bool ids_changed = true;  // a save whose ids changed publishes every document concerned
  };
  const std::vector<Step> steps = {
      {"an id that b names appears: its reference mends", true, std::string(kA) + "\n# C [[c: Item]]\n", {"a", "b"}},
      {"an id that nobody names appears", true, std::string(kA) + "\n# C [[c: Item]]\n\n# X [[x: Item]]\n", {"a"}},
      {"an id that b names goes: its reference breaks", true, std::string(kA) + "\n# X [[x: Item]]\n", {"a", "b"}},
      {"an id that d defines appears: both files have it", true, std::string(kA) + "\n# D [[d: Item]]\n", {"a", "d"}},
      {"it goes again", true, kA, {"a", "d"}},
      {"the field that f names goes, in an edit", false, "# A [[a: Item]]\n\n- m: 1\n", {"a"}, false},
      {"ids change at a save: d and f name the changed a", true, "# A [[a: Item]]\n\n- m: 1\n\n# Y [[y: Item]]\n",
       {"a", "d", "f"}},
      {"values alone change at a save", true, "# A [[a: Item]]\n\n- n: 1\n\n# Y [[y: Item]]\n", {"a"}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.save) {
      save(step.text);
    } else {
      edit(step.text);
    }
    EXPECT_EQ(published(), step.published);
    if (step.ids_changed) expect_up_to_date();
  }
}

// A document read from disk for a request, which the editor never opened, is published
// again at every change of ids, as before: its text need not be what the index holds.
TEST_F(RepublishTest, DocumentsReadFromDiskArePublishedAgain) {
  ASSERT_TRUE(get_document(*server_, uri("shop/readme.zym.md")));
  save(std::string(kA) + "\n# X [[x: Item]]\n");
  EXPECT_EQ(published(), (std::set<std::string>{"a", "r"}));
  expect_up_to_date();
}

}  // namespace
}  // namespace zymc::lsp
