#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quon::Plenthor::DataAccess::Common {

// Name-value pairs in the order they were read.
using NameValueCollection = std::vector<std::pair<std::string, std::string>>;

// URL texts: Base64 wrapping, query parameters and host parts. Thread-safe.
class UrlOper {
 public:
  // Base64 of the form-URL-encoded UTF-8 text.
  static std::string Base64Encrypt(std::string_view sourthUrl);
  // Reverses Base64Encrypt; `eStr` unchanged when it is not Base64.
  static std::string Base64Decrypt(std::string_view eStr);
  // True when the length is a multiple of 4 and every character is a
  // Base64 letter, digit, "+", "/" or "=" (case ignored).
  static bool IsBase64(std::string_view eStr);

  // `url` with "paramName=value" (value form-URL-encoded) appended after "?"
  // when it has no query, else after "&".
  static std::string AddParam(std::string_view url, std::string_view paramName, std::string_view value);
  // `url` with the value of its query parameter `paramName` (the first one,
  // matched as a whole name) replaced up to the next "&" or the end by the
  // encoded `value`; `url` unchanged when it has no such parameter.
  static std::string UpdateParam(std::string_view url, std::string_view paramName, std::string_view value);

  // The host of `fromUrl` split by the known domain suffixes (".com.cn",
  // ".com", ".cn", ...): "http://www.example.com.cn/a" gives domain
  // "example.com.cn" and subDomain "www". Both "" when the URL has no host,
  // the host ends in no known suffix, or has no label before it.
  static void GetDomain(std::string_view fromUrl, std::string& domain, std::string& subDomain);

  // Splits `url` at the first "?" into baseUrl and the query, and collects
  // the query's name=value pairs (names of word characters, lower-cased;
  // values as written, not decoded) into nvc, which is cleared first.
  static void ParseUrl(std::string_view url, std::string& baseUrl, NameValueCollection& nvc);
};

}  // namespace Quon::Plenthor::DataAccess::Common
