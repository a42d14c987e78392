// The frame of one open object of the writer (its cursor over the fields, comments by field
// and the bounds on its headings) and the queue of work it has pending.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "rebuild/heading_levels.hpp"

namespace zymc::rebuild {

// Pending work of one object being written: output text, or a nested object to write.
struct WriteAction {
  enum class Type { Text, Call } type;
  std::string payload;                      // the text, or the id to write
  std::optional<std::int64_t> parent_level;  // for Call
  std::optional<std::int64_t> max_level;     // for Call: the deepest level to write at
  const Json* map = nullptr;                 // for Call: the map to write, of a repeated id
};

// The pending work of one open object, worked off in order.
struct ActionQueue {
  std::vector<WriteAction> items;
  std::size_t head = 0;

  bool empty() const { return head == items.size(); }
  void push_back(WriteAction action) { items.push_back(std::move(action)); }
  WriteAction pop_front() {
    WriteAction action = std::move(items[head++]);
    if (head == items.size()) {
      items.clear();
      head = 0;
    }
    return action;
  }
};

// The elements of an object array on the object's own heading (and the comments written
// after them), held back while the fields that stood before them in the document are
// written: written first, they would take those fields into the last element. Each waits
// for the first field that stood after its line, so that the fields come among the
// elements as the document had them. The element whose block is left open took in all
// that followed it in the document: it waits apart, for every field and all else held.
struct HeldElements {
  struct Waiting {
    WriteAction action;
    std::uint64_t line = 0;  // the line it stood at (of the element before, for text)
  };
  std::vector<Waiting> waiting;
  std::optional<WriteAction> left_open;

  // Whether none but the one left open waits.
  bool empty() const { return waiting.empty(); }
  // Holds `action` back; never before those held already.
  void hold(WriteAction action, std::uint64_t line) {
    if (!waiting.empty()) line = std::max(line, waiting.back().line);
    waiting.push_back({std::move(action), line});
  }
  // Holds back the element whose block is left open, to come last.
  void hold_last(WriteAction action) { left_open = std::move(action); }
  // Whether a field that stood at `line` comes before every element held back.
  bool stands_before(std::uint64_t line) const { return waiting.empty() || line < waiting.front().line; }
  // Moves to `to` those that stood before a field at `line` (every one when that is unknown),
  // all but the one left open.
  void release(ActionQueue& to, std::optional<std::uint64_t> line) {
    std::size_t released = 0;
    while (released < waiting.size() && (!line || waiting[released].line <= *line))
      to.push_back(std::move(waiting[released++].action));
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(released));
  }
  // Moves to `to` the one left open, once the fields are written; whether there was one.
  bool release_last(ActionQueue& to) {
    if (!left_open) return false;
    to.push_back(std::move(*left_open));
    left_open.reset();
    return true;
  }
};

// A child written later than its field's place, with the comments kept after it; of a
// repeated id, the map to write (none: the next of its maps not written yet).
struct PendingChild {
  std::string id;
  std::string comments;
  const Json* map = nullptr;

  PendingChild(std::string child_id, std::string kept_comments, const Json* child_map = nullptr)
      : id(std::move(child_id)), comments(std::move(kept_comments)), map(child_map) {}
};

struct Frame {
  const Json* object = nullptr;
  std::string id;
  std::int64_t level = 2;
  // The bounds on the levels of its field headings and children.
  SectionLevels levels;
  Json::const_iterator field;
  Json::const_iterator fields_end;
  // How many fields come before `field`, and the position of the last field written as a
  // field line, if any (see inline_field_follows): set when the fields are opened.
  std::size_t field_index = 0;
  std::optional<std::size_t> last_field_line;
  // Children written after the field lines that follow them, each with the comments kept
  // after it.
  std::vector<PendingChild> deferred;
  // Children written after the fields, each with the comments kept after it (see
  // child_after_heading_fields).
  std::vector<PendingChild> after_fields;
  // Children whose heading stood after the children of later fields, each with the comments
  // kept after it, by the line of that heading: each waits for the first later field written
  // as a heading that stood after it, or else for the fields' end, where it joins
  // `after_fields` (see child_after_heading_fields). So do the later maps of a repeated id
  // that its field did not write at its place (see maps_at_field); at the fields' end those
  // are written at their places among the children left.
  std::multimap<std::uint64_t, PendingChild> waiting_children;
  std::unordered_map<std::string, std::vector<std::string>> comments_by_field;
  ActionQueue actions;
  bool tail_queued = false;
  // Field lines written ahead of a list field, which would otherwise take them as items.
  std::unordered_set<std::string> written_ahead;
  // The comments of those field lines that leave a block open (see written_ahead): they
  // follow all else written for the object.
  std::vector<std::string> left_open_comments;
  // The object arrays whose paragraph kept after them keeps the field lines after them
  // under their heading, before their elements (see fields_before_elements), once comments
  // of those lines were moved after the elements.
  std::unordered_set<std::string> lines_under_heading;
  // Set once a child object was written at its field's place, until a list field's heading
  // no deeper than the children ends their sections.
  bool child_written = false;
  HeldElements held;
};

}  // namespace zymc::rebuild
