/*
 * Tests the path an edited text takes: content changes are applied to a text, the built document
 * enters a store that goes by ticket and by whether an editor has it open, and the server's index
 * and diagnostics follow. The first two tests call apply_content_changes and the store directly.
 * The rest run the open, change and close handlers on files in a scratch folder, which their
 * fixture writes and indexes before each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/discovery.hpp"
#include "lsp/fixture.hpp"
#include "lsp/text_sync.hpp"

namespace zymc::lsp {
namespace {

// Dumping the text through Json quotes and escapes it, so quotes and line breaks in it cannot
// break the literal being parsed. Without a range the change stands for the whole text.
Json change(const std::string& text) { return Json::parse(R"({"text": )" + Json(text).dump() + "}"); }

// Lines and characters count from 0 and the end is exclusive: 0, 1, 0, 2 on "abc" covers just the
// "b".
Json ranged(unsigned l1, unsigned c1, unsigned l2, unsigned c2, const std::string& text) {
  return Json::parse("{\"range\": {\"start\": {\"line\": " + std::to_string(l1) + ", \"character\": " +
                     std::to_string(c1) + "}, \"end\": {\"line\": " + std::to_string(l2) + ", \"character\": " +
                     std::to_string(c2) + "}}, \"text\": " + Json(text).dump() + "}");
}

// Content changes apply in order: a whole text replaces, a ranged change splices at
// UTF-16 positions.
TEST(ContentChanges, ApplyInOrder) {
  struct Case {
    std::string name;
    std::string base;
    Json changes;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"two whole texts: the last wins", "old", Json::array({change("A"), change("B")}), "B"},
      {"whole text, then a splice", "old", Json::array({change("abc"), ranged(0, 1, 0, 2, "X")}), "aXc"},
      {"after a surrogate pair", "a\xF0\x9F\x98\x80" "b", Json::array({ranged(0, 3, 0, 4, "X")}),
       "a\xF0\x9F\x98\x80X"},
      {"inside a surrogate pair moves past it", "a\xF0\x9F\x98\x80" "b", Json::array({ranged(0, 2, 0, 2, "X")}),
       "a\xF0\x9F\x98\x80Xb"},
      {"CRLF lines", "x\r\ny\r\n", Json::array({ranged(1, 0, 1, 1, "z")}), "x\r\nz\r\n"},
      {"a character past the line stops before its CRLF", "x\r\ny", Json::array({ranged(0, 99, 0, 99, "!")}),
       "x!\r\ny"},
      {"a lone CR ends a line", "x\ry\rw", Json::array({ranged(1, 0, 1, 1, "z"), ranged(2, 9, 2, 9, "!")}),
       "x\rz\rw!"},
      {"a line past the end appends", "x\n", Json::array({ranged(5, 0, 5, 0, "y")}), "x\ny"},
      {"a multi-line range", "one\ntwo\nthree\n", Json::array({ranged(0, 1, 2, 2, "-")}), "o-ree\n"},
      {"one change after another", "ab", Json::array({ranged(0, 2, 0, 2, "c"), ranged(0, 0, 0, 1, "")}), "bc"},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_content_changes(c.base, c.changes), c.result) << c.name;
}

TEST(DocumentStore, NewerBuildsAndOpenDocumentsWin) {
  DocumentStore store;
  const auto doc = [](const char* text) {
    return std::make_shared<const OpenDocument>(build_open_document(text, std::nullopt));
  };
  const std::string u = "file:///a.zym.md";
  // The older ticket is stored second below, so a refusal shows that the order of tickets decides,
  // not the order of arrival.
  const std::uint64_t older = store.ticket();
  const std::uint64_t newer = store.ticket();
  EXPECT_TRUE(store.store(u, doc("new"), newer, TextSource::Editor));
  EXPECT_FALSE(store.store(u, doc("old"), older, TextSource::Editor));  // built from an older snapshot
  EXPECT_FALSE(store.store(u, doc("disk"), store.ticket(), TextSource::Disk));  // the editor has it open
  EXPECT_EQ(store.find(u)->document->text, "new");
  EXPECT_TRUE(store.find(u)->open);

  const std::uint64_t before_close = store.ticket();
  store.close(u, store.ticket());
  EXPECT_FALSE(store.find(u));
  // No entry is left, yet this text is refused: the close carries a ticket too, and a build begun
  // before it must not bring the document back. The next store takes its ticket after the close
  // and gets in.
  EXPECT_FALSE(store.store(u, doc("late"), before_close, TextSource::Disk));
  EXPECT_TRUE(store.store(u, doc("disk"), store.ticket(), TextSource::Disk));
  EXPECT_FALSE(store.find(u)->open);
}

class TextSyncTest : public LspTest {
 protected:
  void SetUp() override {
    LspTest::SetUp();
    write("shop/readme.zym.md", "# Shop [[shop: __Workspace]]\n");
    write("shop/a.zym.md", "# A [[a]]\n");
    // Has to be on disk before the indexing below, which then leaves skip.zym.md out.
    write("shop/.zymcignore", "skip.zym.md\n");
    write("shop/skip.zym.md", "# Skip [[skip]]\n");
    index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
    // Cleared so that a true found later comes from what the test did, not from this setup.
    server_->index_dirty = false;
  }

  // The workspace is looked up by the URI of its root folder, not by its id.
  bool indexed(const std::string& id) const {
    return server_->workspace_index.value.by_root.at(uri("shop")).id_map.contains(id);
  }

  // Ranges refer to the text the server already holds, so the tests open the target before calling
  // this.
  void change_to(const std::string& target, Json changes) {
    Json params = document_params(target);
    params["contentChanges"] = std::move(changes);
    did_change(*server_, params);
  }
};

// The index follows the editor's text while a file is open, and the disk once it is
// closed: unsaved edits do not outlive the buffer.
TEST_F(TextSyncTest, TheIndexFollowsOpenBuffersAndGoesBackToTheDiskOnClose) {
  const std::string a = uri("shop/a.zym.md");
  const std::string text = "# A [[a]]\n";
  did_open(*server_, document_params(a, &text));
  // Characters 4 to 9 of "# A [[a]]" are the whole "[[a]]", so the splice swaps one id for the
  // other.
  change_to(a, Json::array({ranged(0, 4, 0, 9, "[[b]]")}));
  EXPECT_EQ(get_document(*server_, a)->text, "# A [[b]]\n");
  EXPECT_TRUE(indexed("b"));
  EXPECT_FALSE(indexed("a"));
  EXPECT_TRUE(server_->index_dirty);

  // The edit was never saved, so the file on disk still declares a, and closing brings that id
  // back.
  did_close(*server_, document_params(a));
  EXPECT_TRUE(indexed("a"));
  EXPECT_FALSE(indexed("b"));

  // A closed file that is gone from the disk leaves nothing behind.
  did_open(*server_, document_params(a, &text));
  std::filesystem::remove(path("shop/a.zym.md"));
  did_close(*server_, document_params(a));
  EXPECT_FALSE(indexed("a"));
}

TEST_F(TextSyncTest, FilesTheLoaderSkipsNeverTouchTheIndex) {
  // The first file is named in .zymcignore; the second lacks the .zym.md ending and exists just as
  // a buffer.
  for (const std::string rel : {"shop/skip.zym.md", "shop/notes.md"}) {
    // The buffer also declares a, which a.zym.md already provides. Closing a skipped file must not
    // take that entry out of the index.
    const std::string text = "# A [[a]]\n\n# Skip [[skip]]\n";
    did_open(*server_, document_params(uri(rel), &text));
    change_to(uri(rel), Json::array({change("# Nothing [[nothing]]\n")}));
    did_close(*server_, document_params(uri(rel)));
    EXPECT_TRUE(indexed("a")) << rel;
    EXPECT_FALSE(indexed("skip")) << rel;
    EXPECT_FALSE(indexed("nothing")) << rel;
    EXPECT_FALSE(server_->index_dirty) << rel;
  }
}

TEST_F(TextSyncTest, AnEmptyChangeListChangesNothing) {
  const std::string a = uri("shop/a.zym.md");
  const std::string text = "# A [[a]]\n";
  did_open(*server_, document_params(a, &text));
  // Drops what opening sent, as the flag is reset next, so the checks below see the effect of the
  // empty change alone.
  client_->take();
  server_->index_dirty = false;
  change_to(a, Json::array());
  EXPECT_TRUE(client_->take().empty());
  EXPECT_FALSE(server_->index_dirty);
  EXPECT_EQ(get_document(*server_, a)->text, text);
}

// Only files inside a workspace folder are read from disk; an editor's buffer works
// anywhere.
TEST_F(TextSyncTest, GetDocumentReadsOnlyInsideTheWorkspaceFolders) {
  const std::string a = uri("shop/a.zym.md");
  const auto first = get_document(*server_, a);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->workspace_id, "shop");
  EXPECT_EQ(get_document(*server_, a), first);  // cached
  EXPECT_FALSE(server_->documents.find(a)->open);

  // A file in another scratch folder, outside the client's folder.
  const testing::TempDir elsewhere;
  const std::string outside = path_to_file_uri(elsewhere.write("out.zym.md", "# Out [[out]]\n")).value();
  EXPECT_FALSE(get_document(*server_, outside));
  // A refused read leaves no entry in the store either.
  EXPECT_FALSE(server_->documents.find(outside));
  // A link inside the folder that leads to it is not read either, nor indexed on close.
  const std::string link = uri("shop/link.zym.md");
  // The link's own path lies inside the folder, so checking the path as spelled would let it
  // through; what counts is where it leads.
  std::filesystem::create_symlink(elsewhere.path() / "out.zym.md", path("shop/link.zym.md"));
  EXPECT_FALSE(get_document(*server_, link));
  did_close(*server_, document_params(link));
  EXPECT_FALSE(indexed("out"));
  const std::string text = "# Out [[out]]\n\n- x: [[#missing]]\n";
  did_open(*server_, document_params(outside, &text));
  EXPECT_EQ(client_->last_codes(outside), std::vector<std::string>{"ZYMC001"});
  EXPECT_EQ(get_document(*server_, outside)->text, text);
}

TEST_F(TextSyncTest, AnOlderBuildsDiagnosticsAreNeverSent) {
  const std::string a = uri("shop/a.zym.md");
  const OpenDocument doc = build_open_document("- x: [[#gone]]\n", std::nullopt);
  // Taken before the open, which makes this build the older one. Its text has an unresolved
  // reference, so publishing it would send a diagnostic that the current text does not have.
  const std::uint64_t older = server_->documents.ticket();
  const std::string text = "# A [[a]]\n";
  did_open(*server_, document_params(a, &text));
  client_->take();
  publish_document(*server_, a, doc, older);
  EXPECT_TRUE(client_->take().empty());
}

}  // namespace
}  // namespace zymc::lsp
