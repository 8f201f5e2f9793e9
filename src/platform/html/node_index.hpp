#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quon::Plenthor::Platform::Html::Detail {

// Maps a tree node's address to its entry in the side table: open
// addressing with linear probing and backward-shift deletion, so lookups
// stay a few probes whatever was erased before.
class NodeIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  void Reserve(std::size_t count);
  // `key` must not be present.
  void Insert(const void* key, std::uint32_t value);
  // kNone when absent (always for nullptr).
  std::uint32_t Find(const void* key) const;
  void Erase(const void* key);
  std::size_t Size() const { return size_; }

 private:
  static std::size_t Hash(const void* key);
  void Grow(std::size_t capacity);

  // A key and its value side by side: a lookup reads one cache line.
  struct Slot {
    const void* key = nullptr;
    std::uint32_t value = 0;
  };
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
};

}  // namespace Quon::Plenthor::Platform::Html::Detail
