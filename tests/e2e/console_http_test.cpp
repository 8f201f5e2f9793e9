// The console as a visitor's raw HTTP requests meet it: the console test
// server (a fixed login picture) with three sites on one port, requests
// written by hand (session cookie, form token and page state taken from the
// pages as a browser would), and the database read afterwards.
#include "console_visitor.hpp"
#include "mirror_installation.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/crypto/digest.hpp"
#include "quon/platform/crypto/hmac.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/platform/uri/form_url_encoding.hpp"
#include "quon/testing/server_process.hpp"
#include "quon/testing/services.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace Quon::Plenthor {
namespace {

using Testing::HttpAnswer;
using Testing::MirrorInstallation;
using Testing::Hidden;
using Testing::LocationPath;
using Visitor = Testing::ConsoleVisitor;
using Fields = Testing::FormFields;

// Given to the server as its InstallationSecret and used by MakeToken as the HMAC key. Both have
// to be the same text, or every token made here would be refused.
constexpr std::string_view kSecret = "console-e2e-installation-secret";
constexpr std::string_view kMd5OfPw = "8fe4c11451281c094a6578e6ddbf5eed";  // MD5("pw")
// These are fragments of the login page's messages. A refused login answers 200 with the form
// again, so the tests have to search the body to learn which check refused it.
constexpr std::string_view kWrongCode = "verification code is wrong";
constexpr std::string_view kWrongPassword = "password is wrong";
constexpr std::string_view kBadToken = "sign-on link is not valid";

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string Encode(std::string_view text) { return Platform::Uri::FormUrlEncoding::Encode(text); }

// The posted value a text box of a page shows ("" when it shows none).
std::string BoxValue(const std::string& html, const std::string& name) {
  // The name is escaped so that it matches literally inside the pattern. The pattern needs id,
  // name and value next to each other in this order, and the value is returned as the page wrote
  // it, with entities not decoded. A box that is empty and a box that is missing both give "".
  const std::string escaped = Platform::Text::Regex::Escape(name);
  const auto found = Platform::Text::Regex("id=\"" + escaped + "\" name=\"" + escaped + "\" value=\"([^\"]*)\"").Match(html);
  if (!found.Success()) return "";
  return found.Group(1).Value;
}

// Whether a check box of a page is shown checked.
bool BoxChecked(const std::string& html, const std::string& name) {
  // The whole run of attributes is compared as text, so a change in their order would make this
  // false for a checked box too. The list test therefore expects true as well as false from it.
  return Contains(html, "id=\"" + name + "\" name=\"" + name + "\" value=\"on\" checked");
}

// Each test gets a server of its own. SetUp only prepares it, because some tests pass extra
// settings to Start and one needs the server's folder beforehand. A test calls Start, checks
// HasFatalFailure, sends requests through one Visitor per browser session, and then reads the
// database through Text or server_.Count to see what was really stored.
class ConsoleHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUON_REQUIRE_SERVICE(Testing::FindMemcached(), memcached_);
    id_ = MirrorInstallation::UniqueSiteId();
    server_.SetBinary(QUON_CONSOLE_SERVER_BINARY);
  }

  void TearDown() override {
    // A test can end before Start has brought the server up, so stopping depends on it running.
    if (server_.Running()) server_.Stop();
  }

  // Sites A, B and C (www.a.test, www.b.test, www.c.test on the server's
  // port), an active super administrator "admin" whose password "pw" is held
  // in the older MD5 form, and an active "nopass" whose stored hash is empty.
  void Start(const std::string& extra = "") {
    // The callback returns members of a JSON object without the outer braces. The extra text must
    // therefore be complete members too, such as "ServerMaxBodyBytes": 65536, and the comma is
    // added only when there is some.
    server_.Start(memcached_, [&](std::uint16_t) {
      return R"("InstallationSecret": ")" + std::string(kSecret) + "\"" + (extra.empty() ? "" : ", " + extra);
    });
    // Fatal failures return only from the function they happen in. This check stops Start after a
    // failed server start, and each test repeats it after calling Start.
    if (HasFatalFailure()) return;
    const std::string p = std::to_string(server_.Port());
    auto memcache = Platform::Memcache::MemcacheClient::Create({.Servers = {memcached_}});
    for (const char* name : {"a", "b", "c"}) {
      // The cache key is made of host and port and has no site id in it. An entry left by an
      // earlier server on the same port could still stand for that server's site, so it is removed
      // before the new site is asked for.
      memcache->Remove("SiteUrl_http://www." + std::string(name) + ".test:" + p);
      // Turns the letter into an offset: 'a' is 0, 'b' is 1, 'c' is 2. Site B is therefore Id(1)
      // throughout the tests, and MakeToken(2, ...) makes a token for site C.
      const int offset = *name - 'a';
      server_.Run("INSERT INTO Site (SiteId, SiteName, SiteProtoco, SitePort, SiteChildDomain, SiteRootDomain, "
                  "TargetSiteProtoco, TargetSitePort, TargetSiteChildDomain, TargetSiteRootDomain, SiteStatus) VALUES (" +
                  Id(offset) + ", 'Site " + name + "', 'http', " + p + ", 'www', '" + name + ".test', 'http', 80, 'www', 'target-" +
                  name + ".test', 1)");
      server_.Run("INSERT INTO SiteSetting (SiteId, Name, Charset, StaticExtension, IsActive) VALUES (" + Id(offset) +
                  ", 'Default', 'utf-8', 'html', 1)");
    }
    server_.Run("INSERT INTO SiteUser (UserName, Password, UserType, IsActive) VALUES ('admin', '" + std::string(kMd5OfPw) +
                "', 0, 1), ('nopass', '', 0, 1)");
    const std::string output = server_.Output();
    // The server prints the answer of its fixed picture at startup, and every login in these tests
    // sends that one answer. Without it no login could succeed, so a missing line is fatal.
    const auto found = Platform::Text::Regex("verification answer: ([0-9]+)").Match(output);
    ASSERT_TRUE(found.Success()) << output;
    answer_ = found.Group(1).Value;
  }

  std::string Id(int offset = 0) const { return std::to_string(id_ + offset); }
  std::string Host(char site) const { return "www." + std::string(1, site) + ".test:" + std::to_string(server_.Port()); }

  std::string Text(const std::string& sql) const {
    // Opens a new connection for each query, so the test sees what the server has committed. The
    // query has to return at least one row with text in its first column, which is why callers
    // cast integer columns to TEXT. Null and empty text both come back as "".
    const auto result = Platform::Sql::Open(server_.ConnectionString())->Execute(sql, {});
    const auto& value = result.Rows->Rows().at(0)[0];
    return value.IsNull() ? "" : value.AsText();
  }

  // The login form posted from a page that fetched its picture: the answer
  // of the postback (a redirect once logged in).
  HttpAnswer TryLogIn(Visitor& visitor, const std::string& name, const std::string& password,
                      const std::string& target = "/manage/login", bool fetchPicture = true) {
    // The correct answer is sent in both cases. With fetchPicture false the session has not been
    // given a new picture for it, so the login is refused even though the text is right.
    return visitor.TryLogIn(name, password, answer_, target, fetchPicture);
  }
  void LogIn(Visitor& visitor, const std::string& password = "pw") {
    // The assertions below end this helper, not the calling test. A test whose login fails goes on
    // and reports further failures after this first one.
    const HttpAnswer answer = TryLogIn(visitor, "admin", password);
    ASSERT_EQ(answer.Status, 302) << answer.Body;
    ASSERT_EQ(LocationPath(answer, visitor.Origin()), "/manage/main");
  }

  // A sign-on token made the documented way: expiry "." hex HMAC-SHA256 of
  // the length-prefixed user id, name, stored hash, last login time and
  // address, target site id and expiry, keyed with the installation secret.
  std::string MakeToken(int siteOffset, std::int64_t expiry) const {
    // The length prefix marks where each field ends: "admin" becomes "5:admin", and the pairs
    // "ab","c" and "a","bc" give different messages although their plain texts join to the same
    // string.
    auto field = [](const std::string& text) { return std::to_string(text.size()) + ":" + text; };
    const std::string where = " FROM SiteUser WHERE UserName = 'admin'";
    std::string loginOn = Text("SELECT LastLoginOn" + where);
    // Nineteen characters hold a date and time down to the second, as in YYYY-MM-DD HH:MM:SS, so
    // any fraction is cut off. An administrator who has never logged in gives "", which substr(0,
    // 19) leaves as it is.
    loginOn = loginOn.substr(0, 19);
    const std::string message = field(Text("SELECT CAST(UserId AS TEXT)" + where)) + field("admin") +
                                field(Text("SELECT Password" + where)) + field(loginOn) +
                                field(Text("SELECT LastLoginIP" + where)) + field(Id(siteOffset)) +
                                field(std::to_string(expiry));
    // The expiry stands in front in clear text and is also the last signed field, so changing the
    // visible number breaks the signature. The stored hash and last login are read at each call,
    // so a token fits the account as it is at that moment.
    return std::to_string(expiry) + "." + Platform::Crypto::ToHex(Platform::Crypto::HmacSha256(kSecret, message));
  }

  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }

  std::string memcached_;
  // The first of three consecutive site ids; Id(1) and Id(2) are the sites B and C.
  int id_ = 0;
  MirrorInstallation server_;
  std::string answer_;
};

