#pragma once

#include <concepts>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common {

// A request whose query-string and form values can be read by name.
template <class Request>
concept RequestValues = requires(const Request& request, const std::string& key) {
  { request.QueryString(key) } -> std::convertible_to<std::optional<std::string>>;
  { request.Form(key) } -> std::convertible_to<std::optional<std::string>>;
};

// A label whose text can be set.
template <class Label>
concept TextLabel = requires(Label& label, std::string text) { label.Text = std::move(text); };

// Tests and clean-ups of input texts, with the system's regular expressions
// (never std::regex). Thread-safe.
//
// SqlText and SqlTextClear only trim and remove characters: they are no
// substitute for binding. Every value from a request reaches SQL as a bound
// parameter.
class PageValidate {
 public:
  // Digits with up to two inner "-" ("010-12345678"), ASCII digits, signed
  // digits, a decimal ("1.5", "15"), a signed decimal, text containing a
  // CJK ideograph (U+4E00 to U+9FA5), and an e-mail address of the common
  // top-level domains.
  static bool IsPhone(std::string_view inputData);
  static bool IsNumber(std::string_view inputData);
  static bool IsNumberSign(std::string_view inputData);
  static bool IsDecimal(std::string_view inputData);
  static bool IsDecimalSign(std::string_view inputData);
  static bool IsHasCHZN(std::string_view inputData);
  static bool IsEmail(std::string_view inputData);
  // True when `str` is "YYYY-MM-DD" or "YYYY/MM/DD", optionally followed by
  // " HH:MM" or " HH:MM:SS", naming a moment that exists.
  static bool IsDateTime(std::string_view str);

  // The query-string value of `inputKey`, else its form value, trimmed and
  // cut to `maxLen` characters; returned only when it is a number
  // (IsNumber), else "".
  template <RequestValues Request>
  static std::string FetchInputDigit(const Request& req, const std::string& inputKey, int maxLen) {
    std::optional<std::string> value = req.QueryString(inputKey);
    if (!value || value->empty()) value = req.Form(inputKey);
    if (!value) return {};
    std::string text = SqlText(*value, maxLen);
    return IsNumber(text) ? text : std::string();
  }

  // `sqlInput` trimmed and cut to `maxLength` characters ("" for "").
  static std::string SqlText(std::string_view sqlInput, int maxLength);
  // As SqlText, then `"` as "&quot;", "<" as "&lt;", ">" as "&gt;" and "'"
  // as a space.
  static std::string InputText(std::string_view inputString, int maxLength);
  // `sqlText` without the characters and words , < > -- ' " = % and spaces.
  static std::string SqlTextClear(std::string_view sqlText);

  // & < > " ' as character references.
  static std::string HtmlEncode(std::string_view inputData);
  template <TextLabel Label>
  static void SetLabel(Label& lbl, std::string_view txtInput) {
    lbl.Text = HtmlEncode(txtInput);
  }
  // The object's text (as written by operator<<), HTML-encoded.
  template <TextLabel Label, class T>
    requires(!std::convertible_to<T, std::string_view>) && requires(std::ostream& out, const T& value) { out << value; }
  static void SetLabel(Label& lbl, const T& inputObj) {
    std::ostringstream text;
    text << inputObj;
    lbl.Text = HtmlEncode(text.str());
  }

  // & ' " space < > and line feeds as "&amp;", "''", "&quot;", "&nbsp;",
  // "&lt;", "&gt;" and "<br>"; Decode reverses all but "&amp;" and "''".
  static std::string Encode(std::string_view str);
  static std::string Decode(std::string_view str);

  // True when `strInput` is its first character repeated (at least once).
  static bool isContainSameChar(std::string_view strInput);
  // True when `strInput` is `charInput` (escaped: taken literally) exactly
  // `lenInput` times; false for an empty charInput.
  static bool isContainSameChar(std::string_view strInput, std::string_view charInput, int lenInput);
  // True when `strInput` is "123456" or "654321".
  static bool isContainSpecChar(std::string_view strInput);
};

}  // namespace Quon::Plenthor::DataAccess::Common
