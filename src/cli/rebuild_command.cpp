// zymc rebuild: document JSON back to ZYM.md.
#include "cli/process.hpp"
#include "cli/rebuild_input.hpp"
#include "cli/roads.hpp"
#include "rebuild/rebuild.hpp"

namespace zymc::cli {

int run_rebuild_command(const Rebuild& args, rpc::ThreadPool& /*pool*/) {
  std::optional<std::string> text = args.input ? input_file_text(*args.input) : stdin_text();
  if (!text) return kFatalStatus;
  DocumentArray document = read_document_array(*text);
  if (!document.value) return report_fatal("Failed to parse JSON", document.error);

  // The writer's text already ends in exactly one line feed.
  std::string out = rebuild::rebuild_document(*document.value);
  if (args.output) return output_file_write(*args.output, out) ? 0 : kFatalStatus;
  return write_stdout(out) ? 0 : kFatalStatus;
}

}  // namespace zymc::cli
