// The params of the requests the server answers, read from the request's JSON in one
// place: members read without trusting their shape, and the typed params of each request
// (a position, references, rename, symbols, code actions, commands).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "lsp/protocol/errors.hpp"

namespace zymc::lsp::protocol {

// The member of an object, or null when `value` is no object or lacks it.
const Json* member(const Json& value, std::string_view key);

// The member as a text, or absent.
std::optional<std::string> text_member(const Json& value, std::string_view key);

// The member as a non-negative integer, or 0.
std::uint64_t unsigned_member(const Json& value, std::string_view key);

// params.textDocument.uri as a text, or absent.
std::optional<std::string> text_document_uri(const Json& params);

// The largest line or character of a protocol position (a protocol unsigned integer).
inline constexpr std::uint32_t kMaxPositionNumber = 2147483647;

// The document and the position of a request: params.textDocument.uri and
// params.position (0-based line and UTF-16 character). Hover, definition, completion and
// prepareRename read nothing else.
struct PositionParams {
  std::string uri;
  std::uint32_t line = 0;
  std::uint32_t character = 0;
};

// textDocument/references: the position, and context.includeDeclaration (true only when
// it is the boolean true).
struct ReferenceParams {
  PositionParams position;
  bool include_declaration = false;
};

// textDocument/rename: the position, and newName when it is a text.
struct RenameParams {
  PositionParams position;
  std::optional<std::string> new_name;
};

// textDocument/documentSymbol: the document.
struct DocumentParams {
  std::string uri;
};

// workspace/symbol: the query, empty when it is absent or not a text.
struct WorkspaceSymbolParams {
  std::string query;
};

// A diagnostic of a code action's context: as sent, and the members a quick fix reads.
struct ContextDiagnostic {
  Json sent;
  std::optional<std::string> code;     // when it is a text
  std::optional<std::string> message;  // when it is a text
  std::optional<Json> range;           // as sent, when there is one
};

// textDocument/codeAction: the document and the diagnostics of the context, in order.
struct CodeActionParams {
  std::string uri;
  std::vector<ContextDiagnostic> diagnostics;
};

// The arguments of the command "zymc.getWorkspaceTree": the tree's mode, the last argument
// when it is a text.
struct WorkspaceTreeArguments {
  std::optional<std::string> mode;
};

// The arguments of the command "zymc.runSqlQuery": the SQL (empty when the first argument
// is no text), then the document the editor names and the scope, each when it is a text.
struct SqlQueryArguments {
  std::string sql;
  std::optional<std::string> document_uri;
  std::optional<std::string> scope;
};

// workspace/executeCommand: the command (empty when absent), its arguments as sent (an
// empty list unless they are a list), and those arguments as each command reads them.
struct ExecuteCommandParams {
  std::string command;
  Json arguments = Json::array();
  WorkspaceTreeArguments tree;
  SqlQueryArguments sql;
};

// Each reader gives nothing when the request names no document (the request is then
// answered null), and throws InvalidParams for a position that is missing, or whose line
// or character is not a whole number from 0 to kMaxPositionNumber.
std::optional<PositionParams> read_position_params(const Json& params);
std::optional<ReferenceParams> read_reference_params(const Json& params);
std::optional<RenameParams> read_rename_params(const Json& params);
std::optional<DocumentParams> read_document_params(const Json& params);
// Nothing also when the context holds no list of diagnostics.
std::optional<CodeActionParams> read_code_action_params(const Json& params);
// Always given.
std::optional<WorkspaceSymbolParams> read_workspace_symbol_params(const Json& params);
std::optional<ExecuteCommandParams> read_execute_command_params(const Json& params);

}  // namespace zymc::lsp::protocol
