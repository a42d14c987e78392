/*
 * Answers a definition request by trying several answers, the more specific ones first. A heading
 * under the cursor answers for itself; otherwise the reference there decides: a target with a
 * colon goes to qualified_target, one that splits into owner and field goes to field_line, and
 * what neither settles is resolved as a plain id. Both helpers take the workspace index lock
 * themselves, so they must be called without it. Stored lines count from one and pass through
 * usable_line before they are used as protocol lines.
 */
#include "lsp/features/definition.hpp"

#include <optional>
#include <string>
#include <vector>

#include "lsp/document_loading.hpp"
#include "lsp/features/request.hpp"
#include "lsp/params.hpp"
#include "lsp/positions.hpp"
#include "lsp/target_resolution.hpp"
#include "lsp/workspace_index.hpp"
#include "refs/object_keys.hpp"
#include "refs/resolve.hpp"
#include "syntax/reference_text.hpp"

namespace zymc::lsp::features {

namespace {

// A usable stored line as a protocol line: a non-negative integer minus one.
std::optional<std::uint32_t> usable_line(const Json* value) {
  // Null is accepted, so callers can hand over the result of a key lookup without testing it
  // first.
  std::uint64_t stored = 0;
  if (value == nullptr || !refs::read_unsigned(value, stored)) return std::nullopt;
  return protocol_line(stored);
}

std::optional<std::uint32_t> object_heading_line(const Json& object) {
  return usable_line(refs::find_key(object, "__line"));
}

// The range runs from column 0 to `width`, so the width must be measured on the same line of the
// same document that is named here.
protocol::Location whole_line(const std::string& uri, std::uint32_t line, std::uint32_t width) {
  return protocol::location(uri, line, 0, width);
}

// The parts of a target split at every ":".
std::vector<std::string_view> colon_parts(std::string_view text) {
  // The parts are views into `text` and must not outlive it. There is at least one part even for
  // empty text, which makes front() and back() valid for the caller; "a::b" gives "a", "" and "b".
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t colon = text.find(':', from);
    parts.push_back(text.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
    if (colon == std::string_view::npos) return parts;
    from = colon + 1;
  }
}

// A workspace-qualified reference ("ws:ns:id", "ws:id"): the object with that exact id in
// the one workspace that declares the id. Absent when no workspace declares it (the plain
// step decides then); no location when the workspace is not unique or has no such
// object.
std::optional<std::optional<protocol::Location>> qualified_target(const LspServer& server, std::string_view bare) {
  // For "ws:ns:id" the first part picks the workspace and the last one the object. The outer
  // optional says whether this step decides at all, the inner one whether it found a location.
  const std::vector<std::string_view> parts = colon_parts(bare);
  std::shared_lock lock(server.workspace_index.mutex);
  const LspWorkspaceIndex& index = server.workspace_index.value;
  // This test has to precede workspace_by_id: an undeclared id hands the reference on to the plain
  // step, while a null workspace for a declared id ends the search.
  if (!index.by_id.contains(std::string(parts.front()))) return std::nullopt;
  const LspWorkspace* ws = workspace_by_id(index, parts.front());
  // Returning this gives a filled outer optional around an empty inner one, "decided, but nowhere
  // to go". Returning std::nullopt instead would send the caller on to plain resolution.
  const std::optional<protocol::Location> none;
  if (ws == nullptr) return none;
  auto objects = ws->id_map.find(std::string(parts.back()));
  if (objects == ws->id_map.end() || objects->second.empty()) return none;
  const Json& object = objects->second.front();
  const auto uri = object_file_uri(*ws, object);
  const auto line = object_heading_line(object);
  if (!uri || !line) return none;
  return whole_line(*uri, *line, cached_line_length(server, *uri, *line));
}

// The line of the field F of the owner: a child object made for it, else the heading above
// the field's own line, else the owner's heading.
std::optional<std::uint32_t> field_line(const LspServer& server, const std::string& request_uri,
                                        const std::string& target_uri, const Json& owner, const std::string& field) {
  const std::string owner_id(refs::text_field(owner, "__id"));
  {
    // The lock lives in its own block, so it is released before the document text is split and
    // walked further down.
    std::shared_lock lock(server.workspace_index.mutex);
    // The workspace is chosen by the document that asks, not by the one that holds the owner. The
    // cached target document is searched for children only when no workspace is found.
    if (const LspWorkspace* ws = workspace_for_uri(request_uri, server.workspace_index.value.by_root)) {
      for (const auto& [id, objects] : ws->id_map) {
        for (const PackedView stored : objects.views()) {
          // Only an object whose parent is the owner is read whole.
          if (syntax::reference_target(stored.text("__parent")) != owner_id) continue;
          const Json o = stored.json();
          if (!is_child_for_field(o, owner_id, field)) continue;
          if (auto line = object_heading_line(o); line && o.is_object()) return line;
          // Leaves the inner loop only: once a matching child has no usable line, the other
          // objects under the same id are passed over and the walk goes on with the next id.
          break;
        }
      }
    } else if (const auto cached = server.documents.find(target_uri)) {
      for (const Json& o : cached->document->parsed_objects) {
        if (!is_child_for_field(o, owner_id, field) || !o.is_object()) continue;
        if (auto line = object_heading_line(o)) return line;
      }
    }
  }
  // No child answered, so the owner's own record of where each field stands is used: an object
  // keyed by field name whose entries carry a "line".
  const Json* positions = refs::find_key(owner, "__positions");
  const Json* position = positions != nullptr && positions->is_object() ? refs::find_key(*positions, field) : nullptr;
  if (position != nullptr && position->is_object()) {
    if (auto q = usable_line(refs::find_key(*position, "line"))) {
      if (const auto cached = server.documents.find(target_uri)) {
        const std::vector<std::string> lines = text_lines(cached->document->text);
        // The stored line may lie past the end of the cached text; then the walk is skipped and
        // the stored line itself is the answer.
        if (*q < lines.size()) {
          // Counts down without wrapping the unsigned index: the test comes before the decrement
          // takes effect in the body, so for *q = 2 the body sees 2, 1 and 0 and then stops.
          for (std::uint32_t l = *q + 1; l-- > 0;) {
            if (is_heading_line(lines[l])) return l;
          }
        }
      }
      // Reached when the target is not cached, is shorter than the stored line, or has no heading
      // at or above it.
      return q;
    }
  }
  return object_heading_line(owner);
}

}  // namespace

std::optional<protocol::Location> goto_definition(LspServer& server, const protocol::PositionParams& params) {
  const auto request = open_position_request(server, params, "GotoDefinition at",
                                             "Document not found (not in cache and failed to load from disk)");
  if (!request) return std::nullopt;
  // This pointer and the next one refer to what `request` holds, so `request` has to stay in scope
  // until the function returns.
  const Cursor* cursor = &request->cursor;
  const OpenDocument* document = request->document.get();
  const std::string& uri = cursor->uri;

  // On a heading, the id or the Kind of its annotation answers the heading itself.
  if (const auto line = text_line(document->text, cursor->line); line && is_heading_line(*line)) {
    if (const auto id = annotation_id_at(*line, cursor->character)) {
      log_line("[zymc]   Cursor on ID '" + *id + "' in definition");
      return whole_line(uri, cursor->line, utf16_width(*line));
    }
    if (const auto kind = kind_at_position(document->text, cursor->line, cursor->character)) {
      log_line("[zymc]   Cursor on Kind '" + *kind + "' in definition");
      return whole_line(uri, cursor->line, utf16_width(*line));
    }
  }

  log_line("[zymc]   Document has " + std::to_string(document->reference_spans.size()) + " references");
  const ReferenceSpan* span = reference_at(*document, cursor->line, cursor->character);
  if (span == nullptr) {
    log_line("[zymc]   No reference at position");
    return std::nullopt;
  }
  log_line("[zymc]   Found reference: " + log_quoted(recorded_target(*span)) + " at line " + std::to_string(span->line) +
           " cols " + std::to_string(span->start_col) + "-" + std::to_string(span->end_col));

  const std::string_view bare = bare_target(span->target);

  if (bare.find(':') != std::string_view::npos) {
    // A decided answer is returned even when it holds no location, so such a reference never
    // reaches the plain step below.
    if (auto answer = qualified_target(server, bare)) return std::move(*answer);
  } else if (const auto split = refs::split_field_reference(bare)) {
    const std::string field(split->second);
    if (auto owner = resolve_reference_target(server, uri, split->first)) {
      // An owner that comes without a uri is taken to be in the requesting document.
      const std::string target_uri = owner->uri.value_or(uri);
      // The field must really exist on the owner and must not be a "__" system key. Otherwise the
      // whole reference is still tried as a plain id below.
      if (owner->object.is_object() && refs::find_key(owner->object, field) != nullptr && !field.starts_with("__")) {
        if (auto line = field_line(server, uri, target_uri, owner->object, field)) {
          return whole_line(target_uri, *line, cached_line_length(server, target_uri, *line));
        }
      }
    }
  }

  const std::string id = refs::reference_local_id(span->target);
  // Kept in a named variable because the call below receives a view into this string.
  const std::optional<std::string> ns = refs::reference_namespace(span->target);
  auto target = resolve_reference_target(server, uri, id,
                                         ns ? std::optional<std::string_view>(*ns) : std::nullopt);
  if (!target) return std::nullopt;
  const auto line = object_heading_line(target->object);
  if (!line) return std::nullopt;
  const std::string target_uri = target->uri.value_or(uri);
  return whole_line(target_uri, *line, cached_line_length(server, target_uri, *line));
}

}  // namespace zymc::lsp::features
