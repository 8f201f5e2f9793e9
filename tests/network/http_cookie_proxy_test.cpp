#include "quon/network/http.hpp"

#include "fetch_fixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Quon::Plenthor::Network::Testing {
namespace {

// /set?NAME sets the cookie NAME=1; every request answers with the Cookie it carried.
HttpTestResponse CookieServer(const HttpTestRequest& request) {
  HttpTestResponse response = HttpTestResponse::Text(200, request.Header("Cookie").value_or(""), "text/plain");
  const auto query = request.Target.find("/set?");
  if (query != std::string::npos) {
    response.Headers.emplace_back("Set-Cookie", request.Target.substr(query + 5) + "=1; Path=/");
  }
  return response;
}

TEST_F(FetchTest, SharedJarSendsCookiesBack) {
  Serve(CookieServer);
  const auto has = [](const std::string& cookies, const char* cookie) {
    return cookies.find(cookie) != std::string::npos;
  };
  Http::GetBytes(Url("/set?s"));
  EXPECT_TRUE(has(Http::GetBytes(Url("/echo")), "s=1"));
  EXPECT_TRUE(has(Http::GetString(Url("/echo"), "utf-8"), "s=1"));
  // The jar keeps cookies to their own host.
  EXPECT_FALSE(has(Http::GetBytes(Url("/echo", "other.test")), "s=1"));

  CookieContainer own;
  EXPECT_EQ(Http::GetBytes(Url("/echo"), std::nullopt, &own), "");
  EXPECT_EQ(Http::GetBytes(Url("/set?p"), std::nullopt, &own), "");
  EXPECT_EQ(Http::GetBytes(Url("/echo"), std::nullopt, &own), "p=1");
  const std::string shared = Http::GetBytes(Url("/echo"));
  EXPECT_TRUE(has(shared, "s=1"));
  EXPECT_FALSE(has(shared, "p=1"));
}

TEST_F(FetchTest, NoJarDropsCookiesAndSendsOnlyTheHeaderCookie) {
  Serve(CookieServer);
  HttpHeader header;
  header.Headers = std::map<std::string, std::string>{{"Cookie", "a=1"}};
  EXPECT_EQ(Http::GetBytes(Url("/set?n"), std::nullopt, nullptr, header), "a=1");
  EXPECT_EQ(Http::GetBytes(Url("/echo"), std::nullopt, nullptr, header), "a=1");
  EXPECT_EQ(Http::GetBytes(Url("/echo"), std::nullopt, nullptr), "");
  // Nor did the cookie reach the shared jar (which other tests of this process may have filled).
  EXPECT_EQ(Http::GetBytes(Url("/echo")).find("n=1"), std::string::npos);
}

TEST_F(FetchTest, SharedJarUnderConcurrentFetches) {
  Serve(CookieServer);
  constexpr int kThreads = 8;
  constexpr int kFetches = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = std::string(1, 't').append(std::to_string(t));
      for (int i = 0; i < kFetches; ++i) {
        try {
          const std::string cookies = Http::GetBytes(Url(i % 2 == 0 ? "/set?" + name : "/echo"));
          if (i % 2 == 1 && cookies.find(name + "=1") == std::string::npos) ++failures;
        } catch (const HttpException&) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  const std::string all = Http::GetBytes(Url("/echo"));
  for (int t = 0; t < kThreads; ++t) EXPECT_NE(all.find("t" + std::to_string(t) + "=1"), std::string::npos) << all;
}

class ProxyTest : public FetchTest {};

TEST_F(ProxyTest, ForwardProxyWithBasicCredentials) {
  // The 407's own body must not reach the result.
  Serve(HttpTestServer::RequireProxyAuthorization(
      "corp", [](const HttpTestRequest&) { return HttpTestResponse::Text(200, "through", "text/plain"); }));
  const std::string port = std::to_string(server_.Port());
  for (const std::string& address : {"http://127.0.0.1:" + port, "127.0.0.1:" + port}) {
    HttpProxy proxy;
    proxy.Address = address;
    proxy.UserName = "alice";
    proxy.Password = "s3cret";
    proxy.Domain = "CORP";
    const std::size_t before = server_.RequestCount();
    EXPECT_EQ(Http::GetBytes("http://www.target.test/page?q=1", proxy), "through") << address;
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), before + 2) << address;
    const auto& challenged = requests[before];
    const auto& answered = requests[before + 1];
    EXPECT_EQ(challenged.Target, "http://www.target.test/page?q=1");
    EXPECT_FALSE(challenged.Header("Proxy-Authorization"));
    EXPECT_EQ(answered.Target, "http://www.target.test/page?q=1");
    ASSERT_TRUE(answered.Header("Proxy-Authorization")) << address;
    EXPECT_EQ(HttpTestServer::BasicCredentials(*answered.Header("Proxy-Authorization")), "CORP\\alice:s3cret");
  }
}

TEST_F(ProxyTest, FailuresNeverShowCredentials) {
  Serve([](const HttpTestRequest&) {
    HttpTestResponse response = HttpTestResponse::Text(407, "no", "text/plain");
    response.Headers.emplace_back("Proxy-Authenticate", "Basic realm=\"corp\"");
    return response;
  });
  HttpProxy proxy;
  proxy.Address = "127.0.0.1:" + std::to_string(server_.Port());
  proxy.UserName = "alice";
  proxy.Password = "s3cret";
  HttpHeader header;
  header.Headers = std::map<std::string, std::string>{{"Cookie", "session=cookievalue"}};
  try {
    Http::GetBytes("http://www.target.test/", proxy, header);
    ADD_FAILURE() << "no exception";
  } catch (const HttpException& e) {
    EXPECT_EQ(e.Kind(), HttpErrorKind::Status);
    EXPECT_EQ(e.Status(), 407);
    for (const char* secret : {"alice", "s3cret", "cookievalue"}) {
      EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos) << e.what();
    }
  }
}

