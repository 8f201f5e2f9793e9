#include "text_replace.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUON_FIND_AVX2 1
#endif

namespace Quon::Plenthor::RulesEngine {

namespace {

// How common a byte is in HTML pages, roughly: higher is more common.
int Commonness(unsigned char c) {
  static constexpr std::string_view kMostCommon = " e<>=\"/taoisnrl";  // most common first
  const std::size_t rank = kMostCommon.find(static_cast<char>(c));
  if (rank != std::string_view::npos) return 100 - static_cast<int>(rank);
  if (c >= 0x80) return 60;  // UTF-8 sequences: most of a Chinese page
  if (c >= 'a' && c <= 'z') return 40;
  if (c >= '0' && c <= '9') return 30;
  return 20;
}

// The first start at or after `from` (word.size() <= text.size() - from):
// memchr for the word's rarest byte, then the whole word compared there.
std::size_t FindByRareByte(std::string_view text, std::string_view word, std::size_t from) {
  std::size_t rare = 0;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (Commonness(static_cast<unsigned char>(word[i])) < Commonness(static_cast<unsigned char>(word[rare]))) rare = i;
  }
  const char* const begin = text.data();
  const char* const last = begin + (text.size() - word.size());  // the last possible start
  for (const char* start = begin + from; start <= last;) {
    const void* hit = std::memchr(start + rare, word[rare], static_cast<std::size_t>(last - start) + 1);
    if (hit == nullptr) return std::string_view::npos;
    const char* candidate = static_cast<const char*>(hit) - rare;
    if (std::memcmp(candidate, word.data(), word.size()) == 0) return static_cast<std::size_t>(candidate - begin);
    start = candidate + 1;
  }
  return std::string_view::npos;
}

#if defined(QUON_FIND_AVX2)
// Thirty-two starts at a time, as FindOrdinal does sixteen: returns the
// first hit, or where fewer than thirty-two starts remain (as the negative
// of that position minus one).
__attribute__((target("avx2"))) std::ptrdiff_t ScanAvx2(std::string_view text, std::string_view word,
                                                         std::size_t from) {
  const std::size_t last = word.size() - 1;
  const char* const begin = text.data();
  const char* const end = begin + (text.size() - word.size()) + 1;  // past the last possible start
  const __m256i first = _mm256_set1_epi8(word[0]);
  const __m256i final = _mm256_set1_epi8(word[last]);
  const char* start = begin + from;
  for (; end - start >= 32; start += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start + last));
    auto mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, final))));
    for (; mask != 0; mask &= mask - 1) {
      const char* candidate = start + __builtin_ctz(mask);
      if (std::memcmp(candidate + 1, word.data() + 1, last - 1) == 0) return candidate - begin;
    }
  }
  return -(start - begin) - 1;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

std::size_t FindOrdinal(std::string_view text, std::string_view word, std::size_t from) {
  if (from > text.size()) return std::string_view::npos;
  if (word.empty()) return from;
  if (word.size() > text.size() - from) return std::string_view::npos;
#if defined(QUON_FIND_AVX2)
  if (word.size() >= 2 && HasAvx2()) {
    const std::ptrdiff_t found = ScanAvx2(text, word, from);
    if (found >= 0) return static_cast<std::size_t>(found);
    from = static_cast<std::size_t>(-(found + 1));  // fewer than thirty-two starts remain
  }
#endif
#if defined(__SSE2__)
  if (word.size() >= 2) {
    // Sixteen starts at a time: only those where the word's first and last
    // bytes both match are compared in full (few, unlike the hits of any
    // single byte).
    const std::size_t last = word.size() - 1;
    const char* const begin = text.data();
    const char* const end = begin + (text.size() - word.size()) + 1;  // past the last possible start
    const __m128i first = _mm_set1_epi8(word[0]);
    const __m128i final = _mm_set1_epi8(word[last]);
    const char* start = begin + from;
    for (; end - start >= 16; start += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + last));
      auto mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
      for (; mask != 0; mask &= mask - 1) {
        const char* candidate = start + __builtin_ctz(mask);
        if (std::memcmp(candidate + 1, word.data() + 1, last - 1) == 0) {
          return static_cast<std::size_t>(candidate - begin);
        }
      }
    }
    from = static_cast<std::size_t>(start - begin);  // fewer than sixteen starts remain
  }
#endif
  return FindByRareByte(text, word, from);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t found = FindOrdinal(text, from); found != std::string_view::npos;
       found = FindOrdinal(text, from, start)) {
    out.append(text.substr(start, found - start)).append(to);
    start = found + from.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace Quon::Plenthor::RulesEngine