// Postbacks of the proxy page that the form token, the Origin check and the
// page state refuse: nothing is stored; the untouched postback stores.
TEST_F(ConsoleHttpTest, RefusedPostbacksStoreNothing) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  // Both visitors log in as the same administrator on the same site. Their form tokens and page
  // states thus differ by session alone, which is what the cases about another session need.
  Visitor visitor(server_, Host('a')), other(server_, Host('a'));
  LogIn(visitor);
  LogIn(other);
  const HttpAnswer othersPage = other.Get("/manage/proxies");
  const HttpAnswer othersMain = visitor.Get("/manage/main");  // this session's state of another page
  // The event has to stay the last field, because the unknown-event case replaces fields.back().
  const Fields add{{"tbAddress", "http://proxy.a.test:3128"}, {"cbIsEnable", "on"}, {"__event", "lbSubmit_Click"}};
  const std::string count = "SELECT COUNT(*) FROM Proxy WHERE SiteId = " + Id();

  // Send receives a page fetched just before it and posts it with one thing wrong. A missing or
  // foreign form token and a foreign Origin give 403; a bad state or event gives 400. The state
  // cases carry a valid form token, so that they get as far as the check of the state.
  struct Case {
    std::string Name;
    std::function<HttpAnswer(const HttpAnswer& page)> Send;
    int Status;
  };
  auto altered = [](std::string text, std::size_t at) {
    // Guarantees a different character: 'A' turns into 'B' and any other, such as 'Q', into 'A'.
    // The position must lie inside the text.
    text[at] = text[at] == 'A' ? 'B' : 'A';
    return text;
  };
  const std::vector<Case> cases{
      {"no form token",
       [&](const HttpAnswer& page) {
         Fields fields = add;
         fields.push_back({"__state", Hidden(page.Body, "__state")});
         return visitor.Post("/manage/proxies", fields);
       },
       403},
      {"another session's form token",
       [&](const HttpAnswer& page) {
         Fields fields = add;
         fields.push_back({"__csrf", Hidden(othersPage.Body, "__csrf")});
         fields.push_back({"__state", Hidden(page.Body, "__state")});
         return visitor.Post("/manage/proxies", fields);
       },
       403},
      {"a foreign Origin",
       [&](const HttpAnswer& page) { return visitor.PostBack("/manage/proxies", page, add, "Origin: http://evil.test\r\n"); },
       403},
      {"the Origin of another site of the installation",
       [&](const HttpAnswer& page) {
         // Site B is served by the same process on the same port, so the host name is the only
         // difference from an accepted Origin.
         return visitor.PostBack("/manage/proxies", page, add, "Origin: http://" + Host('b') + "\r\n");
       },
       403},
      {"the state's JSON altered",
       [&](const HttpAnswer& page) {
         Fields fields = add;
         fields.push_back({"__csrf", Hidden(page.Body, "__csrf")});
         // Position 2 lies near the start, in the JSON part of the state. The next case changes
         // the last character instead, which belongs to the signature.
         fields.push_back({"__state", altered(Hidden(page.Body, "__state"), 2)});
         return visitor.Post("/manage/proxies", fields);
       },
       400},
      {"the state's signature altered",
       [&](const HttpAnswer& page) {
         Fields fields = add;
         const std::string state = Hidden(page.Body, "__state");
         fields.push_back({"__csrf", Hidden(page.Body, "__csrf")});
         fields.push_back({"__state", altered(state, state.size() - 1)});
         return visitor.Post("/manage/proxies", fields);
       },
       400},
      {"no state",
       [&](const HttpAnswer& page) {
         Fields fields = add;
         fields.push_back({"__csrf", Hidden(page.Body, "__csrf")});
         return visitor.Post("/manage/proxies", fields);
       },
       400},
      {"the state of another session",
       [&](const HttpAnswer& page) {
         Fields fields = add;
         fields.push_back({"__csrf", Hidden(page.Body, "__csrf")});
         fields.push_back({"__state", Hidden(othersPage.Body, "__state")});
         return visitor.Post("/manage/proxies", fields);
       },
       400},
      {"the state of another page",
       [&](const HttpAnswer& page) {
         Fields fields = add;
         fields.push_back({"__csrf", Hidden(page.Body, "__csrf")});
         fields.push_back({"__state", Hidden(othersMain.Body, "__state")});
         return visitor.Post("/manage/proxies", fields);
       },
       400},
      {"an unknown event",
       [&](const HttpAnswer& page) {
         Fields fields = add;
         fields.back().second = "lbNoSuchThing_Click";
         return visitor.PostBack("/manage/proxies", page, fields);
       },
       400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case starts from a new page, so its result cannot come from what an earlier postback
    // did to the token or state. The count after each case then points to the one that stored
    // something.
    const HttpAnswer page = visitor.Get("/manage/proxies");
    ASSERT_EQ(page.Status, 200);
    EXPECT_EQ(c.Send(page).Status, c.Status);
    EXPECT_EQ(server_.Count(count), 0);
  }
  const HttpAnswer page = visitor.Get("/manage/proxies");
  // The same fields sent with an intact page and the site's own Origin store one row. This shows
  // that the refusals above were not caused by the fields themselves.
  const HttpAnswer stored = visitor.PostBack("/manage/proxies", page, add, "Origin: " + visitor.Origin() + "\r\n");
  EXPECT_EQ(stored.Status, 200);
  EXPECT_EQ(server_.Count(count), 1);
}

