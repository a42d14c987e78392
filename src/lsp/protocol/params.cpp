/*
 * Turns the JSON params of requests into the typed structs that features take. An empty result
 * means that the request names no document (or, for code actions, carries no list of diagnostics),
 * and `answer` then replies null; a bad position throws `InvalidParams` instead. The reference and
 * rename readers build on `read_position_params` and so inherit both outcomes. Optional members of
 * the wrong type are mostly read as absent, not refused.
 */
#include "lsp/protocol/params.hpp"

#include <cmath>

#include "refs/object_keys.hpp"

namespace zymc::lsp::protocol {

const Json* member(const Json& value, std::string_view key) { return refs::find_key(value, key); }

std::optional<std::string> text_member(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  if (m == nullptr || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::uint64_t unsigned_member(const Json& value, std::string_view key) {
  std::uint64_t out = 0;
  return refs::read_unsigned(member(value, key), out) ? out : 0;
}

std::optional<std::string> text_document_uri(const Json& params) {
  const Json* document = member(params, "textDocument");
  return document != nullptr ? text_member(*document, "uri") : std::nullopt;
}

namespace {

// A member of a position: a whole number from 0 to kMaxPositionNumber (a number written
// with a fraction of zero counts).
std::uint32_t position_number(const Json& position, std::string_view key) {
  const Json* value = member(position, key);
  // Built before the checks so that each refusal can name the member, such as "position.line".
  const std::string what = "position." + std::string(key);
  if (value == nullptr) throw InvalidParams("Invalid params: " + what + " is missing");
  if (value->is_number_unsigned() || value->is_number_integer()) {
    if (value->is_number_integer() && !value->is_number_unsigned() && value->get<std::int64_t>() < 0) {
      throw InvalidParams("Invalid params: " + what + " is negative");
    }
    // A signed value is known to be non-negative by now, so the cast to unsigned keeps it.
    const std::uint64_t n = value->is_number_unsigned() ? value->get<std::uint64_t>()
                                                        : static_cast<std::uint64_t>(value->get<std::int64_t>());
    if (n > kMaxPositionNumber) throw InvalidParams("Invalid params: " + what + " is too large");
    return static_cast<std::uint32_t>(n);
  }
  if (value->is_number_float()) {
    const double d = value->get<double>();
    if (!std::isfinite(d) || d != std::floor(d)) throw InvalidParams("Invalid params: " + what + " is not a whole number");
    if (d < 0) throw InvalidParams("Invalid params: " + what + " is negative");
    // Both bounds are tested before the cast, since converting a double that does not fit the
    // integer type is undefined. -0.0 passes and gives 0.
    if (d > kMaxPositionNumber) throw InvalidParams("Invalid params: " + what + " is too large");
    return static_cast<std::uint32_t>(d);
  }
  throw InvalidParams("Invalid params: " + what + " is not a number");
}

}  // namespace

std::optional<PositionParams> read_position_params(const Json& params) {
  auto uri = text_document_uri(params);
  // Tested before the position: a request without a document gives nothing even when its position
  // is malformed too.
  if (!uri) return std::nullopt;
  const Json* position = member(params, "position");
  if (position == nullptr || !position->is_object()) throw InvalidParams("Invalid params: position is missing");
  PositionParams out;
  out.uri = std::move(*uri);
  out.line = position_number(*position, "line");
  out.character = position_number(*position, "character");
  return out;
}

std::optional<ReferenceParams> read_reference_params(const Json& params) {
  auto position = read_position_params(params);
  if (!position) return std::nullopt;
  const Json* context = member(params, "context");
  const Json* include = context != nullptr ? member(*context, "includeDeclaration") : nullptr;
  // A missing context, a missing flag or one that is not a boolean counts as false; only a JSON
  // true asks for the declaration.
  return ReferenceParams{std::move(*position), include != nullptr && include->is_boolean() && include->get<bool>()};
}

std::optional<RenameParams> read_rename_params(const Json& params) {
  auto position = read_position_params(params);
  if (!position) return std::nullopt;
  // The new name stays optional: a missing one, or one that is no string, does not stop the
  // reading, and the feature receives it as absent.
  return RenameParams{std::move(*position), text_member(params, "newName")};
}

std::optional<DocumentParams> read_document_params(const Json& params) {
  auto uri = text_document_uri(params);
  if (!uri) return std::nullopt;
  return DocumentParams{std::move(*uri)};
}

std::optional<CodeActionParams> read_code_action_params(const Json& params) {
  auto uri = text_document_uri(params);
  const Json* context = member(params, "context");
  const Json* diagnostics = context != nullptr ? member(*context, "diagnostics") : nullptr;
  // An empty array is accepted and gives params with no diagnostics; a missing or differently
  // typed list gives no params at all.
  if (!uri || diagnostics == nullptr || !diagnostics->is_array()) return std::nullopt;
  CodeActionParams out{std::move(*uri), {}};
  out.diagnostics.reserve(diagnostics->size());
  for (const Json& sent : *diagnostics) {
    const Json* range = member(sent, "range");
    // The diagnostic is kept whole beside the parts read from it. A numeric code is absent in
    // `code` but still present in that copy, and the range is copied without a check of its shape.
    out.diagnostics.push_back(ContextDiagnostic{sent, text_member(sent, "code"), text_member(sent, "message"),
                                                range != nullptr ? std::optional<Json>(*range) : std::nullopt});
  }
  return out;
}

std::optional<WorkspaceSymbolParams> read_workspace_symbol_params(const Json& params) {
  // A result is given for whatever params arrive: a missing query, or one that is no string,
  // becomes the empty text.
  return WorkspaceSymbolParams{text_member(params, "query").value_or("")};
}

namespace {

// The argument at `index` when it is a text.
std::optional<std::string> text_argument(const Json& arguments, std::size_t index) {
  if (index >= arguments.size() || !arguments[index].is_string()) return std::nullopt;
  return arguments[index].get<std::string>();
}

}  // namespace

std::optional<ExecuteCommandParams> read_execute_command_params(const Json& params) {
  ExecuteCommandParams out;
  out.command = text_member(params, "command").value_or("");
  const Json* arguments = member(params, "arguments");
  // Arguments that are no array are ignored, leaving the default that the struct gives its list.
  if (arguments != nullptr && arguments->is_array()) out.arguments = *arguments;
  const Json& list = out.arguments;
  // The same list is read in two ways without looking at the command's name: the last argument as
  // the tree's mode, the first three as the SQL query's. With ["a", "b"] the mode is "b" and the
  // SQL arguments are "a", "b" and absent.
  if (!list.empty()) out.tree.mode = text_argument(list, list.size() - 1);
  out.sql = SqlQueryArguments{text_argument(list, 0).value_or(""), text_argument(list, 1), text_argument(list, 2)};
  return out;
}

}  // namespace zymc::lsp::protocol
