/*
 * Numbers distinct texts with a linear-probing table whose slots hold a hash and an index into a
 * list of views. The slot count is a power of two, so a mask picks the first slot to try. Growth
 * leaves the table at most half full, which guarantees the empty slot that ends an unsuccessful
 * probe.
 */
#include "text/string_index.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace zymc::text {

StringIndex::StringIndex(std::size_t expected) {
  // Expecting 10 texts gives bit_ceil(20) = 32 slots.
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, expected * 2));
  slots_.resize(capacity);
  mask_ = capacity - 1;
  texts_.reserve(expected);
}

std::uint32_t StringIndex::add(std::string_view text, std::size_t hash) {
  for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
    Slot& slot = slots_[at];
    if (slot.number == kEmpty) {
      // Keeps every number below kEmpty, which marks a free slot.
      if (texts_.size() >= kEmpty - 1) throw std::length_error("too many distinct texts");
      slot.hash = hash;
      slot.number = static_cast<std::uint32_t>(texts_.size());
      texts_.push_back(text);
      // Read before grow(), which replaces the slots and leaves `slot` dangling.
      const std::uint32_t number = slot.number;
      // At most half full, so probes stay short.
      if (texts_.size() * 2 > slots_.size()) grow();
      return number;
    }
    if (slot.hash == hash && texts_[slot.number] == text) return slot.number;
  }
}

std::optional<std::uint32_t> StringIndex::find(std::string_view text, std::size_t hash) const {
  for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
    const Slot& slot = slots_[at];
    if (slot.number == kEmpty) return std::nullopt;
    if (slot.hash == hash && texts_[slot.number] == text) return slot.number;
  }
}

void StringIndex::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  mask_ = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.number == kEmpty) continue;
    // The old texts are distinct, so any free slot will do.
    std::size_t at = slot.hash & mask_;
    while (slots_[at].number != kEmpty) at = (at + 1) & mask_;
    slots_[at] = slot;
  }
}

}  // namespace zymc::text
