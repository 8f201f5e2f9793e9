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

  // Keys and values apart: 12 bytes a slot instead of a padded 16.
  std::vector<const void*> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
};

}  // namespace Quon::Plenthor::Platform::Html::Detail
