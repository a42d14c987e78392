// zymc parse: one ZYM.md document to its document JSON, written as its objects are made.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/parse_output.hpp"
#include "cli/process.hpp"
#include "cli/roads.hpp"
#include "json/json.hpp"
#include "parser/parser.hpp"

namespace zymc::cli {

namespace {
// Every parse on the command line starts the generated-id sequence here, so the same
// document always gives the same ids.
constexpr std::uint64_t kIdSeed = 666;
// Objects per piece of a batch printed side by side.
constexpr std::size_t kPrintPiece = 256;
}  // namespace

int run_parse_command(const Parse& args, rpc::ThreadPool& pool) {
  std::optional<std::string> text = args.input ? input_file_text(*args.input) : stdin_text();
  if (!text) return kFatalStatus;

  parser::ParseOptions options;
  options.seed = kIdSeed;
  options.format = parser::output_format_from_word(args.format);
  options.parallel = &pool.runner();

  // The array is written a batch of objects at a time, each batch printed in pieces side
  // by side, to standard output or to the file (put in place once whole).
  const bool pretty = !args.no_pretty;
  std::optional<OutputFile> file;
  if (args.output) file.emplace(*args.output);
  bool written = true;
  auto write = [&](std::string_view piece) {
    written = written && (file ? file->write(piece) : write_stdout(piece));
  };
  std::size_t errors = 0;
  bool first = true;
  std::vector<std::string> pieces;
  write("[");
  // The document container lists every top-level entry: it is printed as its references
  // come, a run at a time.
  std::optional<json::ItemWithLongArray> container;
  std::string printed;
  parser::ContainerSink container_sink{
      [&](const Json& head) {
        container.emplace(head, pretty, first);
        first = false;
        printed.clear();
        container->open(printed);
        write(printed);
      },
      [&](std::span<const Json> references) {
        printed.clear();
        container->items(printed, references);
        write(printed);
      },
      [&] {
        printed.clear();
        container->close(printed);
        write(printed);
      }};
  auto objects = [&](std::vector<Json>& batch) {
    for (Json& element : batch) {
      if (args.no_comments && element.is_object()) drop_object_comments(element);
      if (is_parsing_error(element)) ++errors;
    }
    if (!written) return;
    const std::size_t count = (batch.size() + kPrintPiece - 1) / kPrintPiece;
    pieces.resize(std::max(pieces.size(), count));
    const bool batch_first = first;
    pool.runner()(count, [&](std::size_t k) {
      std::string& out = pieces[k];
      out.clear();
      const std::size_t from = k * kPrintPiece;
      const std::span<Json> piece(batch.data() + from, std::min(batch.size() - from, kPrintPiece));
      json::dump_array_items(out, piece, pretty, batch_first && k == 0);
      // Freed here, side by side, rather than one by one after the batch.
      for (Json& value : piece) value = Json();
    });
    for (std::size_t k = 0; k < count; ++k) write(pieces[k]);
    if (!batch.empty()) first = false;
  };
  parser::parse_document_to(*text, options, objects, &container_sink);
  write(pretty && !first ? "\n]" : "]");
  // The process ends right after this road: the text is not freed.
  keep_until_exit(std::move(*text));
  if (file) {
    if (!written || !file->finish()) return kFatalStatus;
  } else if (!written || !write_stdout("\n")) {
    return kFatalStatus;
  }

  // The output is written first so that the caller sees the error objects themselves.
  if (errors > 0) return report_failure(1, parsing_errors_message(errors));
  return 0;
}

}  // namespace zymc::cli
