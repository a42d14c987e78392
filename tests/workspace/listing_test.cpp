// Listing what a load reads, and finding the workspace a path stands for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workspace/declarations.hpp"
#include "workspace/listing.hpp"
#include "workspace/loaders.hpp"
#include "workspace/roots.hpp"
#include "workspace/root_search.hpp"
#include "support/temp_dir.hpp"

namespace zymc::workspace {
namespace {

namespace fs = std::filesystem;

class Listing : public testing::TempDirTest {
 protected:
  // The annotation in the heading is what declares the folder a workspace. The readme is itself a
  // workspace file, so each call adds one to the file count of that root.
  void workspace(const std::string& dir, const std::string& id) const {
    write(dir + "/readme.zym.md", "# " + id + " [[" + id + ": __Workspace]]\n");
  }
};

TEST_F(Listing, ListsExactlyTheFilesTheLoaderReads) {
  workspace("w", "w");
  write("w/a.zym.md", "# A [[a: T]]\n");
  write("w/skip/b.zym.md", "# B [[b: T]]\n");
  write("w/.zymcignore", "skip/\n");
  write("w/notes.md", "not a workspace file\n");
  workspace("w/inner", "inner");
  write("w/inner/c.zym.md", "# C [[c: T]]\n");
  workspace("both/p", "p");
  write("both/p/d.zym.md", "# D [[d: T]]\n");
  workspace("both/q", "q");
  write("both/loose.zym.md", "# L [[l: T]]\n");
  write("plain/e.zym.md", "# E [[e: T]]\n");
  write("deep/1/2/3/4/5/f.zym.md", "# F [[f: T]]\n");
  fs::create_directories(path("empty"));
  write("outside/x.zym.md", "# X [[x: T]]\n");
  fs::create_symlink(path("outside/x.zym.md"), path("w/link.zym.md"));
  // A workspace inside the nested one, and a link that the nested one passes over.
  workspace("w/inner/deeper", "deeper");
  fs::create_symlink(path("outside/x.zym.md"), path("w/inner/link.zym.md"));

  struct Case {
    std::string dir;
    DirListing::Shape shape;
    std::uint64_t files;
  };
  // "w" counts its readme and a.zym.md: the rest is ignored, has another ending, belongs to a
  // nested workspace or is a link leading out. "both" counts two files in p, one in q and one
  // loose. In "deep" the file lies on the sixth level, one too far down for loose files, and
  // "nope" does not exist, which gives the same shape as an empty folder.
  const std::vector<Case> cases = {
      {"w", DirListing::Shape::Root, 2},         {"both", DirListing::Shape::Composition, 4},
      {"plain", DirListing::Shape::Implicit, 1}, {"deep", DirListing::Shape::Empty, 0},
      {"empty", DirListing::Shape::Empty, 0},    {"nope", DirListing::Shape::Empty, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    const DirListing listing = list_workspace_dir(path(c.dir));
    EXPECT_EQ(listing.shape, c.shape);
    EXPECT_EQ(listing.file_count(), c.files);
    ::testing::internal::CaptureStderr();
    const LoadedWorkspace loaded = load_workspace_dir(path(c.dir), parser::OutputFormat::Full);
    // Ends the capture begun before the load; googletest allows one stderr capture at a time, so
    // it must be closed before the next case opens its own.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded.files.size(), listing.file_count());
    // Listing says nothing; the skipped link is reported when the files are loaded.
    EXPECT_EQ(log.find("symbolic link") != std::string::npos, c.dir == "w") << log;
    // A stamping listing lists the same, each file with the stamp it has on disk.
    const DirListing stamped = list_workspace_dir(path(c.dir), true);
    // The loop below uses one index for both lists of roots, so their sizes must agree first.
    ASSERT_EQ(stamped.roots.size(), listing.roots.size());
    // A flat list that alternates plain and stamped: for "both" it holds the loose files, then p,
    // then q, six entries in all. The pointers lead into the two listings above, which stay
    // unchanged while they are used.
    std::vector<const FileListing*> pairs = {&listing.loose, &stamped.loose};
    for (std::size_t r = 0; r < listing.roots.size(); ++r) {
      EXPECT_EQ(stamped.roots[r].nested, listing.roots[r].nested);
      // Checked against a separate search without a depth limit, so that in "w" the workspace
      // inside the nested one is covered too.
      EXPECT_EQ(stamped.roots[r].nested, find_nested_workspaces(listing.roots[r].root, kNoDepthLimit));
      pairs.push_back(&listing.roots[r].files);
      pairs.push_back(&stamped.roots[r].files);
    }
    for (std::size_t k = 0; k < pairs.size(); k += 2) {
      const FileListing& plain = *pairs[k];
      const FileListing& with = *pairs[k + 1];
      EXPECT_EQ(with.paths, plain.paths);
      EXPECT_EQ(with.files, plain.files);
      EXPECT_EQ(with.links_outside, plain.links_outside);
      // Stamps are there on request; a plain listing leaves the list empty instead of filling it
      // with blanks.
      EXPECT_TRUE(plain.stamps.empty());
      // Stamps run parallel to paths, entry i of one belonging to entry i of the other, so the
      // sizes are settled before indexing.
      ASSERT_EQ(with.stamps.size(), with.paths.size());
      for (std::size_t i = 0; i < with.paths.size(); ++i) EXPECT_EQ(with.stamps[i], stamp_file(with.paths[i]));
    }
  }
  // The readme comes first although "a.zym.md" sorts before it by name.
  EXPECT_EQ(list_workspace_root(path("w")).files.files, (std::vector<std::string>{"readme.zym.md", "a.zym.md"}));
}

TEST_F(Listing, RootSearchSelfDownUpAndAmbiguity) {
  workspace("one", "one");
  write("one/sub/a.zym.md", "# A\n");
  workspace("pair/x", "x");
  workspace("pair/y", "y");
  workspace("dup/p", "same");
  workspace("dup/q", "same");
  // An annotation in a code block declares nothing: the readme is read as the loader reads it.
  write("code/p/readme.zym.md", "# P [[p: __Workspace]]\n\n```\n[[q: __Workspace]]\n```\n");
  // Takes the same id as the annotation in the code block of code/p, so counting that block as a
  // declaration could make "code" look ambiguous, as "dup" is.
  workspace("code/q", "q");
  fs::create_directories(path("none"));

  struct Case {
    std::string start;
    std::string confine;  // empty: none
    std::string root;     // empty: ambiguous or none
    // Compared just when a root is expected; in the other rows Self is a filler.
    RootFound how;
    std::string ambiguous_id;
  };
  // "one" declares itself, and "one/sub" finds it by going up. "pair" declares nothing but holds
  // two workspaces with distinct ids, so it becomes the root that composes them; "dup" holds two
  // with the same id, which leaves no answer.
  const std::vector<Case> cases = {
      {"one", "", "one", RootFound::Self, ""},
      {"one/sub", "", "one", RootFound::Up, ""},
      {"pair", "", "pair", RootFound::DownComposing, ""},
      {"pair/x", "", "pair/x", RootFound::Self, ""},
      {"dup", "", "", RootFound::Self, "same"},
      {"code", "", "code", RootFound::DownComposing, ""},
      {"none", "", "", RootFound::Self, ""},
      // Confined below the root: the readme above is never read.
      {"one/sub", "one/sub", "", RootFound::Self, ""},
      {"one/sub", "one", "one", RootFound::Up, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " within " + c.confine);
    // The expected roots are canonical too, so a temporary directory reached through a link does
    // not spoil the comparison. A missing path would throw here, which is why "none" is created
    // although nothing is found in it.
    const fs::path start = fs::canonical(path(c.start));
    std::optional<fs::path> confine;
    if (!c.confine.empty()) confine = fs::canonical(path(c.confine));
    const RootSearchOutcome outcome = search_workspace_root(start, confine);
    if (!c.root.empty()) {
      // Must hold before std::get, which throws when the variant holds another alternative.
      ASSERT_TRUE(std::holds_alternative<FoundRoot>(outcome));
      EXPECT_EQ(std::get<FoundRoot>(outcome).root, fs::canonical(path(c.root)));
      EXPECT_EQ(std::get<FoundRoot>(outcome).how, c.how);
    } else if (!c.ambiguous_id.empty()) {
      ASSERT_TRUE(std::holds_alternative<AmbiguousRoots>(outcome));
      EXPECT_EQ(std::get<AmbiguousRoots>(outcome).id, c.ambiguous_id);
      EXPECT_EQ(std::get<AmbiguousRoots>(outcome).candidates.size(), 2u);
    } else {
      EXPECT_TRUE(std::holds_alternative<NoRoot>(outcome));
    }
  }
  EXPECT_EQ(declared_workspace_id(path("code/p")), "p");
  // Looks at the folder itself and does not climb, unlike the search above, which finds "one" from
  // here.
  EXPECT_EQ(declared_workspace_id(path("one/sub")), std::nullopt);
}

}  // namespace
}  // namespace zymc::workspace
