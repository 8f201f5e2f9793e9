// One GET of a gzip-coded 64 KiB page from a loopback server: the client
// (presets, header checks, capture of the final hop, content decoding)
// raced against a bare libcurl easy transfer plus zlib inflate of the same
// page. Each iteration checks the decoded body.
#include "quon/network/http.hpp"
#include "quon/testing/http_test_server.hpp"
#include "zlib_coding.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <zlib.h>

#include <string>

namespace {

using Quon::Plenthor::Network::Http;
using Quon::Plenthor::Network::HttpClientSettings;
using Quon::Plenthor::Network::HttpResponse;
using Quon::Plenthor::Testing::HttpTestRequest;
using Quon::Plenthor::Testing::HttpTestResponse;
using Quon::Plenthor::Testing::HttpTestServer;

std::string Page() {
  std::string page = "<html><head><title>t</title></head><body>";
  for (int i = 0; page.size() < 64 * 1024; ++i) page += "<p><a href=\"/item/" + std::to_string(i) + ".html\">item</a></p>";
  return page + "</body></html>";
}

std::string Gunzip(const std::string& data) {
  z_stream z{};
  inflateInit2(&z, 31);
  std::string out;
  char buffer[16384];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return out;
}

struct Fixture {
  const std::string page = Page();
  HttpTestServer server{[body = Quon::Plenthor::Network::Testing::Gzip(page)](const HttpTestRequest&) {
    HttpTestResponse response = HttpTestResponse::Text(200, body, "text/html; charset=utf-8");
    response.Headers.emplace_back("Content-Encoding", "gzip");
    return response;
  }};
  std::string url = "http://www.target.test:" + std::to_string(server.Port()) + "/page.html";

  Fixture() {
    HttpClientSettings settings;
    const std::string port = std::to_string(server.Port());
    settings.ResolveOverrides["www.target.test:" + port] = "127.0.0.1:" + port;
    Http::Configure(settings);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_GetBytes(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    HttpResponse response;
    const std::string body = Http::GetBytes(f.url, std::nullopt, nullptr, response, std::nullopt);
    if (body != f.page) state.SkipWithError("body differs");
    benchmark::DoNotOptimize(body.data());
  }
}
BENCHMARK(BM_GetBytes)->Unit(benchmark::kMicrosecond);

std::size_t Append(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_BareCurl(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string port = std::to_string(f.server.Port());
  const std::string connectTo = "www.target.test:" + port + ":127.0.0.1:" + port;
  for (auto _ : state) {
    CURL* easy = curl_easy_init();
    curl_slist* to = curl_slist_append(nullptr, connectTo.c_str());
    std::string coded;
    curl_easy_setopt(easy, CURLOPT_URL, f.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, to);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &coded);
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
    curl_slist_free_all(to);
    curl_easy_cleanup(easy);
    const std::string body = Gunzip(coded);
    if (body != f.page) state.SkipWithError("body differs");
    benchmark::DoNotOptimize(body.data());
  }
}
BENCHMARK(BM_BareCurl)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
