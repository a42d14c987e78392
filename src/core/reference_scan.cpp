/*
 * Checks the references recorded on objects against tables built from the whole workspace, and
 * reports those that hit nothing or more than one thing. A Scanner builds the tables once;
 * scan_references then feeds it objects, and each usable record goes through Scanner::check, which
 * tries global ids, then local ids, then an "owner.field" reading. The tables, sources and records
 * hold views and pointers into the JSON, so the objects must stay alive and unchanged during the
 * scan.
 */
#include "core/reference_scan.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/object_keys.hpp"
#include "db/reference_target.hpp"
#include "json/json.hpp"
#include "unicode/unicode.hpp"

namespace zymc::core {
namespace {

struct Candidate {
  std::string_view file;
  std::string_view kind;  // "__Object" when the object has no kind
  std::string_view ns;    // unwrapped
  std::string_view workspace;
  std::uint32_t line = 0;
  std::string_view id;  // filled for local-id candidates
};

using CandidateTable = std::unordered_map<std::string_view, std::vector<Candidate>>;
using OwnerTable = std::unordered_map<std::string_view, std::vector<const Json*>>;

// One id can belong to several objects, so each key leads to a list in input order. `id_owners`
// serves the "owner.field" reading and points at the objects themselves, because their fields have
// to be looked up by name.
struct Tables {
  CandidateTable by_id;
  CandidateTable by_local_id;
  OwnerTable id_owners;
};

Candidate make_candidate(const Json& object) {
  Candidate c;
  c.file = text_field(object, "__file");
  c.kind = text_field(object, "__kind");
  if (c.kind.empty()) c.kind = "__Object";
  c.ns = unwrap_reference_text(text_field(object, "__namespace"));
  c.workspace = text_field(object, "__workspace");
  c.line = static_cast<std::uint32_t>(static_cast<std::uint64_t>(signed_line(object)));
  c.id = text_field(object, "__id");
  return c;
}

// Keeps objects of system kinds from being reached by local id, apart from the four named here.
bool enters_local_id_table(std::string_view kind) {
  return !is_system_key(kind) || kind == "__Object" || kind == "__Document" || kind == "__Workspace" ||
         kind == "__Namespace";
}

Tables build_tables(std::span<const Json> all_objects) {
  Tables tables;
  for (const Json& object : all_objects) {
    if (!object.is_object()) continue;
    const std::string_view id = text_field(object, "__id");
    const std::string_view local_id = text_field(object, "__local_id");
    const std::string_view kind = text_field(object, "__kind");
    if (!id.empty()) {
      tables.id_owners[id].push_back(&object);
      // Parsing errors cannot be the target of a reference by id, but they stay in `id_owners`.
      if (kind != "__ParsingError") tables.by_id[id].push_back(make_candidate(object));
    }
    // Independent of the id branch above: an object with both ids enters both tables.
    if (!local_id.empty() && enters_local_id_table(kind)) {
      tables.by_local_id[local_id].push_back(make_candidate(object));
    }
  }
  return tables;
}

struct Source {
  std::string_view file;
  std::string_view id;
  std::string_view workspace;
  std::string_view ns;
  std::optional<std::string_view> ns_context;
};

// Collects the referring object's side of the matching rules. `ns_context` is the namespace that a
// reference naming none is read in, and stays unset when the object gives none.
Source source_of(const Json& object) {
  Source s;
  s.file = text_field(object, "__file");
  s.id = text_field(object, "__id");
  s.workspace = text_field(object, "__workspace");
  s.ns = unwrap_reference_text(text_field(object, "__namespace"));
  if (!s.ns.empty()) {
    s.ns_context = s.ns;
  } else if (text_field(object, "__kind") == "__Namespace" && !s.id.empty()) {
    // A namespace object without a namespace of its own is its own context: with id "crm", its
    // references are read as if written inside "crm", while `ns` stays empty.
    s.ns_context = s.id;
  }
  return s;
}

// The rules that decide whether a candidate can be the target of a parsed reference.
struct Rules {
  // Both members are references, so a Rules value must not outlive the target and source it was
  // made from.
  const db::ReferenceTarget& target;
  const Source& source;

