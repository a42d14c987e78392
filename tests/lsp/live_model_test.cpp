// The workspace index kept current file by file holds what a fresh load of the same files
// holds: after each sequence of changes the two are compared table by table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lsp/discovery.hpp"
#include "lsp/document.hpp"
#include "lsp/fixture.hpp"
#include "lsp/workspace_index.hpp"

namespace zymc::lsp {
namespace {

// One change to the workspace. Paths are relative to the scratch folder, and a Remove leaves the
// text unused.
struct Step {
  enum Kind { Write, Remove, Move } kind = Write;
  std::string file;
  std::string text;  // Write: the new text; Move: the file's new name
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct Case {
  std::string name;
  std::vector<Step> steps;
};

// WithParamInterface rather than TestWithParam, because LspTest already brings the ::testing::Test
// base and a second one would make the class ambiguous.
class LiveModelTest : public LspTest, public ::testing::WithParamInterface<Case> {
 protected:
  // The files refer to each other in several forms: a plain id, a dotted path, an id qualified by
  // its namespace, and [[#missing]], which no file declares. The staff and tasks files point at
  // each other, so a change to one also bears on references that stand in the other.
  void write_workspace() {
    write("ws/readme.zym.md", "# Notes [[notes: __Workspace]]\n");
    write("ws/people/readme.zym.md", "# People [[people: __Namespace]]\n\n- owner: a\n");
    write("ws/people/staff.zym.md",
          "# Staff [[staff: Team]]\n\n## Bob [[bob: Person]]\n\n- role: a\n- boss: [[#ann]]\n\n"
          "Bob works with [[#tasks]] and [[#people:bob]].\n");
    write("ws/tasks.zym.md",
          "# Tasks [[tasks: List]]\n\n- owner: [[#staff.bob]]\n- next: [[#missing]]\n\n## Ann [[ann: Person]]\n\n"
          "- peer: [[#staff.role]]\n");
    write("ws/other.zym.md", "# Other [[other]]\n\n- see: [[#tasks]]\n");
  }

  // Makes each change twice, on disk and in the live index. The disk must follow because the fresh
  // load that the tests compare with reads only from there.
  void apply(const Step& step) {
    auto& by_root = server_->workspace_index.value.by_root;
    switch (step.kind) {
      // The file is written before the index is updated, so that a read through from_disk() during
      // the update sees the new text.
      case Step::Write: {
        write(step.file, step.text);
        const OpenDocument doc = build_open_document(step.text, std::nullopt);
        update_workspace_index(by_root, uri(step.file), doc.text, doc.parsed_objects, from_disk());
        break;
      }
      case Step::Remove:
        std::filesystem::remove(path(step.file));
        remove_file_from_index(by_root, uri(step.file));
        break;
      // The text is read before the file is deleted. The old name leaves the index before the new
      // one enters it, so the ids of the file are never held under both names at once.
      case Step::Move: {
        const std::string text = read(step.file);
        std::filesystem::remove(path(step.file));
        remove_file_from_index(by_root, uri(step.file));
        write(step.text, text);
        const OpenDocument doc = build_open_document(text, std::nullopt);
        update_workspace_index(by_root, uri(step.text), doc.text, doc.parsed_objects, from_disk());
        break;
      }
    }
  }

  // Gives the index update a way to read files of the workspace. The URI is ignored and the text
  // comes from the disk, so the disk has to be up to date before the update runs.
  static FileText from_disk() {
    return [](const LspWorkspace& ws, const std::string&, const std::filesystem::path& file) {
      return read_loaded_file(ws, file);
    };
  }

