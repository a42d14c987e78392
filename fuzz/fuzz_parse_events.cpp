// Fuzz target: the CommonMark event parser alone. Besides the sanitizers, it checks that
// every event's byte range lies inside the source and that Start and End events nest.
// Input that is not UTF-8 never reaches the parser (every reader refuses it first), so it
// is passed over (and kept out of the corpus).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "markdown/event.hpp"
#include "unicode/unicode.hpp"

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  if (!zymc::unicode::is_valid_utf8(source)) return -1;
  const zymc::md::EventList list = zymc::md::parse_events(source);
  std::vector<zymc::md::Tag> open;
  for (const auto& event : list.events) {
    require(event.start <= event.end && event.end <= source.size(), "event range inside the source");
    if (event.kind == zymc::md::EventKind::Start) {
      open.push_back(event.tag);
    } else if (event.kind == zymc::md::EventKind::End) {
      require(!open.empty() && open.back() == event.tag, "End closes the innermost Start");
      open.pop_back();
    }
    if (event.kind == zymc::md::EventKind::Start && event.tag == zymc::md::Tag::Table) {
      require(event.detail < list.tables.size() &&
                  static_cast<std::size_t>(list.table(event).align_index) + list.table(event).column_count <=
                      list.alignments.size(),
              "table alignments exist");
    }
  }
  require(open.empty(), "every Start is closed");
  std::size_t previous = 0;
  for (const auto& range : list.definitions) {
    require(range.start <= range.end && range.end <= source.size(), "definition range inside the source");
    require(range.start >= previous, "definition ranges in source order");
    previous = range.start;
  }
  return 0;
}
