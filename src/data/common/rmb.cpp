/*
 * Writes an amount as Chinese capital numerals by turning it into a whole number of hundredths and
 * pairing each decimal digit with a unit. The text form only parses and then calls the numeric
 * form. Digits and Units are split into characters once, on first use, because a UTF-8 character
 * here takes several bytes and cannot be indexed directly.
 */
#include "quon/data/common/rmb.hpp"

#include "quon/platform/text/text_util.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Quon::Plenthor::DataAccess::Common {
namespace {

// The characters of a UTF-8 text, one string each.
std::vector<std::string> Characters(std::string_view text) {
  std::vector<std::string> characters;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 0;
    Platform::Text::TextUtil::DecodeAt(text, at, length);
    characters.emplace_back(text.substr(at, length));
    at += length;
  }
  return characters;
}

const std::vector<std::string>& Digits() {
  static const std::vector<std::string> digits = Characters("零壹贰叁肆伍陆柒捌玖");
  return digits;
}

const std::vector<std::string>& Units() {
  static const std::vector<std::string> units = Characters("万仟佰拾亿仟佰拾万仟佰拾元角分");
  return units;
}

}  // namespace

std::string Rmb::CmycurD(double num) {
  const double hundredths = std::nearbyint(std::fabs(num) * 100.0);
  // This must precede the cast, which needs a finite value in range, and it limits the digits to
  // the 15 entries of Units.
  if (!std::isfinite(hundredths) || hundredths >= 1e15) return std::string(OverflowText);
  const std::string digits = std::to_string(static_cast<std::int64_t>(hundredths));
  if (hundredths == 0) return "零元整";
  const std::size_t j = digits.size();
  const std::vector<std::string>& units = Units();
  // Aligns the last digit with 分: 1234.56 has the 6 digits 123456, so the offset is 9 and the
  // first unit is 仟.
  const std::size_t unitOffset = 15 - j;
  std::string text;
  int zeros = 0;
  for (std::size_t i = 0; i < j; ++i) {
    const int d = digits[i] - '0';
    const std::string& unit = units[unitOffset + i];
    // The positions of 元, 万, 亿 and the top 万: their unit is written even
    // after zeros, unless a whole group of four was zero.
    const bool groupEnd = i + 3 == j || i + 7 == j || i + 11 == j || i + 15 == j;
    std::string numeral, written;
    if (d != 0) {
      // Pending zeros are written as one 零 just before the next non-zero digit: 1005 gives
      // "壹仟零伍元整".
      numeral = (zeros != 0 ? Digits()[0] : "") + Digits()[d];
      written = unit;
      zeros = 0;
    } else if (!groupEnd || zeros >= 3) {
      ++zeros;
    } else {
      if (j < 11) written = unit;
      ++zeros;
    }
    if (i + 11 == j || i + 3 == j) written = unit;  // 亿 and 元 always
    text += numeral + written;
  }
  if (static_cast<std::int64_t>(hundredths) % 100 == 0) text += "整";
  return text;
}

std::string Rmb::CmycurD(std::string_view numstr) {
  std::string_view text = Platform::Text::TextUtil::Trim(numstr);
  // std::from_chars does not accept a leading "+".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double number = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The ptr test refuses trailing text as in "12x", and isfinite refuses "inf" and "nan", which
  // from_chars reads as numbers.
  if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || !std::isfinite(number)) {
    return std::string(NotANumberText);
  }
  return CmycurD(number);
}

}  // namespace Quon::Plenthor::DataAccess::Common
