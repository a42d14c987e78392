/*
 * Frames both ends of a workspace tool call: a path becomes a loaded context, and an envelope
 * becomes the tool result. Failures on the way in are built as envelopes too, so they leave in the
 * same shape as a failed operation.
 */
#include "mcp/tool_result.hpp"

#include "mcp/envelope.hpp"
#include "unicode/unicode.hpp"

namespace zymc::mcp {

Json text_tool_result(std::string text, bool is_error) {
  Json item = Json::object();
  item["type"] = "text";
  item["text"] = std::move(text);
  Json result = Json::object();
  result["content"] = Json::array({std::move(item)});
  result["isError"] = is_error;
  return result;
}

Json internal_error_envelope(std::string_view what) {
  return error_envelope(ops::ErrorCode::InternalError, "internal error: " + std::string(what));
}

Json envelope_to_tool_result(const Json& envelope) {
  const auto success = envelope.is_object() ? envelope.find("success") : envelope.end();
  // The object test comes first, so the end iterator of a non-object is never dereferenced.
  const bool ok = envelope.is_object() && success != envelope.end() && *success == true;
  return text_tool_result(json::dump(envelope, false), !ok);
}

std::variant<ops::IndexContext, Json> open_tool_context(std::string_view path, const ops::ServeSettings& settings) {
  // Trimming comes before the empty test, so a path of blanks alone is refused without a load.
  const std::string_view trimmed = unicode::trim(path);
  if (trimmed.empty()) {
    return envelope_to_tool_result(error_envelope(ops::ErrorCode::InvalidArgument, "path must not be empty"));
  }
  auto loaded = ops::load_index_context(trimmed, settings);
  if (auto* failed = std::get_if<ops::Error>(&loaded)) return envelope_to_tool_result(error_envelope(*failed));
  return std::move(std::get<ops::IndexContext>(loaded));
}

}  // namespace zymc::mcp
