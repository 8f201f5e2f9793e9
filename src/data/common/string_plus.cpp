#include "quon/data/common/string_plus.hpp"

#include "quon/platform/text/text_util.hpp"

namespace Quon::Plenthor::DataAccess::Common {
namespace {

using Platform::Text::TextUtil;

std::vector<std::string> Split(std::string_view text, std::string_view separator, bool dropEmpty) {
  std::vector<std::string> items;
  for (std::size_t at = 0;;) {
    const std::size_t next = text.find(separator, at);
    const std::string_view item = text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    if (!dropEmpty || !item.empty()) items.emplace_back(item);
    if (next == std::string_view::npos) break;
    at = next + separator.size();
  }
  return items;
}

// Each code point of `input` through `map`.
template <class Map>
std::string MapCodePoints(std::string_view input, Map map) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t at = 0; at < input.size();) {
    std::size_t length = 0;
    const char32_t c = TextUtil::DecodeAt(input, at, length);
    TextUtil::AppendUtf8(out, map(c));
    at += length;
  }
  return out;
}

}  // namespace

std::vector<std::string> StringPlus::GetStrArray(std::string_view str, char speater, bool toLower) {
  std::vector<std::string> items;
  for (std::string& item : Split(str, std::string_view(&speater, 1), true)) {
    if (item == std::string_view(&speater, 1)) continue;
    items.push_back(toLower ? TextUtil::ToLowerInvariant(item) : std::move(item));
  }
  return items;
}

std::vector<std::string> StringPlus::GetStrArray(std::string_view str) { return Split(str, ",", false); }

std::string StringPlus::GetArrayStr(const std::vector<std::string>& list, std::string_view speater) {
  std::string text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += speater;
    text += list[i];
  }
  return text;
}

std::vector<std::string> StringPlus::GetSubStringList(std::string_view o_str, char sepeater) {
  return Split(o_str, std::string_view(&sepeater, 1), true);
}

std::string StringPlus::DelLastComma(std::string_view str) { return DelLastChar(str, ","); }

std::string StringPlus::DelLastChar(std::string_view str, std::string_view strchar) {
  const std::size_t at = strchar.empty() ? std::string_view::npos : str.rfind(strchar);
  return std::string(at == std::string_view::npos ? str : str.substr(0, at));
}

std::string StringPlus::ToSBC(std::string_view input) {
  return MapCodePoints(input, [](char32_t c) -> char32_t {
    if (c == 32) return 12288;
    return c > 32 && c < 127 ? c + 65248 : c;
  });
}

std::string StringPlus::ToDBC(std::string_view input) {
  return MapCodePoints(input, [](char32_t c) -> char32_t {
    if (c == 12288) return 32;
    return c > 65280 && c < 65375 ? c - 65248 : c;
  });
}

std::string StringPlus::GetCleanStyle(std::string_view StrList, std::string_view SplitString) {
  if (SplitString.empty()) return std::string(StrList);
  std::string out;
  for (const std::string& piece : Split(StrList, SplitString, false)) out += piece;
  return out;
}

std::string StringPlus::GetNewStyle(std::string_view StrList, std::string_view NewStyle, std::string_view SplitString,
                                    std::string& Error) {
  const std::string_view style = TextUtil::Trim(NewStyle);
  bool present = style.empty();
  if (!present && !SplitString.empty()) {
    for (const std::string& item : Split(StrList, SplitString, true)) present = present || item == style;
  }
  if (present) {
    Error = std::string(StyleError);
    return std::string(StrList);
  }
  Error.clear();
  if (StrList.empty()) return std::string(style);
  return std::string(StrList) + std::string(SplitString) + std::string(style);
}

}  // namespace Quon::Plenthor::DataAccess::Common
