/*
 * Keeps the numbers ascending and distinct, in the object itself up to two and in a heap array
 * beyond that. The capacity alone tells which union member is in use: 2 means in place, and growth
 * doubles it to 4, 8 and so on. Erasing does not shrink it, so a list that has grown stays on the
 * heap.
 */
#include "lsp/file_numbers.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zymc::lsp {

FileNumbers::FileNumbers(FileNumbers&& other) noexcept : size_(other.size_), capacity_(other.capacity_) {
  if (other.in_place()) {
    std::copy(other.in_place_, other.in_place_ + kInPlace, in_place_);
  } else {
    heap_ = other.heap_;
  }
  // The source becomes an empty in-place list, so its destructor does not free the array taken
  // over here.
  other.size_ = 0;
  other.capacity_ = kInPlace;
}

FileNumbers& FileNumbers::operator=(FileNumbers&& other) noexcept {
  if (this != &other) {
    this->~FileNumbers();
    new (this) FileNumbers(std::move(other));
  }
  return *this;
}

FileNumbers::~FileNumbers() {
  if (!in_place()) delete[] heap_;
}

bool FileNumbers::insert(std::uint32_t number) {
  std::uint32_t* const first = data();
  std::uint32_t* const at = std::lower_bound(first, first + size_, number);
  if (at != first + size_ && *at == number) return false;
  const std::size_t place = static_cast<std::size_t>(at - first);
  if (size_ == capacity_) {
    const std::uint32_t capacity = capacity_ * 2;
    auto* grown = new std::uint32_t[capacity];
    std::copy(first, first + size_, grown);
    if (!in_place()) delete[] heap_;
    heap_ = grown;
    capacity_ = capacity;
  }
  // Fetched again because growth may have freed what `first` points to; `place` is an index for
  // the same reason.
  std::uint32_t* const numbers = data();
  std::copy_backward(numbers + place, numbers + size_, numbers + size_ + 1);
  numbers[place] = number;
  ++size_;
  return true;
}

void FileNumbers::erase(std::uint32_t number) {
  std::uint32_t* const first = data();
  std::uint32_t* const at = std::lower_bound(first, first + size_, number);
  if (at == first + size_ || *at != number) return;
  std::copy(at + 1, first + size_, at);
  --size_;
}

}  // namespace zymc::lsp
