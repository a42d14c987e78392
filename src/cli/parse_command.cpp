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

void run_parse_command(const Parse& args, rpc::ThreadPool& pool) {
  std::string text = args.input ? input_file_text_or_stop(*args.input) : stdin_text_or_stop();

  parser::ParseOptions options;
  options.seed = kIdSeed;
  options.format = parser::output_format_from_word(args.format);
  options.parallel = &pool.runner();
  Json list = parser::parse_document(text, options);

  if (args.no_comments) drop_comments(list);
  if (args.output) {
    output_file_write_or_stop(*args.output, json::dump(list, !args.no_pretty));
  } else {
    // Written as it is printed: a large document's text is never held whole.
    json::dump_in_chunks(
        list, !args.no_pretty, [](std::string_view piece) { write_stdout(piece); }, pool.runner());
    write_stdout("\n");
  }

  // The output is written first so that the caller sees the error objects themselves.
  if (std::size_t errors = count_parsing_errors(list); errors > 0) fail(1, parsing_errors_message(errors));
  // Leaving here directly skips taking the document apart one value at a time.
  exit_process(0);
}

}  // namespace zymc::cli