// A choice posted with a value its page did not offer: 400, nobody added.
TEST_F(ConsoleHttpTest, AChoiceNotOfferedIsRefused) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor visitor(server_, Host('a'));
  LogIn(visitor);
  const std::string count = "SELECT COUNT(*) FROM SiteUser WHERE UserName = 'newbie'";
  // Adding takes two postbacks: the first opens the empty form, and the second has to carry the
  // token and state of that answer, not those of the page fetched at the start.
  auto addWithType = [&](const std::string& type) {
    const HttpAnswer profile = visitor.Get("/manage/administrators");
    const HttpAnswer form = visitor.PostBack("/manage/administrators", profile, {{"__event", "lbAddNewUser_Click"}});
    EXPECT_EQ(form.Status, 200);
    return visitor.PostBack("/manage/administrators", form,
                            {{"tbUserName", "newbie"}, {"tbNewPassword", "n"}, {"tbConfirmPassword", "n"},
                             {"UserType", type}, {"IsActive", "1"}, {"__event", "lbSubmit_Click"}});
  };
  // The values 2 and -1 are not in the list, and "0 " with a trailing space shows that a posted
  // choice is compared as text and not read as a number first.
  for (const char* type : {"2", "-1", "0 "}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(addWithType(type).Status, 400);
    EXPECT_EQ(server_.Count(count), 0);
  }
  // With the same fields an offered type is stored, so the type alone was the reason for the
  // refusals.
  EXPECT_EQ(addWithType("1").Status, 200);
  EXPECT_EQ(server_.Count(count), 1);
  EXPECT_EQ(server_.Count("SELECT UserType FROM SiteUser WHERE UserName = 'newbie'"), 1);
}

// One picture, one try: its answer goes with the first attempt. An empty
// password never matches a stored empty hash.
TEST_F(ConsoleHttpTest, AReusedCodeAndAnEmptyPasswordAreRefused) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor visitor(server_, Host('a'));
  const HttpAnswer wrong = TryLogIn(visitor, "admin", "not pw");
  EXPECT_EQ(wrong.Status, 200);
  EXPECT_TRUE(Contains(wrong.Body, kWrongPassword)) << wrong.Body;
  // The code was right in the first attempt too, but that attempt used it up. Password and code
  // are both correct here, and the message is still about the code.
  const HttpAnswer reused = TryLogIn(visitor, "admin", "pw", "/manage/login", false);
  EXPECT_EQ(reused.Status, 200);
  EXPECT_TRUE(Contains(reused.Body, kWrongCode)) << reused.Body;
  // With a new picture the same answer counts again, so neither the session nor the account was
  // blocked by the two failures.
  const HttpAnswer fresh = TryLogIn(visitor, "admin", "pw");
  EXPECT_EQ(fresh.Status, 302);

  Visitor empty(server_, Host('a'));
  // The second round would succeed if the first had stored a hash of the empty password. The two
  // queries after the loop look for the same effect in the database: no hash and no login time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const HttpAnswer answer = TryLogIn(empty, "nopass", "");
    EXPECT_EQ(answer.Status, 200);
    EXPECT_TRUE(Contains(answer.Body, kWrongPassword)) << answer.Body;
  }
  EXPECT_EQ(Text("SELECT Password FROM SiteUser WHERE UserName = 'nopass'"), "");
  EXPECT_EQ(Text("SELECT LastLoginOn FROM SiteUser WHERE UserName = 'nopass'"), "");
}

// A password held as MD5 logs in and is stored as yescrypt from then on;
// the new hash takes the same password and no other.
TEST_F(ConsoleHttpTest, AnMd5PasswordLogsInAndIsStoredAgainAsYescrypt) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor first(server_, Host('a'));
  LogIn(first);
  const std::string hash = Text("SELECT Password FROM SiteUser WHERE UserName = 'admin'");
  // The prefix $y$ marks a yescrypt hash, so the MD5 digest inserted by Start has been replaced
  // during the login.
  EXPECT_TRUE(hash.starts_with("$y$")) << hash;
  EXPECT_EQ(Text("SELECT LastLoginIP FROM SiteUser WHERE UserName = 'admin'"), "127.0.0.1");
  Visitor second(server_, Host('a'));
  LogIn(second);
  // A yescrypt hash contains a random salt, so hashing "pw" once more would give another string.
  // Equal text therefore shows that the second login only compared.
  EXPECT_EQ(Text("SELECT Password FROM SiteUser WHERE UserName = 'admin'"), hash);  // not hashed again
  Visitor third(server_, Host('a'));
  // Typing the stored digest itself must not work as a password, neither against the old form nor
  // against the new hash.
  const HttpAnswer md5Typed = TryLogIn(third, "admin", std::string(kMd5OfPw));
  EXPECT_TRUE(Contains(md5Typed.Body, kWrongPassword)) << md5Typed.Body;
}

// The return value is followed only to a local path or to this site's own
// scheme, host and port.
TEST_F(ConsoleHttpTest, ReturnUrlsOnlyLeadToThisSite) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  const std::string own = "http://" + Host('a');
  // A refused value is not an error: the login goes through and leads to /manage/main. Browsers
  // read a backslash here as a slash, so the first value means the same as //evil.test, an address
  // on another host. In the third, everything before the @ is user information and the host is
  // evil.test. The site B value differs in host, the https value in scheme, and the next contains
  // a space.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/\\evil.test", "/manage/main"},
      {"//evil.test", "/manage/main"},
      {"http://" + Host('a') + "@evil.test/", "/manage/main"},
      {"http://" + Host('b') + "/manage/proxies", "/manage/main"},
      {"https://" + Host('a') + "/manage/proxies", "/manage/main"},
      {"/manage/ proxies", "/manage/main"},
      {"javascript:alert(1)", "/manage/main"},
      {"/manage/proxies?x=1", "/manage/proxies?x=1"},
      {own + "/manage/proxies", own + "/manage/proxies"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    Visitor visitor(server_, Host('a'));
    // The value is encoded so that characters such as ?, = and @ stay inside ReturnUrl. Each case
    // needs its own visitor, because a session that is already logged in would not pass through
    // the login form.
    const HttpAnswer answer = TryLogIn(visitor, "admin", "pw", "/manage/login?ReturnUrl=" + Encode(value));
    EXPECT_EQ(answer.Status, 302);
    // Compares the raw header and not just its path, since a wrong host in front of the right path
    // must fail here.
    EXPECT_EQ(answer.Header("Location").value_or(""), expected);
  }
}

