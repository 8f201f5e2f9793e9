/*
 * Pins down small text, money, date, validation, URL, script and INI helpers by exact input and
 * output, one test per helper class. Where a helper takes a page, label, request or button, a
 * local struct with just the members it needs stands in for it. The INI test is the one that
 * touches the disk and depends heavily on call order: its reads reflect the writes and clears
 * before them.
 */
#include "quon/data/common/ini_file.hpp"
#include "quon/data/common/message_box.hpp"
#include "quon/data/common/page_validate.hpp"
#include "quon/data/common/rmb.hpp"
#include "quon/data/common/string_plus.hpp"
#include "quon/data/common/time_parser.hpp"
#include "quon/data/common/url_oper.hpp"
#include "quon/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <map>

namespace Quon::Plenthor::DataAccess::Common {
namespace {

using Strings = std::vector<std::string>;

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
std::size_t Occurrences(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(StringPlusTest, SplitsJoinsAndConvertsWidths) {
  // ASCII moves up by 0xFEE0, so '1' (U+0031) becomes U+FF11; the space is the exception and
  // becomes U+3000.
  EXPECT_EQ(StringPlus::ToSBC("a 1"), "ａ　１");
  EXPECT_EQ(StringPlus::ToDBC("ａ　１"), "a 1");
  EXPECT_EQ(StringPlus::ToDBC(StringPlus::ToSBC("Hello, World~ 中")), "Hello, World~ 中");
  // With true the text is lowercased and empty pieces are dropped; the two-argument call below
  // keeps both case and empties.
  EXPECT_EQ(StringPlus::GetStrArray("A,,b,", ',', true), (Strings{"a", "b"}));
  EXPECT_EQ(StringPlus::GetStrArray("A,,b"), (Strings{"A", "", "b"}));
  EXPECT_EQ(StringPlus::GetArrayStr({"a", "b", "c"}, "|"), "a|b|c");
  EXPECT_EQ(StringPlus::GetSubStringList("|x||y|", '|'), (Strings{"x", "y"}));
  EXPECT_EQ(StringPlus::DelLastComma("a,b,"), "a,b");
  EXPECT_EQ(StringPlus::DelLastComma("ab"), "ab");
  EXPECT_EQ(StringPlus::DelLastChar("a.b.c", "."), "a.b");
  EXPECT_EQ(StringPlus::GetCleanStyle("a;b;c", ";"), "abc");
  std::string error;
  EXPECT_EQ(StringPlus::GetNewStyle("a;b", "c", ";", error), "a;b;c");
  EXPECT_EQ(error, "");
  EXPECT_EQ(StringPlus::GetNewStyle("a;b", "b", ";", error), "a;b");
  EXPECT_EQ(error, StringPlus::StyleError);
}

TEST(RmbTest, WritesCapitalNumerals) {
  // Whole amounts close with 整 and the sign is dropped. In 1005.07 the two inner zeros give a
  // single 零, and the empty tenths place gives another before 柒分. 1e14 is too large and yields a
  // fixed text, not an exception.
  struct {
    double amount;
    std::string_view text;
  } const cases[] = {
      {100, "壹佰元整"},
      {1234.56, "壹仟贰佰叁拾肆元伍角陆分"},
      {0, "零元整"},
      {-5, "伍元整"},
      {100000, "壹拾万元整"},
      {100000000, "壹亿元整"},
      {1005.07, "壹仟零伍元零柒分"},
      {1e14, Rmb::OverflowText},
  };
  for (const auto& c : cases) EXPECT_EQ(Rmb::CmycurD(c.amount), c.text) << c.amount;
  EXPECT_EQ(Rmb::CmycurD(" 100 "), "壹佰元整");
  EXPECT_EQ(Rmb::CmycurD("12a"), Rmb::NotANumberText);
}

TEST(TimeParserTest, MinutesMonthsAndDifferences) {
  // Rounds up to whole minutes: 61 s needs a second minute, 120 s is exactly two.
  EXPECT_EQ(TimeParser::SecondToMinute(61), 2);
  EXPECT_EQ(TimeParser::SecondToMinute(120), 2);
  EXPECT_EQ(TimeParser::SecondToMinute(0), 0);
  // 2100 is divisible by 100 but not by 400, so it is no leap year; 2000 is.
  struct {
    int year, month, days;
  } const months[] = {{2100, 2, 28}, {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28}, {2024, 4, 30}, {2024, 12, 31}};
  for (const auto& m : months) EXPECT_EQ(TimeParser::GetMonthLastDate(m.year, m.month), m.days) << m.year << "-" << m.month;
  EXPECT_THROW(TimeParser::GetMonthLastDate(2024, 13), std::invalid_argument);
  const std::chrono::sys_seconds t{std::chrono::seconds(1700000000)};
  // The earlier time comes first, and only the largest whole unit is shown, rounded down: 50 h is
  // 2 days, 130 min is 2 hours, 170 s is 2 minutes.
  EXPECT_EQ(TimeParser::DateDiff(t, t + std::chrono::hours(50)), "2天前");
  EXPECT_EQ(TimeParser::DateDiff(t, t + std::chrono::minutes(130)), "2小时前");
  EXPECT_EQ(TimeParser::DateDiff(t, t + std::chrono::seconds(170)), "2分钟前");
}

TEST(PageValidateTest, PatternsAndCleanUps) {
  // Signed and decimal patterns are separate: "-12" is no decimal here and "1.5" no signed number,
  // while plain "123" passes both. The empty string matches nothing.
  struct {
    std::string_view input;
    bool number, numberSign, decimal, email, phone, chinese;
  } const cases[] = {
      {"123", true, true, true, false, true, false},
      {"-12", false, true, false, false, false, false},
      {"1.5", false, false, true, false, false, false},
      {"010-1234567", false, false, false, false, true, false},
      {"a.b@example.com", false, false, false, true, false, false},
      {"中文", false, false, false, false, false, true},
      {"", false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageValidate::IsNumber(c.input), c.number) << c.input;
    EXPECT_EQ(PageValidate::IsNumberSign(c.input), c.numberSign) << c.input;
    EXPECT_EQ(PageValidate::IsDecimal(c.input), c.decimal) << c.input;
    EXPECT_EQ(PageValidate::IsEmail(c.input), c.email) << c.input;
    EXPECT_EQ(PageValidate::IsPhone(c.input), c.phone) << c.input;
    EXPECT_EQ(PageValidate::IsHasCHZN(c.input), c.chinese) << c.input;
  }
  EXPECT_TRUE(PageValidate::IsDateTime("2024-02-29 12:30:00"));
  EXPECT_FALSE(PageValidate::IsDateTime("2023-02-29"));
  EXPECT_FALSE(PageValidate::IsDateTime(""));
  // Trims first, then counts characters rather than bytes: 中, 文 and a are three characters in
  // seven bytes.
  EXPECT_EQ(PageValidate::SqlText("  中文abc  ", 3), "中文a");
  // The outer space is trimmed before the single quote is turned into a space, which is why the
  // result still ends in one.
  EXPECT_EQ(PageValidate::InputText(" <a href=\"x\">'", 100), "&lt;a href=&quot;x&quot;&gt; ");
  EXPECT_EQ(PageValidate::SqlTextClear("a' OR 1=1 --"), "aOR11");
  EXPECT_EQ(PageValidate::HtmlEncode("<&\"'>"), "&lt;&amp;&quot;&#39;&gt;");
  EXPECT_EQ(PageValidate::Decode(PageValidate::Encode("a <b>\n\"c\"")), "a <b>\n\"c\"");
  EXPECT_TRUE(PageValidate::isContainSameChar("aaaa"));
  EXPECT_FALSE(PageValidate::isContainSameChar("aaab"));
  EXPECT_TRUE(PageValidate::isContainSameChar("...", ".", 3));  // taken literally, not as "any character"
  EXPECT_FALSE(PageValidate::isContainSameChar("abc", ".", 3));
  // Compares the whole text: 1234567 contains 123456 and still gives false.
  EXPECT_TRUE(PageValidate::isContainSpecChar("123456"));
  EXPECT_FALSE(PageValidate::isContainSpecChar("1234567"));

  struct Label {
    std::string Text;
  } label;
  PageValidate::SetLabel(label, "<b>");
  EXPECT_EQ(label.Text, "&lt;b&gt;");
  PageValidate::SetLabel(label, 42);
  EXPECT_EQ(label.Text, "42");

  struct Request {
    std::map<std::string, std::string> query, form;
    std::optional<std::string> QueryString(const std::string& key) const {
      auto it = query.find(key);
      return it == query.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::string> Form(const std::string& key) const {
      auto it = form.find(key);
      return it == form.end() ? std::nullopt : std::optional(it->second);
    }
  } const request{{{"id", " 123456 "}, {"bad", "1;x"}}, {{"page", "7"}}};
  // Trimming comes before the cut to 4: cutting " 123456 " first would leave "123".
  EXPECT_EQ(PageValidate::FetchInputDigit(request, "id", 4), "1234");
  EXPECT_EQ(PageValidate::FetchInputDigit(request, "page", 4), "7");
  EXPECT_EQ(PageValidate::FetchInputDigit(request, "bad", 4), "");
  EXPECT_EQ(PageValidate::FetchInputDigit(request, "none", 4), "");
}

TEST(UrlOperTest, RoundTripsAndParameters) {
  for (std::string_view url : {"http://www.example.com/a b?x=1&y=中", "", "plain"}) {
    EXPECT_TRUE(UrlOper::IsBase64(UrlOper::Base64Encrypt(url))) << url;
    EXPECT_EQ(UrlOper::Base64Decrypt(UrlOper::Base64Encrypt(url)), url) << url;
  }
  EXPECT_FALSE(UrlOper::IsBase64("abc"));
  EXPECT_EQ(UrlOper::Base64Decrypt("not base64"), "not base64");
  EXPECT_EQ(UrlOper::Base64Decrypt("ab=c"), "ab=c");  // the pattern's characters, but no Base64

  EXPECT_EQ(UrlOper::AddParam("http://a.test/p", "q", "a b&c"), "http://a.test/p?q=a+b%26c");
  EXPECT_EQ(UrlOper::AddParam("http://a.test/p?x=1", "q", "2"), "http://a.test/p?x=1&q=2");
  // The name is matched whole: xq, which ends in q, keeps its 1.
  EXPECT_EQ(UrlOper::UpdateParam("http://a.test/p?xq=1&q=2&r=3", "q", "9"), "http://a.test/p?xq=1&q=9&r=3");
  EXPECT_EQ(UrlOper::UpdateParam("http://a.test/p?q=2", "q", "9"), "http://a.test/p?q=9");
  EXPECT_EQ(UrlOper::UpdateParam("http://a.test/p?r=2", "q", "9"), "http://a.test/p?r=2");

  std::string domain, sub;
  // com.cn counts as one suffix, so the domain keeps three labels; the port is dropped and the
  // case lowered.
  UrlOper::GetDomain("http://www.Example.com.cn:8080/a", domain, sub);
  EXPECT_EQ(domain, "example.com.cn");
  EXPECT_EQ(sub, "www");
  // domain and sub still hold the last result, so this also shows that a failure clears them.
  UrlOper::GetDomain("not a url", domain, sub);
  EXPECT_EQ(domain, "");
  EXPECT_EQ(sub, "");

  std::string base;
  // The junk entry shows that ParseUrl discards what the collection held before.
  NameValueCollection nvc{{"junk", "junk"}};
  // Names are lowercased, values keep their case, and x, having no '=', is left out.
  UrlOper::ParseUrl("http://a.test/p?Name=Tom&age=3&x", base, nvc);
  EXPECT_EQ(base, "http://a.test/p");
  EXPECT_EQ(nvc, (NameValueCollection{{"name", "Tom"}, {"age", "3"}}));
}

TEST(MessageBoxTest, MessagesCannotLeaveTheScriptString) {
  struct Page {
    std::map<std::string, std::string> scripts;
    void RegisterStartupScript(std::string key, std::string script) { scripts[key] = script; }
  } page;
  MessageBox::Show(page, "</script><script>x()");
  const std::string script = page.scripts.at("message");
  // An HTML parser ends a script block at the first closing script tag, even inside a JavaScript
  // string, so exactly one may appear.
  EXPECT_EQ(Occurrences(script, "<script"), 1u) << script;
  EXPECT_EQ(Occurrences(script, "</script>"), 1u) << script;
  EXPECT_EQ(script, "<script type=\"text/javascript\">alert('\\x3C/script>\\x3Cscript>x()');</script>");
  // U+2028 and U+2029 end a line in older JavaScript and would break the string literal.
  EXPECT_EQ(MessageBox::JavaScriptString("a'b\"c\\d\r\n\xe2\x80\xa8\xe2\x80\xa9"),
            "a\\'b\\\"c\\\\d\\r\\n\\u2028\\u2029");
  // Both calls register under the key "message", so this script replaces the one above.
  MessageBox::ShowAndRedirect(page, "ok", "/a.aspx?x='1'");
  EXPECT_NE(page.scripts.at("message").find("window.location.href='/a.aspx?x=\\'1\\''"), std::string::npos);

  struct Button {
    std::map<std::string, std::string> attributes;
    void SetAttribute(std::string name, std::string value) { attributes[name] = value; }
  } button;
  MessageBox::ShowConfirm(button, "Delete 'all'?");
  EXPECT_EQ(button.attributes.at("onclick"), "return confirm('Delete \\'all\\'?');");
}

TEST(INIFileTest, WritesReadsAndClears) {
  const Testing::TempDir folder;
  const INIFile ini(folder.Path() / "settings.ini");
  EXPECT_EQ(ini.IniReadValue("Main", "Name"), "");
  ini.IniWriteValue("Main", "Name", "first");
  ini.IniWriteValue("Other", "Key", "v");
  ini.IniWriteValue("main", "NAME", "second");  // names ignore case
  ini.IniWriteValue("Main", "Size", std::string(300, 'x'));
  EXPECT_EQ(ini.IniReadValue("MAIN", "name"), "second");
  EXPECT_EQ(ini.IniReadValue("Main", "Size").size(), INIFile::MaxValueLength);
  // The lists put a NUL after each name, so the length must be given: 5 + 5 = 10. "Name" keeps the
  // spelling it was first written with, despite the later "NAME".
  EXPECT_EQ(ini.IniReadValues("Main", ""), std::string("Name\0Size\0", 10));
  EXPECT_EQ(ini.IniReadValues("", ""), std::string("Main\0Other\0", 11));
  ini.ClearSection("Main");
  EXPECT_EQ(ini.IniReadValue("Main", "Name"), "");
  EXPECT_EQ(ini.IniReadValue("Other", "Key"), "v");
  ini.ClearAllSection();
  EXPECT_EQ(ini.IniReadValue("Other", "Key"), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);  // no temporary left
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Common