  bool workspace(std::string_view w) const {
    // A workspace named in the reference must match exactly. When none is named, a missing
    // workspace on either side matches anything, and only two different non-empty names keep a
    // candidate out.
    if (target.workspace.has_value()) return w == *target.workspace;
    return source.workspace.empty() || w.empty() || w == source.workspace;
  }
  // Used for global ids: a reference that names no namespace, or an empty one, accepts candidates
  // from any namespace.
  bool plain_namespace(std::string_view n) const {
    return !target.namespace_.has_value() || target.namespace_->empty() || n == *target.namespace_;
  }
  bool local_namespace(std::string_view n) const {
    // Local ids are stricter than global ones: with no namespace named, only the source's own
    // context fits, or only objects without a namespace when there is no context. A source in "a"
    // referring to "x" can thus reach a global id "x" in "b", but not a local id "x" there.
    if (!target.namespace_.has_value()) return n == source.ns_context.value_or(std::string_view{});
    return target.namespace_->empty() || n == *target.namespace_;
  }
};

// The result points into `map`, so it is valid only while the map lives and is not changed; null
// means the key is absent.
template <typename Map>
const typename Map::mapped_type* lookup(const Map& map, std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// The value of a field as shown in a message: compact JSON, cut to 40 characters.
std::string value_text(const Json& value) {
  std::string text = json::dump(value, false);
  std::size_t chars = 0;
  std::size_t cut = std::string::npos;  // byte offset after 37 characters
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = 0;
    unicode::decode(text, pos, len);
    pos += len;
    ++chars;
    if (chars == 37) cut = pos;
  }
  // Characters are counted, not bytes, so the cut never splits a multi-byte character. A text of
  // 39 characters stays whole; one of 40 becomes its first 37 plus three dots, again 40.
  if (chars >= 40) {
    text.resize(cut);
    text += "...";
  }
  return text;
}

// True when the reference `raw` on `line` stands inside inline code, judged by counting
// the backticks in front of it.
bool inside_inline_code(std::string_view line, std::string_view raw) {
  const std::size_t p = line.find(raw);
  // A raw text that is not on the line counts as standing outside code.
  if (p == std::string_view::npos) return false;
  const std::size_t end = std::min(p, line.size());
  bool in_code = false;
  for (std::size_t i = 0; i < end; ++i) {
    if (line[i] != '`') continue;
    const bool next = i + 1 < line.size() && line[i + 1] == '`';
    const bool next2 = next && i + 2 < line.size() && line[i + 2] == '`';
    // Three backticks in a row before the reference settle it at once, whatever follows them.
    if (next2) return true;
    in_code = !in_code;
    // A pair of backticks toggles once, not twice, so "``a`` x" ends outside code. Without the
    // skip, the opening pair alone would cancel itself out.
    if (next) ++i;
  }
  if (in_code) return true;
  // Double-backtick spans: pair up the occurrences of "``" left to right.
  std::optional<std::size_t> open;
  // Catches spans the toggling misses because they hold a single backtick: in "``a ` [[#x]] ``"
  // the pair and the single one toggle back to outside, yet the reference at offset 6 lies between
  // the pairs at 0 and 13.
  for (std::size_t pos = line.find("``"); pos != std::string_view::npos; pos = line.find("``", pos + 2)) {
    if (!open.has_value()) {
      open = pos;
    } else {
      if (*open < p && p < pos) return true;
      open.reset();
    }
  }
  return false;
}

// Empty parts still get their colon, which is why callers leave the namespace out of the list when
// it is empty.
std::string join_candidate(std::initializer_list<std::string_view> parts) {
  std::string out;
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) out.push_back(':');
    out.append(part);
    first = false;
  }
  return out;
}