// Sign-on links: a genuine one (and a token made the documented way) logs in
// on its site; an expired one, one for another site, an altered one and one
// older than the administrator's last login give the bad-token message.
TEST_F(ConsoleHttpTest, BadSignOnTokensAreRefused) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor onA(server_, Host('a'));
  // This login has to come before any token is made: it writes the last login time and address and
  // replaces the stored hash, and all three are signed into a token.
  LogIn(onA);
  const HttpAnswer main = onA.Get("/manage/main");
  ASSERT_EQ(main.Status, 200);
  // The main page of site A links to the other sites. The group catches the part of B's link from
  // /manage/login up to the closing quote, which is what a Visitor for B can request.
  const auto found = Platform::Text::Regex("href=\"http://" + Platform::Text::Regex::Escape(Host('b')) +
                                           "(/manage/login\\?[^\"]*)\"")
                         .Match(main.Body);
  ASSERT_TRUE(found.Success()) << main.Body;
  // Inside an HTML attribute the & between parameters is written as &amp;, so it is turned back
  // before the link is used as a request target.
  std::string link = Platform::Text::TextUtil::ReplaceAll(found.Group(1).Value, "&amp;", "&");
  ASSERT_TRUE(link.starts_with("/manage/login?user=admin&token=")) << link;

  // Each sign-on comes from a new visitor without a session, so a 302 can only be the result of
  // the token.
  auto signOn = [&](char site, const std::string& target) {
    Visitor visitor(server_, Host(site));
    return visitor.Get(target);
  };
  auto query = [](const std::string& token) { return "/manage/login?user=admin&token=" + Encode(token); };
  // A refused token gives the login page with status 200 and the message. Both are checked,
  // because status 200 alone does not tell why the visitor was kept out.
  auto refused = [](const HttpAnswer& answer) { return answer.Status == 200 && Contains(answer.Body, kBadToken); };

  EXPECT_EQ(signOn('b', link).Status, 302);
  EXPECT_EQ(signOn('b', query(MakeToken(1, Now() + 300))).Status, 302);
  EXPECT_EQ(signOn('c', query(MakeToken(2, Now() + 300))).Status, 302);

  // Five seconds past the expiry with a correct signature: only the time can refuse it.
  EXPECT_TRUE(refused(signOn('b', query(MakeToken(1, Now() - 5)))));
  // Correctly signed and not expired, but made for site C and shown to site B.
  EXPECT_TRUE(refused(signOn('b', query(MakeToken(2, Now() + 300)))));
  std::string altered = link;
  // Swaps the last character for one that surely differs: '0' becomes '1' and anything else '0'.
  altered.back() = altered.back() == '0' ? '1' : '0';
  EXPECT_TRUE(refused(signOn('b', altered)));
  std::string later = MakeToken(1, Now() + 300);
  // Adding one to the first digit turns an expiry beginning with 17 into one beginning with 27,
  // far in the future. The signature was made over the old number and no longer fits.
  later[0] = static_cast<char>(later[0] + 1);  // the expiry moved on, the signature kept
  EXPECT_TRUE(refused(signOn('b', query(later))));

  Visitor again(server_, Host('a'));
  // Another login changes the last login time, which is part of the signed text. The old link
  // stops working although its expiry has not passed, while a token made from the new values is
  // taken.
  LogIn(again);
  EXPECT_TRUE(refused(signOn('b', link)));
  EXPECT_EQ(signOn('b', query(MakeToken(1, Now() + 300))).Status, 302);
}

// A login gives the session a new id; the id from before the login names
// no session any more.
TEST_F(ConsoleHttpTest, ALoginRotatesTheSession) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor visitor(server_, Host('a'));
  const HttpAnswer page = visitor.Get("/manage/login");
  // The login is done step by step here, not through LogIn, so that the session id can be read
  // between fetching the picture and posting the form. The picture has to be fetched in this
  // session for the answer to count.
  ASSERT_EQ(visitor.Get("/quon-code?name=login").Status, 200);
  const std::string before = visitor.Session();
  ASSERT_FALSE(before.empty());
  const HttpAnswer answer = visitor.PostBack(
      "/manage/login", page, {{"username", "admin"}, {"password", "pw"}, {"verificationCode", answer_}, {"__event", "ImgBtnLoginClick"}});
  ASSERT_EQ(answer.Status, 302);
  const std::string after = visitor.Session();
  EXPECT_NE(after, before);
  EXPECT_EQ(visitor.Get("/manage/proxies").Status, 200);

  Visitor old(server_, Host('a'));
  // A second browser presents the id from before the login. Had the login merely marked the
  // existing session, this request would get the page with 200; instead it is sent to the login
  // form like a stranger.
  old.SetSession(before);
  const HttpAnswer refused = old.Get("/manage/proxies");
  EXPECT_EQ(refused.Status, 302);
  EXPECT_TRUE(LocationPath(refused, old.Origin()).starts_with("/manage/login?ReturnUrl=")) << refused.Head;
}

// Ids of another site's rows, posted in a hidden field or as an event
// argument on site A, change nothing of them and show nothing of them.
TEST_F(ConsoleHttpTest, AnotherSitesRowsAreOutOfReach) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  // Both rows belong to site B, while the visitor below works on site A. The tables are otherwise
  // empty, so the counts and the id queries refer to exactly these rows.
  server_.Run("INSERT INTO NotUpdatePage (SiteId, FilePath, IsActive) VALUES (" + Id(1) + ", 'http://www.target-b.test/b.html', 1)");
  server_.Run("INSERT INTO Proxy (SiteId, Address, Password, IsEnable) VALUES (" + Id(1) + ", 'http://proxy-b.test:1', 'b-secret', 1)");
  const std::string pageId = std::to_string(server_.Count("SELECT Id FROM NotUpdatePage"));
  const std::string proxyId = std::to_string(server_.Count("SELECT ProxyId FROM Proxy"));
  Visitor visitor(server_, Host('a'));
  LogIn(visitor);

  const std::string pages = "/manage/not-update-pages";
  HttpAnswer page = visitor.Get(pages);
  // Posts a complete and valid form whose hidden id is that of B's row. The answer is an ordinary
  // 200, so the outcome has to be read from the table: path and site are unchanged, and the count
  // of 1 shows that no new row was added for A either.
  HttpAnswer answer = visitor.PostBack(pages, page,
                                       {{"hfId", pageId}, {"tbFilePath", "http://www.target-a.test/a.html"},
                                        {"cbIsActive", "on"}, {"__event", "lbSubmit_Click"}});
  EXPECT_EQ(answer.Status, 200);
  page = visitor.Get(pages);
  // An event's argument follows its name after a colon. For this page a foreign id gives the form
  // without a record: no text of B's row, and an empty hfId that a later save would treat as new.
  answer = visitor.PostBack(pages, page, {{"hfId", ""}, {"__event", "lbEdit_Click:" + pageId}});
  EXPECT_EQ(answer.Status, 200);
  EXPECT_FALSE(Contains(answer.Body, "target-b.test")) << answer.Body;
  EXPECT_EQ(Hidden(answer.Body, "hfId"), "");
  page = visitor.Get(pages);
  EXPECT_EQ(visitor.PostBack(pages, page, {{"hfId", ""}, {"__event", "lbDelete_Click:" + pageId}}).Status, 200);
  EXPECT_EQ(Text("SELECT FilePath FROM NotUpdatePage WHERE Id = " + pageId), "http://www.target-b.test/b.html");
  EXPECT_EQ(Text("SELECT CAST(SiteId AS TEXT) FROM NotUpdatePage WHERE Id = " + pageId), Id(1));
  EXPECT_EQ(server_.Count("SELECT COUNT(*) FROM NotUpdatePage"), 1);

  page = visitor.Get("/manage/proxies");
  answer = visitor.PostBack("/manage/proxies", page, {{"__event", "lbEdit_Click:" + proxyId}});
  // The proxy page answers an unknown or foreign id with the 404 error page, unlike the page list
  // above, which shows its empty form.
  EXPECT_EQ(answer.Status, 404);
  EXPECT_TRUE(Contains(answer.Body, "<h1>Error</h1>")) << answer.Body;  // the error page
  EXPECT_FALSE(Contains(answer.Body, "proxy-b")) << answer.Body;
  page = visitor.Get("/manage/proxies");
  // Deleting a foreign row also answers 200, so the two queries below are what show that it is
  // still there.
  EXPECT_EQ(visitor.PostBack("/manage/proxies", page, {{"__event", "lbDelete_Click:" + proxyId}}).Status, 200);
  EXPECT_EQ(Text("SELECT Address FROM Proxy WHERE ProxyId = " + proxyId), "http://proxy-b.test:1");
  EXPECT_EQ(Text("SELECT Password FROM Proxy WHERE ProxyId = " + proxyId), "b-secret");

  // A switch to a site the administrator is not shown: 400.
  page = visitor.Get("/manage/main");
  // Without an offset the id is that of site A, where this visitor already is.
  EXPECT_EQ(visitor.PostBack("/manage/main", page, {{"__event", "SiteList_SelectedIndexChanged:" + Id()}}).Status, 400);
}

