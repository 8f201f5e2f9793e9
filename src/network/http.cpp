#include "quon/network/http.hpp"

#include "content_decoding.hpp"
#include "content_type.hpp"
#include "http_transfer.hpp"
#include "request_headers.hpp"
#include "request_url.hpp"

#include <atomic>
#include <ctime>

namespace Quon::Plenthor::Network {
namespace {

std::atomic<std::shared_ptr<const HttpClientSettings>>& SettingsSlot() {
  static std::atomic<std::shared_ptr<const HttpClientSettings>> slot{std::make_shared<const HttpClientSettings>()};
  return slot;
}

int LocalHour(const HttpClientSettings& settings) {
  if (settings.LocalHour) return ((settings.LocalHour() % 24) + 24) % 24;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour;
}

HttpHeader Preset(const char* accept, const char* userAgent) {
  HttpHeader preset;
  preset.Accept = accept;
  preset.UserAgent = userAgent;
  preset.Headers = std::map<std::string, std::string>{{"Accept-Language", "zh-CN,zh;q=0.9,en;q=0.8"}};
  return preset;
}

}  // namespace

const std::array<HttpHeader, 3>& Http::HeaderPresets() {
  static const std::array<HttpHeader, 3> presets = {
      Preset("text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;q=0.8",
             "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
             "Chrome/131.0.0.0 Safari/537.36"),
      Preset("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
             "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:133.0) Gecko/20100101 Firefox/133.0"),
      Preset("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
             "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
             "Version/18.1 Safari/605.1.15"),
  };
  return presets;
}

namespace {

std::atomic<std::shared_ptr<CookieContainer>>& InstalledJar() {
  static auto* const installed = new std::atomic<std::shared_ptr<CookieContainer>>();
  return *installed;
}

}  // namespace

CookieContainer& Http::SharedCookies() {
  if (const auto installed = InstalledJar().load()) return *installed;
  static CookieContainer jar;
  return jar;
}

void Http::InstallSharedCookies(std::shared_ptr<CookieContainer> jar) { InstalledJar().store(std::move(jar)); }

void Http::Configure(HttpClientSettings settings) {
  settings.Validate();
  SettingsSlot().store(std::make_shared<const HttpClientSettings>(std::move(settings)));
}

std::shared_ptr<const HttpClientSettings> Http::Settings() { return SettingsSlot().load(); }

std::string Http::GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy,
                           CookieContainer* cookieContainer, HttpResponse& httpResponse,
                           const std::optional<HttpHeader>& header, const RedirectHostFilter& allowHost) {
  httpResponse = HttpResponse{};
  const auto settings = Settings();
  const Detail::RequestUrl target = Detail::ParseRequestUrl(url);
  try {
    Detail::RequestHeaders headers;
    headers.Apply(HeaderPresets()[static_cast<std::size_t>(LocalHour(*settings)) % HeaderPresets().size()]);
    if (header) headers.Apply(*header);

    Detail::TransferRequest request;
    request.Url = target.Text;
    request.HeaderLines = headers.Lines();
    request.Proxy = proxy ? &*proxy : nullptr;
    request.Jar = cookieContainer;
    request.Settings = settings.get();
    request.AllowHost = &allowHost;
    Detail::TransferResult result = Detail::Transfer(request);

    std::string body = Detail::DecodeContent(std::move(result.Body), result.ContentEncoding, settings->MaxBodyBytes);
    HttpResponse filled;
    filled.ContentType = std::move(result.ContentType);
    filled.Location = std::move(result.Location);
    filled.StatusCode = static_cast<int>(result.Status);
    // The header's charset counts whatever the coding: a coded body is
    // decoded to the same bytes the charset describes.
    filled.CharacterSet = Detail::CharsetParameter(filled.ContentType);
    httpResponse = std::move(filled);
    return body;
  } catch (const HttpException& e) {
    throw HttpException(e.Kind(), "GET " + target.Display + ": " + e.what(), e.Status());
  }
}