// ". Did you mean [[#ns:id]]?" for the first candidate outside the source's namespace.
std::string broken_link_suggestion(const Tables& tables, const db::ReferenceTarget& target, const Source& source) {
  // With a namespace context, takes the first candidate from a different namespace; without one,
  // the first that has any namespace. Neither case looks at workspaces.
  auto pick = [&](const std::vector<Candidate>* list) -> const Candidate* {
    if (list == nullptr) return nullptr;
    for (const Candidate& c : *list) {
      if (source.ns_context.has_value() ? c.ns != *source.ns_context : !c.ns.empty()) return &c;
    }
    return nullptr;
  };
  if (const Candidate* c = pick(lookup(tables.by_local_id, target.id))) {
    // A local-id hit is suggested by its global id, since the local id alone is what failed to
    // resolve. For target "t1" held by an object "tasks.t1" in "crm", the text reads
    // [[#crm:tasks.t1]].
    return ". Did you mean [[#" + std::string(c->ns) + ":" + std::string(c->id) + "]]?";
  }
  if (const Candidate* c = pick(lookup(tables.by_id, target.id))) {
    return ". Did you mean [[#" + std::string(c->ns) + ":" + target.id + "]]?";
  }
  return {};
}

struct Record {
  std::string_view target;  // as written after "[[", without its leading "#"
  std::string_view full_target;
  std::string_view raw;
  std::uint32_t line = 0;
  std::uint32_t start_col = 0;
  std::uint32_t end_col = 0;
};

// A record needs a string target and a line that can be read as unsigned; otherwise it yields
// nothing and the scan passes over it. Missing columns become 0, and a missing or non-string `raw`
// falls back to the full target.
std::optional<Record> read_record(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* target = find_key(value, "target");
  if (target == nullptr || !target->is_string()) return std::nullopt;
  std::uint64_t line = 0;
  if (!read_unsigned(find_key(value, "line"), line)) return std::nullopt;
  Record r;
  r.full_target = target->get_ref<const std::string&>();
  r.target = r.full_target;
  if (!r.target.empty() && r.target.front() == '#') r.target.remove_prefix(1);
  r.line = static_cast<std::uint32_t>(line);
  std::uint64_t col = 0;
  if (read_unsigned(find_key(value, "start_col"), col)) r.start_col = static_cast<std::uint32_t>(col);
  col = 0;
  if (read_unsigned(find_key(value, "end_col"), col)) r.end_col = static_cast<std::uint32_t>(col);
  const Json* raw = find_key(value, "raw");
  r.raw = raw != nullptr && raw->is_string() ? std::string_view(raw->get_ref<const std::string&>()) : r.full_target;
  return r;
}

// Holds the tables for one scan; scanning does not change them, so one Scanner serves any number
// of objects. `file_lines` may be null and is kept as a pointer, so when given it must outlive the
// Scanner.
class Scanner {
 public:
  Scanner(std::span<const Json> all_objects, const FileLines* file_lines)
      : tables_(build_tables(all_objects)), file_lines_(file_lines) {}

  void scan_object(const Json& object, std::vector<ReferenceIssue>& issues) const {
    const Json* refs = find_key(object, "__references");
    if (refs == nullptr || !refs->is_array() || refs->empty()) return;
    const Source source = source_of(object);
    for (const Json& value : *refs) {
      const std::optional<Record> record = read_record(value);
      if (!record.has_value()) continue;
      if (auto issue = check(source, *record)) issues.push_back(std::move(*issue));
    }
  }

