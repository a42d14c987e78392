/*
 * Gathers diagnostics from three sources in turn: a reference scan, a duplicate-id search and the
 * errors the loader recorded. An optional file filter is checked first, and a bad one ends the
 * call with an error before anything is scanned. Since the sources overlap, loader errors that the
 * first two cover are skipped.
 */
#include "ops/validate.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "refs/duplicate_ids.hpp"
#include "refs/object_keys.hpp"
#include "refs/pages.hpp"
#include "refs/reference_scan.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {

namespace fs = std::filesystem;

namespace {

Diagnostic diagnostic(std::optional<std::string> file, std::optional<std::int64_t> line, std::string_view code,
                      const std::string& message, const std::string& severity) {
  return {std::move(file), line, std::string(code), message, severity};
}

// Compares whole path components, not characters: "/work/ab" does not start with "/work/a", though
// its text does.
bool starts_with_components(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    if (q->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *q) return false;
  }
  return true;
}

// The filter's own check; a message when the file cannot be validated.
std::optional<std::string> check_filter(const fs::path& root, const workspace::LoadedWorkspace& workspace,
                                        const std::string& f) {
  // Composed workspaces have no single root to test against, so the filter must equal a listed
  // file exactly and the disk is not touched.
  if (!workspace.root) {
    if (std::find(workspace.files.begin(), workspace.files.end(), f) != workspace.files.end()) return std::nullopt;
    return "path '" + f + "' is not a file of the composed workspaces";
  }
  std::error_code ec;
  fs::path canonical_root = fs::canonical(root, ec);
  if (ec) return std::string("workspace root is not accessible");
  // canonical resolves links and ".." and fails for a path that does not exist, so a link inside
  // the root that leads outside is judged by where it ends. An absolute `f` replaces the root in
  // the join and meets the same prefix test.
  fs::path target = fs::canonical(root / fs::path(f), ec);
  if (ec) return "path '" + f + "' is not accessible within the workspace root";
  if (!starts_with_components(target, canonical_root)) return "path '" + f + "' escapes the workspace root";
  return std::nullopt;
}

// Types other than these two serve as their own code. That view points into `e`, so it must be
// used while `e` lives.
std::string_view loader_error_code(const workspace::WorkspaceError& e) {
  if (e.type == "duplicate_id") return "ZYMC003";
  if (e.type == "workspace_in_wrong_file") return "ZYMC004";
  return e.type;
}

}  // namespace

Outcome<ValidationReport> validate_workspace(const fs::path& root, const workspace::LoadedWorkspace& workspace,
                                             std::optional<std::string_view> file) {
  std::optional<std::string> filter;
  if (file) {
    std::string_view trimmed = unicode::trim(*file);
    // A blank filter counts as none, and the whole workspace is validated.
    if (!trimmed.empty()) filter = std::string(trimmed);
  }
  if (filter) {
    if (auto message = check_filter(root, workspace, *filter)) return Error{ErrorCode::OutOfRoot, std::move(*message)};
  }

  std::vector<Json> tested;
  if (filter) {
    for (const Json& o : workspace.objects) {
      const Json* f = refs::find_key(o, keys::kFile);
      if (f != nullptr && f->is_string() && f->get_ref<const std::string&>() == *filter) tested.push_back(o);
    }
  }
  // Without a filter this refers to the workspace's own list, so nothing is copied.
  const std::vector<Json>& objects = filter ? tested : workspace.objects;

  std::vector<Diagnostic> diagnostics;
  // The whole list goes in beside the tested objects, so that a filtered file's references to
  // other files can still be resolved.
  for (const refs::ReferenceIssue& issue : refs::scan_references(workspace.objects, objects, nullptr)) {
    diagnostics.push_back(
        diagnostic(issue.file, issue.line, refs::reference_issue_code(issue.kind), issue.message, "error"));
  }
  for (const refs::DuplicateIdIssue& issue : refs::find_duplicate_ids(workspace.objects)) {
    // Duplicates are searched in the whole workspace and filtered afterwards; searching the one
    // file alone would miss an id shared with another file.
    if (filter && issue.file != *filter) continue;
    diagnostics.push_back(diagnostic(issue.file, issue.line, "ZYMC003", issue.message, "error"));
  }
  for (const workspace::WorkspaceError& e : workspace.errors) {
    if (e.type == "broken_link" || e.type == "ambiguous_reference" || e.type == "ambiguous_field_reference") continue;
    // A duplicate with candidates is left to the search above; one without them is reported here,
    // also as ZYMC003.
    if (e.type == "duplicate_id" && !e.candidates.empty()) continue;
    // An error that names no file is left out of a filtered report.
    if (filter && (!e.file || *e.file != *filter)) continue;
    diagnostics.push_back(diagnostic(e.file, e.line ? std::optional<std::int64_t>(*e.line) : std::nullopt,
                                     loader_error_code(e), e.message, e.severity));
  }

  return ValidationReport{refs::cap_items(std::move(diagnostics), kMaxDiagnostics)};
}

Outcome<ValidationReport> validate_workspace(const IndexContext& context, std::optional<std::string_view> file) {
  return validate_workspace(context.root, context.workspace, file);
}

}  // namespace zymc::ops
