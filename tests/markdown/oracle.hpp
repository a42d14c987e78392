// Reading the event listings of the reference Markdown program (its "-e" output), and
// turning our own events into the same simplified form so the two can be compared.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/event.hpp"

namespace zymc::md::testing {

// One event in a comparable form: `what` is e.g. "Start(Heading 2 #id)", "Text",
// "SoftBreak"; `text` holds the text of Text/Code/Html events.
struct FlatEvent {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string what;
  std::string text;
  bool operator==(const FlatEvent&) const = default;
};

// Parses one line such as `2..8: Start(Heading(H1, None, []))`. Returns false for lines
// that are no event (the final "EOF").
bool parse_oracle_line(std::string_view line, FlatEvent& out);

// Parses a whole listing.
std::vector<FlatEvent> parse_oracle_listing(std::string_view listing);

// Our events in the same form. Html blocks lose their Start/End pair and InlineHtml is
// written as Html, which is how the reference program reports both.
std::vector<FlatEvent> flatten(const EventList& events);

// Merges adjacent Text events (texts joined, ranges spanned) and drops empty ones.
std::vector<FlatEvent> merge_texts(std::vector<FlatEvent> events);

std::string describe(const std::vector<FlatEvent>& events);

// Runs the reference program on `markdown` with the options that match ours; empty
// optional result (ok = false) when it cannot be run.
bool run_oracle(const std::string& markdown, std::vector<FlatEvent>& out);

// Replaces every "→" (U+2192) with a tab.
std::string arrows_to_tabs(std::string_view s);

}  // namespace zymc::md::testing

namespace zymc::md::testing {

// Keeps only the block-level events: block starts and ends, thematic breaks, and the
// lines of HTML blocks (Html events outside paragraphs, headings and cells).
std::vector<FlatEvent> block_events(const std::vector<FlatEvent>& events);

}  // namespace zymc::md::testing
