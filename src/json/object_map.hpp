// The object type of the program's JSON values: entries kept in insertion order in one
// vector. Keys are stored as plain (non-const) strings so that entries are moved, not
// copied, when the vector grows or an entry is removed: with const keys every growth of
// an object deep-copied all of its values.
//
// Small objects find a key by scanning their entries, the fastest way for a handful of
// keys. From kIndexedFrom keys on, an object also keeps a hash index of entry positions,
// so that look-ups, insertions and reads of large objects stay linear in the input. Every
// mutation goes through this class and keeps the index right; the index is built and
// changed only by mutations, so const look-ups from several threads are safe. Keys must
// not be changed through iterators while the object is still searched (moving them out of
// an object that is about to be dropped is fine).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zymc::json {

template <class Key, class T, class IgnoredLess = std::less<Key>, class IgnoredAllocator = void>
class ObjectMap : private std::vector<std::pair<Key, T>> {
 public:
  using key_type = Key;
  using mapped_type = T;
  using Container = std::vector<std::pair<Key, T>>;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using reverse_iterator = typename Container::reverse_iterator;
  using const_reverse_iterator = typename Container::const_reverse_iterator;
  using size_type = typename Container::size_type;
  using difference_type = typename Container::difference_type;
  using value_type = typename Container::value_type;
  using reference = typename Container::reference;
  using const_reference = typename Container::const_reference;
  using allocator_type = typename Container::allocator_type;
  // Keys compare with anything comparable to a string (views, literals) without copies.
  using key_compare = std::equal_to<>;

  // Objects with at least this many keys keep the hash index.
  static constexpr size_type kIndexedFrom = 16;

  ObjectMap() noexcept = default;
  template <class Alloc>
  explicit ObjectMap(const Alloc& /*unused*/) noexcept {}
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  ObjectMap(It first, It last) : Container(first, last) {
    reindex();
  }
  ObjectMap(std::initializer_list<value_type> init) : Container(init) { reindex(); }

  ObjectMap(const ObjectMap& other)
      : Container(other), index_(other.index_ ? std::make_unique<Slots>(*other.index_) : nullptr) {}
  ObjectMap(ObjectMap&& other) noexcept = default;
  ObjectMap& operator=(const ObjectMap& other) {
    if (this != &other) {
      Container::operator=(other);
      index_ = other.index_ ? std::make_unique<Slots>(*other.index_) : nullptr;
    }
    return *this;
  }
  ObjectMap& operator=(ObjectMap&& other) noexcept = default;
  ~ObjectMap() = default;

  // Reading and sizing, as a vector.
  using Container::back;
  using Container::begin;
  using Container::capacity;
  using Container::cbegin;
  using Container::cend;
  using Container::crbegin;
  using Container::crend;
  using Container::empty;
  using Container::end;
  using Container::front;
  using Container::get_allocator;
  using Container::max_size;
  using Container::rbegin;
  using Container::rend;
  using Container::reserve;
  using Container::shrink_to_fit;
  using Container::size;

  template <class K>
  iterator find(const K& key) {
    return this->begin() + static_cast<difference_type>(position_of(key));
  }
  template <class K>
  const_iterator find(const K& key) const {
    return this->begin() + static_cast<difference_type>(position_of(key));
  }
  template <class K>
  size_type count(const K& key) const {
    return position_of(key) == size() ? 0 : 1;
  }

  template <class K>
  std::pair<iterator, bool> emplace(K&& key, T&& value) {
    if (auto it = find(key); it != this->end()) return {it, false};
    // Objects usually get several keys: start with room for four instead of one.
    if (this->capacity() == 0) this->reserve(4);
    return {emplace_back(std::forward<K>(key), std::move(value)), true};
  }

  template <class K>
  T& operator[](K&& key) {
    return emplace(std::forward<K>(key), T{}).first->second;
  }
  template <class K>
  const T& operator[](const K& key) const {
    return at(key);
  }

  template <class K>
  T& at(const K& key) {
    if (auto it = find(key); it != this->end()) return it->second;
    throw std::out_of_range("key not found");
  }
  template <class K>
  const T& at(const K& key) const {
    if (auto it = find(key); it != this->end()) return it->second;
    throw std::out_of_range("key not found");
  }

  // Appends an entry without looking for its key: for callers that know it is absent.
  template <class K, class V>
  iterator emplace_back(K&& key, V&& value) {
    Container::emplace_back(std::forward<K>(key), std::forward<V>(value));
    index_appended();
    return std::prev(this->end());
  }
  void push_back(value_type&& entry) { emplace_back(std::move(entry.first), std::move(entry.second)); }
  void push_back(const value_type& entry) { emplace_back(entry.first, entry.second); }

