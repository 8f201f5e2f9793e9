#include "quon/rules/url_parser.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "quon/platform/text/encoding.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/uri/base64.hpp"
#include "site_url_mapping.hpp"
#include "text_replace.hpp"

namespace Quon::Plenthor::RulesEngine {
namespace {

using Platform::Text::TextUtil;
using Platform::Uri::Uri;

enum class PrefixKind { kNone, kCache, kChildDomain, kMultiSite };

// `text` with each character of `from` replaced by the one at the same
// place in `to`.
std::string Translate(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  for (char& c : out) {
    const auto at = from.find(c);
    if (at != std::string_view::npos) c = to[at];
  }
  return out;
}

std::string Replace(std::string_view text, char from, char to) {
  std::string out(text);
  std::replace(out.begin(), out.end(), from, to);
  return out;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && TextUtil::EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// A configured domain in the form hosts take after parsing (lower case,
// IDNA A-label); the text itself when it is no valid host name.
std::string HostForm(std::string_view domain) {
  return Uri::NormalizeHost(domain).value_or(TextUtil::ToLowerInvariant(domain));
}

// A configured domain in host form, or std::nullopt when it is empty.
std::optional<std::string> DomainForm(std::string_view domain) {
  if (domain.empty()) return std::nullopt;
  return HostForm(domain);
}

// `host` is the domain whose host form is `normal`, or ends with "." and
// it, ignoring case; never for an empty domain.
bool IsUnderForm(std::string_view host, const std::optional<std::string>& normal) {
  if (!normal) return false;
  if (TextUtil::EqualsIgnoreCase(host, *normal)) return true;
  return host.size() > normal->size() && host[host.size() - normal->size() - 1] == '.' &&
         TextUtil::EqualsIgnoreCase(host.substr(host.size() - normal->size()), *normal);
}

// `host` is `domain` or ends with "." and `domain`, ignoring case.
bool IsUnder(std::string_view host, std::string_view domain) { return IsUnderForm(host, DomainForm(domain)); }

bool IsCacheServerHost(std::string_view host, const SiteInfo& target) {
  return std::any_of(target.CacheServer.begin(), target.CacheServer.end(),
                     [host](const std::string& server) { return IsUnder(host, server); });
}

const MultiSitePair* FindMultiSite(std::string_view host, const SiteInfo& target) {
  for (const auto& pair : target.MultiSite) {
    if (IsUnder(host, pair.Value)) return &pair;
  }
  return nullptr;
}

std::string TargetHost(const SiteInfo& target) {
  return HostForm(target.ChildDomain.empty() ? target.RootDomain : target.ChildDomain + "." + target.RootDomain);
}

// The labels of `host` in front of "." and the root domain whose host form
// is `normal`, each "." written "_"; "default_" when the host is the root
// itself.
std::string Label(std::string_view host, std::string_view normal) {
  if (host.size() <= normal.size()) return std::string(Constants::EMPTY_CHILD_DOMAIN);
  return Replace(host.substr(0, host.size() - normal.size() - 1), '.', '_');
}

std::string ProtocolTag(const Uri& uri) {
  if (uri.Scheme() == Constants::HTTP) return "0";
  if (uri.Scheme() == Constants::HTTPS) return "1";
  return uri.Scheme();
}

// "/" word "/" label "/" protocol tag "/" port.
std::string PrefixText(std::string_view word, std::string_view label, const Uri& uri) {
  std::string prefix(Constants::SLASH);
  prefix.append(word).append(Constants::SLASH).append(label).append(Constants::SLASH).append(ProtocolTag(uri));
  return prefix.append(Constants::SLASH).append(std::to_string(uri.Port()));
}

std::string KindStart(std::string_view word) {
  std::string start(Constants::SLASH);
  return start.append(word).append(Constants::SLASH);
}

std::size_t ContentStart(std::string_view pq) {
  const auto question = pq.find('?');
  return pq.substr(0, question).rfind('/');
}

bool ParseDecimal(std::string_view text, int& value) {
  if (text.empty() || text.size() > 5) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  std::from_chars(text.data(), text.data() + text.size(), value);
  return true;
}

bool IsLabelText(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// A sound path prefix: the origin it names and how many characters it takes.
struct Prefix {
  std::string base;
  std::size_t length = 0;
};

std::optional<Prefix> ReadPrefix(std::string_view path, PrefixKind kind, const SiteInfo& target) {
  const auto fields = TextUtil::Split(path.substr(1), '/');
  if (fields.size() < 4) return std::nullopt;
  const std::string_view label = fields[1];
  int tag = -1;
  int port = 0;
  if (!IsLabelText(label) || !ParseDecimal(fields[2], tag) || tag > 1 || !ParseDecimal(fields[3], port) ||
      port < 1 || port > 65535) {
    return std::nullopt;
  }
  const std::string_view scheme = tag == 0 ? Constants::HTTP : Constants::HTTPS;
  const int defaultPort = tag == 0 ? Constants::DEFAULT_HTTP_PORT : Constants::DEFAULT_HTTPS_PORT;
  const bool targetPort = port == target.Port || port == defaultPort;
  std::string host;
  switch (kind) {
    case PrefixKind::kCache:
      host = Replace(label, '_', '.');
      break;
    case PrefixKind::kChildDomain:
      if (!targetPort) return std::nullopt;
      host = TextUtil::EqualsIgnoreCase(label, Constants::EMPTY_CHILD_DOMAIN)
                 ? target.RootDomain
                 : Replace(label, '_', '.') + "." + target.RootDomain;
      break;
    case PrefixKind::kMultiSite: {
      if (!targetPort) return std::nullopt;
      const auto pieces = TextUtil::Split(label, '_');
      const auto pair = std::find_if(target.MultiSite.begin(), target.MultiSite.end(), [&](const MultiSitePair& p) {
        return std::to_string(p.Key) == pieces.back();
      });
      if (pair == target.MultiSite.end()) return std::nullopt;
      if (StartsWithIgnoreCase(label, Constants::EMPTY_CHILD_DOMAIN) && pieces.size() > 1 && pieces[1].empty()) {
        host = pair->Value;
      } else {
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) host.append(pieces[i]).append(".");
        host.append(pair->Value);
      }
      break;
    }
    case PrefixKind::kNone:
      return std::nullopt;
  }
  const std::string portPart = port == defaultPort ? "" : ":" + std::to_string(port);
  const auto origin = Uri::TryParse(std::string(scheme) + "://" + host + portPart + "/");
  if (!origin || (kind == PrefixKind::kCache && !IsCacheServerHost(origin->Host(), target))) return std::nullopt;
  return Prefix{origin->Origin(), 4 + fields[0].size() + fields[1].size() + fields[2].size() + fields[3].size()};
}

std::optional<std::string> TryDecrypt(std::string_view token) {
  try {
    return UrlParser::DecryptString(token);
  } catch (const UrlParserException&) {
    return std::nullopt;
  }
}

}  // namespace

SiteUrlMapping::SiteUrlMapping(const SiteInfo& selfSiteInfo, const SiteInfo& targetSiteInfo)
    : self_(selfSiteInfo),
      target_(targetSiteInfo),
      selfBase_(selfSiteInfo.UrlString()),
      selfUri_(Uri::TryParse(selfBase_)),
      targetBase_(targetSiteInfo.UrlString()),
      targetUri_(Uri::TryParse(targetBase_)),
      root_(DomainForm(targetSiteInfo.RootDomain)) {
  for (const std::string& server : targetSiteInfo.CacheServer) cacheServers_.push_back(DomainForm(server));
  for (const MultiSitePair& pair : targetSiteInfo.MultiSite) multiSites_.push_back(DomainForm(pair.Value));
}

bool SiteUrlMapping::IsSameRootDomain(const Uri& uri) const { return IsUnderForm(uri.Host(), root_); }

bool SiteUrlMapping::IsCacheServer(const Uri& uri) const {
  return std::any_of(cacheServers_.begin(), cacheServers_.end(),
                     [&uri](const Domain& server) { return IsUnderForm(uri.Host(), server); });
}

bool SiteUrlMapping::IsMultiSite(const Uri& uri) const { return FindMultiSite(uri.Host()) != nullptr; }

const MultiSitePair* SiteUrlMapping::FindMultiSite(std::string_view host) const {
  for (std::size_t i = 0; i < multiSites_.size(); ++i) {
    if (IsUnderForm(host, multiSites_[i])) return &target_.MultiSite[i];
  }
  return nullptr;
}

bool SiteUrlMapping::IsChildDomain(const Uri& uri) const {
  // A target address that does not parse fails here, as UrlParser's does.
  const Uri& target = targetUri_ ? *targetUri_ : Uri::Parse(targetBase_);
  return uri.Scheme() != target.Scheme() || uri.Port() != target.Port() ||
         !TextUtil::EqualsIgnoreCase(uri.Host(), target.Host());
}

std::string SiteUrlMapping::ConvertToSiteUrl(std::string_view url, std::string_view fileType) const {
  std::string normalized =
      ReplaceAll(TextUtil::Trim(url), UrlParser::INPUT_REPLACE_OLD, UrlParser::INPUT_REPLACE_NEW);
  const Uri uri = Uri::Parse(normalized);
  // A self address that does not parse fails here, after the URL itself.
  const Uri& self = selfUri_ ? *selfUri_ : Uri::Parse(selfBase_);
  if (uri.Host() == self.Host() && uri.Port() == self.Port() && uri.Scheme() == self.Scheme()) return normalized;

  const std::string pq = uri.PathAndQuery();
  const std::size_t k = ContentStart(pq);
  const std::string folder = k == std::string::npos ? std::string() : pq.substr(0, k + 1);
  const std::string filePart = k == std::string::npos ? pq : pq.substr(k + 1);
  auto token = [&] {
    switch (self_.WorkMode) {
      case 0: return UrlParser::EncryptString(filePart) + "." + std::string(fileType);
      case 2: return filePart;
      default: return std::string();
    }
  };

  std::string prefix;
  std::string fileToken;
  if (IsUnderForm(uri.Host(), root_)) {
    if (!filePart.empty()) fileToken = token();
    if (IsChildDomain(uri)) {
      prefix = PrefixText(UrlParser::CHILD_DOMAIN_WORD, Label(uri.Host(), *root_), uri);
    }
  } else if (IsCacheServer(uri)) {
    prefix = PrefixText(UrlParser::CACHE_SERVER_WORD, Replace(uri.Host(), '.', '_'), uri);
    fileToken = token();
  } else if (const MultiSitePair* pair = FindMultiSite(uri.Host())) {
    const Domain& root = multiSites_[static_cast<std::size_t>(pair - target_.MultiSite.data())];
    prefix = PrefixText(UrlParser::MULTI_SITE_WORD, Label(uri.Host(), *root) + "_" + std::to_string(pair->Key), uri);
    fileToken = token();
  }
  return selfBase_ + prefix + folder + UrlParser::AddDelimiterToLongUrl(fileToken);
}

std::string UrlParser::ConvertToSiteUrl(std::string_view url, const SiteInfo& selfSiteInfo,
                                        const SiteInfo& targetSiteInfo, std::string_view fileType) {
  return SiteUrlMapping(selfSiteInfo, targetSiteInfo).ConvertToSiteUrl(url, fileType);
}

std::string UrlParser::ConvertToRawUrl(std::string_view url, const SiteInfo& selfSiteInfo,
                                       const SiteInfo& targetSiteInfo, std::string_view) {
  const std::string trimmed = ReplaceAll(TextUtil::Trim(url), LONG_URL_DELIMITER, "");
  const Uri uri = Uri::Parse(trimmed);
  const Uri self = Uri::Parse(selfSiteInfo.UrlString());
  if (!TextUtil::EqualsIgnoreCase(uri.Host(), self.Host())) return trimmed;

  const std::string pq = uri.PathAndQuery();
  PrefixKind kind = PrefixKind::kNone;
  if (StartsWithIgnoreCase(pq, KindStart(CACHE_SERVER_WORD))) {
    kind = PrefixKind::kCache;
  } else if (StartsWithIgnoreCase(pq, KindStart(CHILD_DOMAIN_WORD))) {
    kind = PrefixKind::kChildDomain;
  } else if (StartsWithIgnoreCase(pq, KindStart(MULTI_SITE_WORD))) {
    kind = PrefixKind::kMultiSite;
  }

  const std::size_t k = ContentStart(pq);
  std::string folder = pq.substr(0, k + 1);
  std::string token = pq.substr(k + 1);
  if (selfSiteInfo.WorkMode == 0 && !token.empty()) {
    std::string extraQuery;
    const auto question = token.find('?');
    if (question != std::string::npos) {
      extraQuery = token.substr(question + 1);
      token.resize(question);
    }
    const auto dot = token.find('.');
    if (dot != std::string::npos) {
      if (auto decoded = TryDecrypt(std::string_view(token).substr(0, dot))) token = std::move(*decoded);
    }
    if (!extraQuery.empty()) token += (token.find('?') != std::string::npos ? "&" : "?") + extraQuery;
  }

  std::string base = targetSiteInfo.UrlString();
  const std::string_view path = std::string_view(pq).substr(0, pq.find('?'));
  if (const auto prefix = kind == PrefixKind::kNone ? std::nullopt : ReadPrefix(path, kind, targetSiteInfo)) {
    base = prefix->base;
    if (path.size() <= prefix->length) {
      // Nothing behind the port field: the root folder, with any query.
      folder = "/";
      token = pq.substr(path.size());
    } else {
      folder.erase(0, prefix->length);
    }
  }
  const Uri raw = Uri::Parse(base + folder + token);
  return raw.Origin() + raw.PathAndQuery();
}

int UrlParser::GetContentStartIndex(const Uri& uri) {
  const std::size_t k = ContentStart(uri.PathAndQuery());
  return k == std::string::npos ? -1 : static_cast<int>(k);
}

bool UrlParser::IsRootFolder(std::string_view url) {
  const std::string pq = Uri::Parse(url).PathAndQuery();
  const std::size_t k = ContentStart(pq);
  return k != std::string::npos && k + 1 == pq.size();
}

std::string UrlParser::GetExtensionName(std::string_view url) {
  const auto uri = Uri::TryParse(url);
  if (!uri) return "";
  const std::string pq = uri->PathAndQuery();
  const std::size_t k = ContentStart(pq);
  std::string_view name = std::string_view(pq).substr(k == std::string::npos ? 0 : k);
  name = name.substr(0, name.find('?'));
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? "" : std::string(name.substr(dot + 1));
}

bool UrlParser::IsImageType(std::string_view url) {
  const std::string extension = TextUtil::ToLowerInvariant(GetExtensionName(url));
  return !extension.empty() &&
         std::find(Constants::ImageTypes.begin(), Constants::ImageTypes.end(), extension) != Constants::ImageTypes.end();
}

bool UrlParser::IsJSType(std::string_view url) { return TextUtil::EqualsIgnoreCase(GetExtensionName(url), JS_EXTENSION); }

bool UrlParser::IsCSSType(std::string_view url) {
  return TextUtil::EqualsIgnoreCase(GetExtensionName(url), CSS_EXTENSION);
}

bool UrlParser::IsSameRootDomain(std::string_view url, const SiteInfo& targetSiteInfo) {
  return IsSameRootDomain(Uri::Parse(url), targetSiteInfo);
}

bool UrlParser::IsSameRootDomain(const Uri& uri, const SiteInfo& targetSiteInfo) {
  return IsUnder(uri.Host(), targetSiteInfo.RootDomain);
}

bool UrlParser::IsChildDomain(std::string_view url, const SiteInfo& targetSiteInfo) {
  return IsChildDomain(Uri::Parse(url), targetSiteInfo);
}

bool UrlParser::IsChildDomain(const Uri& uri, const SiteInfo& targetSiteInfo) {
  const Uri target = Uri::Parse(targetSiteInfo.UrlString());
  return uri.Scheme() != target.Scheme() || uri.Port() != target.Port() ||
         !TextUtil::EqualsIgnoreCase(uri.Host(), target.Host());
}

bool UrlParser::IsSameDomain(std::string_view url1, std::string_view url2) {
  return IsSameDomain(Uri::Parse(url1), Uri::Parse(url2));
}

bool UrlParser::IsSameDomain(const Uri& a, const Uri& b) {
  if (a.Scheme() != b.Scheme() || a.Port() != b.Port()) return false;
  const std::string& host = a.Host();
  const std::string& suffix = b.Host();
  return host.size() >= suffix.size() && TextUtil::EqualsIgnoreCase(host.substr(host.size() - suffix.size()), suffix);
}

bool UrlParser::IsCacheServer(std::string_view url, const SiteInfo& targetSiteInfo) {
  return IsCacheServer(Uri::Parse(url), targetSiteInfo);
}

bool UrlParser::IsCacheServer(const Uri& uri, const SiteInfo& targetSiteInfo) {
  return IsCacheServerHost(uri.Host(), targetSiteInfo);
}

bool UrlParser::IsMultiSite(std::string_view url, const SiteInfo& targetSiteInfo, MultiSitePair& multiSiteInfo) {
  const MultiSitePair* pair = FindMultiSite(Uri::Parse(url).Host(), targetSiteInfo);
  multiSiteInfo = pair != nullptr ? *pair : MultiSitePair{};
  return pair != nullptr;
}

bool UrlParser::IsMultiSite(std::string_view url, const SiteInfo& targetSiteInfo) {
  return IsMultiSite(Uri::Parse(url), targetSiteInfo);
}

bool UrlParser::IsMultiSite(const Uri& uri, const SiteInfo& targetSiteInfo) {
  return FindMultiSite(uri.Host(), targetSiteInfo) != nullptr;
}

bool UrlParser::IsMirroredUrl(std::string_view url, const SiteInfo& targetSiteInfo, bool supportPandomain) {
  const auto uri = Uri::TryParse(url);
  if (!uri || (uri->Scheme() != Constants::HTTP && uri->Scheme() != Constants::HTTPS)) return false;
  const bool targetPort = uri->Port() == targetSiteInfo.Port || uri->IsDefaultPort();
  if (IsCacheServerHost(uri->Host(), targetSiteInfo)) return true;
  if (!targetPort) return false;
  return uri->Host() == TargetHost(targetSiteInfo) || FindMultiSite(uri->Host(), targetSiteInfo) != nullptr ||
         (supportPandomain && IsUnder(uri->Host(), targetSiteInfo.RootDomain));
}

std::string UrlParser::ToUrlSafe(std::string_view base64) { return Translate(base64, "+/=", "-_~"); }

std::string UrlParser::FromUrlSafe(std::string_view token) { return Translate(token, "-_~", "+/="); }

std::string UrlParser::EncryptString(std::string_view str) {
  if (TextUtil::IsValidUtf8(str)) return ToUrlSafe(Platform::Uri::Base64::Encode(str));
  return ToUrlSafe(Platform::Uri::Base64::Encode(Platform::Text::Encoding::Utf8().Encode(str)));
}

std::string UrlParser::DecryptString(std::string_view str) {
  auto bytes = Platform::Uri::Base64::TryDecode(FromUrlSafe(str));
  if (!bytes) throw UrlParserException("not an encoded file name: " + std::string(str.substr(0, 100)));
  if (!TextUtil::IsValidUtf8(*bytes)) {
    throw UrlParserException("encoded file name is no UTF-8 text: " + std::string(str.substr(0, 100)));
  }
  return std::move(*bytes);
}

std::string UrlParser::AddDelimiterToLongUrl(std::string_view url) {
  std::string out;
  out.reserve(url.size() + url.size() / LONG_URL_SEGMENT_LENGTH * LONG_URL_DELIMITER.size());
  while (url.size() > LONG_URL_SEGMENT_LENGTH) {
    out.append(url.substr(0, LONG_URL_SEGMENT_LENGTH)).append(LONG_URL_DELIMITER);
    url.remove_prefix(LONG_URL_SEGMENT_LENGTH);
  }
  out.append(url);
  return out;
}

std::string UrlParser::DeleteDelimiterFromLongUrl(std::string_view url) {
  return ReplaceAll(url, LONG_URL_DELIMITER, "");
}

bool UrlParser::IsUrlMatch(std::string_view url1, std::string_view url2, bool exactMatch) {
  const auto a = Uri::TryParse(url1);
  if (!a) return false;
  if (exactMatch) {
    const auto b = Uri::TryParse(url2);
    return b && a->EquivalentTo(*b);
  }
  return TextUtil::IndexOfIgnoreCase(Uri::UnescapeDataString(a->Origin() + a->PathAndQuery()), url2).has_value();
}

bool UrlParser::IsValidUrl(std::string_view url, const SiteInfo& selfSiteInfo, std::string_view fileType) {
  const auto uri = Uri::TryParse(url);
  if (!uri) return false;
  const std::string pq = uri->PathAndQuery();
  const std::size_t k = ContentStart(pq);
  const std::string filePart = k == std::string::npos ? pq : pq.substr(k + 1);
  if (filePart.empty()) return true;
  const std::string_view name = std::string_view(filePart).substr(0, filePart.find('?'));
  if (TextUtil::EqualsIgnoreCase(name, "index." + std::string(fileType))) return true;
  const auto dot = name.find('.');
  return selfSiteInfo.WorkMode == 0 && dot != std::string_view::npos && TryDecrypt(name.substr(0, dot)).has_value();
}

std::string UrlParser::GetRawUrlByRefer(std::string_view url, std::string_view refer, const SiteInfo& selfSiteInfo,
                                        const SiteInfo& targetSiteInfo, std::string_view fileType) {
  const Uri base = Uri::Parse(ConvertToRawUrl(refer, selfSiteInfo, targetSiteInfo, fileType));
  const Uri resolved = Uri::Resolve(base, url);
  return resolved.Origin() + resolved.PathAndQuery();
}

}  // namespace Quon::Plenthor::RulesEngine