std::string Http::GetBytes(const std::string& url) {
  HttpResponse response;
  return GetBytes(url, std::nullopt, &SharedCookies(), response, std::nullopt);
}

std::string Http::GetBytes(const std::string& url, const std::optional<HttpHeader>& header) {
  HttpResponse response;
  return GetBytes(url, std::nullopt, &SharedCookies(), response, header);
}

std::string Http::GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy) {
  HttpResponse response;
  return GetBytes(url, proxy, &SharedCookies(), response, std::nullopt);
}

std::string Http::GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy,
                           const std::optional<HttpHeader>& header) {
  HttpResponse response;
  return GetBytes(url, proxy, &SharedCookies(), response, header);
}

std::string Http::GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy,
                           const std::optional<HttpHeader>& header, HttpResponse& httpResponse,
                           const RedirectHostFilter& allowHost) {
  return GetBytes(url, proxy, &SharedCookies(), httpResponse, header, allowHost);
}

std::string Http::GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy,
                           CookieContainer* cookieContainer) {
  HttpResponse response;
  return GetBytes(url, proxy, cookieContainer, response, std::nullopt);
}

std::string Http::GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy,
                           CookieContainer* cookieContainer, const std::optional<HttpHeader>& header) {
  HttpResponse response;
  return GetBytes(url, proxy, cookieContainer, response, header);
}

std::string Http::GetBytes(const std::string& url, const std::optional<HttpProxy>& proxy,
                           CookieContainer* cookieContainer, HttpResponse& httpResponse) {
  return GetBytes(url, proxy, cookieContainer, httpResponse, std::nullopt);
}

std::string Http::GetString(const std::string& url, const std::string& encoding,
                            const std::optional<HttpProxy>& proxy, CookieContainer* cookieContainer,
                            const std::optional<HttpHeader>& header, HttpResponse& httpResponse,
                            const RedirectHostFilter& allowHost) {
  const std::string bytes = GetBytes(url, proxy, cookieContainer, httpResponse, header, allowHost);
  return GetString(bytes, encoding, httpResponse);
}

std::string Http::GetString(const std::string& url, const std::string& encoding) {
  HttpResponse response;
  return GetString(url, encoding, std::nullopt, &SharedCookies(), std::nullopt, response);
}

std::string Http::GetString(const std::string& url, const std::string& encoding,
                            const std::optional<HttpHeader>& header) {
  HttpResponse response;
  return GetString(url, encoding, std::nullopt, &SharedCookies(), header, response);
}

std::string Http::GetString(const std::string& url, const std::string& encoding,
                            const std::optional<HttpProxy>& proxy) {
  HttpResponse response;
  return GetString(url, encoding, proxy, &SharedCookies(), std::nullopt, response);
}

std::string Http::GetString(const std::string& url, const std::string& encoding,
                            const std::optional<HttpProxy>& proxy, const std::optional<HttpHeader>& header) {
  HttpResponse response;
  return GetString(url, encoding, proxy, &SharedCookies(), header, response);
}

std::string Http::GetString(const std::string& url, const std::string& encoding,
                            const std::optional<HttpProxy>& proxy, const std::optional<HttpHeader>& header,
                            HttpResponse& httpResponse) {
  return GetString(url, encoding, proxy, &SharedCookies(), header, httpResponse);
}

std::string Http::GetString(const std::string& url, const std::string& encoding,
                            const std::optional<HttpProxy>& proxy, CookieContainer* cookieContainer) {
  HttpResponse response;
  return GetString(url, encoding, proxy, cookieContainer, std::nullopt, response);
}

std::string Http::GetString(const std::string& url, const std::string& encoding,
                            const std::optional<HttpProxy>& proxy, CookieContainer* cookieContainer,
                            const std::optional<HttpHeader>& header) {
  HttpResponse response;
  return GetString(url, encoding, proxy, cookieContainer, header, response);
}

}  // namespace Quon::Plenthor::Network
