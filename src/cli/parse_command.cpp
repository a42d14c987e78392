// zymc parse: one ZYM.md document to its document JSON.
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
}  // namespace

int run_parse_command(const Parse& args, rpc::ThreadPool& pool) {
  std::optional<std::string> text = args.input ? input_file_text(*args.input) : stdin_text();
  if (!text) return kFatalStatus;

  parser::ParseOptions options;
  options.seed = kIdSeed;
  options.format = parser::output_format_from_word(args.format);
  options.parallel = &pool.runner();
  Json list = parser::parse_document(*text, options);

  // The process ends right after this road: the document is not taken apart one value at
  // a time.
  keep_until_exit(std::move(*text));
  if (args.no_comments) drop_comments(list);
  const Json& kept = keep_until_exit(std::move(list));
  if (args.output) {
    if (!output_file_write(*args.output, json::dump(kept, !args.no_pretty))) return kFatalStatus;
  } else {
    // Written as it is printed: a large document's text is never held whole.
    bool written = true;
    json::dump_in_chunks(
        kept, !args.no_pretty, [&](std::string_view piece) { written = written && write_stdout(piece); },
        pool.runner());
    if (!written || !write_stdout("\n")) return kFatalStatus;
  }

  // The output is written first so that the caller sees the error objects themselves.
  if (std::size_t errors = count_parsing_errors(kept); errors > 0)
    return report_failure(1, parsing_errors_message(errors));
  return 0;
}

}  // namespace zymc::cli
