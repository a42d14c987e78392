#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "lsp/discovery.hpp"
#include "lsp/document_loading.hpp"
#include "lsp/fixture.hpp"
#include "lsp/session/text_sync.hpp"

namespace zymc::lsp {
namespace {

Json change(const std::string& text) { return Json::parse(R"({"text": )" + Json(text).dump() + "}"); }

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
      {"a range given end first", "abc", Json::array({ranged(0, 2, 0, 1, "X")}), "aXc"},
      {"lines added, then a change on a later line", "one\ntwo\n",
       Json::array({ranged(0, 0, 0, 0, "A\nB\n"), ranged(3, 0, 3, 3, "TWO")}), "A\nB\none\nTWO\n"},
      {"a lone CR and a LF brought together make one line end", "a\rX\nb",
       Json::array({ranged(1, 0, 1, 1, ""), ranged(1, 0, 1, 0, "Z")}), "a\r\nZb"},
      {"a LF inserted after a lone CR", "a\rb", Json::array({ranged(1, 0, 1, 0, "\n"), ranged(1, 0, 1, 0, "Z")}),
       "a\r\nZb"},
      {"a change at the end of a text without a final line break", "x\ny",
       Json::array({ranged(1, 1, 1, 1, "\n"), ranged(2, 0, 2, 0, "z")}), "x\ny\nz"},
      {"everything removed", "a\nb\n", Json::array({ranged(0, 0, 9, 0, ""), ranged(0, 0, 0, 0, "c")}), "c"},
      {"a whole text after ranged changes", "ab", Json::array({ranged(0, 0, 0, 1, ""), change("new"),
                                                               ranged(0, 3, 0, 3, "!")}), "new!"},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_content_changes(c.base, c.changes), c.result) << c.name;
}

// The offset of a protocol position found the plain way: a walk from the first line.
std::size_t plain_offset(const std::string& text, const Json& position) {
  const std::size_t line = position["line"].get<std::size_t>();
  const std::size_t character = position["character"].get<std::size_t>();
  std::size_t start = 0;
  for (std::size_t l = 0; l < line; ++l) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    if (end == text.size()) return text.size();
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  std::size_t end = start;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  return start + std::min(character, end - start);  // ASCII only: one byte per column
}

// Thousands of ranged changes in one notification, over lines in several blocks, give what
// applying them one at a time to the plain text gives.
TEST(ContentChanges, ManyChangesAgreeWithThePlainWay) {
  std::string base;
  for (int i = 0; i < 3000; ++i) base += (i % 7 == 0 ? "line " + std::to_string(i) + "\r\n" : "l" + std::to_string(i) + "\n");
  std::string expected = base;
  Json changes = Json::array();
  std::uint64_t seed = 12345;
  const auto next = [&seed](std::uint64_t bound) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % bound;
  };
  const std::vector<std::string> texts = {"", "x", "a\nb", "\n", "\r\n", "yy\nzz\nww", "\r"};
  for (int i = 0; i < 4000; ++i) {
    const unsigned l1 = static_cast<unsigned>(next(3100));
    const unsigned l2 = i % 5 == 0 ? static_cast<unsigned>(next(3100)) : l1 + static_cast<unsigned>(next(3));
    Json one = ranged(l1, static_cast<unsigned>(next(8)), l2, static_cast<unsigned>(next(8)), texts[next(texts.size())]);
    std::size_t from = plain_offset(expected, one["range"]["start"]);
    std::size_t to = plain_offset(expected, one["range"]["end"]);
    if (to < from) std::swap(from, to);
    expected.replace(from, to - from, one["text"].get<std::string>());
    changes.push_back(std::move(one));
  }
  EXPECT_EQ(apply_content_changes(base, changes), expected);
}

// A document built from a text, as the store holds it.
std::shared_ptr<const OpenDocument> doc(const char* text) {
  return std::make_shared<const OpenDocument>(build_open_document(text, std::nullopt));
}