TEST_F(ProxyTest, AddressWithoutPortMeansPort80) {
  HttpProxy proxy;
  proxy.Address = "127.0.0.1";
  try {
    Http::GetBytes("http://www.target.test/", proxy);
  } catch (const HttpException& e) {
    if (e.Kind() == HttpErrorKind::Connection) {
      EXPECT_NE(std::string(e.what()).find("port 80 "), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(ProxyTest, BadProxyAddressFails) {
  for (const char* address : {"", "socks5://127.0.0.1:1080", "http://", "127.0.0.1:99999"}) {
    HttpProxy proxy;
    proxy.Address = address;
    try {
      Http::GetBytes(Url(), proxy);
      ADD_FAILURE() << "no exception for " << address;
    } catch (const HttpException& e) {
      EXPECT_EQ(e.Kind(), HttpErrorKind::InvalidRequest) << address;
    }
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

}  // namespace
}  // namespace Quon::Plenthor::Network::Testing

namespace Quon::Plenthor::Network::Testing {
namespace {

// Every overload forwards with its defaults: the shared jar unless a jar is
// given, the caller's header only when given, no proxy unless given.
TEST_F(FetchTest, OverloadsForwardWithTheirDefaults) {
  Serve([](const HttpTestRequest& request) {
    HttpTestResponse response = CookieServer(request);
    response.Body += "|" + request.Header("X-Probe").value_or("-");
    return response;
  });
  CookieContainer own;
  Http::GetBytes(Url("/set?shared"));
  Http::GetBytes(Url("/set?own"), std::nullopt, &own);
  HttpHeader header;
  header.Headers = std::map<std::string, std::string>{{"X-Probe", "1"}};
  const std::optional<HttpProxy> direct;
  const std::string url = Url("/echo");
  HttpResponse response;

  const struct {
    const char* overload;
    std::function<std::string()> call;
    std::string expected;
    bool slot = false;  // the call fills `response`
  } cases[] = {
      {"GetBytes(url)", [&] { return Http::GetBytes(url); }, "shared=1|-"},
      {"GetBytes(url, header)", [&] { return Http::GetBytes(url, header); }, "shared=1|1"},
      {"GetBytes(url, proxy)", [&] { return Http::GetBytes(url, direct); }, "shared=1|-"},
      {"GetBytes(url, proxy, header)", [&] { return Http::GetBytes(url, direct, header); }, "shared=1|1"},
      {"GetBytes(url, proxy, header, response)", [&] { return Http::GetBytes(url, direct, header, response); },
       "shared=1|1", true},
      {"GetBytes(url, proxy, jar)", [&] { return Http::GetBytes(url, direct, &own); }, "own=1|-"},
      {"GetBytes(url, proxy, jar, header)", [&] { return Http::GetBytes(url, direct, &own, header); }, "own=1|1"},
      {"GetBytes(url, proxy, jar, response)", [&] { return Http::GetBytes(url, direct, &own, response); }, "own=1|-",
       true},
      {"GetBytes(url, proxy, jar, response, header)",
       [&] { return Http::GetBytes(url, direct, &own, response, header); }, "own=1|1", true},
      {"GetString(url, encoding)", [&] { return Http::GetString(url, "gbk"); }, "shared=1|-"},
      {"GetString(url, encoding, header)", [&] { return Http::GetString(url, "gbk", header); }, "shared=1|1"},
      {"GetString(url, encoding, proxy)", [&] { return Http::GetString(url, "gbk", direct); }, "shared=1|-"},
      {"GetString(url, encoding, proxy, header)", [&] { return Http::GetString(url, "gbk", direct, header); },
       "shared=1|1"},
      {"GetString(url, encoding, proxy, header, response)",
       [&] { return Http::GetString(url, "gbk", direct, header, response); }, "shared=1|1", true},
      {"GetString(url, encoding, proxy, jar)", [&] { return Http::GetString(url, "gbk", direct, &own); }, "own=1|-"},
      {"GetString(url, encoding, proxy, jar, header)",
       [&] { return Http::GetString(url, "gbk", direct, &own, header); }, "own=1|1"},
      {"GetString(url, encoding, proxy, jar, header, response)",
       [&] { return Http::GetString(url, "gbk", direct, &own, header, response); }, "own=1|1", true},
  };
  for (const auto& c : cases) {
    response = StaleResponse();
    // "<cookie>|<probe>"; the shared jar may hold other tests' cookies too.
    const std::string result = c.call();
    const std::string cookie = c.expected.substr(0, c.expected.find('|'));
    const std::string other = cookie == "own=1" ? "shared=1" : "own=1";
    EXPECT_NE(result.find(cookie), std::string::npos) << c.overload << ": " << result;
    EXPECT_EQ(result.find(other), std::string::npos) << c.overload << ": " << result;
    EXPECT_TRUE(result.ends_with(c.expected.substr(c.expected.find('|')))) << c.overload << ": " << result;
    EXPECT_EQ(response.ContentType, c.slot ? "text/plain" : "stale/stale") << c.overload;
  }
}

}  // namespace
}  // namespace Quon::Plenthor::Network::Testing
