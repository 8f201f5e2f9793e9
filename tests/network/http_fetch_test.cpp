#include "quon/network/http.hpp"

#include "fetch_fixture.hpp"
#include "quon/platform/transfer/http_transfer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace Quon::Plenthor::Network::Testing {
namespace {

using namespace std::chrono_literals;

HttpTestResponse Ok(std::string body = "ok", std::string contentType = "text/html") {
  return HttpTestResponse::Text(200, std::move(body), std::move(contentType));
}

HttpTestResponse Redirect(const std::string& location, int status = 302) {
  HttpTestResponse response = HttpTestResponse::Text(status, "moved", "text/plain");
  response.Headers.emplace_back("Location", location);
  return response;
}

std::string Fetch(const std::string& url, const std::optional<HttpHeader>& header = std::nullopt) {
  HttpResponse response;
  return Http::GetBytes(url, std::nullopt, nullptr, response, header);
}

HttpErrorKind KindOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const HttpException& e) {
    return e.Kind();
  }
  ADD_FAILURE() << "no HttpException";
  return HttpErrorKind::Settings;
}

TEST_F(FetchTest, PresetFollowsTheLocalHour) {
  Serve([](const HttpTestRequest&) { return Ok(); });
  const struct {
    int hour;
    std::size_t preset;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {23, 2}};
  for (const auto& c : cases) {
    HttpClientSettings settings;
    settings.LocalHour = [hour = c.hour] { return hour; };
    Configure(std::move(settings));
    Fetch(Url());
    const auto requests = server_.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Header("User-Agent"), Http::HeaderPresets()[c.preset].UserAgent) << c.hour;
    EXPECT_EQ(requests.back().Header("Accept"), Http::HeaderPresets()[c.preset].Accept) << c.hour;
  }
}

TEST_F(FetchTest, CookieOnlyHeaderKeepsThePreset) {
  Serve([](const HttpTestRequest&) { return Ok(); });
  HttpClientSettings settings;
  settings.LocalHour = [] { return 1; };
  Configure(std::move(settings));
  HttpHeader header;
  header.Headers = std::map<std::string, std::string>{{"Cookie", "a=1"}};
  Fetch(Url(), header);
  const auto request = OnlyRequest();
  const HttpHeader& preset = Http::HeaderPresets()[1];
  EXPECT_EQ(request.Header("Accept"), preset.Accept);
  EXPECT_EQ(request.Header("User-Agent"), preset.UserAgent);
  EXPECT_EQ(request.Header("Accept-Language"), "zh-CN,zh;q=0.9,en;q=0.8");
  EXPECT_EQ(request.Header("Cookie"), "a=1");
  EXPECT_EQ(request.HeaderCount("Cookie"), 1u);
  EXPECT_FALSE(request.Header("Referer"));
  EXPECT_FALSE(request.Header("Accept-Encoding"));  // the body must keep the coding the server chose
}

TEST_F(FetchTest, CallerValuesReplaceOnlyWhenNonEmpty) {
  Serve([](const HttpTestRequest&) { return Ok(); });
  HttpClientSettings settings;
  settings.LocalHour = [] { return 0; };
  Configure(std::move(settings));
  const struct {
    std::string accept, expected;
  } cases[] = {{"", Http::HeaderPresets()[0].Accept}, {"text/plain", "text/plain"}};
  for (const auto& c : cases) {
    HttpHeader header;
    header.Accept = c.accept;
    header.Referer = "http://www.target.test/from";
    header.Headers = std::map<std::string, std::string>{{"accept-language", "en"}, {"X-Empty", ""}};
    Fetch(Url(), header);
    const auto request = server_.Requests().back();
    EXPECT_EQ(request.Header("Accept"), c.expected);
    EXPECT_EQ(request.HeaderCount("Accept"), 1u);
    EXPECT_EQ(request.Header("Referer"), "http://www.target.test/from");
    EXPECT_EQ(request.Header("Accept-Language"), "en");
    EXPECT_EQ(request.HeaderCount("Accept-Language"), 1u);
    EXPECT_FALSE(request.Header("X-Empty"));
  }
}