  // Removes the entry with `key`, keeping the order of the others.
  template <class K, class = std::enable_if_t<!std::is_convertible_v<K, const_iterator>>>
  size_type erase(const K& key) {
    auto it = find(key);
    if (it == this->end()) return 0;
    erase(it);
    return 1;
  }
  iterator erase(iterator pos) { return erase(const_iterator(pos)); }
  iterator erase(const_iterator pos) {
    const auto at = static_cast<size_type>(pos - this->cbegin());
    if (index_) {
      unlink(slot_of(at));
      // Every later entry moves one place forward.
      for (std::uint32_t& slot : *index_)
        if (slot > at + 1) --slot;
    }
    auto next = Container::erase(pos);
    if (index_ && size() < kIndexedFrom) index_.reset();
    return next;
  }
  iterator erase(const_iterator first, const_iterator last) {
    const auto at = first - this->cbegin();
    Container::erase(first, last);
    reindex();
    return this->begin() + at;
  }
  // Removes the entry at `pos` by moving the last entry into its place: constant time,
  // but the last entry changes its position.
  void erase_moving_last(const_iterator pos) {
    const auto at = static_cast<size_type>(pos - this->cbegin());
    const size_type last = size() - 1;
    if (index_) {
      unlink(slot_of(at));
      if (at != last) (*index_)[slot_of(last)] = static_cast<std::uint32_t>(at + 1);
    }
    if (at != last) Container::operator[](at) = std::move(Container::back());
    Container::pop_back();
    if (index_ && size() < kIndexedFrom) index_.reset();
  }

  // Removes the last entry.
  void pop_back() { erase_moving_last(std::prev(this->cend())); }

  void clear() noexcept {
    Container::clear();
    index_.reset();
  }
  void swap(ObjectMap& other) noexcept {
    Container::swap(other);
    index_.swap(other.index_);
  }

  std::pair<iterator, bool> insert(value_type&& value) {
    return emplace(std::move(value.first), std::move(value.second));
  }
  std::pair<iterator, bool> insert(const value_type& value) {
    if (auto it = find(value.first); it != this->end()) return {it, false};
    return {emplace_back(value.first, value.second), true};
  }
  template <class It, class = typename std::iterator_traits<It>::iterator_category>
  void insert(It first, It last) {
    for (auto it = first; it != last; ++it) insert(*it);
  }

  // Entries in order, compared as the vector they are.
  friend bool operator==(const ObjectMap& a, const ObjectMap& b) {
    return static_cast<const Container&>(a) == static_cast<const Container&>(b);
  }
  friend bool operator!=(const ObjectMap& a, const ObjectMap& b) { return !(a == b); }
  friend bool operator<(const ObjectMap& a, const ObjectMap& b) {
    return static_cast<const Container&>(a) < static_cast<const Container&>(b);
  }

  // For tests: whether the hash index is in use.
  bool indexed() const noexcept { return index_ != nullptr; }

 private:
  // Open addressing with linear probing: each slot holds an entry's position plus one, or
  // 0 when free. The table has a power-of-two size and stays at most half full.
  using Slots = std::vector<std::uint32_t>;

  template <class K>
  static std::size_t hash_of(const K& key) {
    return std::hash<std::string_view>{}(std::string_view(key));
  }
  std::size_t mask() const { return index_->size() - 1; }

  // Position of the first entry with `key`, or size() when there is none.
  template <class K>
  size_type position_of(const K& key) const {
    const Container& entries = *this;
    if (!index_) {
      for (size_type i = 0; i < entries.size(); ++i)
        if (entries[i].first == key) return i;
      return entries.size();
    }
    const Slots& slots = *index_;
    for (std::size_t s = hash_of(key) & mask();; s = (s + 1) & mask()) {
      if (slots[s] == 0) return entries.size();
      if (entries[slots[s] - 1].first == key) return slots[s] - 1;
    }
  }

  // The slot that holds position `at` (which must be indexed).
  std::size_t slot_of(size_type at) const {
    const Slots& slots = *index_;
    std::size_t s = hash_of(Container::operator[](at).first) & mask();
    while (slots[s] != at + 1) s = (s + 1) & mask();
    return s;
  }

  void link(size_type at) {
    Slots& slots = *index_;
    std::size_t s = hash_of(Container::operator[](at).first) & mask();
    while (slots[s] != 0) s = (s + 1) & mask();
    slots[s] = static_cast<std::uint32_t>(at + 1);
  }

  // Frees a slot, moving later members of its probe run back so that every entry stays
  // reachable from its home slot.
  void unlink(std::size_t hole) {
    Slots& slots = *index_;
    for (std::size_t s = (hole + 1) & mask(); slots[s] != 0; s = (s + 1) & mask()) {
      const std::size_t home = hash_of(Container::operator[](slots[s] - 1).first) & mask();
      // The entry may fill the hole when its home is not cyclically within (hole, s].
      const bool stays = hole <= s ? (hole < home && home <= s) : (hole < home || home <= s);
      if (stays) continue;
      slots[hole] = slots[s];
      hole = s;
    }
    slots[hole] = 0;
  }

  // Builds the index from scratch when the object is large enough, drops it otherwise.
  void reindex() {
    if (size() < kIndexedFrom) {
      index_.reset();
      return;
    }
    std::size_t table = 64;
    while (table < 2 * size()) table *= 2;
    index_ = std::make_unique<Slots>(table, 0);
    for (size_type at = 0; at < size(); ++at) link(at);
  }

  void index_appended() {
    if (!index_) {
      if (size() >= kIndexedFrom) reindex();
      return;
    }
    if (2 * size() > index_->size()) {
      reindex();
      return;
    }
    link(size() - 1);
  }

  std::unique_ptr<Slots> index_;
};

}  // namespace zymc::json
