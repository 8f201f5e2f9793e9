#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common {

// Amounts of money in Chinese capital numerals. Thread-safe.
class Rmb {
 public:
  // Written when an amount has more than 15 digits in hundredths.
  static constexpr std::string_view OverflowText = "\xe6\xba\xa2\xe5\x87\xba";  // 溢出
  // Written when the text form's argument is not a number.
  static constexpr std::string_view NotANumberText = "\xe9\x9d\x9e\xe6\x95\xb0\xe5\xad\x97\xe5\xbd\xa2\xe5\xbc\x8f\xef\xbc\x81";  // 非数字形式！

  // The absolute value of `num`, rounded to hundredths (half to even),
  // written with the digits 零壹贰叁肆伍陆柒捌玖 and the units
  // 万仟佰拾亿仟佰拾万仟佰拾元角分; runs of zeros collapse to one 零, and 整
  // ends an amount without fractional part: 100 is "壹佰元整", 1234.56
  // "壹仟贰佰叁拾肆元伍角陆分", 0 "零元整".
  static std::string CmycurD(double num);
  // `numstr` read as a decimal number (C locale, blanks around ignored);
  // NotANumberText when it is not one.
  static std::string CmycurD(std::string_view numstr);
};

}  // namespace Quon::Plenthor::DataAccess::Common
