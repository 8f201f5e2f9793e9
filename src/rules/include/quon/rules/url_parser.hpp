#pragma once

#include "quon/platform/core/error.hpp"

#include <string>
#include <string_view>

#include "quon/platform/uri/uri.hpp"
#include "quon/rules/constants.hpp"
#include "quon/rules/site_info.hpp"

namespace Quon::Plenthor::RulesEngine {

// A file name that does not decode (DecryptString).
class SiteUrlMapping;

class UrlParserException : public Platform::Error {
 public:
  using Platform::Error::Error;
};

// The URL mapping between a self site and its target site, and the file-name
// codec of the whole system. Every operation is a pure function of its
// arguments: no state, no input or output, safe on any number of threads.
//
// URLs are parsed by Platform::Uri::Uri (lower-case scheme and host, default
// port filled in, path normalised and escaped). In what follows, PQ is the
// parsed path and query (it starts with "/", is escaped and has no fragment);
// k is the position in PQ of the last "/" before the first "?"; the folder is
// PQ up to and including k, the file part the rest (file name and query).
//
// The self-site form of a target-side URL is: the self site's UrlString, a
// path prefix naming the host the URL came from (none for the target's own
// origin), the folder, and the file token, which the self site's WorkMode
// makes: 0 EncryptString(file part) + "." + file type; 2 the file part
// unchanged; any other value nothing. Prefixes ("/" before each field):
//   another origin under the target's root domain:
//       cdm / labels before the root ("." as "_"; "default_" for the root)
//           / protocol tag / port
//   a cache server:  cache / host ("." as "_") / protocol tag / port
//   a multi site:    multi / labels before its root, or "default_", then "_"
//           and the pair's key / protocol tag / port
// The protocol tag is "0" for http, "1" for https, and the scheme's own name
// for any other scheme (which the inverse never accepts). The port is always
// written.
//
// The predicates also come with a parsed Platform::Uri::Uri in place of
// the URL text, for callers that test one URL several times.
//
// Operations documented to throw report text that is no absolute URL (also a
// SiteInfo whose UrlString is none) with Platform::Uri::UriFormatException.
class UrlParser {
 public:
  // Every URL given to ConvertToSiteUrl first has each INPUT_REPLACE_OLD
  // replaced by INPUT_REPLACE_NEW: URLs arrive as attribute values with their
  // character references undecoded, and "a?x=1&amp;y=2" means "a?x=1&y=2".
  static constexpr std::string_view INPUT_REPLACE_OLD = Constants::QUERY_AND_MARK_ESCAPE;
  static constexpr std::string_view INPUT_REPLACE_NEW = Constants::QUERY_AND_MARK;

  // The self-site URL of the target-side `url` (trimmed and normalised as
  // above). A URL already on the self site's origin comes back as it was
  // given (trimmed and normalised). A URL neither under the target's root
  // domain nor on a cache server or multi site is foreign: the result is the
  // self base and its folder only (callers test the predicates first).
  // Throws UriFormatException.
  static std::string ConvertToSiteUrl(std::string_view url, const SiteInfo& selfSiteInfo,
                                      const SiteInfo& targetSiteInfo, std::string_view fileType);

  // The target-side URL that the self-site `url` stands for. First the URL is
  // trimmed and every LONG_URL_DELIMITER removed; a URL whose host is then not
  // the self site's (scheme and port not compared) is returned in that form
  // (use IsMirroredUrl before fetching anything). In work mode 0 an encoded name
  // is decoded and a query added on the self side is appended; a name that
  // does not decode stays as it is.
  //
  // A path prefix is honoured only when it is sound: field 2 holds only
  // letters, digits, "-" and "_"; the protocol tag is 0 or 1; the port is
  // 1-65535; a cache prefix names a host that IsCacheServer accepts; a multi
  // prefix carries a key of targetSiteInfo.MultiSite; and for cdm and multi
  // the port is the target's Port or the scheme's default. Any other prefix
  // stays part of the folder under the target's UrlString, so no other host
  // or port is ever produced. A URL that ends right after the port field
  // maps to the root folder of the rebuilt host.
  //
  // The result is parsed again and returned escaped, without fragment:
  // nothing decoded from a name reaches a request line raw. `fileType` is not
  // used. Throws UriFormatException.
  static std::string ConvertToRawUrl(std::string_view url, const SiteInfo& selfSiteInfo,
                                     const SiteInfo& targetSiteInfo, std::string_view fileType);

  // k of a parsed URL, or -1 when PQ has no "/" before its first "?".
  static int GetContentStartIndex(const Platform::Uri::Uri& uri);

  // True when the file part is empty: PQ ends with "/" and has no query.
  // Throws UriFormatException.
  static bool IsRootFolder(std::string_view url);

  // What follows the last "." of PQ from k on, cut at its first "?", with its
  // case kept; "" when there is none or `url` is no absolute URL. Never throws.
  static std::string GetExtensionName(std::string_view url);

  // The extension, lower-cased, is in Constants::ImageTypes. Never throws.
  static bool IsImageType(std::string_view url);
  // The extension is "js" / "css", ignoring case. Never throw.
  static bool IsJSType(std::string_view url);
  static bool IsCSSType(std::string_view url);

