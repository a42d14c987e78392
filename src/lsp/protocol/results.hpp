// The typed results of the requests the server answers and of what it sends: ranges and
// locations, hovers, completion items, symbols, edits, diagnostics, quick fixes, the
// answers of the workspace commands, the capabilities it announces and the messages it
// shows. The features and the session fill them; lsp/protocol/write spells them out as the
// protocol's JSON.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/json.hpp"

namespace zymc::lsp::protocol {

// A protocol position: 0-based line, UTF-16 character.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  bool operator==(const Position&) const = default;
};

struct Range {
  Position start;
  Position end;
  bool operator==(const Range&) const = default;
};

// A range on one line, from `start` to `end`.
inline Range line_range(std::uint32_t line, std::uint32_t start, std::uint32_t end) {
  return Range{{line, start}, {line, end}};
}

struct Location {
  std::string uri;
  Range range;
};

// A location on one line.
inline Location location(std::string uri, std::uint32_t line, std::uint32_t start, std::uint32_t end) {
  return Location{std::move(uri), line_range(line, start, end)};
}

// A Hover whose contents are Markdown, without a range.
struct Hover {
  std::string markdown;
};

// A completion item, its texts viewed where they are kept (see CompletionList).
struct CompletionItem {
  std::string_view label;
  int kind = 0;
  std::optional<std::string_view> detail;
  std::optional<std::string_view> documentation;
};

// The items of a completion, made one at a time as they are written, so that a list of
// every id of a workspace is never held as items: `each` calls `take` with every item in
// order, and an item's texts stay valid during the call. The function keeps what the
// items are made of (such as the workspace's rows, and the lock that keeps them as they
// are) until it goes.
struct CompletionList {
  using Take = std::function<void(const CompletionItem& item)>;
  std::function<void(const Take& take)> each;
};

struct SymbolInformation {
  std::string name;
  int kind = 0;
  Location location;
  std::optional<std::string> container_name;
};

// A DocumentSymbol; `children` is left out when there are none.
struct DocumentSymbol {
  std::string name;
  std::optional<std::string> detail;
  int kind = 0;
  Range range;
  Range selection_range;
  std::vector<DocumentSymbol> children;
};

struct TextEdit {
  Range range;
  std::string new_text;
  bool operator==(const TextEdit&) const = default;
};

// A WorkspaceEdit with `changes`: each document's edits, documents in the order given.
struct WorkspaceEdit {
  std::vector<std::pair<std::string, std::vector<TextEdit>>> changes;
};

// The answer of prepareRename: the range to rename and the text it shows.
struct PrepareRename {
  Range range;
  std::string placeholder;
};

// A Diagnostic as the server publishes them: severity Error, source "zymc", a text code.
struct Diagnostic {
  Range range;
  std::string code;
  std::string message;
};

// A quick-fix CodeAction that replaces the range of one diagnostic the editor sent (range
// and diagnostic kept as sent) in one document.
struct QuickFix {
  std::string title;
  Json diagnostic;
  std::string uri;
  Json range;
  std::string new_text;
};

// The answer of the workspace SQL command.
struct SqlQueryAnswer {
  enum class Outcome { NoQuery, Failed, Ran };
  Outcome outcome = Outcome::NoQuery;
  std::string error;  // Failed
  // Ran:
  std::vector<std::string> columns;
  std::vector<std::vector<Json>> rows;
  std::string table;
  std::int64_t objects = 0;
  std::int64_t edges = 0;

  static SqlQueryAnswer failed(std::string message) {
    SqlQueryAnswer answer;
    answer.outcome = Outcome::Failed;
    answer.error = std::move(message);
    return answer;
  }
};

// The answer of workspace/executeCommand: null, a tree of the workspaces (a JSON value
// the tree builders make), or the SQL command's answer.
using CommandAnswer = std::variant<std::monostate, Json, SqlQueryAnswer>;

// The capabilities the server announces at initialize: text synchronisation (opening and
// closing, whole texts, saves with their text) always, each other one when it is set.
struct ServerCapabilities {
  bool hover = false;
  std::optional<std::vector<std::string>> completion_triggers;  // the trigger characters
  bool definition = false;
  bool references = false;
  bool document_symbol = false;
  bool workspace_symbol = false;
  bool code_action = false;
  bool rename = false;  // with prepareRename
  std::optional<std::vector<std::string>> commands;  // the commands announced
};

// The answer of initialize.
struct InitializeResult {
  ServerCapabilities capabilities;
};

// window/logMessage and window/showMessage types.
enum class MessageType { Error = 1, Warning = 2, Info = 3, Log = 4 };

// The params of window/logMessage and window/showMessage.
struct WindowMessage {
  MessageType type = MessageType::Info;
  std::string message;
};

}  // namespace zymc::lsp::protocol