// A site switch after a password change keeps the new hash, and its link
// logs in on the other site.
TEST_F(ConsoleHttpTest, ASwitchAfterAPasswordChangeKeepsTheNewHash) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor visitor(server_, Host('a'));
  LogIn(visitor);
  // By now the login has already replaced the MD5 digest, so a later difference comes from the
  // password change and not from the first login.
  const std::string loginHash = Text("SELECT Password FROM SiteUser WHERE UserName = 'admin'");
  const HttpAnswer profile = visitor.Get("/manage/administrators");
  const HttpAnswer saved = visitor.PostBack(
      "/manage/administrators", profile,
      {{"tbUserName", "admin"}, {"tbName", ""}, {"tbEmail", ""}, {"tbMobilePhone", ""}, {"tbOldPassword", "pw"},
       {"tbNewPassword", "pw2"}, {"tbConfirmPassword", "pw2"}, {"__event", "lbSubmit_Click"}});
  ASSERT_EQ(saved.Status, 200);
  const std::string newHash = Text("SELECT Password FROM SiteUser WHERE UserName = 'admin'");
  ASSERT_NE(newHash, loginHash);
  ASSERT_TRUE(newHash.starts_with("$y$")) << newHash;

  const HttpAnswer main = visitor.Get("/manage/main");
  const HttpAnswer switched = visitor.PostBack("/manage/main", main, {{"__event", "SiteList_SelectedIndexChanged:" + Id(1)}});
  ASSERT_EQ(switched.Status, 302);
  // The hash is read again after the switch. If the switch wrote back the user record as it was
  // known at login, loginHash would be here instead.
  EXPECT_EQ(Text("SELECT Password FROM SiteUser WHERE UserName = 'admin'"), newHash);
  const std::string link = LocationPath(switched, "http://" + Host('b'));
  ASSERT_TRUE(link.starts_with("/manage/login?user=admin&token=")) << switched.Head;
  Visitor onB(server_, Host('b'));
  // The stored hash is one of the signed fields, so this sign-on also shows that the link was made
  // with the new hash and not with the one from the login.
  const HttpAnswer signedOn = onB.Get(link);
  EXPECT_EQ(signedOn.Status, 302);
  EXPECT_EQ(LocationPath(signedOn, onB.Origin()), "/manage/main");

  Visitor later(server_, Host('a'));
  // The old password no longer works and the new one does, so the kept hash really belongs to
  // "pw2".
  EXPECT_TRUE(Contains(TryLogIn(later, "admin", "pw").Body, kWrongPassword));
  Visitor withNew(server_, Host('a'));
  LogIn(withNew, "pw2");
}

// Multipart bodies: 9 KB of text and a file both arrive whole, also in a
// console postback; a body over ServerMaxBodyBytes gets 413 and stores
// nothing.
TEST_F(ConsoleHttpTest, MultipartBodiesAreReadWholeUpToTheLimit) {
  // The limit is 65536 bytes: the 9 KB text and the small file fit with room to spare, and a
  // single field of 70000 bytes is over it.
  Start(R"("ServerMaxBodyBytes": 65536)");
  ASSERT_FALSE(HasFatalFailure());
  const std::string boundary = "----quon-e2e-7d1f";
  // Writes one form field: boundary line, header, empty line, value, line end. The closing line,
  // which has two more dashes after the boundary, is added by the caller after the last part.
  auto part = [&](const std::string& name, const std::string& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  };
  auto filePart = [&](const std::string& name, const std::string& file, const std::string& content) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + file +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n";
  };
  const std::string type = "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n";
  std::string text;
  while (text.size() < 9 * 1024) text += "line " + std::to_string(text.size()) + " --" + boundary.substr(0, 10) + "\r\n";
  // The loop stops after the line that crosses 9 KB, so the text is cut to exactly 9216 bytes. Its
  // lines contain the first ten characters of the boundary after two dashes, and a reader must not
  // end the part there.
  text.resize(9 * 1024);
  std::string file;
  // Four rounds of all 256 byte values make 1024 bytes, among them zero bytes and line ends, so a
  // reader that treats the file as text would lose or change some.
  for (int round = 0; round < 4; ++round) {
    for (int byte = 0; byte < 256; ++byte) file += static_cast<char>(byte);
  }
  // The file ends with a line that lacks just the last character of the boundary. It has to stay
  // part of the content, directly in front of the real boundary.
  file += "\r\n--" + boundary.substr(0, boundary.size() - 1);  // almost a boundary

  Visitor visitor(server_, Host('a'));
  const HttpAnswer echoed =
      visitor.Send("POST", "/test/posted", type, part("note", text) + filePart("upload", "a.bin", file) + "--" + boundary + "--\r\n");
  ASSERT_EQ(echoed.Status, 200) << echoed.Head;
  // The echo writes the file in hex, which lets its arbitrary bytes be compared inside a text
  // answer.
  EXPECT_EQ(echoed.Body, "field note " + text + "\nfile upload a.bin application/octet-stream " +
                             Platform::Crypto::ToHex(file) + "\n");

  LogIn(visitor);
  HttpAnswer page = visitor.Get("/manage/proxies");
  // The lambda refers to page itself, so it sends the token and state of whichever answer was
  // assigned last. The test has to update page before each new postback.
  auto postback = [&](const std::string& address, const std::string& domain) {
    return part("__csrf", Hidden(page.Body, "__csrf")) + part("__state", Hidden(page.Body, "__state")) +
           part("tbAddress", address) + part("tbDomain", domain) + filePart("upload", "a.bin", file) +
           part("__event", "lbSubmit_Click") + "--" + boundary + "--\r\n";
  };
  // A failed check shows the typed text again: all 9 KB of it.
  const HttpAnswer kept = visitor.Send("POST", "/manage/proxies", type, postback("", text));
  EXPECT_EQ(kept.Status, 200);
  EXPECT_TRUE(Contains(kept.Body, "value=\"" + text + "\"")) << kept.Body.size();
  // The answer with the failed check is the page the user would now submit, so its state goes with
  // the next postback.
  page = kept;
  const HttpAnswer stored = visitor.Send("POST", "/manage/proxies", type, postback("http://proxy.a.test:3128", "a.test"));
  EXPECT_EQ(stored.Status, 200);
  EXPECT_EQ(Text("SELECT Domain FROM Proxy WHERE SiteId = " + Id()), "a.test");

  page = visitor.Get("/manage/proxies");
  const HttpAnswer tooLarge =
      visitor.Send("POST", "/manage/proxies", type, postback("http://proxy.a.test:3129", std::string(70000, 'x')));
  EXPECT_EQ(tooLarge.Status, 413);
  // Still the one row stored before: the oversized postback was dropped as a whole, not cut at the
  // limit and saved.
  EXPECT_EQ(server_.Count("SELECT COUNT(*) FROM Proxy"), 1);
  // The limit holds for an address outside the console as well.
  const HttpAnswer tooLargeEcho = visitor.Send("POST", "/test/posted", type, part("note", std::string(70000, 'y')) + "--" + boundary + "--\r\n");
  EXPECT_EQ(tooLargeEcho.Status, 413);
}

