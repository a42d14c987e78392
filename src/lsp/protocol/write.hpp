// The protocol's JSON of the typed results, written in one place straight into the text of
// the answer by the program's one printer (no values built first): keys in the order the
// protocol's answers have always had, optional members left out when absent, an absent
// result as null. `to_json` gives the same text read back as a value, for what takes
// values (the tests, a client that records what it is sent).
#pragma once

#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "json/text_out.hpp"
#include "lsp/protocol/results.hpp"
#include "rpc/serve.hpp"

namespace zymc::lsp::protocol {

using json::TextOut;

void write(TextOut& out, const Position& position);
void write(TextOut& out, const Range& range);
void write(TextOut& out, const Location& location);
void write(TextOut& out, const Hover& hover);
void write(TextOut& out, const CompletionItem& item);
void write(TextOut& out, const CompletionList& list);
void write(TextOut& out, const SymbolInformation& symbol);
void write(TextOut& out, const DocumentSymbol& symbol);
void write(TextOut& out, const TextEdit& edit);
void write(TextOut& out, const WorkspaceEdit& edit);
void write(TextOut& out, const PrepareRename& answer);
void write(TextOut& out, const Diagnostic& diagnostic);
void write(TextOut& out, const QuickFix& fix);
void write(TextOut& out, const SqlQueryAnswer& answer);
void write(TextOut& out, const CommandAnswer& answer);
void write(TextOut& out, const InitializeResult& result);
void write(TextOut& out, const WindowMessage& message);
void write(TextOut& out, const Json& value);

template <class T>
void write(TextOut& out, const std::vector<T>& items) {
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    write(out, items[i]);
  }
  out.push_back(']');
}

template <class T>
void write(TextOut& out, const std::optional<T>& value) {
  if (value) {
    write(out, *value);
  } else {
    out += "null";
  }
}

// The params of textDocument/publishDiagnostics: {"uri", "version" when there is one,
// "diagnostics"}.
std::string publish_diagnostics_params(std::string_view uri, std::optional<std::int64_t> version,
                                       const std::vector<Diagnostic>& diagnostics);

// The JSON text of a result.
template <class T>
std::string to_text(const T& value) {
  std::string text;
  TextOut out(text);
  write(out, value);
  out.finish();
  return text;
}

// The same text read back as a value.
template <class T>
Json to_json(const T& value) {
  return std::move(*json::parse(to_text(value)).value);
}

// A result that the serve loop writes into the answer's message when it is sent.
template <class T>
rpc::ResultText result_text(T value) {
  auto held = std::make_shared<const T>(std::move(value));
  return rpc::ResultText{[held](TextOut& out) { write(out, *held); }};
}

}  // namespace zymc::lsp::protocol
