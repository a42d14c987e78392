/*
 * Exercises the tables the language server keeps for each workspace: how roots are found, how
 * their files are loaded, and how one file's entries are replaced or removed later. The tests
 * write a small folder tree to disk, then either load it directly or have index_workspaces fill
 * the server's own index. From there single-file updates change the records in by_root, and the
 * results are read back as a map from object id to file names. Several tests compare two routes to
 * the same state, such as an update against a reload or a pooled load against a single-threaded
 * one.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lsp/discovery.hpp"
#include "lsp/document.hpp"
#include "lsp/fixture.hpp"
#include "lsp/workspace_index.hpp"
#include "rpc/thread_pool.hpp"

namespace zymc::lsp {
namespace {

namespace fs = std::filesystem;

// write_shop() only puts files on disk, while workspace() and update() work on the server's index,
// so a test has to call index_workspaces before using those two.
class WorkspaceIndexTest : public LspTest {
 protected:
  // A folder holding the workspace "shop" (with the namespace "people") and, nested in it,
  // the workspace "inner".
  void write_shop() {
    write("shop/readme.zym.md", "# Shop [[shop: __Workspace]]\n");
    // This file gives two ids, and "cfg" is also defined in extra.zym.md, so one id has objects
    // from two files. That lets the tests check that a change to one file leaves the other's
    // object alone.
    write("shop/orders.zym.md", "# Orders [[orders: Table]]\n\n- owner: [[#bob]]\n\n# Cfg [[cfg]]\n");
    write("shop/extra.zym.md", "# Cfg again [[cfg]]\n");
    write("shop/people/readme.zym.md", "# People [[people: __Namespace]]\n");
    // Bob sits under Staff, so his full id is "staff.bob" and "bob" is only his local id. The
    // folder team has no readme, so the namespace has to come from people/readme.zym.md one level
    // up.
    write("shop/people/team/staff.zym.md", "# Staff [[staff: Team]]\n\n## Bob [[bob: Person]]\n\n- role: a\n");
    write("shop/inner/readme.zym.md", "# Inner [[inner: __Workspace]]\n");
    write("shop/inner/notes.zym.md", "# Note [[note]]\n");
    write("shop/.zymcignore", "drafts/\n");
    write("shop/drafts/d.zym.md", "# Draft [[draft]]\n");
  }

  // Returns the record inside by_root and not a copy, so a reference held across an update shows
  // the new state.
  const LspWorkspace& workspace(const std::string& root) const {
    return server_->workspace_index.value.by_root.at(uri(root));
  }

  // id -> the `__file` of every object under it.
  static std::map<std::string, std::vector<std::string>> files_by_id(const LspWorkspace& ws) {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& [id, objects] : ws.id_map) {
      // One entry is added per object, so an object indexed twice shows up as a repeated file
      // name. An id whose object list is empty gets no entry at all, and "?" marks an object
      // without a "__file".
      for (const Json& o : objects) out[id].push_back(o.value("__file", "?"));
    }
    return out;
  }

  // Gives the index this text as the file's content without writing it to disk. A test that also
  // reloads from disk has to write the same text itself.
  void update(const std::string& rel, const std::string& text) {
    const OpenDocument doc = build_open_document(text, std::nullopt);
    update_workspace_index(server_->workspace_index.value.by_root, uri(rel), doc.text, doc.parsed_objects);
  }
};

TEST_F(WorkspaceIndexTest, DiscoversEveryWorkspaceOfTheFolder) {
  write_shop();
  write("README.ZYM.MD", "# Top [[top: __Workspace]]\n");  // the folder itself, readme in capitals
  // A readme alone does not make a root: this one declares a namespace, so "loose" must not appear
  // among the workspaces found.
  write("loose/readme.zym.md", "# Only a namespace [[loose: __Namespace]]\n");
  write("hidden/readme.zym.md", "# Hidden [[hidden: __Workspace]]\n");
  write(".zymcignore", "hidden/\n");

  const auto found = discover_workspaces({uri(), "scratch"});
  std::vector<std::string> roots;
  // Id and URI are joined into one string so that a single comparison checks both, along with the
  // order of the roots.
  for (const auto& ws : found) roots.push_back(ws.workspace_id + " " + ws.root_uri);
  // Outer roots first; the ignored one is never found.
  EXPECT_EQ(roots, (std::vector<std::string>{"top " + uri(), "shop " + uri("shop"), "inner " + uri("shop/inner")}));

  const LspWorkspace& shop = found[1];
  // folder_path is the folder that was searched and not the workspace root, which is why the file
  // names below begin with "shop/".
  EXPECT_EQ(shop.folder_path, path());
  EXPECT_EQ(shop.workspace_line, 1u);
  // Files relative to the folder; the nested workspace's and the ignored file are left out.
  EXPECT_EQ(files_by_id(shop), (std::map<std::string, std::vector<std::string>>{
                                   {"shop", {"shop/readme.zym.md"}},
                                   {"cfg", {"shop/extra.zym.md", "shop/orders.zym.md"}},
                                   {"orders", {"shop/orders.zym.md"}},
                                   {"people", {"shop/people/readme.zym.md"}},
                                   {"staff", {"shop/people/team/staff.zym.md"}},
                                   {"staff.bob", {"shop/people/team/staff.zym.md"}},
                               }));
  // The ids of a file stand in document order, "orders" before "cfg", and not in alphabetical
  // order.
  EXPECT_EQ(shop.file_ids.at(uri("shop/orders.zym.md")), (std::vector<std::string>{"orders", "cfg"}));
  ASSERT_TRUE(shop.local_id_map.contains("bob"));
  // The namespace was declared in the parent folder's readme, not in the file that defines bob.
  EXPECT_EQ(shop.local_id_map.at("bob").front()["__namespace"], "people");
}

TEST_F(WorkspaceIndexTest, IndexingTellsTheClientAndFlagsDuplicateIds) {
  write("a/readme.zym.md", "# A [[same: __Workspace]]\n");
  write("a/x.zym.md", "# X [[x]]\n");
  write("b/readme.zym.md", "# B [[same: __Workspace]]\n");
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  EXPECT_EQ(client_->log_messages(),
            (std::vector<std::string>{
                "Found ZYMC workspace 'same' at " + path("a").string(),
                "Found ZYMC workspace 'same' at " + path("b").string(),
                "Duplicate workspace ID 'same' found in: " + path("a").string() + ", " + path("b").string() +
                    ". Cross-workspace references will not resolve.",
            }));
  const auto& index = server_->workspace_index.value;
  EXPECT_EQ(index.by_root.size(), 2u);
  // Both roots stay in by_root, but an id shared by two of them resolves to neither, so a lookup
  // by id gives null and does not pick one.
  EXPECT_EQ(workspace_by_id(index, "same"), nullptr);

  // No folder list: stored as absent, the index untouched, nothing sent.
  client_->take();
  index_workspaces(*server_, std::nullopt);
  EXPECT_FALSE(server_->workspace_folders.value.has_value());
  EXPECT_EQ(index.by_root.size(), 2u);
  EXPECT_TRUE(client_->take().empty());
}

// by_id lists the live records, so a per-file update shows through both maps.
TEST_F(WorkspaceIndexTest, ByIdSeesPerFileUpdates) {
  write_shop();
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  update("shop/orders.zym.md", "# Orders [[orders: Table]]\n\n# Fresh [[fresh]]\n");
  const LspWorkspace* shop = workspace_by_id(server_->workspace_index.value, "shop");
  ASSERT_NE(shop, nullptr);
  EXPECT_TRUE(shop->id_map.contains("fresh"));
  // The addresses are compared because a separate copy could hold the same contents; only one
  // shared record makes later updates visible through both lookups.
  EXPECT_EQ(shop, &workspace("shop"));
}

TEST_F(WorkspaceIndexTest, AnUpdateReplacesOnlyThatFilesObjects) {
  write_shop();
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  update("shop/orders.zym.md", "# Orders [[orders: Table]]\n\n# Cfg [[cfg]]\n\n- x: 1\n\n# New [[new_one]]\n");
  const auto files = files_by_id(workspace("shop"));
  // extra.zym.md keeps its cfg although orders.zym.md bears the same id.
  EXPECT_EQ(files.at("cfg"), (std::vector<std::string>{"shop/extra.zym.md", "shop/orders.zym.md"}));
  EXPECT_EQ(files.at("new_one"), std::vector<std::string>{"shop/orders.zym.md"});
  EXPECT_EQ(workspace("shop").file_ids.at(uri("shop/orders.zym.md")),
            (std::vector<std::string>{"orders", "cfg", "new_one"}));

  // An empty text takes out all the objects of this file, while the "cfg" from extra.zym.md stays.
  update("shop/orders.zym.md", "");
  EXPECT_EQ(files_by_id(workspace("shop")).at("cfg"), std::vector<std::string>{"shop/extra.zym.md"});
  // The key itself must go once its last object is gone, not stay behind with an empty list.
  EXPECT_FALSE(workspace("shop").id_map.contains("orders"));
}

// The updated objects are what a full load of the edited files would hold.
TEST_F(WorkspaceIndexTest, AnUpdateGivesWhatAReloadGives) {
  write_shop();
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  // The text mixes ordinary edits with awkward input: prose before the first heading, a list line
  // without a colon, and a workspace declared outside a readme. The update has to treat each of
  // them as the loader does.
  const std::string staff =
      "Intro prose.\n\n# Staff [[staff: Team]]\n\n## Bob [[bob: Person]]\n\n- role: b\n\n# Bad [[bad]]\n\n"
      "### Settings [[settings: map]]\n- nocolon\n\n# Misplaced [[ws2: __Workspace]]\n";
  // The reload reads the disk and the update reads its argument, so both must be given the same
  // text.
  write("shop/people/team/staff.zym.md", staff);
  update("shop/people/team/staff.zym.md", staff);
  const auto reloaded = load_lsp_workspace(uri("shop"), path());
  ASSERT_TRUE(reloaded);
  const LspWorkspace& updated = workspace("shop");
  // This also catches ids that only the updated record holds, which the loop below would miss
  // because it walks the reloaded ids alone.
  EXPECT_EQ(files_by_id(updated), files_by_id(*reloaded));
  for (const auto& [id, objects] : reloaded->id_map) {
    EXPECT_EQ(json::dump(Json(objects), false), json::dump(Json(updated.id_map.at(id)), false)) << id;
  }
  EXPECT_EQ(updated.local_id_map.at("bob").front()["__namespace"], "people");
  // The id carries the path below the namespace folder: team/staff becomes "team_staff", and
  // "people" is not part of it.
  EXPECT_TRUE(updated.id_map.contains("text_team_staff_0"));
  EXPECT_FALSE(updated.id_map.contains("ws2"));
}

// A load whose steps run on a pool builds the same tables as one on a single thread, over
// more files than one job of the pool takes.
TEST_F(WorkspaceIndexTest, APoolLoadsWhatOneThreadLoads) {
  write_shop();
  for (int i = 0; i < 150; ++i) {
    const std::string n = std::to_string(i);
    // Each file links to the next, so f149 points at f150, which no file defines. The links to
    // staff and cfg give two targets a long list of referring files, and "many.pN" supplies ids
    // with a dot in them.
    write("shop/many/f" + n + ".zym.md", "# F " + n + " [[f" + n + ": Item]]\n\n- next: [[#f" + std::to_string(i + 1) +
                                             "]]\n\n## Part [[many.p" + n + "]]\n\nSee [[#staff]] and [[#cfg]].\n");
  }
  // Flattens the tables into lines with a prefix per table, so one comparison covers contents and
  // order, and a failure names the table that differs.
  const auto tables = [](const LspWorkspace& ws) {
    std::vector<std::string> out;
    for (const auto& [id, objects] : ws.id_map) {
      for (const PackedView o : objects.views()) out.push_back("object " + id + " " + json::dump(ws.whole_object(o), false));
      for (const ObjectRow& row : objects.rows()) {
        out.push_back("row " + id + " " + std::string(row.lower_id()) + "|" + std::string(row.lower_label()) + "|" +
                      std::to_string(row.line) + "|" + (row.file() ? ws.object_files.file(*row.file()).name : "-"));
      }
    }
    for (const auto& [id, objects] : ws.local_id_map) out.push_back("local " + id + " " + std::to_string(objects.size()));
    for (const auto& [key, ids] : ws.file_ids) {
      for (const std::string& id : ids) out.push_back("file id " + key + " " + id);
    }
    for (const auto& [key, files] : ws.referring_files) {
      // Referring files are stored as numbers into numbered_files; they are turned back into names
      // here so that a failure can be read.
      for (const std::uint32_t number : files) out.push_back("referred " + key + " by " + ws.numbered_files[number]);
    }
    for (const auto& [key, place] : ws.file_places) out.push_back("place " + key + " " + std::to_string(place));
    for (const auto& path : ws.file_paths) out.push_back("path " + path.string());
    for (const auto& [file, text] : ws.search_texts.entries()) out.push_back("search " + text);
    for (const std::string& id : ws.dotted_ids.all()) out.push_back("dotted " + id);
    return out;
  };
  rpc::ThreadPool pool(3);
  const auto alone = load_lsp_workspace(uri("shop"), path());
  const auto pooled = load_lsp_workspace(uri("shop"), path(), &pool.runner());
  ASSERT_TRUE(alone && pooled);
  EXPECT_EQ(tables(*pooled), tables(*alone));
  // The 150 generated files plus five from write_shop(): two readmes, orders, extra and staff. The
  // ignored draft and the two files of the nested workspace are not counted.
  EXPECT_EQ(alone->file_paths.size(), 155U);
  EXPECT_EQ(alone->id_map.at("f149").size(), 1U);
  // A reference is recorded under its target even though nothing defines that target.
  EXPECT_FALSE(alone->referring_files.at("f150").empty());
}

// The load finishes a file as it parses it, guessing its block ids; a file whose guess was
// wrong (another file holds "doc_a") is made ready for the index again: the index holds
// each of its objects once, under the ids a listed load gives, alone and on a pool.
TEST_F(WorkspaceIndexTest, AFileFinishedAgainIsIndexedOnce) {
  write("ws/readme.zym.md", "# W [[w: __Workspace]]\n");
  write("ws/a.zym.md", "Prose first.\n\n# A [[a1: Thing]]\n\n- to: [[#b1]]\n\nMore prose.\n");
  // Takes the id "doc_a" explicitly, so a.zym.md has to fall back to "doc_a_1". The suffix carries
  // over into its text block, which becomes "text_a_1_0".
  write("ws/b.zym.md", "# B [[doc_a: Thing]]\n\n# B1 [[b1: Thing]]\n");
  const std::map<std::string, std::vector<std::string>> want = {{"a1", {"ws/a.zym.md"}},
                                                                {"b1", {"ws/b.zym.md"}},
                                                                {"doc_a", {"ws/b.zym.md"}},
                                                                {"doc_a_1", {"ws/a.zym.md"}},
                                                                {"text_a_1_0", {"ws/a.zym.md"}},
                                                                {"w", {"ws/readme.zym.md"}}};
  rpc::ThreadPool pool(3);
  // The cast is needed because the elements of a braced list in a range-based for must all have
  // one type, and a bare nullptr has a type of its own.
  for (const refs::ParallelFor* parallel : {static_cast<const refs::ParallelFor*>(nullptr), &pool.runner()}) {
    const auto ws = load_lsp_workspace(uri("ws"), path(), parallel);
    ASSERT_TRUE(ws);
    EXPECT_EQ(files_by_id(*ws), want) << (parallel != nullptr ? "on a pool" : "alone");
    // The three are "a1", "doc_a_1" and "text_a_1_0"; ids left over from the first guess would
    // raise the count.
    EXPECT_EQ(ws->file_ids.at(uri("ws/a.zym.md")).size(), 3U);
  }
}

TEST_F(WorkspaceIndexTest, FilesTheLoaderWouldNotLoadChangeNothing) {
  write_shop();
  write("shop/notes.md", "# Cfg [[cfg]]\n");
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  // This is a copy of the names, not a view of the index, so it keeps the state from before the
  // updates.
  const auto before = files_by_id(workspace("shop"));
  const auto inner_before = files_by_id(workspace("shop/inner"));
  struct Case {
    std::string name;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"not a ZYM.md file", uri("shop/notes.md")},
      {"ignored by the root's .zymcignore", uri("shop/drafts/d.zym.md")},
      {"outside every root", uri("elsewhere.zym.md")},
      {"not a file URI", "untitled:Untitled-1"},
  };
  for (const Case& c : cases) {
    // Both ids already exist in shop, so a file taken in by mistake would add its name to their
    // lists and break the comparison with the earlier state.
    const OpenDocument doc = build_open_document("# Cfg [[cfg]]\n# Orders [[orders]]\n", std::nullopt);
    EXPECT_FALSE(update_workspace_index(server_->workspace_index.value.by_root, c.target, doc.text,
                                        doc.parsed_objects))
        << c.name;
    EXPECT_EQ(files_by_id(workspace("shop")), before) << c.name;
  }
  // A file of the nested workspace updates that workspace alone.
  update("shop/inner/notes.zym.md", "# Other [[other]]\n");
  // The path of the nested file also lies under shop, so the update has to choose the inner root
  // and not the outer one.
  EXPECT_EQ(files_by_id(workspace("shop")), before);
  EXPECT_NE(files_by_id(workspace("shop/inner")), inner_before);
  EXPECT_EQ(workspace("shop/inner").id_map.at("other").front()["__workspace"], "inner");
}

TEST_F(WorkspaceIndexTest, RemovingAFile) {
  write_shop();
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  // The file is still on disk; only its index entries go, and they must leave the full ids, the
  // local ids and the per-file id list together.
  EXPECT_TRUE(remove_file_from_index(server_->workspace_index.value.by_root, uri("shop/people/team/staff.zym.md")));
  EXPECT_FALSE(workspace("shop").id_map.contains("staff.bob"));
  EXPECT_FALSE(workspace("shop").local_id_map.contains("bob"));
  EXPECT_FALSE(workspace("shop").file_ids.contains(uri("shop/people/team/staff.zym.md")));
}

TEST(WorkspaceRoots, SortedByPathLengthStably) {
  std::vector<fs::path> roots = {"/w/a/b", "/w", "/w/c", "/w/d"};
  sort_workspace_roots(roots);
  // A folder's path is shorter than any path inside it, so sorting by length puts outer roots
  // before nested ones. Here "/w/a/b" moves from first to last, while "/w/c" and "/w/d" are
  // equally long and keep their input order.
  EXPECT_EQ(roots, (std::vector<fs::path>{"/w", "/w/c", "/w/d", "/w/a/b"}));
}

}  // namespace
}  // namespace zymc::lsp