 private:
  // Decides the fate of one reference; nothing returned means there is no issue to report. The
  // order of the steps matters: a global-id match ends the search, so local ids and the field
  // reading are tried only when there is none.
  std::optional<ReferenceIssue> check(const Source& source, const Record& record) const {
    // Parsing takes the target as written, with its leading "#" if it has one; the shortened
    // `record.target` serves only the texts shown to the user.
    const db::ReferenceTarget target = db::parse_reference_target(record.full_target);
    const Rules rules{target, source};

    std::vector<const Candidate*> matches;
    if (const auto* list = lookup(tables_.by_id, target.id)) {
      for (const Candidate& c : *list) {
        if (rules.workspace(c.workspace) && rules.plain_namespace(c.ns)) matches.push_back(&c);
      }
    }
    // Prefer the source's own namespace when the reference names none.
    if (!target.namespace_.has_value() && source.ns_context.has_value()) {
      std::vector<const Candidate*> own;
      for (const Candidate* c : matches) {
        if (c->ns == *source.ns_context) own.push_back(c);
      }
      // When nothing matches in the source's own namespace, the wider list stays, so an object
      // that lives only elsewhere still resolves. With "x" in both "a" and "b", a source in "a"
      // gets just its own and no ambiguity arises.
      if (!own.empty()) matches = std::move(own);
    }

    // The reference has found its object, but the same text may also name a field of another
    // object.
    if (matches.size() == 1) return field_ambiguity(source, record, target, rules);
    if (matches.size() > 1) {
      std::unordered_set<std::string_view> kinds;
      std::unordered_set<std::string_view> namespaces;
      for (const Candidate* c : matches) {
        kinds.insert(c->kind);
        namespaces.insert(c->ns);
      }
      // One kind in one namespace: duplicates of one object, reported by the duplicate-id
      // search instead.
      if (kinds.size() <= 1 && namespaces.size() <= 1) return std::nullopt;
      ReferenceIssue issue = make_issue(source, record, target, ReferenceIssueKind::AmbiguousReference);
      issue.message = "Ambiguous reference '" + std::string(record.target) + "' - multiple objects match";
      for (const Candidate* c : matches) {
        const std::string line = std::to_string(c->line);
        // Gives "a.md:Task:12" for a candidate without a namespace and "crm:a.md:Task:12" for one
        // in "crm".
        issue.candidates.push_back(c->ns.empty() ? join_candidate({c->file, c->kind, line})
                                                 : join_candidate({c->ns, c->file, c->kind, line}));
      }
      return issue;
    }

    // Stands after the global-id step, so inline code silences references that match no global id,
    // while an ambiguity found above is reported even inside code.
    if (in_inline_code(source, record)) return std::nullopt;

    std::vector<const Candidate*> local_matches;
    if (const auto* list = lookup(tables_.by_local_id, target.id)) {
      for (const Candidate& c : *list) {
        if (rules.workspace(c.workspace) && rules.local_namespace(c.ns)) local_matches.push_back(&c);
      }
    }
    // A single local-id match settles the reference; the field reading is not consulted here.
    if (local_matches.size() == 1) return std::nullopt;
    if (local_matches.size() > 1) {
      ReferenceIssue issue = make_issue(source, record, target, ReferenceIssueKind::AmbiguousReference);
      issue.message =
          "Ambiguous reference '" + std::string(record.target) + "' - multiple objects match by __local_id";
      for (const Candidate* c : local_matches) {
        issue.candidates.push_back(c->ns.empty() ? join_candidate({c->kind, c->id})
                                                 : join_candidate({c->ns, c->kind, c->id}));
      }
      return issue;
    }

    // The last chance before the link counts as broken: "task.owner" is accepted when an object
    // "task" has a field "owner".
    if (resolves_as_field(target, rules)) return std::nullopt;

    ReferenceIssue issue = make_issue(source, record, target, ReferenceIssueKind::BrokenLink);
    issue.message = "Object '" + target.id + "' not found" + broken_link_suggestion(tables_, target, source);
    return issue;
  }

  bool in_inline_code(const Source& source, const Record& record) const {
    if (file_lines_ == nullptr) return false;
    auto it = file_lines_->find(std::string(source.file));
    if (it == file_lines_->end()) return false;
    const auto& lines = it->second;
    if (record.line < 1 || record.line > lines.size()) return false;
    return inside_inline_code(lines[record.line - 1], record.raw);
  }

  // The first owner of `owner.field` that passes the workspace and namespace rules.
  const Json* first_owner(std::string_view owner_id, const Rules& rules, std::string_view field,
                          bool need_field) const {
    const auto* owners = lookup(tables_.id_owners, owner_id);
    if (owners == nullptr) return nullptr;
    for (const Json* owner : *owners) {
      if (!rules.workspace(text_field(*owner, "__workspace"))) continue;
      if (!rules.plain_namespace(unwrap_reference_text(text_field(*owner, "__namespace")))) continue;
      // With `need_field`, owners lacking the field are passed over, so a later object with the
      // same id can still supply it. System keys never count as fields.
      if (need_field && (is_system_key(field) || find_key(*owner, field) == nullptr)) continue;
      return owner;
    }
    return nullptr;
  }

