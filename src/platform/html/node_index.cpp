#include "node_index.hpp"

#include <bit>
#include <cstdint>
#include <utility>

namespace Quon::Plenthor::Platform::Html::Detail {

std::size_t NodeIndex::Hash(const void* key) {
  auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<std::size_t>(x);
}

// At most three quarters full.
void NodeIndex::Reserve(std::size_t count) {
  const std::size_t wanted = std::bit_ceil(count + count / 3 + 2);
  if (wanted > keys_.size()) Grow(wanted);
}

void NodeIndex::Grow(std::size_t capacity) {
  std::vector<const void*> oldKeys = std::move(keys_);
  std::vector<std::uint32_t> oldValues = std::move(values_);
  keys_.assign(capacity, nullptr);
  values_.assign(capacity, 0);
  mask_ = capacity - 1;
  size_ = 0;
  for (std::size_t i = 0; i < oldKeys.size(); ++i) {
    if (oldKeys[i] != nullptr) Insert(oldKeys[i], oldValues[i]);
  }
}

void NodeIndex::Insert(const void* key, std::uint32_t value) {
  if ((size_ + 1) * 4 > keys_.size() * 3) Grow(keys_.empty() ? 64 : keys_.size() * 2);
  std::size_t i = Hash(key) & mask_;
  while (keys_[i] != nullptr) i = (i + 1) & mask_;
  keys_[i] = key;
  values_[i] = value;
  ++size_;
}

std::uint32_t NodeIndex::Find(const void* key) const {
  if (keys_.empty() || key == nullptr) return kNone;
  for (std::size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
    if (keys_[i] == key) return values_[i];
    if (keys_[i] == nullptr) return kNone;
  }
}

void NodeIndex::Erase(const void* key) {
  if (keys_.empty()) return;
  std::size_t i = Hash(key) & mask_;
  while (keys_[i] != key) {
    if (keys_[i] == nullptr) return;
    i = (i + 1) & mask_;
  }
  // Shift later members of the probe run back into the hole.
  std::size_t hole = i;
  for (std::size_t j = (i + 1) & mask_; keys_[j] != nullptr; j = (j + 1) & mask_) {
    const std::size_t home = Hash(keys_[j]) & mask_;
    const bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
    if (movable) {
      keys_[hole] = keys_[j];
      values_[hole] = values_[j];
      hole = j;
    }
  }
  keys_[hole] = nullptr;
  --size_;
}

}  // namespace Quon::Plenthor::Platform::Html::Detail
