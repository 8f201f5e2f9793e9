#include "quon/data/common/url_oper.hpp"

#include "quon/platform/text/regex.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/uri/base64.hpp"
#include "quon/platform/uri/form_url_encoding.hpp"

#include <array>

namespace Quon::Plenthor::DataAccess::Common {
namespace {

using Platform::Text::Regex;
using Platform::Text::RegexOptions;
using Platform::Text::TextUtil;
using Platform::Uri::Base64;
using Platform::Uri::FormUrlEncoding;

// Longest first, so ".com.cn" wins over ".cn".
constexpr std::array<std::string_view, 22> kDomainSuffixes = {
    ".com.cn", ".net.cn", ".org.cn", ".gov.cn", ".edu.cn", ".ac.cn", ".co.uk", ".info", ".mobi", ".name",
    ".com",    ".net",    ".org",    ".gov",    ".edu",    ".biz",   ".cn",    ".cc",   ".tv",   ".me",
    ".us",     ".hk"};

std::string HostOf(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  return TextUtil::ToLowerInvariant(rest.substr(0, rest.find(':')));
}

}  // namespace

std::string UrlOper::Base64Encrypt(std::string_view sourthUrl) { return Base64::Encode(FormUrlEncoding::Encode(sourthUrl)); }

std::string UrlOper::Base64Decrypt(std::string_view eStr) {
  if (!IsBase64(eStr)) return std::string(eStr);
  const std::optional<std::string> bytes = Base64::TryDecode(eStr);
  if (!bytes) return std::string(eStr);
  return FormUrlEncoding::Decode(*bytes);
}

bool UrlOper::IsBase64(std::string_view eStr) {
  return eStr.size() % 4 == 0 && Regex::Cached("^[A-Z0-9/+=]*$", RegexOptions::IgnoreCase).IsMatch(eStr);
}

std::string UrlOper::AddParam(std::string_view url, std::string_view paramName, std::string_view value) {
  const char separator = url.find('?') == std::string_view::npos ? '?' : '&';
  return std::string(url) + separator + std::string(paramName) + "=" + FormUrlEncoding::Encode(value);
}

std::string UrlOper::UpdateParam(std::string_view url, std::string_view paramName, std::string_view value) {
  const std::size_t query = url.find('?');
  if (query == std::string_view::npos || paramName.empty()) return std::string(url);
  const std::string key = std::string(paramName) + "=";
  for (std::size_t at = url.find(key, query); at != std::string_view::npos; at = url.find(key, at + 1)) {
    if (url[at - 1] != '?' && url[at - 1] != '&') continue;  // part of a longer name
    const std::size_t begin = at + key.size();
    const std::size_t end = std::min(url.find('&', begin), url.size());
    return std::string(url.substr(0, begin)) + FormUrlEncoding::Encode(value) + std::string(url.substr(end));
  }
  return std::string(url);
}

void UrlOper::GetDomain(std::string_view fromUrl, std::string& domain, std::string& subDomain) {
  domain.clear();
  subDomain.clear();
  const std::string host = HostOf(fromUrl);
  for (std::string_view suffix : kDomainSuffixes) {
    if (host.size() <= suffix.size() || host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string_view labels = std::string_view(host).substr(0, host.size() - suffix.size());
    const std::size_t dot = labels.rfind('.');
    domain = std::string(dot == std::string_view::npos ? labels : labels.substr(dot + 1)) + std::string(suffix);
    if (dot != std::string_view::npos) subDomain = std::string(labels.substr(0, dot));
    return;
  }
}

void UrlOper::ParseUrl(std::string_view url, std::string& baseUrl, NameValueCollection& nvc) {
  nvc.clear();
  const std::size_t question = url.find('?');
  baseUrl = std::string(url.substr(0, question));
  if (question == std::string_view::npos || question + 1 == url.size()) return;
  const std::string_view query = url.substr(question + 1);
  for (const auto& match : Regex::Cached("(^|&)?(\\w+)=([^&]+)(&|$)?").Matches(query)) {
    nvc.emplace_back(TextUtil::ToLowerInvariant(match.Group(2).Value), match.Group(3).Value);
  }
}

}  // namespace Quon::Plenthor::DataAccess::Common