  std::string read(const std::string& rel) const {
    // Binary mode keeps line endings as they are, which matters as the text is written back under
    // another name. A file that cannot be opened reads as an empty string.
    std::ifstream in(path(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Every table of a model, in a form that does not depend on the order of the changes.
  static std::map<std::string, std::multiset<std::string>> tables(const LspWorkspace& ws) {
    // Each key starts with the name of its table, so equal ids in different tables stay apart. The
    // multiset drops the order but keeps the number of equal entries, which matters for an id
    // declared twice. Keys are created only when a value is inserted, so an entry whose list is
    // empty counts the same as no entry.
    std::map<std::string, std::multiset<std::string>> out;
    for (const auto& [id, objects] : ws.id_map) {
      for (const Json& o : objects) out["id " + id].insert(json::dump(o, false));
    }
    for (const auto& [id, objects] : ws.local_id_map) {
      for (const Json& o : objects) out["local id " + id].insert(json::dump(o, false));
    }
    for (const auto& [file, ids] : ws.file_ids) {
      for (const std::string& id : ids) out["file " + file].insert(id);
    }
    // File numbers depend on the order in which files were indexed, so they are turned into names
    // before they are compared.
    for (const auto& [key, numbers] : ws.referring_files) {
      for (std::uint32_t number : numbers) out["referred to by " + key].insert(ws.numbered_files.at(number));
    }
    // The position in file_reference_keys is the file's number. A number without keys adds nothing
    // to the result.
    for (std::size_t number = 0; number < ws.file_reference_keys.size(); ++number) {
      for (const std::string& key : ws.file_reference_keys[number]) {
        out["keys of " + ws.numbered_files[number]].insert(key);
      }
    }
    // The texts that completion and symbol search look through, by file, and the ids found
    // by their last segment.
    for (const auto& [file, text] : ws.search_texts.entries()) {
      out["search texts of " + (file ? ws.object_files.file(*file).name : std::string("-"))].insert(text);
    }
    for (const std::string& id : ws.dotted_ids.all()) out["dotted ids"].insert(id);
    return out;
  }

  // What completion and symbol search read of every object, by id, in a form that does not
  // depend on the order of the changes; a row that does not match its object is named.
  static std::map<std::string, std::multiset<std::string>> rows(const LspWorkspace& ws) {
    const auto text = [&ws](const ObjectRow& row) {
      // Quotes keep a missing value, shown as -, apart from a value that is itself a dash.
      const auto shown = [](const ObjectRow::Text& value) { return value ? "'" + std::string(*value) + "'" : "-"; };
      std::string file = "-";
      if (row.file()) {
        const ObjectFiles::File& named = ws.object_files.file(*row.file());
        file = named.name + " " + named.uri.value_or("-");
      }
      return shown(row.id()) + " " + std::string(row.lower_id()) + " " + shown(row.kind()) + " " + shown(row.label()) + " " +
             std::string(row.lower_label()) + " " + shown(row.local_id()) + " " + shown(row.user_kind()) + " " + file + " " +
             std::to_string(row.line);
    };
    std::map<std::string, std::multiset<std::string>> out;
    for (const auto& [id, objects] : ws.id_map) {
      // A difference in count gets a key of its own, and the loop below then stops at the shorter
      // of the two lists instead of reading past its end.
      if (objects.rows().size() != objects.size()) out["row count of " + id].insert(std::to_string(objects.size()));
      for (std::size_t i = 0; i < objects.size() && i < objects.rows().size(); ++i) {
        // The row is built a second time from the object as it is now, with an empty file table of
        // its own. Its file number therefore means nothing in ws.object_files, and the two files
        // are compared by name.
        ObjectFiles files;
        const Json object = objects[i];
        std::string packed;
        json::pack(object, packed, &stored_words());
        const ObjectRow fresh = object_row(object, PackedView(packed), files, &ws.folder_path);
        const ObjectRow& kept = objects.rows()[i];
        std::string kept_file = kept.file() ? ws.object_files.file(*kept.file()).name : "-";
        std::string fresh_file = fresh.file() ? files.file(*fresh.file()).name : "-";
        if (kept.id() != fresh.id() || kept.lower_id() != fresh.lower_id() || kept.kind() != fresh.kind() ||
            kept.label() != fresh.label() || kept.lower_label() != fresh.lower_label() || kept.local_id() != fresh.local_id() ||
            kept.user_kind() != fresh.user_kind() || kept_file != fresh_file || kept.line != fresh.line) {
          out["stale row of " + id].insert(json::dump(objects[i], false));
        }
        // The kept row is recorded whether or not it was stale, so the live rows can also be
        // compared with those of a fresh load.
        out["row " + id].insert(text(kept));
      }
    }
    return out;
  }

  // The workspace indexed, then changed by the case's steps: the live record.
  const LspWorkspace& changed_live() {
    // The order matters: the index is first built from the unchanged files, and only then do the
    // steps update it one by one. The result refers into the server's own index, so it is valid
    // only while that entry stays there.
    write_workspace();
    index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
    for (const Step& step : GetParam().steps) apply(step);
    return server_->workspace_index.value.by_root.at(uri("ws"));
  }
};

TEST_P(LiveModelTest, HoldsWhatAFreshLoadHolds) {
  const LspWorkspace& live = changed_live();
  // Loaded after the steps, so it sees the files as the last step left them.
  const auto fresh = load_lsp_workspace(uri("ws"), path());
  ASSERT_TRUE(fresh);
  const auto want = tables(*fresh);
  const auto have = tables(live);
  // The first pass finds tables that are missing or differ, the second those that only the live
  // index has. Checking them one at a time puts the name of the table in the failure message.
  for (const auto& [name, rows] : want) {
    auto found = have.find(name);
    EXPECT_TRUE(found != have.end() && found->second == rows) << name;
  }
  for (const auto& [name, rows] : have) EXPECT_TRUE(want.contains(name)) << "left over: " << name;
  // The rows that completion and symbol search read follow their objects.
  EXPECT_EQ(rows(live), rows(*fresh));
}

// The index keeps the types, syntax words and positions of each object's fields apart from
// it, packed: after the same changes, each object put back whole is what a fresh load gives,
// and none of the maps that nothing reads is kept.
TEST_P(LiveModelTest, KeepsTheFieldDetailsAFreshLoadKeeps) {
  const LspWorkspace& live = changed_live();
  const auto fresh = load_lsp_workspace(uri("ws"), path());
  ASSERT_TRUE(fresh);
  const auto whole = [](const LspWorkspace& ws) {
    std::map<std::string, std::multiset<std::string>> out;
    for (const auto& [id, objects] : ws.id_map) {
      for (const Json& o : objects) {
        // The check looks at the object as stored, before whole_object() puts the packed details
        // back. It runs for the live index and the fresh load alike.
        for (const char* unread : {"__comments", "__labels", "__references", "__heading_source", "__container",
                                   "__has_explicit_id", "__types", "__syntax", "__positions"}) {
          EXPECT_FALSE(o.contains(unread)) << id << " keeps " << unread;
        }
        out[id].insert(json::dump(ws.whole_object(o), false));
      }
    }
    return out;
  };
  EXPECT_EQ(whole(live), whole(*fresh));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LiveModelTest,
    ::testing::Values(
        Case{"Edit", {{Step::Write, "ws/tasks.zym.md", "# Tasks [[tasks: List]]\n\n- owner: [[#bob]]\n"}}},
        Case{"Create", {{Step::Write, "ws/new.zym.md", "# New [[fresh]]\n\n- link: [[#other]]\n"}}},
        Case{"Delete", {{Step::Remove, "ws/other.zym.md", ""}}},
        Case{"RenameAFile", {{Step::Move, "ws/other.zym.md", "ws/people/other.zym.md"}}},
        Case{"IdMovedBetweenFiles",
             {{Step::Write, "ws/other.zym.md", "# Other [[other]]\n\n## Ann [[ann: Person]]\n"},
              {Step::Write, "ws/tasks.zym.md", "# Tasks [[tasks: List]]\n\n- owner: [[#staff.bob]]\n"}}},
        Case{"DuplicateAppearsAndGoes",
             {{Step::Write, "ws/other.zym.md", "# Other [[other]]\n\n## Tasks again [[tasks]]\n"},
              {Step::Write, "ws/other.zym.md", "# Other [[other]]\n\n- see: [[#tasks]]\n"}}},
        Case{"DuplicateAppears", {{Step::Write, "ws/other.zym.md", "# Other [[other]]\n\n## Tasks again [[tasks]]\n"}}},
        Case{"ReferenceBrokenAndMended",
             {{Step::Write, "ws/other.zym.md", "# Other [[other]]\n\n- see: [[#taskz]]\n"},
              {Step::Write, "ws/other.zym.md", "# Other [[other]]\n\n- see: [[#tasks]]\n"}}},
        Case{"ReferenceBroken", {{Step::Write, "ws/other.zym.md", "# Other [[other]]\n\n- see: [[#taskz]]\n"}}},
        Case{"NamespaceReadmeEdited",
             {{Step::Write, "ws/people/readme.zym.md", "# People [[people: __Namespace]]\n\n- owner: b\n"}}},
        Case{"NamespaceRenamed", {{Step::Write, "ws/people/readme.zym.md", "# Folk [[folk: __Namespace]]\n"}}},
        Case{"NamespaceAdded", {{Step::Write, "ws/readme.zym.md",
                                 "# Notes [[notes: __Workspace]]\n\n# Top [[top: __Namespace]]\n"}}},
        Case{"NestedIdRenamedAndLabelled",
             {{Step::Write, "ws/people/staff.zym.md", "# Staff [[staff: Team]]\n\n## Carl [[carl: Person]]\n"},
              {Step::Write, "ws/other.zym.md", "# Other Label [[other]]\n\n## Bob [[bob.x]]\n"}}},
        Case{"FieldsRetypedAndMoved",
             {{Step::Write, "ws/tasks.zym.md",
               "# Tasks [[tasks: List]]\n\n<!-- moved down -->\n\n- count: 3\n- owner: [[#staff.bob]]\n\n"
               "## Ann [[ann: Person]]\n\n### Notes\n\nA text field.\n\n- peer: [[#staff.role]]\n"}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace zymc::lsp
