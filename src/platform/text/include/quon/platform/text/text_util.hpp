#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Platform::Text {

// A run of bytes inside a UTF-8 text: where it starts and how long it is.
struct TextSpan {
  std::size_t Index = 0;
  std::size_t Length = 0;
  bool operator==(const TextSpan&) const = default;
};

// Unicode-aware helpers over UTF-8 byte strings. Positions and lengths are
// byte offsets into the text given. Bytes that are not valid UTF-8 are kept
// and compared as themselves; they never match a character. Thread-safe.
class TextUtil {
 public:
  // True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
  // code points above U+10FFFF).
  static bool IsValidUtf8(std::string_view text);

  // True for a code point with the Unicode White_Space property: the ASCII
  // controls 9-13, space, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028,
  // U+2029, U+202F, U+205F and U+3000.
  static bool IsWhiteSpace(char32_t codePoint);

  // `text` without the white space (as IsWhiteSpace) at both ends, at its
  // start, or at its end. Views into `text`.
  static std::string_view Trim(std::string_view text);
  static std::string_view TrimStart(std::string_view text);
  static std::string_view TrimEnd(std::string_view text);

  // Lower/upper case of every code point by its simple (one-to-one) case
  // mapping, independent of any locale; invalid bytes stay as they are.
  static std::string ToLowerInvariant(std::string_view text);
  static std::string ToUpperInvariant(std::string_view text);

  // Case-insensitive search by simple case folding of each code point: the
  // needle matches a run of as many code points of the haystack, each folding
  // to the same code point. Because folding can pair characters of different
  // UTF-8 lengths (U+212A KELVIN SIGN, 3 bytes, folds to "k"), the result
  // gives the matched run's position AND length in `haystack`.
  //
  // IndexOfIgnoreCase finds the first match starting at or after byte
  // `startIndex`; LastIndexOfIgnoreCase the last match that starts at or
  // after `startIndex`. An empty needle matches with length 0 at
  // `startIndex` (IndexOf) or at the end of the haystack (LastIndexOf).
  // std::nullopt when there is no match or `startIndex` is past the end.
  static std::optional<TextSpan> IndexOfIgnoreCase(std::string_view haystack, std::string_view needle,
                                                   std::size_t startIndex = 0);
  static std::optional<TextSpan> LastIndexOfIgnoreCase(std::string_view haystack, std::string_view needle,
                                                       std::size_t startIndex = 0);

  // `text` cut at every `separator`: n separators give n + 1 parts, empty
  // parts included ("a//b" gives "a", "", "b"; "" gives one empty part).
  // Views into `text`.
  static std::vector<std::string_view> Split(std::string_view text, char separator);

  // `text` with every occurrence of `from` replaced by `to`, compared byte
  // for byte, left to right; replaced text is not searched again. An empty
  // `from` leaves `text` as it is.
  static std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

  // True when both texts have the same number of code points and each pair
  // folds to the same code point.
  static bool EqualsIgnoreCase(std::string_view a, std::string_view b);

  // The code point that starts at byte `index` of `text`, and the number of
  // bytes it takes (1 for an invalid byte, which is returned as a value
  // above U+10FFFF: 0x110000 + the byte). `index` must be < text.size().
  static char32_t DecodeAt(std::string_view text, std::size_t index, std::size_t& length);

  // The UTF-8 form of `codePoint` appended to `out`; values above U+10FFFF
  // made by DecodeAt for an invalid byte are appended as that byte.
  static void AppendUtf8(std::string& out, char32_t codePoint);
};

}  // namespace Quon::Plenthor::Platform::Text
