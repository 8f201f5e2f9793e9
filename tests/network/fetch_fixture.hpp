#pragma once

#include "quon/network/http.hpp"
#include "quon/testing/http_test_server.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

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

// `data` compressed by zlib: windowBits 31 gzip, 15 zlib-wrapped deflate,
// -15 raw deflate.
inline std::string Compress(const std::string& data, int windowBits) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string Gzip(const std::string& data) { return Compress(data, 31); }

}  // namespace Quon::Plenthor::Network::Testing
