// A large document in the language server with the real binary: while an edit of it is
// still being built, the other documents' requests and edits are answered, and the edits
// that come meanwhile supersede the builds not finished.
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/lsp_process.hpp"

namespace zymc::e2e {
namespace {

// A document of `objects` notes, each referring to the next: 2,400 of them make about
// 350 KB, past the size that the server builds aside, which takes it a while to build in a
// checked build.
std::string large_document(int objects, const std::string& tail = "") {
  std::string text = "# Notes [[notes: Notes]]\n\n";
  for (int i = 0; i < objects; ++i) {
    const std::string id = "note" + std::to_string(i);
    text += "## Note " + std::to_string(i) + " [[" + id + ": Note]]\n\n- title: The note number " +
            std::to_string(i) + "\n- next: [[#note" + std::to_string(i + 1) +
            "]]\n\nA line of prose that mentions [[#alice]] on its way.\n\n";
  }
  return text + tail;
}

constexpr int kNotes = 2400;

const std::string kSmall = "## Alice [[alice: Person]]\n\n- friend: [[#bob]]\n\n## Bob [[bob: Person]]\n";
const std::string kSmallBroken = "## Alice [[alice: Person]]\n\n- friend: [[#nobody]]\n\n## Bob [[bob: Person]]\n";

class LspLargeDocument : public testing::TempDirTest {
 protected:
  void SetUp() override {
    write("readme.zym.md", "# Big [[big: __Workspace]]\n");
    write("small.zym.md", kSmall);
    lsp_.start("file://" + dir().string());
    open(small_uri(), kSmall);
    wait_diagnostics(small_uri(), 1);
  }

  std::string small_uri() const { return "file://" + path("small.zym.md").string(); }
  std::string large_uri() const { return "file://" + path("large.zym.md").string(); }

  void open(const std::string& uri, const std::string& text) {
    lsp_.notify("textDocument/didOpen",
                {{"textDocument", {{"uri", uri}, {"languageId", "markdown"}, {"version", 1}, {"text", text}}}});
  }
  void change(const std::string& uri, int version, const std::string& text) {
    lsp_.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                           {"contentChanges", Json::array({{{"text", text}}})}});
  }

  static bool is_diagnostics(const Json& m, const std::string& uri, int version) {
    return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri &&
           m["params"].value("version", -1) == version;
  }
  std::size_t wait_diagnostics(const std::string& uri, int version) {
    return lsp_.wait_for([&](const Json& m) { return is_diagnostics(m, uri, version); });
  }

  LspProcess lsp_;
};

// An edit of the large document is built aside: a hover and an edit of the small document
// sent after it are answered before the large document's diagnostics of that edit.
TEST_F(LspLargeDocument, OtherDocumentsAreAnsweredWhileALargeEditIsBuilt) {
  const std::string large = large_document(kNotes);
  open(large_uri(), large);
  change(large_uri(), 2, large_document(kNotes, "## Added [[added: Note]]\n"));
  lsp_.request(10, "textDocument/hover",
               {{"textDocument", {{"uri", small_uri()}}}, {"position", {{"line", 2}, {"character", 14}}}});
  change(small_uri(), 2, kSmallBroken);

  const std::size_t large_built = wait_diagnostics(large_uri(), 2);
  const std::size_t hover = lsp_.wait_for([](const Json& m) { return LspProcess::is_answer(m, 10); });
  const std::size_t small_built = wait_diagnostics(small_uri(), 2);
  EXPECT_LT(hover, large_built) << "the hover waited for the large document's build";
  EXPECT_LT(small_built, large_built) << "the small document's edit waited for the large document's build";
  EXPECT_NE(json::dump(lsp_.message(hover), false).find("Bob"), std::string::npos);
  EXPECT_NE(json::dump(lsp_.message(small_built), false).find("nobody"), std::string::npos);
}

// Edits that come while the large document's build runs supersede it: the diagnostics
// published are those of the newest text, and the texts in between are never published;
// a request on the large document meanwhile is answered from the build finished last.
TEST_F(LspLargeDocument, NewerEditsSupersedeUnfinishedBuilds) {
  open(large_uri(), large_document(kNotes));
  wait_diagnostics(large_uri(), 1);
  for (int version = 2; version <= 4; ++version) {
    change(large_uri(), version, large_document(kNotes, "## Added " + std::to_string(version) + " [[added" + std::to_string(version) + ": Note]]\n"));
  }
  lsp_.request(20, "textDocument/documentSymbol", {{"textDocument", {{"uri", large_uri()}}}});
  wait_diagnostics(large_uri(), 4);
  const Json symbols = lsp_.wait_answer(20);
  // The answer came from version 1 (or a newer build, had one finished by then).
  EXPECT_TRUE(symbols["result"].is_array()) << json::dump(symbols, false);

  std::vector<int> published;
  for (const Json& m : lsp_.messages()) {
    if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == large_uri()) {
      published.push_back(m["params"].value("version", -1));
    }
  }
  EXPECT_EQ(published, (std::vector<int>{1, 4}));
  // Once its diagnostics are out, the newest text is the one requests read.
  lsp_.request(21, "textDocument/documentSymbol", {{"textDocument", {{"uri", large_uri()}}}});
  EXPECT_NE(json::dump(lsp_.wait_answer(21), false).find("Added 4"), std::string::npos);
}

}  // namespace
}  // namespace zymc::e2e