  // The host is the target's RootDomain or ends with "." and it (ignoring
  // case): "notexample.com" is not under "example.com". Throws UriFormatException.
  static bool IsSameRootDomain(std::string_view url, const SiteInfo& targetSiteInfo);
  static bool IsSameRootDomain(const Platform::Uri::Uri& uri, const SiteInfo& targetSiteInfo);

  // The URL's scheme, port or host differs from that of the target's
  // UrlString. Throws UriFormatException.
  static bool IsChildDomain(std::string_view url, const SiteInfo& targetSiteInfo);
  static bool IsChildDomain(const Platform::Uri::Uri& uri, const SiteInfo& targetSiteInfo);

  // Same scheme and port, and the host of `url1` ends with the host of
  // `url2` (ignoring case; no check on a label boundary). Throws UriFormatException.
  static bool IsSameDomain(std::string_view url1, std::string_view url2);
  static bool IsSameDomain(const Platform::Uri::Uri& uri1, const Platform::Uri::Uri& uri2);

  // The host equals one of CacheServer or ends with "." and one of them
  // (ignoring case). Throws UriFormatException.
  static bool IsCacheServer(std::string_view url, const SiteInfo& targetSiteInfo);
  static bool IsCacheServer(const Platform::Uri::Uri& uri, const SiteInfo& targetSiteInfo);

  // The first MultiSite pair, in list order, whose root domain the host
  // equals or ends with ("." and root domain), ignoring case. The pair is
  // written to `multiSiteInfo`, which is (0, "") when there is none.
  // Throws UriFormatException (then `multiSiteInfo` is unchanged).
  static bool IsMultiSite(std::string_view url, const SiteInfo& targetSiteInfo, MultiSitePair& multiSiteInfo);
  static bool IsMultiSite(std::string_view url, const SiteInfo& targetSiteInfo);
  static bool IsMultiSite(const Platform::Uri::Uri& uri, const SiteInfo& targetSiteInfo);

  // True when `url` may be fetched as a page of the target site: an http or
  // https URL on the target's own host (at the target's Port or the scheme's
  // default port), on a cache server (any port), or on a multi site (target
  // Port or default port); with `supportPandomain` (wildcard child domains)
  // also on any host under the target's root domain (same ports). False for
  // anything else, also for text that is no absolute URL. Never throws.
  static bool IsMirroredUrl(std::string_view url, const SiteInfo& targetSiteInfo, bool supportPandomain);

  // The file-name codec: the UTF-8 bytes of `str` (invalid sequences read as
  // U+FFFD) in standard Base64 with padding, with "+" written "-", "/" written
  // "_" and "=" written "~". No key: nothing secret may rely on it.
  // "" gives "".
  static std::string EncryptString(std::string_view str);

  // The inverse of EncryptString. Throws UrlParserException when the text,
  // with the three substitutions undone, is no strict Base64 or does not
  // decode to valid UTF-8 ("home" is valid Base64 but not of UTF-8 text).
  static std::string DecryptString(std::string_view str);

  // `url` with LONG_URL_DELIMITER after every 100 characters while more than
  // 100 remain; a text of 100 characters or fewer is returned unchanged.
  static std::string AddDelimiterToLongUrl(std::string_view url);

  // `url` without any LONG_URL_DELIMITER.
  static std::string DeleteDelimiterFromLongUrl(std::string_view url);

  // The URL filter of stored rules. With `exactMatch`: both parse and are
  // equivalent (user information and fragment do not count). Without: `url2`
  // occurs, ignoring case, in the parsed and fully unescaped text of `url1`.
  // False whenever parsing fails. Never throws.
  static bool IsUrlMatch(std::string_view url1, std::string_view url2, bool exactMatch);

  // True when the self-site `url` names a page the mapping can serve: a root
  // folder, the file "index." + `fileType` (ignoring case), or in work mode 0
  // a name whose part before its first "." decodes. False for text that is
  // no absolute URL. Never throws.
  static bool IsValidUrl(std::string_view url, const SiteInfo& selfSiteInfo, std::string_view fileType);

  // `url` (absolute or relative) resolved against ConvertToRawUrl(`refer`),
  // escaped and without fragment. Throws UriFormatException.
  static std::string GetRawUrlByRefer(std::string_view url, std::string_view refer, const SiteInfo& selfSiteInfo,
                                      const SiteInfo& targetSiteInfo, std::string_view fileType);

 private:
  friend class SiteUrlMapping;

  static constexpr std::string_view CHILD_DOMAIN_WORD = "cdm";
  static constexpr std::string_view CACHE_SERVER_WORD = "cache";
  static constexpr std::string_view MULTI_SITE_WORD = "multi";
  static constexpr std::string_view LONG_URL_DELIMITER = "/DE_LI_MIT_ER";
  static constexpr std::size_t LONG_URL_SEGMENT_LENGTH = 100;
  static constexpr std::string_view CSS_EXTENSION = "css";
  static constexpr std::string_view JS_EXTENSION = "js";
  static constexpr int HTTP_PORT = 80;
  static constexpr int HTTPS_PORT = 443;

  static std::string ToUrlSafe(std::string_view base64);
  static std::string FromUrlSafe(std::string_view token);
};

}  // namespace Quon::Plenthor::RulesEngine
