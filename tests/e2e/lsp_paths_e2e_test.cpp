// Paths the language server meets in the editor's folders, with the real binary: a folder
// and a link to it, a folder that becomes readable later, a file whose name is not UTF-8
// and a file whose content is not; and the same files through `workspace validate`.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/lsp_process.hpp"

namespace zymc::e2e {
namespace {

namespace fs = std::filesystem;

std::string file_uri(const fs::path& path) { return "file://" + path.string(); }

std::vector<std::string> symbol_uris(const Json& result) {
  std::vector<std::string> out;
  for (const Json& s : result) out.push_back(s["location"]["uri"].get<std::string>());
  return out;
}

// Whether a workspace/symbol result names an object with the id.
std::function<bool(const Json&)> finds(const std::string& id) {
  return [id](const Json& result) {
    for (const Json& s : result) {
      if (s["name"].get<std::string>().ends_with("(" + id + ")")) return true;
    }
    return false;
  };
}

// Asks `method` again until `done` holds for its result, for at most a minute.
bool until(LspProcess& lsp, const std::string& method, const Json& params, const std::function<bool(const Json&)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done(lsp.call(method, params)["result"])) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class LspPaths : public testing::TempDirTest {
 protected:
  LspOptions logged(bool as_nobody = false) const { return {path("server.log").string(), as_nobody}; }
  std::string server_log() const { return testing::read_file(path("server.log").string()); }
};

// A folder and a link to it, both among the editor's folders (the link first): every
// symbol comes once, under the real path, and a rename edits each file once.
TEST_F(LspPaths, AFolderAndALinkToItAreOneWorkspace) {
  write("W/readme.zym.md", "# W [[aw: __Workspace]]\n");
  write("W/a.zym.md", "## A [[a: T]]\n\n- r: [[#bob]]\n");
  write("W/b.zym.md", "## Bob [[bob: T]]\n");
  fs::create_directory_symlink("W", path("Wlink"));
  LspProcess lsp(logged());
  lsp.start({file_uri(path("Wlink")), file_uri(path("W"))});
  const std::string a = file_uri(path("W/a.zym.md"));
  const std::string b = file_uri(path("W/b.zym.md"));
  lsp.notify("textDocument/didOpen",
             {{"textDocument",
               {{"uri", a}, {"languageId", "markdown"}, {"version", 1}, {"text", "## A [[a: T]]\n\n- r: [[#bob]]\n"}}}});

  EXPECT_EQ(symbol_uris(lsp.call("workspace/symbol", {{"query", "bob"}})["result"]), std::vector<std::string>{b});
  const Json rename = lsp.call("textDocument/rename", {{"textDocument", {{"uri", a}}},
                                                       {"position", {{"line", 2}, {"character", 9}}},
                                                       {"newName", "bobby"}});
  std::set<std::string> edited;
  std::size_t edits = 0;
  for (const auto& [uri, list] : rename["result"]["changes"].items()) {
    edited.insert(uri);
    edits += list.size();
  }
  EXPECT_EQ(edited, (std::set<std::string>{a, b})) << json::dump(rename, false);
  EXPECT_EQ(edits, 2u) << json::dump(rename, false);
}

// A folder that cannot be read when the server starts is loaded and watched once it can be.
TEST_F(LspPaths, AFolderMadeReadableLaterIsPickedUp) {
  const bool root = ::geteuid() == 0;
  if (root && !testing::have_program("setpriv")) GTEST_SKIP() << "permissions need an unprivileged user";
  write("W/readme.zym.md", "# W [[unr: __Workspace]]\n");
  write("W/a.zym.md", "## A [[a: T]]\n\n- q: [[#d]]\n");
  write("W/dir/d.zym.md", "## D [[d: T]]\n");
  // The unprivileged server reads and writes nothing but this folder.
  for (const auto& entry : fs::recursive_directory_iterator(dir())) {
    fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
  }
  fs::permissions(dir(), fs::perms::all, fs::perm_options::add);
  fs::permissions(path("W/dir"), fs::perms::none, fs::perm_options::replace);
  LspProcess lsp(logged(root));
  lsp.start({file_uri(dir())}, true);
  EXPECT_FALSE(finds("d")(lsp.call("workspace/symbol", {{"query", "d"}})["result"]));

  fs::permissions(path("W/dir"), fs::perms::all, fs::perm_options::replace);
  EXPECT_TRUE(until(lsp, "workspace/symbol", {{"query", "d"}}, finds("d"))) << server_log();
  // Watched from then on: a file made in it is seen.
  write("W/dir/new.zym.md", "## E [[e: T]]\n");
  fs::permissions(path("W/dir/new.zym.md"), fs::perms::all, fs::perm_options::add);
  EXPECT_TRUE(until(lsp, "workspace/symbol", {{"query", "e"}}, finds("e"))) << server_log();
}

// A file whose name is not UTF-8 cannot be named in the index, and one whose content is
// not UTF-8 cannot be parsed: neither is skipped without a word. The server's log names
// both, and `workspace validate` reports both.
TEST_F(LspPaths, FilesThatAreNotUtf8AreReported) {
  write("readme.zym.md", "# BN [[bn: __Workspace]]\n");
  write("a.zym.md", "## A [[a: T]]\n\n- r: [[#cafe]]\n");
  write("caf\xe9.zym.md", "## Cafe [[cafe: T]]\n");
  write("latin1.zym.md", "## Caf\xe9 [[c1: T]]\n");
  {
    LspProcess lsp(logged());
    lsp.start({file_uri(dir())});
    lsp.call("workspace/symbol", {{"query", "a"}});
    lsp.call("shutdown", nullptr);
    lsp.notify("exit", nullptr);
    EXPECT_EQ(lsp.wait_exit(), 0);
  }
  const std::string log = server_log();
  const std::string prefix = "[LSP] Workspace 'bn' at " + dir().string() + ": ";
  EXPECT_NE(log.find(prefix + "File name is not valid UTF-8: 'caf\uFFFD.zym.md' was not loaded; rename the file"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(prefix + "File 'latin1.zym.md' is not valid UTF-8 text: it was not loaded"), std::string::npos)
      << log;

  const auto r = testing::run_zymc({"workspace", "validate", dir().string()});
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> types;
  for (const Json& e : json_of(r.out)) types.push_back(e["type"].get<std::string>());
  // (The reference to the object of the file left out is broken.)
  EXPECT_EQ(types, (std::vector<std::string>{"invalid_file_name", "broken_link", "invalid_utf8"})) << r.out;
}

}  // namespace
}  // namespace zymc::e2e
