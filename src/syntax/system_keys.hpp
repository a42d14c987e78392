// The names of the system keys that the parser and the loader write into objects, and of
// the system kinds. A key that begins with "__" is a system key; every other key, the
// empty key and one-character keys included, is a user field.
#pragma once

#include <string_view>

namespace zymc::keys {

inline constexpr char kId[] = "__id";
inline constexpr char kLocalId[] = "__local_id";
inline constexpr char kKind[] = "__kind";
inline constexpr char kLabel[] = "__label";
// A heading's text as written, marks and annotations included, when its label does not
// give it back (full format only).
inline constexpr char kHeadingSource[] = "__heading_source";
// The underline of a heading underlined with "=", as written, beside its text as written
// (full format only).
inline constexpr char kHeadingUnderline[] = "__heading_underline";
inline constexpr char kLevel[] = "__level";
inline constexpr char kLine[] = "__line";
inline constexpr char kFile[] = "__file";
inline constexpr char kWorkspace[] = "__workspace";
inline constexpr char kNamespace[] = "__namespace";
inline constexpr char kParent[] = "__parent";
inline constexpr char kParentField[] = "__parent_field";
inline constexpr char kContainer[] = "__container";
inline constexpr char kHasExplicitId[] = "__has_explicit_id";
inline constexpr char kIsArrayElement[] = "__is_array_element";
inline constexpr char kReferences[] = "__references";
inline constexpr char kComments[] = "__comments";
inline constexpr char kSyntax[] = "__syntax";
inline constexpr char kTypes[] = "__types";
inline constexpr char kLabels[] = "__labels";
// The headings of fields written as headings, as written, where their labels do not give
// them back (full format only).
inline constexpr char kHeadingSources[] = "__heading_sources";
// The cells of a table row as written, by column, where the values read do not give them
// back (full format only).
inline constexpr char kCellSources[] = "__cell_sources";
// The header cells of that row's table as written, by column, likewise.
inline constexpr char kColumnSources[] = "__column_sources";
// The cells of a table row beyond its table's columns, which a reader drops, as written
// (full format only).
inline constexpr char kCellsBeyond[] = "__cells_beyond";
// The delimiter cells of that row's table as written, where one aligns its column with
// ":" and there is one per header cell (full format only).
inline constexpr char kColumnAligns[] = "__column_aligns";
// The info text of the fence of each "yaml" or "json" field read as data, where it is not
// the field's type word (full format only).
inline constexpr char kFenceInfos[] = "__fence_infos";
// The marker of that fence (its run of backticks or tildes), where it is not three
// backticks (full format only).
inline constexpr char kFenceMarks[] = "__fence_marks";
// The value text of each field as written, where printing the value may not give it back
// (full format only): an inline field's number spelled otherwise ("09", "1.50"), the lines
// of the block of a "yaml" or "json" field read as data (comments and spellings there).
inline constexpr char kValueSources[] = "__value_sources";
// The list marker of each field line written with "*" or "+", and the marks of the items
// of each list field where one is written so or writes its ticked box "[X]": one marker
// per item, each followed by "X" for such a box (full format only).
inline constexpr char kItemMarks[] = "__item_marks";
inline constexpr char kPositions[] = "__positions";
inline constexpr char kCodeFences[] = "__code_fences";
// Inside `__syntax`: the element kind of an object array written as sub-headings.
inline constexpr char kArrayKind[] = "__array_kind";
// Element kind of each object-array field that has no element (full format only).
inline constexpr char kArrayKinds[] = "__array_kinds";
// The field type named by the heading of each "yaml" or "json" field whose section read as
// text (full format only).
inline constexpr char kAnnotatedTypes[] = "__annotated_types";
// The `after` of a comment that directly follows its heading (not a key itself).
inline constexpr char kSelf[] = "__self";

// True when `key` names a system key: its first two characters are both "_".
constexpr bool is_system_key(std::string_view key) { return key.size() >= 2 && key[0] == '_' && key[1] == '_'; }

}  // namespace zymc::keys

namespace zymc::kinds {

inline constexpr char kWorkspace[] = "__Workspace";
inline constexpr char kNamespace[] = "__Namespace";
inline constexpr char kDocument[] = "__Document";
inline constexpr char kTextBlock[] = "__TextBlock";
inline constexpr char kParsingError[] = "__ParsingError";
// The kind of an object whose heading names none.
inline constexpr char kObject[] = "__Object";

}  // namespace zymc::kinds