TEST_F(FetchTest, UnsafeHeaderFailsBeforeConnecting) {
  Serve([](const HttpTestRequest&) { return Ok(); });
  const std::map<std::string, std::string> cases[] = {
      {{"Cookie", "x\r\nX-Evil: 1"}},
      {{"X-Nul", std::string("a\0b", 3)}},
      {{"X-Lf", "a\nb"}},
      {{"Bad Name", "1"}},
      {{"", "1"}},
      {{"X:Colon", "1"}},
  };
  for (const auto& headers : cases) {
    HttpHeader header;
    header.Headers = headers;
    HttpResponse response = StaleResponse();
    try {
      Http::GetBytes(Url(), std::nullopt, nullptr, response, header);
      ADD_FAILURE() << "no exception for " << headers.begin()->first;
    } catch (const HttpException& e) {
      EXPECT_EQ(e.Kind(), HttpErrorKind::InvalidRequest);
      EXPECT_EQ(std::string(e.what()).find("Evil"), std::string::npos) << e.what();
    }
    EXPECT_EQ(response.ContentType, "");
  }
  HttpHeader referer;
  referer.Referer = "http://a.test/\r\nX-Evil: 1";
  EXPECT_EQ(KindOf([&] { Fetch(Url(), referer); }), HttpErrorKind::InvalidRequest);
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(FetchTest, RedirectKeepsOnlyTheFinalHeaders) {
  Serve([](const HttpTestRequest& request) {
    if (request.Target == "/start") {
      HttpTestResponse response = Redirect("/final");
      response.Headers.emplace_back("Content-Encoding", "gzip");
      response.Body = Gzip("hop body");
      return response;
    }
    return Ok("<p>final</p>", "text/html");
  });
  HttpResponse response = StaleResponse();
  EXPECT_EQ(Http::GetBytes(Url("/start"), std::nullopt, nullptr, response, std::nullopt), "<p>final</p>");
  EXPECT_EQ(response.ContentType, "text/html");
  EXPECT_EQ(response.CharacterSet, "");
  EXPECT_FALSE(response.Location);
  EXPECT_EQ(response.ResponseType(), HttpResponseType::Html);
}

TEST_F(FetchTest, LocationOfAnUnfollowedResponseIsKept) {
  Serve([](const HttpTestRequest&) {
    HttpTestResponse response = Ok("made", "text/plain");
    response.Status = 201;
    response.Headers.emplace_back("Location", "/created");
    return response;
  });
  HttpResponse response;
  Http::GetBytes(Url(), std::nullopt, nullptr, response, std::nullopt);
  EXPECT_EQ(response.Location, "/created");
}

// /hop/N redirects to /hop/N-1; /hop/0 answers.
HttpTestResponse Hops(const HttpTestRequest& request) {
  const int left = std::atoi(request.Target.c_str() + 5);
  return left == 0 ? Ok("arrived") : Redirect("/hop/" + std::to_string(left - 1));
}

TEST_F(FetchTest, AtMostFiveRedirects) {
  Serve(Hops);
  EXPECT_EQ(Fetch(Url("/hop/5")), "arrived");
  EXPECT_EQ(server_.RequestCount(), 6u);
  EXPECT_EQ(KindOf([&] { Fetch(Url("/hop/6")); }), HttpErrorKind::Redirect);
}

TEST_F(FetchTest, RedirectToAnotherSchemeFails) {
  for (const char* location : {"ftp://www.target.test/file", "file:///etc/passwd", "gopher://a.test/"}) {
    Serve([location](const HttpTestRequest&) { return Redirect(location); });
    HttpResponse response = StaleResponse();
    EXPECT_THROW(Http::GetBytes(Url(), std::nullopt, nullptr, response, std::nullopt), HttpException) << location;
    EXPECT_FALSE(response.Location) << location;
  }
}

TEST_F(FetchTest, CallerCookieStaysWithTheFirstHost) {
  const std::string other = Url("/landed", "other.test");
  Serve([other](const HttpTestRequest& request) {
    return request.Target == "/start" ? Redirect(other) : Ok("landed");
  });
  HttpHeader header;
  header.Headers = std::map<std::string, std::string>{{"Cookie", "session=secret"}};
  EXPECT_EQ(Fetch(Url("/start"), header), "landed");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("Cookie"), "session=secret");
  EXPECT_EQ(requests[1].Header("Host"), "other.test:" + std::to_string(server_.Port()));
  EXPECT_EQ(requests[1].HeaderCount("Cookie"), 0u);
}

