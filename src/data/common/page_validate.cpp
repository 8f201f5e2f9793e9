/*
 * Checks input texts against fixed patterns and rewrites them for display or storage. The Is
 * methods pass anchored patterns to Matches, except IsHasCHZN, which looks for one character
 * anywhere. Lengths are counted in code points through TextUtil::DecodeAt, not in bytes. InputText
 * builds on SqlText, which trims before it cuts.
 */
#include "quon/data/common/page_validate.hpp"

#include "quon/platform/text/regex.hpp"
#include "quon/platform/text/text_util.hpp"

#include <chrono>
#include <cstdio>
#include <utility>

namespace Quon::Plenthor::DataAccess::Common {
namespace {

using Platform::Text::Regex;
using Platform::Text::TextUtil;

bool Matches(std::string_view pattern, std::string_view input) { return Regex::Cached(pattern).IsMatch(input); }

std::size_t CodePoints(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    std::size_t length = 0;
    TextUtil::DecodeAt(text, at, length);
    at += length;
  }
  return count;
}

// Walks whole code points, so a multi-byte character is kept or dropped as a unit. A maxLength of
// zero or less gives "".
std::string Cut(std::string_view text, int maxLength) {
  std::size_t at = 0;
  for (int points = 0; at < text.size() && points < maxLength; ++points) {
    std::size_t length = 0;
    TextUtil::DecodeAt(text, at, length);
    at += length;
  }
  return std::string(text.substr(0, maxLength <= 0 ? 0 : at));
}

}  // namespace

// Each of the three digit runs needs at least one digit, so "12" fails while "123" and "1-2-3"
// pass.
bool PageValidate::IsPhone(std::string_view inputData) { return Matches("^[0-9]+-?[0-9]+-?[0-9]+$", inputData); }
bool PageValidate::IsNumber(std::string_view inputData) { return Matches("^[0-9]+$", inputData); }
bool PageValidate::IsNumberSign(std::string_view inputData) { return Matches("^[+-]?[0-9]+$", inputData); }
bool PageValidate::IsDecimal(std::string_view inputData) { return Matches("^[0-9]+(\\.[0-9]+)?$", inputData); }
bool PageValidate::IsDecimalSign(std::string_view inputData) {
  return Matches("^[+-]?[0-9]+(\\.[0-9]+)?$", inputData);
}
bool PageValidate::IsHasCHZN(std::string_view inputData) { return Matches("[\\u4e00-\\u9fa5]", inputData); }
bool PageValidate::IsEmail(std::string_view inputData) {
  return Matches("^[\\w.+-]+@[\\w-]+(\\.[\\w-]+)*\\.(com|net|org|edu|mil|tv|biz|info|cn)$", inputData);
}

bool PageValidate::IsDateTime(std::string_view str) {
  // The pattern runs first so that sscanf below meets only short digit runs, which fit an int.
  if (!Matches("^[0-9]{4}[-/][0-9]{1,2}[-/][0-9]{1,2}( [0-9]{1,2}:[0-9]{2}(:[0-9]{2})?)?$", str)) return false;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // %*c swallows the separator; otherwise %d would read "-01" as minus one. When the time is left
  // out, h, mi and s keep their zeros.
  std::sscanf(std::string(str).c_str(), "%d%*c%d%*c%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
  const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                                         std::chrono::day(static_cast<unsigned>(d))};
  // ok() knows month lengths and leap years: "2024-02-29" passes, "2023-02-29" does not.
  return date.ok() && h < 24 && mi < 60 && s < 60;
}

std::string PageValidate::SqlText(std::string_view sqlInput, int maxLength) {
  return Cut(TextUtil::Trim(sqlInput), maxLength);
}

// The cut comes before the escaping, so no reference is split, but the result can be longer than
// maxLength: "a<b>" with 3 is cut to "a<b" and returned as "a&lt;b".
std::string PageValidate::InputText(std::string_view inputString, int maxLength) {
  std::string text;
  for (const char c : SqlText(inputString, maxLength)) {
    switch (c) {
      case '"': text += "&quot;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      case '\'': text += ' '; break;
      default: text += c;
    }
  }
  return text;
}

std::string PageValidate::SqlTextClear(std::string_view sqlText) {
  std::string text(sqlText);
  for (std::string_view word : {"--", ",", "<", ">", "'", "\"", "=", "%", " "}) text = TextUtil::ReplaceAll(text, word, "");
  return text;
}

std::string PageValidate::HtmlEncode(std::string_view inputData) {
  std::string text;
  text.reserve(inputData.size());
  for (const char c : inputData) {
    switch (c) {
      case '&': text += "&amp;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      case '"': text += "&quot;"; break;
      case '\'': text += "&#39;"; break;
      default: text += c;
    }
  }
  return text;
}

namespace {

// Encode's replacements in the order applied; Decode undoes all but the
// first two, in reverse order.
constexpr std::pair<std::string_view, std::string_view> kEncodings[] = {
    {"&", "&amp;"}, {"'", "''"}, {"\"", "&quot;"}, {" ", "&nbsp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\n", "<br>"},
};

}  // namespace

// The order of the table matters. "&" goes first, or the ampersands of the later references would
// be encoded again; "\n" goes last, or the brackets of "<br>" would be: "a<b\n" gives
// "a&lt;b<br>".
std::string PageValidate::Encode(std::string_view str) {
  std::string text(str);
  for (const auto& [plain, encoded] : kEncodings) text = TextUtil::ReplaceAll(text, plain, encoded);
  return text;
}

std::string PageValidate::Decode(std::string_view str) {
  std::string text(str);
  // i runs from 6 down to 2, which leaves out the entries for "&" and "'".
  for (std::size_t i = std::size(kEncodings); i-- > 2;) text = TextUtil::ReplaceAll(text, kEncodings[i].second, kEncodings[i].first);
  return text;
}

bool PageValidate::isContainSameChar(std::string_view strInput) {
  if (strInput.empty()) return false;
  std::size_t length = 0;
  TextUtil::DecodeAt(strInput, 0, length);
  // The count is in code points, so three equal three-byte characters are tested as {3}, not {9}.
  return isContainSameChar(strInput, strInput.substr(0, length), static_cast<int>(CodePoints(strInput)));
}

bool PageValidate::isContainSameChar(std::string_view strInput, std::string_view charInput, int lenInput) {
  if (charInput.empty() || lenInput <= 0) return false;
  // The group makes the count apply to the whole of charInput: "ab" with 2 matches "abab". Escape
  // keeps characters such as "." literal.
  return Regex("^(?:" + Regex::Escape(charInput) + "){" + std::to_string(lenInput) + "}$").IsMatch(strInput);
}

bool PageValidate::isContainSpecChar(std::string_view strInput) {
  return strInput == "123456" || strInput == "654321";
}

}  // namespace Quon::Plenthor::DataAccess::Common
