#include "quon/platform/text/text_util.hpp"

#include <unicode/uchar.h>

#include <vector>

namespace Quon::Plenthor::Platform::Text {
namespace {

constexpr char32_t kInvalidBase = 0x110000;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

char32_t Fold(char32_t codePoint) {
  if (codePoint < 0x80) return codePoint >= 'A' && codePoint <= 'Z' ? codePoint + ('a' - 'A') : codePoint;
  if (codePoint >= kInvalidBase) return codePoint;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(codePoint), U_FOLD_CASE_DEFAULT));
}

std::vector<char32_t> FoldCodePoints(std::string_view text) {
  std::vector<char32_t> folded;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    folded.push_back(Fold(TextUtil::DecodeAt(text, i, length)));
    i += length;
  }
  return folded;
}

// The length in bytes of the match of `needle` (folded) at byte `at` of
// `hay`, or std::nullopt.
std::optional<std::size_t> MatchAt(std::string_view hay, std::size_t at, const std::vector<char32_t>& needle) {
  std::size_t i = at;
  for (const char32_t wanted : needle) {
    if (i >= hay.size()) return std::nullopt;
    std::size_t length = 0;
    if (Fold(TextUtil::DecodeAt(hay, i, length)) != wanted) return std::nullopt;
    i += length;
  }
  return i - at;
}

// The test of whether the code point at a position of a haystack folds to
// `first`, the needle's first folded code point, cheap for the common bytes:
// an ASCII byte only folds to ASCII (itself or its lower case), a
// continuation byte is an invalid byte and folds to itself, and only a
// lead byte needs the full decode and fold.
class FirstCodePoint {
 public:
  explicit FirstCodePoint(char32_t first) : first_(first) {
    if (first < 0x80) {
      lower_ = static_cast<int>(first);
      upper_ = first >= 'a' && first <= 'z' ? static_cast<int>(first - ('a' - 'A')) : lower_;
    }
  }

  bool At(std::string_view hay, std::size_t at) const {
    const auto b = static_cast<unsigned char>(hay[at]);
    if (b < 0x80) return b == lower_ || b == upper_;
    if (IsContinuation(b)) return first_ == kInvalidBase + b;
    std::size_t length = 0;
    return Fold(TextUtil::DecodeAt(hay, at, length)) == first_;
  }

 private:
  char32_t first_;
  int lower_ = -1;
  int upper_ = -1;
};

// Whether a scan that steps code point by code point from `startIndex`
// stops at byte `at` (>= startIndex): every byte that is no continuation
// byte starts a code point, and a continuation byte does unless the
// nearest lead byte before it, at or after `startIndex`, starts a valid
// sequence that covers it.
bool StartsCodePoint(std::string_view hay, std::size_t at, std::size_t startIndex) {
  if (!IsContinuation(static_cast<unsigned char>(hay[at]))) return true;
  for (std::size_t q = at; q > startIndex && at - q < 3;) {
    --q;
    if (!IsContinuation(static_cast<unsigned char>(hay[q]))) {
      std::size_t length = 0;
      TextUtil::DecodeAt(hay, q, length);
      return q + length <= at;
    }
  }
  return true;
}

// The first match starting at or after `startIndex`, scanning forward code
// point by code point.
std::optional<TextSpan> SearchFirst(std::string_view hay, std::string_view needle, std::size_t startIndex) {
  const auto folded = FoldCodePoints(needle);
  const FirstCodePoint first(folded.front());
  for (std::size_t at = startIndex; at < hay.size();) {
    if (first.At(hay, at)) {
      if (const auto length = MatchAt(hay, at, folded)) return TextSpan{at, *length};
    }
    std::size_t step = 0;
    TextUtil::DecodeAt(hay, at, step);
    at += step;
  }
  return std::nullopt;
}