TEST_F(FetchTest, HostFilterDecidesHopsToOtherHosts) {
  const std::string other = Url("/landed", "other.test");
  Serve([other](const HttpTestRequest& request) {
    if (request.Target == "/start") return Redirect("/same");
    if (request.Target == "/same") return Redirect(other);
    return Ok("landed");
  });
  std::vector<std::string> asked;
  const auto refuse = [&](const std::string& url) {
    asked.push_back(url);
    return false;
  };
  HttpResponse response;
  try {
    Http::GetBytes(Url("/start"), std::nullopt, nullptr, response, std::nullopt, refuse);
    ADD_FAILURE() << "no exception";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.Kind(), HttpErrorKind::Redirect);
  }
  // The same-host hop is asked about too (another port of a host is another
  // server); refused, it ends the fetch before other.test is reached.
  EXPECT_EQ(asked, std::vector<std::string>{Url("/same")});
  EXPECT_EQ(server_.RequestCount(), 1u);

  asked.clear();
  const auto sameHostOnly = [&](const std::string& url) {
    asked.push_back(url);
    return url.find("other.test") == std::string::npos;
  };
  try {
    Http::GetBytes(Url("/start"), std::nullopt, nullptr, response, std::nullopt, sameHostOnly);
    ADD_FAILURE() << "no exception";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.Kind(), HttpErrorKind::Redirect);
  }
  EXPECT_EQ(asked, (std::vector<std::string>{Url("/same"), other}));
  EXPECT_EQ(server_.RequestCount(), 3u);  // other.test never reached

  const auto allow = [](const std::string& url) {
    return url.find("other.test") != std::string::npos || url.find("www.target.test") != std::string::npos;
  };
  EXPECT_EQ(Http::GetBytes(Url("/start"), std::nullopt, nullptr, response, std::nullopt, allow), "landed");
}

TEST_F(FetchTest, ErrorStatusAndNoResponseFail) {
  Serve([](const HttpTestRequest&) { return HttpTestResponse::Text(404, "missing", "text/html"); });
  HttpResponse response = StaleResponse();
  try {
    Http::GetBytes(Url("/missing"), std::nullopt, nullptr, response, std::nullopt);
    ADD_FAILURE() << "no exception";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.Kind(), HttpErrorKind::Status);
    EXPECT_EQ(e.Status(), 404);
  }
  EXPECT_EQ(response.ContentType, "");
  EXPECT_EQ(response.CharacterSet, "");
  EXPECT_FALSE(response.Location);

  // A port nothing listens on: the closed port of a server that has stopped.
  std::uint16_t closedPort = 0;
  {
    HttpTestServer gone;
    closedPort = gone.Port();
  }
  response = StaleResponse();
  try {
    Http::GetBytes("http://127.0.0.1:" + std::to_string(closedPort) + "/", std::nullopt, nullptr, response,
                   std::nullopt);
    ADD_FAILURE() << "no exception";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.Kind(), HttpErrorKind::Connection);
    EXPECT_EQ(e.Status(), 0);
  }
  EXPECT_EQ(response.ContentType, "");
}

TEST_F(FetchTest, NotAnHttpUrlFails) {
  for (const char* url : {"", "www.target.test/a", "/relative", "ftp://www.target.test/", "file:///etc/passwd",
                                "http://", "http://a b.test/"}) {
    HttpResponse response = StaleResponse();
    EXPECT_EQ(KindOf([&] { Http::GetBytes(url, std::nullopt, nullptr, response, std::nullopt); }),
              HttpErrorKind::InvalidRequest)
        << url;
    EXPECT_EQ(response.ContentType, "") << url;
  }
}

