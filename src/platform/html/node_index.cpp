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
  if (wanted > slots_.size()) Grow(wanted);
}

void NodeIndex::Grow(std::size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  mask_ = capacity - 1;
  size_ = 0;
  for (const Slot& slot : old) {
    if (slot.key != nullptr) Insert(slot.key, slot.value);
  }
}

void NodeIndex::Insert(const void* key, std::uint32_t value) {
  if ((size_ + 1) * 4 > slots_.size() * 3) Grow(slots_.empty() ? 64 : slots_.size() * 2);
  std::size_t i = Hash(key) & mask_;
  while (slots_[i].key != nullptr) i = (i + 1) & mask_;
  slots_[i] = Slot{key, value};
  ++size_;
}

std::uint32_t NodeIndex::Find(const void* key) const {
  if (slots_.empty() || key == nullptr) return kNone;
  for (std::size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
    if (slots_[i].key == key) return slots_[i].value;
    if (slots_[i].key == nullptr) return kNone;
  }
}

void NodeIndex::Erase(const void* key) {
  if (slots_.empty()) return;
  std::size_t i = Hash(key) & mask_;
  while (slots_[i].key != key) {
    if (slots_[i].key == nullptr) return;
    i = (i + 1) & mask_;
  }
  // Shift later members of the probe run back into the hole.
  std::size_t hole = i;
  for (std::size_t j = (i + 1) & mask_; slots_[j].key != nullptr; j = (j + 1) & mask_) {
    const std::size_t home = Hash(slots_[j].key) & mask_;
    const bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
    if (movable) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole].key = nullptr;
  --size_;
}

}  // namespace Quon::Plenthor::Platform::Html::Detail
