#pragma once

#include "quon/network/http.hpp"
#include "quon/testing/http_test_server.hpp"
#include "zlib_coding.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Quon::Plenthor::Network::Testing {

using Plenthor::Testing::HttpTestRequest;
using Plenthor::Testing::HttpTestResponse;
using Plenthor::Testing::HttpTestServer;

// A loopback test server that answers for www.target.test and other.test:
// both names reach it through ResolveOverrides on the server's port.
class FetchTest : public ::testing::Test {
 protected:
  void SetUp() override { Configure({}); }
  void TearDown() override { Http::Configure({}); }

  // Installs `settings` with the two test hosts added to ResolveOverrides.
  void Configure(HttpClientSettings settings) {
    const std::string port = std::to_string(server_.Port());
    for (const char* host : {"www.target.test", "other.test"}) {
      settings.ResolveOverrides[std::string(host) + ":" + port] = "127.0.0.1:" + port;
    }
    Http::Configure(std::move(settings));
  }

  // "http://<host>:<port><path>"
  std::string Url(const std::string& path = "/", const std::string& host = "www.target.test") const {
    return "http://" + host + ":" + std::to_string(server_.Port()) + path;
  }

  void Serve(Plenthor::Testing::HttpTestHandler handler) { server_.SetHandler(std::move(handler)); }

  // The one request the server received (fails the test when it got more or none).
  HttpTestRequest OnlyRequest() const {
    const auto requests = server_.Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? HttpTestRequest{} : requests.front();
  }

  HttpTestServer server_;
};

// A pre-filled response record: a fetch must replace every field.
inline HttpResponse StaleResponse() {
  HttpResponse stale;
  stale.CharacterSet = "stale";
  stale.ContentType = "stale/stale";
  stale.Location = "http://stale.test/";
  return stale;
}

}  // namespace Quon::Plenthor::Network::Testing
