#include "quon/platform/web/request_context.hpp"

#include <gtest/gtest.h>

#include "quon/platform/web/host_header.hpp"
#include "quon/platform/web/http_error.hpp"

namespace Quon::Plenthor::Platform::Web {
namespace {

RawRequest Request(std::string target, NameValueList headers, std::string body = {}, std::string method = "GET") {
  RawRequest request;
  request.Method = std::move(method);
  request.Target = std::move(target);
  request.Headers = std::move(headers);
  request.Body = std::move(body);
  return request;
}

TEST(HostHeaderTest, Parse) {
  const std::string label63(63, 'a');
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'd');
  struct {
    std::string text;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
  } const cases[] = {
      {"www.mirror.test", "www.mirror.test", std::nullopt},
      {"WWW.Mirror.TEST:8080", "www.mirror.test", 8080},
      {"a_b-c.test:1", "a_b-c.test", 1},
      {"localhost:65535", "localhost", 65535},
      {"127.0.0.1", "127.0.0.1", std::nullopt},
      {"[::1]:443", "[::1]", 443},
      {"[2001:DB8::1]", "[2001:db8::1]", std::nullopt},
      {label63 + ".test", label63 + ".test", std::nullopt},
      {name253, name253, std::nullopt},
      {name253 + "d", std::nullopt, std::nullopt},
      {std::string(64, 'a') + ".test", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"a!b.test", std::nullopt, std::nullopt},
      {"x..test", std::nullopt, std::nullopt},
      {".test", std::nullopt, std::nullopt},
      {"test.", std::nullopt, std::nullopt},
      {"-a.test", std::nullopt, std::nullopt},
      {"a-.test", std::nullopt, std::nullopt},
      {"a.test:", std::nullopt, std::nullopt},
      {"a.test:0", std::nullopt, std::nullopt},
      {"a.test:99999", std::nullopt, std::nullopt},
      {"a.test:80x", std::nullopt, std::nullopt},
      {"a.test:+80", std::nullopt, std::nullopt},
      {"user@a.test", std::nullopt, std::nullopt},
      {"a test", std::nullopt, std::nullopt},
      {"[::1", std::nullopt, std::nullopt},
      {"[zz::1]", std::nullopt, std::nullopt},
      {"[::1]x", std::nullopt, std::nullopt},
      {"\xE4\xB8\xAD.test", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = HostHeader::Parse(c.text);
    ASSERT_EQ(parsed.has_value(), c.host.has_value()) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->Host, *c.host) << c.text;
    EXPECT_EQ(parsed->Port, c.port) << c.text;
  }
}

TEST(UrlEncodedFormTest, DecodeAndParse) {
  struct {
    std::string_view text, decoded;
  } const decodes[] = {
      {"a+b", "a b"}, {"%41%42", "AB"}, {"%e4%b8%ad", "\xE4\xB8\xAD"}, {"100%", "100%"},
      {"%4", "%4"},   {"%zz1", "%zz1"}, {"%%41", "%A"},                {"%2B+", "+ "},
  };
  for (const auto& c : decodes) EXPECT_EQ(UrlEncodedForm::Decode(c.text), c.decoded) << c.text;
  const NameValueList expected = {{"a", "1"}, {"b", ""}, {"a", "x=y"}, {"c d", "e f"}, {"", "v"}};
  EXPECT_EQ(UrlEncodedForm::Parse("a=1&b&&a=x=y&c+d=e%20f&=v&"), expected);
  EXPECT_TRUE(UrlEncodedForm::Parse("").empty());
}

TEST(RequestContextTest, ReadsTheRequestWithoutDecodingTheTarget) {
  RequestContext context(Request("/a%2Fb/%2e%2e/list.aspx?id=%33&wd=a+b&bad=%zz#frag",
                                 {{"Host", "WWW.Mirror.TEST:8080"},
                                  {"Cookie", "a=1; b=\"two\""},
                                  {"cookie", "c=3"},
                                  {"X-Forwarded-Host", "evil.test"},
                                  {"Referer", "http://r.test/"}}));
  EXPECT_EQ(context.Scheme(), "http");
  EXPECT_EQ(context.Host(), "www.mirror.test");
  EXPECT_EQ(context.Port(), 8080);
  EXPECT_EQ(context.RawTarget(), "/a%2Fb/%2e%2e/list.aspx?id=%33&wd=a+b&bad=%zz#frag");
  EXPECT_EQ(context.RawPath(), "/a%2Fb/%2e%2e/list.aspx");
  EXPECT_EQ(context.RawQuery(), "id=%33&wd=a+b&bad=%zz");
  EXPECT_EQ(context.Url(), "http://www.mirror.test:8080/a%2Fb/%2e%2e/list.aspx?id=%33&wd=a+b&bad=%zz#frag");
  EXPECT_EQ(context.Query("id"), "3");
  EXPECT_EQ(context.Query("wd"), "a b");
  EXPECT_EQ(context.Query("bad"), "%zz");
  EXPECT_EQ(context.Query("ID"), std::nullopt);
  EXPECT_EQ(context.Header("referer"), "http://r.test/");
  EXPECT_EQ(context.Cookie("a"), "1");
  EXPECT_EQ(context.Cookie("b"), "two");
  EXPECT_EQ(context.Cookie("c"), "3");
  EXPECT_TRUE(context.FormPairs().empty());
  context.SetQuery("wd", "new");
  EXPECT_EQ(context.Query("wd"), "new");
  EXPECT_EQ(context.RawTarget(), "/a%2Fb/%2e%2e/list.aspx?id=%33&wd=a+b&bad=%zz#frag");
}

TEST(RequestContextTest, PortDefaultsAndUrl) {
  struct {
    std::string scheme, target, host;
    std::uint16_t port;
    std::string url;
  } const cases[] = {
      {"http", "/", "a.test", 80, "http://a.test/"},
      {"http", "/", "a.test:80", 80, "http://a.test/"},
      {"https", "/x", "a.test", 443, "https://a.test/x"},
      {"https", "/x", "a.test:80", 80, "https://a.test:80/x"},
      {"http", "http://B.test:81", "a.test", 81, "http://b.test:81/"},
      {"http", "HTTPS://b.test/p?q", "a.test", 80, "http://b.test/p?q"},
  };
  for (const auto& c : cases) {
    RawRequest request = Request(c.target, {{"Host", c.host}});
    request.Scheme = c.scheme;
    const RequestContext context(std::move(request));
    EXPECT_EQ(context.Port(), c.port) << c.target;
    EXPECT_EQ(context.Url(), c.url) << c.target;
  }
}

TEST(RequestContextTest, FormPairsComeFromUrlEncodedBodiesOnly) {
  const RequestContext form(Request("/login.aspx?x=1", {{"Host", "a.test"}, {"Content-Type", "Application/X-WWW-Form-Urlencoded; charset=UTF-8"}},
                                    "user=adm%69n&pass=a+b%", "POST"));
  EXPECT_EQ(form.Method(), "POST");
  EXPECT_EQ(form.Form("user"), "admin");
  EXPECT_EQ(form.Form("pass"), "a b%");
  EXPECT_EQ(form.Query("x"), "1");
  const RequestContext json(Request("/", {{"Host", "a.test"}, {"Content-Type", "application/json"}}, "user=x", "POST"));
  EXPECT_TRUE(json.FormPairs().empty());
  EXPECT_EQ(json.Body(), "user=x");
}

TEST(RequestContextTest, HeadReadsAsGet) {
  const RequestContext head(Request("/", {{"Host", "a.test"}}, {}, "HEAD"));
  EXPECT_EQ(head.Method(), "GET");
  EXPECT_TRUE(head.IsHead());
}

TEST(RequestContextTest, HostErrorsAreHttpError400) {
  const NameValueList bad[] = {{}, {{"Host", "a!b.test"}}, {{"Host", "a.test"}, {"HOST", "b.test"}}, {{"Host", ""}}};
  for (const auto& headers : bad) {
    try {
      RequestContext context(Request("/", headers));
      ADD_FAILURE() << "accepted";
    } catch (const HttpError& e) {
      EXPECT_EQ(e.Status(), 400);
      EXPECT_EQ(e.Message(), "400 Bad Request");
    }
  }
  RawRequest old = Request("/", {});
  old.Version = 10;
  old.DefaultHost = "[::1]";
  const RequestContext context(old);
  EXPECT_EQ(context.Host(), "[::1]");
  EXPECT_EQ(context.Port(), 80);
}

TEST(RequestContextTest, CopiesAreIndependentValues) {
  RequestContext original(Request("/", {{"Host", "a.test"}}));
  original.Items()["URL"] = std::string("http://a.test/");
  original.SetPendingError(std::make_exception_ptr(std::runtime_error("x")));
  RequestContext copy = original;
  copy.Items()["refresh"] = true;
  EXPECT_EQ(original.Items().count("refresh"), 0u);
  EXPECT_EQ(std::any_cast<std::string>(copy.Items().at("URL")), "http://a.test/");
  EXPECT_TRUE(copy.PendingError());
}

// Suspension belongs to the request the server offered it on: a copy
// (other work that goes on with the request's values) never suspends it.
TEST(RequestContextTest, OnlyTheOfferedContextSuspendsAndOnlyOnce) {
  RequestContext plain(Request("/", {{"Host", "www.mirror.test"}}));
  EXPECT_FALSE(plain.Suspend());
  EXPECT_FALSE(plain.Suspended());

  int resumed = 0;
  RequestContext offered(Request("/", {{"Host", "www.mirror.test"}}));
  offered.OfferSuspension([&resumed] { return RequestContext::Resume([&resumed] { ++resumed; }); });
  RequestContext copy = offered;
  EXPECT_FALSE(copy.Suspend());
  const RequestContext::Resume resume = offered.Suspend();
  ASSERT_TRUE(resume);
  EXPECT_TRUE(offered.Suspended());
  EXPECT_FALSE(offered.Suspend());
  RequestContext later = offered;
  EXPECT_FALSE(later.Suspended());
  EXPECT_FALSE(later.Suspend());
  resume();
  EXPECT_EQ(resumed, 1);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Web
