#include "cli/process.hpp"
#include "cli/rebuild_input.hpp"
#include "cli/roads.hpp"
#include "rebuild/rebuild.hpp"

namespace zymc::cli {

void run_rebuild_command(const Rebuild& args, rpc::ThreadPool& /*pool*/) {
  std::string text = args.input ? input_file_text_or_stop(*args.input) : stdin_text_or_stop();
  DocumentArray document = read_document_array(text);
  if (!document.value) fatal_stop("Failed to parse JSON", document.error);

  // The writer's text already ends in exactly one line feed.
  std::string out = rebuild::rebuild_document(*document.value);
  if (args.output) {
    output_file_write_or_stop(*args.output, out);
  } else {
    write_stdout(out);
  }
}

}  // namespace zymc::cli