TEST(DocumentStore, NewerBuildsAndOpenDocumentsWin) {
  DocumentStore store;
  const std::string u = "file:///a.zym.md";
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
  EXPECT_FALSE(store.store(u, doc("late"), before_close, TextSource::Disk));
  EXPECT_TRUE(store.store(u, doc("disk"), store.ticket(), TextSource::Disk));
  EXPECT_FALSE(store.find(u)->open);
}

// The editor's text is recorded under a ticket of its own before it is built: a build of
// an older text is refused once a newer one was taken, and a text read from disk never
// replaces it, not even before its first build is stored.
TEST(DocumentStore, TheEditorsNewestTextWins) {
  DocumentStore store;
  const std::string u = "file:///a.zym.md";
  const std::uint64_t disk = store.ticket();
  const EditorText v1 = store.take_editor_text(u, std::make_shared<const std::string>("one"), 1);
  const EditorText v2 = store.take_editor_text(u, std::make_shared<const std::string>("two"), 2);
  EXPECT_EQ(*store.editor_text(u)->text, "two");
  EXPECT_FALSE(store.is_latest(u, v1.ticket));
  EXPECT_TRUE(store.is_latest(u, v2.ticket));
  EXPECT_FALSE(store.store(u, doc("disk"), disk, TextSource::Disk));
  EXPECT_FALSE(store.store(u, doc("disk"), store.ticket(), TextSource::Disk));  // open, though not built yet
  EXPECT_FALSE(store.store(u, doc("one"), v1.ticket, TextSource::Editor, v1.version));
  EXPECT_FALSE(store.find(u));
  EXPECT_TRUE(store.store(u, doc("two"), v2.ticket, TextSource::Editor, v2.version));
  EXPECT_EQ(store.find(u)->document->text, "two");
  EXPECT_EQ(store.find(u)->version, 2);

  // A save keeps the version; a rebuild takes the text again under a new ticket.
  EXPECT_EQ(store.take_editor_text(u, std::make_shared<const std::string>("saved"), std::nullopt).version, 2);
  const auto again = store.retake_editor_text(u);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again->text, "saved");
  EXPECT_TRUE(store.is_latest(u, again->ticket));

  const auto closed = store.close(u, store.ticket());
  EXPECT_EQ(closed->text, "two");
  EXPECT_FALSE(store.editor_text(u));
  EXPECT_FALSE(store.retake_editor_text(u));
  EXPECT_FALSE(store.store(u, doc("late"), again->ticket, TextSource::Editor));
}

// A request that pinned the entries reads them as they were, whatever is stored later;
// without a pin, stores change the entries in place.
TEST(DocumentStore, PinnedEntriesStayAsTheyWere) {
  DocumentStore store;
  const std::string u = "file:///a.zym.md";
  ASSERT_TRUE(store.store(u, doc("one"), store.ticket(), TextSource::Editor));
  const auto before = store.snapshot();
  {
    const DocumentStore::Pin pin(store, before);
    ASSERT_TRUE(store.store(u, doc("two"), store.ticket(), TextSource::Editor));
    EXPECT_EQ(store.find(u)->document->text, "one");
  }
  EXPECT_EQ(before->at(u).document->text, "one");
  EXPECT_EQ(store.find(u)->document->text, "two");
  const DocumentStore::Entries* current = store.snapshot().get();
  ASSERT_TRUE(store.store("file:///b.zym.md", doc("b"), store.ticket(), TextSource::Editor));
  EXPECT_EQ(store.snapshot().get(), current) << "changed in place while nothing holds the entries";
}

class TextSyncTest : public LspTest {
 protected:
  void SetUp() override {
    LspTest::SetUp();
    write("shop/readme.zym.md", "# Shop [[shop: __Workspace]]\n");
    write("shop/a.zym.md", "# A [[a]]\n");
    write("shop/.zymcignore", "skip.zym.md\n");
    write("shop/skip.zym.md", "# Skip [[skip]]\n");
    index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
    server_->index_dirty = false;
  }