// The last match starting at or after `startIndex`: the same positions as
// the forward scan visits, tried from the end, stopping at the first match.
std::optional<TextSpan> SearchLast(std::string_view hay, std::string_view needle, std::size_t startIndex) {
  const auto folded = FoldCodePoints(needle);
  const FirstCodePoint first(folded.front());
  for (std::size_t at = hay.size(); at-- > startIndex;) {
    if (!first.At(hay, at) || !StartsCodePoint(hay, at, startIndex)) continue;
    if (const auto length = MatchAt(hay, at, folded)) return TextSpan{at, *length};
  }
  return std::nullopt;
}

template <typename Map>
std::string MapCase(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    const char32_t c = TextUtil::DecodeAt(text, i, length);
    TextUtil::AppendUtf8(out, c >= kInvalidBase ? c : static_cast<char32_t>(map(static_cast<UChar32>(c))));
    i += length;
  }
  return out;
}

}  // namespace

char32_t TextUtil::DecodeAt(std::string_view text, std::size_t index, std::size_t& length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + index;
  const std::size_t left = text.size() - index;
  const unsigned char b0 = p[0];
  length = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    return kInvalidBase + b0;
  }
  if (left <= need) return kInvalidBase + b0;
  for (std::size_t k = 1; k <= need; ++k) {
    if (!IsContinuation(p[k])) return kInvalidBase + b0;
    c = (c << 6) | (p[k] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kInvalidBase + b0;
  length = need + 1;
  return c;
}

void TextUtil::AppendUtf8(std::string& out, char32_t c) {
  if (c >= kInvalidBase) {
    out.push_back(static_cast<char>(c - kInvalidBase));
  } else if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool TextUtil::IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    if (DecodeAt(text, i, length) >= kInvalidBase) return false;
    i += length;
  }
  return true;
}

bool TextUtil::IsWhiteSpace(char32_t codePoint) {
  return codePoint < kInvalidBase && u_isUWhiteSpace(static_cast<UChar32>(codePoint));
}

std::string_view TextUtil::TrimStart(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = 0;
    if (!IsWhiteSpace(DecodeAt(text, i, length))) break;
    i += length;
  }
  return text.substr(i);
}

std::string_view TextUtil::TrimEnd(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last code point (at most 4 bytes).
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && IsContinuation(static_cast<unsigned char>(text[start]))) --start;
    std::size_t length = 0;
    const char32_t c = DecodeAt(text, start, length);
    if (start + length != end) break;  // an invalid byte: no white space
    if (!IsWhiteSpace(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view TextUtil::Trim(std::string_view text) { return TrimEnd(TrimStart(text)); }

std::string TextUtil::ToLowerInvariant(std::string_view text) { return MapCase(text, u_tolower); }

std::string TextUtil::ToUpperInvariant(std::string_view text) { return MapCase(text, u_toupper); }

std::optional<TextSpan> TextUtil::IndexOfIgnoreCase(std::string_view haystack, std::string_view needle,
                                                    std::size_t startIndex) {
  if (startIndex > haystack.size()) return std::nullopt;
  if (needle.empty()) return TextSpan{startIndex, 0};
  return SearchFirst(haystack, needle, startIndex);
}

std::optional<TextSpan> TextUtil::LastIndexOfIgnoreCase(std::string_view haystack, std::string_view needle,
                                                        std::size_t startIndex) {
  if (startIndex > haystack.size()) return std::nullopt;
  if (needle.empty()) return TextSpan{haystack.size(), 0};
  return SearchLast(haystack, needle, startIndex);
}

std::string TextUtil::ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    result.append(text.substr(start, at - start)).append(to);
    start = at + from.size();
  }
  result.append(text.substr(start));
  return result;
}

std::vector<std::string_view> TextUtil::Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

bool TextUtil::EqualsIgnoreCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    std::size_t la = 0;
    std::size_t lb = 0;
    if (Fold(DecodeAt(a, i, la)) != Fold(DecodeAt(b, j, lb))) return false;
    i += la;
    j += lb;
  }
  return i == a.size() && j == b.size();
}

}  // namespace Quon::Plenthor::Platform::Text