// Every site list page through one table: an empty save shows the page's
// first check and stores nothing; a save stores the typed text (a check box
// left unchecked as false) and clears the form back to its defaults (every
// check box checked); an edit shows the stored record under the edit
// heading; Reset leaves it; a save of the held record updates it in place;
// deleting the held record clears the form.
TEST_F(ConsoleHttpTest, SiteListPagesStoreEditAndClearTheirForms) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor visitor(server_, Host('a'));
  LogIn(visitor);
  // One list page and how to test it. FirstMessage is compared with the page's HTML, so an
  // apostrophe has to be written as &apos;. Valid leaves out the check box on purpose, and its
  // first field names the column: "tbFilePath" without its first two characters is FilePath.
  struct Row {
    std::string Route, Table, IdColumn, FirstMessage;
    Fields Valid;  // text boxes of a valid record; the first (its column: the name without "tb") is changed later
    std::string Check;       // the page's check box (defaults to checked)
    std::string CheckColumn;
  };
  // The first record has its host in capitals, which must be accepted as the target site and
  // stored as typed, since the test compares the stored text exactly.
  const std::vector<Row> rows{
      {"/manage/not-update-pages", "NotUpdatePage", "Id", "must name a page of the target site",
       {{"tbFilePath", "http://www.TARGET-A.test/a.html"}}, "cbIsActive", "IsActive"},
      {"/manage/multi-sites", "MultiSite", "MultiSiteId", "Enter the sister site&apos;s name.",
       {{"tbSiteName", "Sister"}, {"tbRootDomain", "sister-a.test"}}, "cbIsEnable", "IsEnable"},
      {"/manage/domain-settings", "DomainSetting", "DomainId", "Enter the domain&apos;s name.",
       {{"tbDomainName", "Other"}, {"tbDomain", "http://www.other.test/"}, {"tbCharset", "gbk"}}, "cbIsEnable", "IsEnable"},
      {"/manage/proxies", "Proxy", "ProxyId", "Enter the proxy&apos;s address.",
       {{"tbAddress", "http://proxy.a.test:3128"}, {"tbDomain", "a.test"}, {"tbUserName", "u"}}, "cbIsEnable", "IsEnable"},
      {"/manage/cache-servers", "CacheServer", "ServerId", "Enter the server&apos;s name.", {{"tbServerName", "cdn1.target-a.test"}},
       "cbIsEnable", "IsEnable"},
      {"/manage/static-types", "StaticType", "Id", "Enter the type&apos;s name.",
       {{"tbName", "Pictures"}, {"tbIdentity", "image/png"}}, "cbIsEnable", "IsEnable"},
      {"/manage/non-static-urls", "NonStaticUrl", "UrlId", "Enter the URL.",
       {{"tbUrl", "http://www.target-a.test/live.html"}, {"tbName", "Live"}}, "cbIsEnable", "IsEnable"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Route);
    const std::string where = " FROM " + row.Table + " WHERE SiteId = " + Id();
    const std::string& first = row.Valid.front().first;
    // From here on each postback uses the answer to the one before, as a browser would, so the
    // page state is carried through the whole sequence.
    HttpAnswer page = visitor.Get(row.Route);
    ASSERT_EQ(page.Status, 200);
    EXPECT_TRUE(BoxChecked(page.Body, row.Check));

    page = visitor.PostBack(row.Route, page, {{"__event", "lbSubmit_Click"}});
    EXPECT_TRUE(Contains(page.Body, row.FirstMessage)) << page.Body;
    EXPECT_EQ(server_.Count("SELECT COUNT(*)" + where), 0);

    Fields add = row.Valid;
    // Browsers send nothing for an unchecked box, so a postback without the field has to store 0
    // and not fall back to the checked default.
    add.push_back({"__event", "lbSubmit_Click"});
    page = visitor.PostBack(row.Route, page, add);
    EXPECT_TRUE(Contains(page.Body, "was added")) << page.Body;
    ASSERT_EQ(server_.Count("SELECT COUNT(*)" + where), 1);
    EXPECT_EQ(server_.Count("SELECT " + row.CheckColumn + where), 0);
    EXPECT_EQ(Text("SELECT " + first.substr(2) + where), row.Valid.front().second);
    for (const auto& field : row.Valid) EXPECT_EQ(BoxValue(page.Body, field.first), "") << field.first;
    EXPECT_TRUE(BoxChecked(page.Body, row.Check));
    EXPECT_TRUE(Contains(page.Body, ">Add a")) << page.Body;

    const std::string id = std::to_string(server_.Count("SELECT " + row.IdColumn + where));
    page = visitor.PostBack(row.Route, page, {{"__event", "lbEdit_Click:" + id}});
    EXPECT_TRUE(Contains(page.Body, ">Edit the")) << page.Body;
    EXPECT_EQ(BoxValue(page.Body, first), row.Valid.front().second);
    // The stored 0 differs from the form's default, so an unchecked box shows that the record was
    // loaded and the form not just left as it was.
    EXPECT_FALSE(BoxChecked(page.Body, row.Check));

    page = visitor.PostBack(row.Route, page, {{"hfId", Hidden(page.Body, "hfId")}, {"__event", "lbCancel_Click"}});
    EXPECT_TRUE(Contains(page.Body, ">Add a")) << page.Body;
    EXPECT_EQ(BoxValue(page.Body, first), "");
    EXPECT_EQ(Hidden(page.Body, "hfId"), "");

    // The reset released the record, so it has to be opened again; saving from the cleared form
    // would add a second row.
    page = visitor.PostBack(row.Route, page, {{"__event", "lbEdit_Click:" + id}});
    Fields save = row.Valid;
    // The appended x, as in a.htmlx, still passes the checks of each page and makes the new value
    // recognisable. A count of 1 afterwards shows an update and not an insert, and the check box
    // column has gone from 0 to 1.
    save.front().second += "x";
    save.push_back({row.Check, "on"});
    save.push_back({"hfId", Hidden(page.Body, "hfId")});
    save.push_back({"__event", "lbSubmit_Click"});
    page = visitor.PostBack(row.Route, page, save);
    EXPECT_TRUE(Contains(page.Body, "was saved")) << page.Body;
    EXPECT_EQ(server_.Count("SELECT COUNT(*)" + where), 1);
    EXPECT_EQ(server_.Count("SELECT " + row.CheckColumn + where), 1);
    EXPECT_TRUE(Text("SELECT " + first.substr(2) + where).ends_with("x"));

    // The record is opened first so that the form holds it while it is deleted. Otherwise an empty
    // form afterwards would not show that deleting clears it.
    page = visitor.PostBack(row.Route, page, {{"__event", "lbEdit_Click:" + id}});
    page = visitor.PostBack(row.Route, page, {{"hfId", Hidden(page.Body, "hfId")}, {"__event", "lbDelete_Click:" + id}});
    EXPECT_TRUE(Contains(page.Body, "was deleted")) << page.Body;
    EXPECT_TRUE(Contains(page.Body, ">Add a")) << page.Body;
    EXPECT_EQ(BoxValue(page.Body, first), "");
    EXPECT_EQ(server_.Count("SELECT COUNT(*)" + where), 0);
  }
}

