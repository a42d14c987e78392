// A short ascending list of file numbers, such as the files whose references name one id:
// most such lists hold one or two numbers, which it keeps in place of a pointer.
#pragma once

#include <cstdint>
#include <cstddef>

namespace zymc::lsp {

class FileNumbers {
 public:
  FileNumbers() = default;
  FileNumbers(FileNumbers&& other) noexcept;
  FileNumbers& operator=(FileNumbers&& other) noexcept;
  FileNumbers(const FileNumbers&) = delete;
  FileNumbers& operator=(const FileNumbers&) = delete;
  ~FileNumbers();

  const std::uint32_t* begin() const { return data(); }
  const std::uint32_t* end() const { return data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Adds `number` in its place; false (nothing added) when it is there already.
  bool insert(std::uint32_t number);
  // Removes `number` when it is there.
  void erase(std::uint32_t number);

 private:
  static constexpr std::uint32_t kInPlace = 2;
  bool in_place() const { return capacity_ == kInPlace; }
  const std::uint32_t* data() const { return in_place() ? in_place_ : heap_; }
  std::uint32_t* data() { return in_place() ? in_place_ : heap_; }

  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInPlace;
  union {
    std::uint32_t in_place_[kInPlace];
    std::uint32_t* heap_;
  };
};

}  // namespace zymc::lsp