TEST_F(FetchTest, FragmentIsNotSent) {
  Serve([](const HttpTestRequest&) { return Ok(); });
  Fetch(Url("/a%2Fb?x=1#part"));
  EXPECT_EQ(OnlyRequest().Target, "/a%2Fb?x=1");
}

TEST_F(FetchTest, SlowBodyHitsTheTotalTimeout) {
  Serve([](const HttpTestRequest&) {
    HttpTestResponse response = Ok(std::string(100, 'x'));
    response.BodyPace = HttpTestResponse::Pace{1, 100ms};
    return response;
  });
  HttpClientSettings settings;
  settings.TotalTimeout = 1s;
  Configure(std::move(settings));
  const auto started = std::chrono::steady_clock::now();
  try {
    Fetch(Url());
    ADD_FAILURE() << "no exception";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.Kind(), HttpErrorKind::Timeout);
    EXPECT_NE(std::string(e.what()).find("TotalTimeout"), std::string::npos) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(FetchTest, StalledHandshakeHitsTheConnectTimeout) {
  // A plain HTTP server never answers a TLS client hello: it waits for the
  // end of a request head that never comes.
  HttpClientSettings settings;
  settings.ConnectTimeout = 300ms;
  settings.AllowPrivateTargets = true;  // the address itself, no override
  Configure(std::move(settings));
  const auto started = std::chrono::steady_clock::now();
  try {
    Fetch("https://127.0.0.1:" + std::to_string(server_.Port()) + "/");
    ADD_FAILURE() << "no exception";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.Kind(), HttpErrorKind::Timeout) << e.what();
    EXPECT_NE(std::string(e.what()).find("ConnectTimeout"), std::string::npos) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(FetchTest, TotalTimeoutCoversTheWholeRedirectChain) {
  Serve([](const HttpTestRequest& request) {
    std::this_thread::sleep_for(300ms);
    return Hops(request);
  });
  HttpClientSettings settings;
  settings.TotalTimeout = 1s;
  Configure(std::move(settings));
  EXPECT_EQ(KindOf([&] { Fetch(Url("/hop/5")); }), HttpErrorKind::Timeout);
  EXPECT_LT(server_.RequestCount(), 5u);
}

TEST_F(FetchTest, BodyCapsStopEndlessAndInflatedBodies) {
  HttpTestResponse endless = Ok();
  endless.EndlessBody = true;
  HttpTestResponse bomb = Ok(Gzip(std::string(10'000'000, '\0')), "application/octet-stream");
  bomb.Headers.emplace_back("Content-Encoding", "gzip");
  const struct {
    HttpTestResponse response;
    std::size_t cap;
  } cases[] = {{endless, 64 * 1024}, {bomb, 1024 * 1024}};
  for (const auto& c : cases) {
    Serve([response = c.response](const HttpTestRequest&) { return response; });
    HttpClientSettings settings;
    settings.MaxBodyBytes = c.cap;
    Configure(std::move(settings));
    try {
      Fetch(Url());
      ADD_FAILURE() << "no exception for cap " << c.cap;
    } catch (const HttpException& e) {
      EXPECT_EQ(e.Kind(), HttpErrorKind::BodyTooLarge);
      EXPECT_NE(std::string(e.what()).find("MaxBodyBytes (" + std::to_string(c.cap)), std::string::npos) << e.what();
    }
  }
}

TEST_F(FetchTest, ContentLengthOverTheCapFails) {
  Serve([](const HttpTestRequest&) { return Ok(std::string(5000, 'x')); });
  HttpClientSettings settings;
  settings.MaxBodyBytes = 4999;
  Configure(std::move(settings));
  EXPECT_EQ(KindOf([&] { Fetch(Url()); }), HttpErrorKind::BodyTooLarge);
  settings = {};
  settings.MaxBodyBytes = 5000;
  Configure(std::move(settings));
  EXPECT_EQ(Fetch(Url()).size(), 5000u);
}

TEST_F(FetchTest, ContentCodingsAreDecoded) {
  const std::string page = "<html><body>" + std::string(3000, 'z') + "\xE4\xB8\xAD</body></html>";
  const struct {
    const char* coding;
    std::string body;
  } cases[] = {
      {"gzip", Gzip(page)},          {"x-gzip", Gzip(page)},          {"GZIP", Gzip(page)},
      {"deflate", Compress(page, 15)}, {"deflate", Compress(page, -15)}, {"Deflate", Compress(page, -15)},
      {"identity", page},            {"", page},
  };
  for (const auto& c : cases) {
    Serve([&c](const HttpTestRequest&) {
      HttpTestResponse response = Ok(c.body, "text/html; charset=utf-8");
      if (*c.coding != '\0') response.Headers.emplace_back("Content-Encoding", c.coding);
      return response;
    });
    HttpResponse response;
    EXPECT_EQ(Http::GetBytes(Url(), std::nullopt, nullptr, response, std::nullopt), page) << c.coding;
    EXPECT_EQ(response.CharacterSet, "utf-8") << c.coding;
  }
}

TEST_F(FetchTest, DamagedOrUnknownCodingsFail) {
  const std::string gzipped = Gzip(std::string(20000, 'q') + "tail");
  std::string badCrc = gzipped;
  badCrc[badCrc.size() - 6] ^= 0x01;
  const struct {
    const char* coding;
    std::string body;
  } cases[] = {
      {"gzip", gzipped.substr(0, gzipped.size() / 2)},  // truncated stream
      {"gzip", gzipped.substr(0, gzipped.size() - 2)},  // truncated trailer
      {"gzip", badCrc},
      {"gzip", gzipped + "more"},                       // bytes after the member
      {"gzip", "plain text, not gzip"},
      {"deflate", Compress("abc", 15).substr(0, 4)},
      {"br", "\x0b\x02\x80hello\x03"},
      {"zstd", "abc"},
      {"gzip, identity", gzipped},
  };
  for (const auto& c : cases) {
    Serve([&c](const HttpTestRequest&) {
      HttpTestResponse response = Ok(c.body, "text/plain");
      response.Headers.emplace_back("Content-Encoding", c.coding);
      return response;
    });
    EXPECT_EQ(KindOf([&] { Fetch(Url()); }), HttpErrorKind::Decoding) << c.coding << " " << c.body.size();
  }
}

TEST_F(FetchTest, EmptyBodyIsEmptyWhateverTheCoding) {
  for (const char* coding : {"gzip", "deflate", "br"}) {
    Serve([coding](const HttpTestRequest&) {
      HttpTestResponse response = Ok("", "text/html");
      response.Headers.emplace_back("Content-Encoding", coding);
      return response;
    });
    EXPECT_EQ(Fetch(Url()), "") << coding;
  }
}

TEST_F(FetchTest, CharsetComesFromTheContentTypeWhateverTheCoding) {
  const struct {
    const char* contentType;
    bool gzip;
    const char* charset;
  } cases[] = {
      {"text/html; charset=gbk", false, "gbk"},
      {"text/html", false, ""},
      {"text/html; charset=\"GBK\"", true, "GBK"},
      {"text/html;CharSet = Big5 ;q=1", false, "Big5"},
      {"text/html; name=\"a;charset=x\"; charset=utf-8", false, "utf-8"},
      {"text/plain; format=flowed", true, ""},
  };
  for (const auto& c : cases) {
    Serve([&c](const HttpTestRequest&) {
      HttpTestResponse response = Ok(c.gzip ? Gzip("body") : "body", c.contentType);
      if (c.gzip) response.Headers.emplace_back("Content-Encoding", "gzip");
      return response;
    });
    HttpResponse response = StaleResponse();
    EXPECT_EQ(Http::GetBytes(Url(), std::nullopt, nullptr, response, std::nullopt), "body") << c.contentType;
    EXPECT_EQ(response.CharacterSet, c.charset) << c.contentType;
    EXPECT_EQ(response.ContentType, c.contentType);
  }
}

TEST_F(FetchTest, EnvironmentProxyIsIgnored) {
  Serve([](const HttpTestRequest&) { return Ok("direct"); });
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  setenv("HTTPS_PROXY", "http://127.0.0.1:1", 1);
  EXPECT_EQ(Fetch(Url()), "direct");
  unsetenv("http_proxy");
  unsetenv("HTTPS_PROXY");
}

TEST(HttpTlsTest, SelfSignedCertificateFails) {
  HttpTestServer server([](const HttpTestRequest&) { return Ok("secret"); }, {.Tls = true});
  const std::string port = std::to_string(server.Port());
  HttpClientSettings settings;
  settings.ResolveOverrides["www.target.test:" + port] = "127.0.0.1:" + port;
  settings.AllowPrivateTargets = true;  // server.Url names the address itself
  Http::Configure(settings);
  for (const std::string& url : {server.Url("/"), "https://www.target.test:" + port + "/"}) {
    HttpResponse response;
    try {
      Http::GetBytes(url, std::nullopt, nullptr, response, std::nullopt);
      ADD_FAILURE() << "no exception for " << url;
    } catch (const HttpException& e) {
      EXPECT_EQ(e.Kind(), HttpErrorKind::Tls) << e.what();
      EXPECT_EQ(e.Status(), 0);
    }
  }
  EXPECT_EQ(server.RequestCount(), 0u);
  Http::Configure({});
}

}  // namespace

// Connections to loopback and other private addresses are refused after the
// name is resolved, unless the host:port is a ResolveOverrides key or the
// settings allow private targets; a redirect hop is checked the same way.
TEST_F(FetchTest, PrivateAddressesAreRefusedUnlessOverriddenOrAllowed) {
  const std::string port = std::to_string(server_.Port());
  Serve([port](const HttpTestRequest& request) {
    if (request.Target == "/to-localhost") return Redirect("http://localhost:" + port + "/landed");
    return Ok("landed");
  });
  for (const std::string& url : {"http://127.0.0.1:" + port + "/", "http://localhost:" + port + "/",
                                 "http://[::1]:" + port + "/", "http://127.1:" + port + "/"}) {
    HttpResponse response;
    try {
      Http::GetBytes(url, std::nullopt, nullptr, response, std::nullopt);
      ADD_FAILURE() << "no exception for " << url;
    } catch (const HttpException& e) {
      EXPECT_EQ(e.Kind(), HttpErrorKind::Connection) << url << ": " << e.what();
    }
  }
  EXPECT_EQ(KindOf([&] { Fetch(Url("/to-localhost")); }), HttpErrorKind::Connection);  // the hop's address
  EXPECT_EQ(server_.RequestCount(), 1u);  // only the overridden host was reached
  EXPECT_EQ(Fetch(Url("/")), "landed");

  HttpClientSettings allowed;
  allowed.AllowPrivateTargets = true;
  Configure(std::move(allowed));
  EXPECT_EQ(Fetch("http://127.0.0.1:" + port + "/"), "landed");
  EXPECT_EQ(Fetch(Url("/to-localhost")), "landed");
}

TEST(PrivateAddressTest, TellsPrivateFromPublicAddresses) {
  struct {
    const char* address;
    bool refused;
  } const cases[] = {
      {"127.0.0.1", true},        {"127.255.255.254", true}, {"0.0.0.0", true},        {"0.1.2.3", true},
      {"10.0.0.1", true},         {"172.16.0.1", true},      {"172.31.255.255", true}, {"172.32.0.1", false},
      {"172.15.255.255", false},  {"192.168.1.1", true},     {"192.169.0.1", false},   {"169.254.169.254", true},
      {"8.8.8.8", false},         {"100.64.0.1", false},     {"::1", true},            {"::", true},
      {"fe80::1", true},          {"febf::1", true},         {"fec0::1", true},        {"fc00::1", true},
      {"fd12:3456::1", true},     {"::ffff:127.0.0.1", true}, {"::ffff:10.1.2.3", true}, {"::ffff:8.8.8.8", false},
      {"2001:4860:4860::8888", false}, {"::2", false},       {"www.target.test", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Platform::Transfer::IsPrivateAddress(c.address), c.refused) << c.address;
  }
}

}  // namespace Quon::Plenthor::Network::Testing