// The checks of the site lists that go beyond emptiness, and the password
// a proxy edit keeps.
TEST_F(ConsoleHttpTest, SiteListChecksAndKeptPasswords) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor visitor(server_, Host('a'));
  LogIn(visitor);
  // The fields are taken by value because the event is appended to them; the table of cases stays
  // unchanged.
  auto save = [&](const std::string& route, Fields fields) {
    const HttpAnswer page = visitor.Get(route);
    fields.push_back({"__event", "lbSubmit_Click"});
    return visitor.PostBack(route, page, fields);
  };
  struct Case {
    std::string Route;
    Fields Typed;
    bool Stored;
  };
  // The refused values are a host other than the target site, a text of spaces only, and an
  // address without its scheme. The accepted ones show that the host is compared without regard to
  // case and that spaces around a value are not an error.
  const std::vector<Case> cases{
      {"/manage/not-update-pages", {{"tbFilePath", "http://www.other.test/a.html"}}, false},
      {"/manage/not-update-pages", {{"tbFilePath", "  "}}, false},
      {"/manage/not-update-pages", {{"tbFilePath", "HTTP://WWW.Target-A.Test/b.html"}}, true},
      {"/manage/domain-settings", {{"tbDomainName", "n"}, {"tbDomain", "www.other.test"}, {"tbCharset", "gbk"}}, false},
      {"/manage/domain-settings", {{"tbDomainName", "n"}, {"tbDomain", " http://www.other.test "}, {"tbCharset", " gbk "}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Route + " " + c.Typed.front().second);
    // Any route other than the first is counted in DomainSetting, so a case for another page needs
    // its table added here.
    const std::string table = c.Route == "/manage/not-update-pages" ? "NotUpdatePage" : "DomainSetting";
    const int before = server_.Count("SELECT COUNT(*) FROM " + table);
    const HttpAnswer answer = save(c.Route, c.Typed);
    EXPECT_EQ(answer.Status, 200);
    // Both outcomes answer 200, so the row count before and after decides.
    EXPECT_EQ(server_.Count("SELECT COUNT(*) FROM " + table), before + (c.Stored ? 1 : 0)) << answer.Body;
  }
  // The spaces typed around both values are gone in the table, so they were trimmed before
  // storing.
  EXPECT_EQ(Text("SELECT Domain FROM DomainSetting WHERE SiteId = " + Id()), "http://www.other.test");
  EXPECT_EQ(Text("SELECT Charset FROM DomainSetting WHERE SiteId = " + Id()), "gbk");

  ASSERT_TRUE(Contains(save("/manage/proxies", {{"tbAddress", "http://proxy.a.test:1"}, {"tbPassword", "s3cret"}}).Body,
                       "was added"));
  const std::string id = std::to_string(server_.Count("SELECT ProxyId FROM Proxy WHERE SiteId = " + Id()));
  HttpAnswer page = visitor.Get("/manage/proxies");
  page = visitor.PostBack("/manage/proxies", page, {{"__event", "lbEdit_Click:" + id}});
  EXPECT_FALSE(Contains(page.Body, "s3cret"));
  // The page does not show the stored password, so an untouched form posts an empty box. An empty
  // box must therefore mean "keep", or every change of the address would erase the password.
  page = visitor.PostBack("/manage/proxies", page,
                          {{"tbAddress", "http://proxy.a.test:2"}, {"tbPassword", ""}, {"__event", "lbSubmit_Click"}});
  EXPECT_TRUE(Contains(page.Body, "was saved")) << page.Body;
  EXPECT_EQ(Text("SELECT Address FROM Proxy WHERE ProxyId = " + id), "http://proxy.a.test:2");
  EXPECT_EQ(Text("SELECT Password FROM Proxy WHERE ProxyId = " + id), "s3cret");
}

// A non-static URL saved for a page with a static copy deletes the copy;
// one for a page without a copy, or on another host, deletes nothing; and
// deleting the entry deletes no file.
TEST_F(ConsoleHttpTest, ANonStaticUrlDeletesItsPagesStaticCopy) {
  // The static folder is part of the settings, so its path is needed before the server starts.
  const std::filesystem::path statics = server_.Folder() / "static";
  Start(R"("StaticFolder": ")" + statics.string() + "\"");
  ASSERT_FALSE(HasFatalFailure());
  server_.Run("UPDATE SiteSetting SET WorkMode = 2 WHERE SiteId = " + Id());  // page names kept as they are
  // Copies are kept under the mirror's own address, with scheme, host and port joined by
  // underscores, although the saved URLs name the target site.
  const std::filesystem::path folder = statics / ("http_www.a.test_" + std::to_string(server_.Port()));
  std::filesystem::create_directories(folder);
  auto copy = [&](const std::string& name) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // path is returned.
    std::ofstream(folder / name) << "<html>static</html>";
    return folder / name;
  };
  const auto live = copy("live.html"), other = copy("other.html");
  Visitor visitor(server_, Host('a'));
  LogIn(visitor);
  auto save = [&](const std::string& url) {
    const HttpAnswer page = visitor.Get("/manage/non-static-urls");
    return visitor.PostBack("/manage/non-static-urls", page,
                            {{"tbUrl", url}, {"tbName", "n"}, {"cbIsEnable", "on"}, {"__event", "lbSubmit_Click"}});
  };
  EXPECT_TRUE(Contains(save("http://www.target-a.test/nothing.html").Body, "was added"));
  EXPECT_TRUE(std::filesystem::exists(live));
  // The path is that of an existing copy but the host is not the target site, so comparing the
  // path alone would delete the wrong file.
  EXPECT_TRUE(Contains(save("http://www.elsewhere.test/live.html").Body, "was added"));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(Contains(save("http://www.target-a.test/live.html").Body, "was added"));
  EXPECT_FALSE(std::filesystem::exists(live));
  // Only the named page loses its copy; its neighbour in the same folder stays.
  EXPECT_TRUE(std::filesystem::exists(other));

  // The copy is put back so that the deletion below has a file it could remove. Without it the
  // last check could not hold.
  copy("live.html");
  const std::string id = std::to_string(
      server_.Count("SELECT UrlId FROM NonStaticUrl WHERE Url = 'http://www.target-a.test/live.html'"));
  const HttpAnswer page = visitor.Get("/manage/non-static-urls");
  EXPECT_TRUE(Contains(visitor.PostBack("/manage/non-static-urls", page, {{"__event", "lbDelete_Click:" + id}}).Body,
                       "was deleted"));
  EXPECT_TRUE(std::filesystem::exists(live));
}