  bool resolves_as_field(const db::ReferenceTarget& target, const Rules& rules) const {
    // Splits at the last dot, so "a.b.c" means field "c" of object "a.b"; an id without a dot has
    // no field reading.
    const auto dot = target.id.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string_view id = target.id;
    return first_owner(id.substr(0, dot), rules, id.substr(dot + 1), true) != nullptr;
  }

  // A reference that names one object may, read as "owner.field", also name a field of
  // another object; that is reported unless the field refers to the very object.
  std::optional<ReferenceIssue> field_ambiguity(const Source& source, const Record& record,
                                                const db::ReferenceTarget& target, const Rules& rules) const {
    const auto dot = target.id.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string_view id = target.id;
    const std::string_view owner_id = id.substr(0, dot);
    const std::string_view field = id.substr(dot + 1);
    // Asks for the first fitting owner whether or not it has the field, so later owners with the
    // same id are not examined; if that one lacks the field, there is no ambiguity.
    const Json* owner = first_owner(owner_id, rules, field, false);
    if (owner == nullptr || is_system_key(field)) return std::nullopt;
    const Json* value = find_key(*owner, field);
    if (value == nullptr) return std::nullopt;
    // Only this exact spelling counts as referring to the same object: for the target id
    // "task.owner" the field must hold "[[#task.owner]]", with no namespace in it.
    if (value->is_string() && value->get_ref<const std::string&>() == "[[#" + target.id + "]]") return std::nullopt;

    ReferenceIssue issue = make_issue(source, record, target, ReferenceIssueKind::AmbiguousFieldReference);
    std::string object_desc = "object with __id '" + target.id + "'";
    std::string field_desc = "field '" + std::string(field) + "' on object '" + std::string(owner_id) +
                             "' (value: " + value_text(*value) + ")";
    issue.message = "Reference '" + std::string(record.target) +
                    "' cannot be unequivocally resolved to an object or a field: " + object_desc + "; " + field_desc;
    issue.candidates.push_back(std::move(object_desc));
    issue.candidates.push_back(std::move(field_desc));
    return issue;
  }

  // Fills the parts common to all issue kinds; `message` and `candidates` are left to the caller.
  // `reference` is put together from the target without its "#", so it can differ from the text in
  // the file.
  static ReferenceIssue make_issue(const Source& source, const Record& record, const db::ReferenceTarget& target,
                                   ReferenceIssueKind kind) {
    ReferenceIssue issue;
    issue.file = std::string(source.file);
    issue.object_id = std::string(source.id);
    issue.reference = "[[" + std::string(record.target) + "]]";
    issue.target = target.id;
    issue.line = record.line;
    issue.start_col = record.start_col;
    issue.end_col = record.end_col;
    issue.kind = kind;
    return issue;
  }

  Tables tables_;
  const FileLines* file_lines_;
};

}  // namespace

std::string_view reference_issue_kind_text(ReferenceIssueKind kind) {
  switch (kind) {
    case ReferenceIssueKind::BrokenLink: return "broken_link";
    case ReferenceIssueKind::AmbiguousReference: return "ambiguous_reference";
    case ReferenceIssueKind::AmbiguousFieldReference: return "ambiguous_field_reference";
  }
  // Reached only for a value that none of the cases names; reference_issue_code falls back to the
  // broken-link entry in the same way.
  return "broken_link";
}

std::string_view reference_issue_code(ReferenceIssueKind kind) {
  switch (kind) {
    case ReferenceIssueKind::BrokenLink: return "ZYMC001";
    case ReferenceIssueKind::AmbiguousReference: return "ZYMC002";
    case ReferenceIssueKind::AmbiguousFieldReference: return "ZYMC009";
  }
  return "ZYMC001";
}

// `all_objects` supplies the possible targets, while only `objects` have their references checked,
// so a subset can be scanned against the whole workspace. Issues come out in the order of
// `objects`, then of the references within each. With a null `file_lines`, no reference is excused
// as inline code.
std::vector<ReferenceIssue> scan_references(std::span<const Json> all_objects, std::span<const Json> objects,
                                            const FileLines* file_lines) {
  const Scanner scanner(all_objects, file_lines);
  std::vector<ReferenceIssue> issues;
  for (const Json& object : objects) {
    if (object.is_object()) scanner.scan_object(object, issues);
  }
  return issues;
}

}  // namespace zymc::core
