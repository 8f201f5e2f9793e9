#include "request_url.hpp"

#include "ascii.hpp"
#include "quon/network/http_exception.hpp"

#include <curl/curl.h>

#include <memory>

namespace Quon::Plenthor::Network::Detail {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::string Part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string value(text);
  curl_free(text);
  return value;
}

}  // namespace

RequestUrl ParseRequestUrl(const std::string& url) {
  UrlHandle handle(curl_url());
  if (!handle) throw HttpException(HttpErrorKind::InvalidRequest, "out of memory reading a URL");
  const auto fail = [] { throw HttpException(HttpErrorKind::InvalidRequest, "not an absolute http or https URL"); };
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) fail();
  const std::string scheme = ToLowerAscii(Part(handle.get(), CURLUPART_SCHEME));
  if ((scheme != "http" && scheme != "https") || Part(handle.get(), CURLUPART_HOST).empty()) fail();
  curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
  RequestUrl result;
  result.Text = Part(handle.get(), CURLUPART_URL);
  curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_OPTIONS, nullptr, 0);
  result.Display = Part(handle.get(), CURLUPART_URL);
  return result;
}

}  // namespace Quon::Plenthor::Network::Detail
