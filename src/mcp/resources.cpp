#include "mcp/resources.hpp"

#include <exception>
#include <optional>

#include "mcp/core_calls.hpp"
#include "mcp/envelope.hpp"
#include "mcp/guide.hpp"
#include "mcp/tool_result.hpp"
#include "ops/index_context.hpp"
#include "unicode/unicode.hpp"

namespace zymc::mcp {
namespace {

constexpr std::string_view kJson = "application/json";
constexpr std::string_view kMarkdown = "text/markdown";
constexpr std::string_view kObjectPrefix = "zymc://object/";

Json descriptor(std::string_view uri, std::string_view name, std::string_view description, std::string_view mime) {
  Json d = Json::object();
  d["uri"] = uri;
  d["name"] = name;
  d["description"] = description;
  d["mimeType"] = mime;
  return d;
}

Json contents(const std::string& uri, std::string_view mime, std::string text) {
  Json item = Json::object();
  item["uri"] = uri;
  item["mimeType"] = mime;
  item["text"] = std::move(text);
  Json answer = Json::object();
  answer["contents"] = Json::array({std::move(item)});
  return answer;
}

// The envelope travels as a string inside "text", not as nested JSON, so a client has to parse
// that text once more.
Json json_contents(const std::string& uri, const Json& envelope) {
  return contents(uri, kJson, json::dump(envelope, true));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first "path=" piece of the query, decoded.
std::optional<std::string> query_path(std::string_view query) {
  // Splitting comes before decoding, so an escaped ampersand stays inside its value:
  // "a=1&path=x%26y&path=z" gives "x&y", and the second path is ignored.
  std::size_t start = 0;
  for (;;) {
    const std::size_t amp = query.find('&', start);
    const std::string_view piece = query.substr(start, amp == std::string_view::npos ? query.npos : amp - start);
    if (piece.starts_with("path=")) return percent_decode(piece.substr(5));
    if (amp == std::string_view::npos) return std::nullopt;
    start = amp + 1;
  }
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", bytes C3 A9, counts
// as 1. The count is right only for valid UTF-8, which percent_decode provides.
std::size_t scalar_count(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" passes because its last index is 2, while a
    // final "%4" is kept as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  // Sanitizing waits until all bytes are gathered, because one character may span several escapes:
  // "%C3%A9" is valid only as a pair.
  return unicode::sanitize_utf8(bytes);
}

Json list_resources() {
  Json list = Json::array();
  list.push_back(descriptor("zymc://guide", "ZYMC Agent Guide",
                            "Complete ZYM.md format guide for AI agents (static, build-embedded)", kMarkdown));
  list.push_back(descriptor(
      "zymc://tree", "Workspace Tree",
      "Workspace node stream (keyset-paginated, flat). Append ?path=<dir> to select the workspace.", kJson));
  list.push_back(descriptor("zymc://object/{id}", "Object Description",
                            "Full object card for a given ID. URI: zymc://object/<id>?path=<dir>.", kJson));
  list.push_back(descriptor("zymc://diagnostics", "Workspace Diagnostics",
                            "Broken-link validation diagnostics. Append ?path=<dir> to select the workspace.", kJson));
  Json answer = Json::object();
  answer["resources"] = std::move(list);
  return answer;
}

Json read_resource(const std::string& uri, const ops::ServeSettings& settings) {
  const std::size_t q = uri.find('?');
  const std::string_view base = std::string_view(uri).substr(0, q);
  const std::optional<std::string> path =
      q == std::string::npos ? std::nullopt : query_path(std::string_view(uri).substr(q + 1));

  // Left unset here: each branch below either sets it or returns, and a new branch must do the
  // same before the switch reads it.
  enum class Kind { Tree, Diagnostics, Object } kind;
  std::string object_id;
  if (base == "zymc://guide") return contents(uri, kMarkdown, std::string(agent_guide()));
  if (base == "zymc://tree") {
    kind = Kind::Tree;
  } else if (base == "zymc://diagnostics") {
    kind = Kind::Diagnostics;
  } else if (base.starts_with(kObjectPrefix)) {
    kind = Kind::Object;
    // Decoding precedes trimming, so escaped blanks such as "%20" at the ends go too, and an id
    // made only of them is refused as empty.
    object_id = std::string(unicode::trim(percent_decode(base.substr(kObjectPrefix.size()))));
    if (object_id.empty() || scalar_count(object_id) > kMaxResourceIdLength) {
      return json_contents(uri, error_envelope(ops::ErrorCode::InvalidArgument,
                                               "object id must be a non-empty id of at most 4096 characters"));
    }
  } else {
    return json_contents(uri,
                         error_envelope(ops::ErrorCode::InvalidArgument, "unknown resource: " + std::string(base)));
  }

  // Checked after the resource name, so an unknown URI is reported as unknown even without a path.
  // An empty "?path=" counts as missing.
  if (!path || path->empty()) {
    return json_contents(uri, error_envelope(ops::ErrorCode::InvalidArgument,
                                             "missing 'path' (append ?path=<dir> to the resource URI)"));
  }
  auto loaded = ops::load_index_context(*path, settings);
  if (auto* failed = std::get_if<ops::Error>(&loaded)) return json_contents(uri, error_envelope(*failed));
  Json envelope;
  try {
    const ops::IndexContext context = std::move(std::get<ops::IndexContext>(loaded));
    switch (kind) {
      case Kind::Tree:
        envelope = tree_page(context, std::nullopt, std::nullopt, std::nullopt);  // the first page, 200 nodes
        break;
      case Kind::Diagnostics:
        envelope = validate_in_context(context, std::nullopt);
        break;
      case Kind::Object:
        envelope = describe_in_context(context, object_id);
        break;
    }
  } catch (const std::exception& e) {
    // A read answers every failure inside its content.
    envelope = internal_error_envelope(e.what());
  }
  return json_contents(uri, envelope);
}

}  // namespace zymc::mcp