// The ways into a site's console that are refused, and the one that is
// taken whatever the spaces around the name.
TEST_F(ConsoleHttpTest, LoginEdgeCases) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  server_.Run("INSERT INTO SiteUser (UserName, Password, UserType, IsActive) VALUES ('siteadmin', '" +
              std::string(kMd5OfPw) + "', 1, 1)");
  // Links this site administrator with site B alone, so the same name and password are refused on
  // A and taken on B.
  server_.Run("INSERT INTO UserSite (UserId, SiteId) SELECT UserId, " + Id(1) + " FROM SiteUser WHERE UserName = 'siteadmin'");
  struct Case {
    std::string Name, Password;
    bool FetchPicture;
    std::string Message;  // "" when the login is taken
  };
  // Spaces and tabs around the name are dropped, but the space in "pw " counts, and so does the
  // case of the name. The fourth case has the right password and answer but no picture fetched,
  // and fails on the code.
  const std::vector<Case> cases{
      {"  admin\t", "pw", true, ""},
      {"admin", "pw ", true, std::string(kWrongPassword)},
      {"ADMIN", "pw", true, "no such administrator"},
      {"admin", "pw", false, std::string(kWrongCode)},
      {"siteadmin", "pw", true, "no right to manage this site"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name + "/" + c.Password);
    Visitor visitor(server_, Host('a'));
    const HttpAnswer answer = TryLogIn(visitor, c.Name, c.Password, "/manage/login", c.FetchPicture);
    if (c.Message.empty()) {
      EXPECT_EQ(answer.Status, 302);
      EXPECT_EQ(visitor.Get("/manage/main").Status, 200);
    } else {
      EXPECT_EQ(answer.Status, 200);
      EXPECT_TRUE(Contains(answer.Body, c.Message)) << answer.Body;
      // The redirect shows that the failed attempt left the session logged out, whatever its
      // message was.
      EXPECT_EQ(visitor.Get("/manage/main").Status, 302);
    }
  }
  // The site administrator is taken on the site he is linked with, and a
  // sign-on link used in a session that is already logged in leads to Main.
  Visitor onB(server_, Host('b'));
  EXPECT_EQ(TryLogIn(onB, "siteadmin", "pw").Status, 302);
  Visitor admin(server_, Host('a'));
  LogIn(admin);
  // The token is made after the login, because that login's time and address are among the signed
  // fields.
  const std::string link = "/manage/login?user=admin&token=" + Encode(MakeToken(0, Now() + 300));
  const HttpAnswer again = admin.Get(link);
  EXPECT_EQ(again.Status, 302);
  EXPECT_EQ(LocationPath(again, admin.Origin()), "/manage/main");
}

// The administrators page: a site administrator manages only himself; a new
// password needs the old one; a save with both password boxes empty keeps
// the stored password, and adds a new administrator with none; a type
// change to super keeps the site links, back to site replaces them.
TEST_F(ConsoleHttpTest, AdministratorsEdgeCases) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  server_.Run("INSERT INTO SiteUser (UserName, Password, UserType, IsActive) VALUES ('siteadmin', '" +
              std::string(kMd5OfPw) + "', 1, 1)");
  const std::string siteAdmin = std::to_string(server_.Count("SELECT UserId FROM SiteUser WHERE UserName = 'siteadmin'"));
  server_.Run("INSERT INTO UserSite (UserId, SiteId) VALUES (" + siteAdmin + ", " + Id() + ")");
  const std::string route = "/manage/administrators";
  const std::string links = "SELECT COUNT(*) FROM UserSite WHERE UserId = " + siteAdmin;

  Visitor site(server_, Host('a'));
  ASSERT_EQ(TryLogIn(site, "siteadmin", "pw").Status, 302);
  HttpAnswer page = site.Get(route);
  // The names of the events are searched for because a button offered by the page would carry
  // them.
  EXPECT_FALSE(Contains(page.Body, "lbAddNewUser_Click")) << page.Body;
  EXPECT_FALSE(Contains(page.Body, "lbEditUser_Click")) << page.Body;
  // Read after the login, when the MD5 digest has already been replaced, so the comparisons below
  // are not disturbed by that change.
  const std::string hash = Text("SELECT Password FROM SiteUser WHERE UserId = " + siteAdmin);
  // The new password and its repetition agree, so the empty old password is the one thing to
  // object to.
  page = site.PostBack(route, page,
                       {{"tbUserName", "siteadmin"}, {"tbOldPassword", ""}, {"tbNewPassword", "n"},
                        {"tbConfirmPassword", "n"}, {"__event", "lbSubmit_Click"}});
  EXPECT_TRUE(Contains(page.Body, "old password is wrong")) << page.Body;
  EXPECT_EQ(Text("SELECT Password FROM SiteUser WHERE UserId = " + siteAdmin), hash);

  Visitor super(server_, Host('a'));
  LogIn(super);
  // Opens the user's record by a postback and saves on the form that comes back, whose state
  // belongs to that user. The event is appended here, so the callers pass just the typed fields.
  auto edit = [&](const std::string& id, Fields fields) {
    HttpAnswer form = super.Get(route);
    form = super.PostBack(route, form, {{"__event", "lbEditUser_Click:" + id}});
    EXPECT_EQ(form.Status, 200);
    fields.push_back({"__event", "lbSubmit_Click"});
    return super.PostBack(route, form, fields);
  };
  EXPECT_EQ(edit(siteAdmin, {{"tbUserName", "siteadmin"}, {"tbNewPassword", ""}, {"tbConfirmPassword", ""},
                             {"UserType", "0"}, {"IsActive", "1"}})
                .Status,
            200);
  EXPECT_EQ(Text("SELECT Password FROM SiteUser WHERE UserId = " + siteAdmin), hash);
  EXPECT_EQ(server_.Count("SELECT UserType FROM SiteUser WHERE UserId = " + siteAdmin), 0);
  // The link to site A is still there although a super administrator does not need it.
  EXPECT_EQ(server_.Count(links), 1);
  HttpAnswer form;
  // Back to a site administrator: the type's postback offers the sites.
  form = super.Get(route);
  form = super.PostBack(route, form, {{"__event", "lbEditUser_Click:" + siteAdmin}});
  // This postback saves nothing. It makes the form offer the list of sites, which has to happen
  // first because a posted choice that the form did not offer is refused with 400.
  form = super.PostBack(route, form,
                        {{"tbUserName", "siteadmin"}, {"UserType", "1"}, {"IsActive", "1"},
                         {"__event", "UserType_SelectedIndexChanged"}});
  ASSERT_EQ(form.Status, 200);
  EXPECT_TRUE(Contains(form.Body, "name=\"IsActive\" value=\"1\" checked")) << form.Body;
  // SiteList appears twice because each ticked site is sent as a field of its own. The links
  // become B and C, and the old link to A is gone: the list replaces the links and does not add to
  // them.
  EXPECT_EQ(super.PostBack(route, form,
                           {{"tbUserName", "siteadmin"}, {"UserType", "1"}, {"IsActive", "1"}, {"SiteList", Id(1)},
                            {"SiteList", Id(2)}, {"__event", "lbSubmit_Click"}})
                .Status,
            200);
  EXPECT_EQ(server_.Count(links), 2);
  EXPECT_EQ(server_.Count(links + " AND SiteId = " + Id()), 0);

  form = super.Get(route);
  form = super.PostBack(route, form, {{"__event", "lbAddNewUser_Click"}});
  EXPECT_EQ(super.PostBack(route, form,
                           {{"tbUserName", "newbie"}, {"tbNewPassword", ""}, {"tbConfirmPassword", ""}, {"UserType", "0"},
                            {"IsActive", "1"}, {"__event", "lbSubmit_Click"}})
                .Status,
            200);
  EXPECT_EQ(Text("SELECT Password FROM SiteUser WHERE UserName = 'newbie'"), "");
  Visitor newbie(server_, Host('a'));
  // An account without a password can be stored but not logged in to: the empty text typed here
  // must not match the empty hash.
  EXPECT_TRUE(Contains(TryLogIn(newbie, "newbie", "").Body, kWrongPassword));
}

}  // namespace
}  // namespace Quon::Plenthor