  bool indexed(const std::string& id) const {
    return server_->workspace_index.value.by_root.at(uri("shop")).id_map.contains(id);
  }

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
  change_to(a, Json::array({ranged(0, 4, 0, 9, "[[b]]")}));
  EXPECT_EQ(get_document(*server_, a)->text, "# A [[b]]\n");
  EXPECT_TRUE(indexed("b"));
  EXPECT_FALSE(indexed("a"));
  EXPECT_TRUE(server_->index_dirty);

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
  for (const std::string rel : {"shop/skip.zym.md", "shop/notes.md"}) {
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
  EXPECT_FALSE(server_->documents.find(outside));
  // A link inside the folder that leads to it is not read either, nor indexed on close.
  const std::string link = uri("shop/link.zym.md");
  std::filesystem::create_symlink(elsewhere.path() / "out.zym.md", path("shop/link.zym.md"));
  EXPECT_FALSE(get_document(*server_, link));
  did_close(*server_, document_params(link));
  EXPECT_FALSE(indexed("out"));
  const std::string text = "# Out [[out]]\n\n- x: [[#missing]]\n";
  did_open(*server_, document_params(outside, &text));
  EXPECT_EQ(client_->last_codes(outside), std::vector<std::string>{"ZYMC001"});
  EXPECT_EQ(get_document(*server_, outside)->text, text);
}

// An edit of a document the editor never opened (a lost didOpen) would stand for the whole
// file: it is ignored, and the file stays indexed as the disk has it; so is one of a
// document only read from disk for a request.
TEST_F(TextSyncTest, EditsOfDocumentsNotOpenAreIgnored) {
  const std::string a = uri("shop/a.zym.md");
  client_->take();
  change_to(a, Json::array({ranged(0, 4, 0, 9, "[[b]]")}));
  EXPECT_TRUE(indexed("a"));
  EXPECT_FALSE(indexed("b"));
  EXPECT_FALSE(server_->documents.find(a));
  EXPECT_TRUE(client_->take().empty());

  ASSERT_TRUE(get_document(*server_, a));
  change_to(a, Json::array({change("# B [[b]]\n")}));
  EXPECT_EQ(get_document(*server_, a)->text, "# A [[a]]\n");
  EXPECT_TRUE(indexed("a"));
  EXPECT_FALSE(server_->index_dirty);
}

// Versions only grow: an edit older than the text the server has is ignored, and the
// diagnostics carry the version they were computed for (a save keeps it).
TEST_F(TextSyncTest, OlderVersionsAreIgnoredAndDiagnosticsCarryTheirVersion) {
  const std::string a = uri("shop/a.zym.md");
  const std::string text = "# A [[a]]\n";
  did_open(*server_, document_params(a, &text));
  const auto change_at = [&](std::optional<int> version, const std::string& to) {
    Json params = document_params(a);
    if (version) params["textDocument"]["version"] = *version;
    params["contentChanges"] = Json::array({change(to)});
    did_change(*server_, params);
  };
  change_at(10, "# Ten [[ten]]\n");
  change_at(5, "# Five [[five]]\n");
  EXPECT_EQ(get_document(*server_, a)->text, "# Ten [[ten]]\n");
  EXPECT_TRUE(indexed("ten"));
  EXPECT_FALSE(indexed("five"));
  change_at(10, "# Ten again [[ten]]\n");
  change_at(std::nullopt, "# Unversioned [[ten]]\n");
  EXPECT_EQ(get_document(*server_, a)->text, "# Unversioned [[ten]]\n");
  std::vector<int> versions;
  for (const auto& sent : client_->take()) {
    if (sent.method == "textDocument/publishDiagnostics") versions.push_back(sent.params.value("version", -1));
  }
  EXPECT_EQ(versions, (std::vector<int>{1, 10, 10, 10}));
}

TEST_F(TextSyncTest, AnOlderBuildsDiagnosticsAreNeverSent) {
  const std::string a = uri("shop/a.zym.md");
  const OpenDocument doc = build_open_document("- x: [[#gone]]\n", std::nullopt);
  const std::uint64_t older = server_->documents.ticket();
  const std::string text = "# A [[a]]\n";
  did_open(*server_, document_params(a, &text));
  client_->take();
  publish_document(*server_, a, doc, older);
  EXPECT_TRUE(client_->take().empty());
}

}  // namespace
}  // namespace zymc::lsp
