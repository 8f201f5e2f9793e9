#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::DataAccess::Common {

// Splitting, joining and width conversion of UTF-8 texts. Thread-safe.
class StringPlus {
 public:
  // `str` split on `speater`, without empty items and items equal to the
  // separator; lower-cased (invariant) when `toLower`.
  static std::vector<std::string> GetStrArray(std::string_view str, char speater, bool toLower);
  // `str` split on commas, every item kept (empty ones too).
  static std::vector<std::string> GetStrArray(std::string_view str);
  // The items joined with `speater` between them.
  static std::string GetArrayStr(const std::vector<std::string>& list, std::string_view speater);
  // `o_str` split on `sepeater`, without empty items.
  static std::vector<std::string> GetSubStringList(std::string_view o_str, char sepeater);
  // The text before the last comma; `str` unchanged when it has none.
  static std::string DelLastComma(std::string_view str);
  // The text before the last occurrence of `strchar`; `str` unchanged when
  // it has none (or `strchar` is empty).
  static std::string DelLastChar(std::string_view str, std::string_view strchar);

  // Half-width to full-width: space (U+0020) becomes U+3000, every other
  // character from U+0021 to U+007E gains 0xFEE0; the rest stays.
  static std::string ToSBC(std::string_view input);
  // Full-width to half-width: U+3000 becomes a space, U+FF01 to U+FF5E lose
  // 0xFEE0; the rest stays.
  static std::string ToDBC(std::string_view input);

  // `StrList` with every occurrence of `SplitString` removed.
  static std::string GetCleanStyle(std::string_view StrList, std::string_view SplitString);
  // Adds `NewStyle` to the `SplitString`-separated `StrList` and returns the
  // new list with Error empty; when NewStyle is blank or already in the list,
  // returns StrList unchanged and sets Error to StyleError.
  static constexpr std::string_view StyleError = "The style is empty or already in the list";
  static std::string GetNewStyle(std::string_view StrList, std::string_view NewStyle, std::string_view SplitString,
                                 std::string& Error);
};

}  // namespace Quon::Plenthor::DataAccess::Common
