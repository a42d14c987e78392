// Completion inside an open "[[": kind names after "[[id:", object ids after "[[" or "[[#",
// the ids of one file after "[[file#", and the members of a kind or of an object after a
// "." or a ":". Candidates come from the workspace that holds the document, else from the
// document's own objects.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/protocol/params.hpp"
#include "lsp/protocol/results.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::features {

// What the text after the last open "[[" asks for.
struct CompletionMode {
  enum Kind { Id, File, KindName, Qualified } kind = Id;
  std::string prefix;  // Id and File: the id prefix; Qualified: the text after the split
  std::string left;    // File: the file part; Qualified: the kind or owner id
  bool operator==(const CompletionMode&) const = default;
};

// The mode for the text after "[[" (the annotation or reference typed so far).
CompletionMode completion_mode(std::string_view after_bracket);

// True when the characters of `query` occur in `text` in order (not necessarily adjacent).
bool is_fuzzy_match(std::string_view query, std::string_view text);

// textDocument/completion: the items sorted by label, or nothing when the cursor is not
// inside an open "[[" or the document cannot be had. Until the list goes it holds the
// workspace index locked for reading: its items are views into the index's rows.
std::optional<protocol::CompletionList> complete(LspServer& server, const protocol::PositionParams& params);

}  // namespace zymc::lsp::features
