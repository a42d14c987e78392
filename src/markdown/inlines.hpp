// Inline parsing of one leaf block's content (paragraph, heading, table cell), and the
// link reference definitions that the block parser strips from paragraph starts.
//
// The block parser and the inline parser meet here: the block parser first builds the
// whole block structure and collects every link reference definition, then walks the
// blocks in order and hands each leaf's content to parse_inlines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "markdown/event.hpp"

namespace zymc::md {

// One line of a leaf block's inline content: the byte range [start, end) of the source
// after container markers and leading indentation are removed, up to but excluding the
// line ending ("\n" or "\r\n"). Trailing blanks are kept: they decide hard breaks.
// The last segment of a heading or table cell has its trailing blanks already removed.
struct Segment {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The same range in 8 bytes, for sources under 4 GiB: the block tree keeps one for every
// line of every paragraph and heading, and a paragraph of short lines has one per 2 bytes.
struct NarrowSegment {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// The lines of one leaf block, in source order: a view of either kind of segments.
class Lines {
 public:
  Lines() = default;
  Lines(std::span<const Segment> wide) : wide_(wide.data()), count_(wide.size()) {}
  Lines(const std::vector<Segment>& wide) : wide_(wide.data()), count_(wide.size()) {}
  Lines(const NarrowSegment* narrow, std::size_t count) : narrow_(narrow), count_(count) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  Segment operator[](std::size_t k) const {
    if (narrow_ != nullptr) return Segment{narrow_[k].start, narrow_[k].end};
    return wide_[k];
  }
  Segment front() const { return (*this)[0]; }
  Segment back() const { return (*this)[count_ - 1]; }
  // The lines from line `from` on.
  Lines from(std::size_t from) const {
    Lines out = *this;
    if (narrow_ != nullptr) out.narrow_ += from;
    else out.wide_ += from;
    out.count_ -= from;
    return out;
  }

 private:
  const Segment* wide_ = nullptr;
  const NarrowSegment* narrow_ = nullptr;
  std::size_t count_ = 0;
};

struct LinkDefinition {
  std::string destination;  // decoded (escapes and entities resolved)
  std::string title;        // decoded
};

// Keyed by normalize_label(label). The first definition of a label wins.
using LinkDefinitions = std::unordered_map<std::string, LinkDefinition>;

// The length of the character reference ("&name;", "&#123;", "&#x1F;") that opens at
// s[pos]; 0 when none does there. Given `text`, the text it stands for is added to it.
std::size_t character_reference_length(std::string_view s, std::size_t pos, std::string* text = nullptr);

// Label normalisation for matching references with definitions: Unicode case fold,
// leading and trailing whitespace removed, inner runs of whitespace collapsed to one blank.
std::string normalize_label(std::string_view label);

// Tries to read one link reference definition that starts at the beginning of
// lines[first]. On success returns the number of lines it occupies (at least 1) and fills
// `label` (raw, not normalised) and `def`; returns 0 when the lines there do not start
// with a definition. A definition always ends at the end of a line.
std::size_t parse_link_reference_definition(std::string_view source, Lines lines, std::size_t first,
                                            std::string& label, LinkDefinition& def);

// Parses the inline content given by `lines` (in source order, at least one) and appends
// its events (Text, Code, InlineHtml, SoftBreak, HardBreak, and Start/End of Emphasis,
// Strong, Strikethrough, Link, Image) to `out`. Text events view the source where the text
// needs no decoding; decoded texts are kept in out.storage.
void parse_inlines(std::string_view source, Lines lines,
                   const LinkDefinitions& definitions, EventList& out);

// Working memory of the inline parser, kept between calls so that parsing the leaves of
// one document allocates almost nothing after the first few blocks. It also remembers
// which link definitions already have their decoded texts in `out.storage`, so that a
// definition used many times is stored once: one scratch object must therefore only be
// used with one EventList and one set of definitions.
//
// It also parses one block a piece at a time: begin() and then step() until it returns
// false. Each step writes the events of the pieces that nothing later in the block can
// change any more, so that a reader of the events can take them (and free them) before the
// rest of a long block is parsed.
class InlineScratch {
 public:
  InlineScratch();
  ~InlineScratch();
  InlineScratch(const InlineScratch&) = delete;
  InlineScratch& operator=(const InlineScratch&) = delete;

  // Starts a block's content, `lines` (at least one), which must stay as they are until
  // the last step; `first_start`, when given, is where the first line starts instead (after
  // a task-list marker).
  void begin(std::string_view source, Lines lines, const LinkDefinitions& definitions,
             EventList& out, std::size_t first_start = std::string_view::npos);
  // Parses on until some events are written or the block is done; returns whether anything
  // is left, false once every event of the block is written.
  bool step();

  struct Buffers;
  std::unique_ptr<Buffers> buffers;
  struct Active;
  std::unique_ptr<Active> active;
};

// The same, reusing `scratch`.
void parse_inlines(std::string_view source, Lines lines,
                   const LinkDefinitions& definitions, EventList& out, InlineScratch& scratch);

}  // namespace zymc::md
