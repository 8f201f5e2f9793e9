#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quon/platform/uri/uri.hpp"
#include "quon/rules/site_info.hpp"

namespace Quon::Plenthor::RulesEngine {

// The mapping of UrlParser::ConvertToSiteUrl between one self site and one
// target site, and the target-side predicates it uses, prepared once: the
// site addresses parsed and the configured domains normalised when it is
// made, so that a page's many addresses are mapped without repeating that
// work. Every result, and every failure (UriFormatException when the URL or
// a site address is no absolute URL), is that of the UrlParser function of
// the same name. Refers to both SiteInfo objects, which must outlive it.
class SiteUrlMapping {
 public:
  SiteUrlMapping(const SiteInfo& selfSiteInfo, const SiteInfo& targetSiteInfo);

  std::string ConvertToSiteUrl(std::string_view url, std::string_view fileType) const;
  bool IsSameRootDomain(const Platform::Uri::Uri& uri) const;
  bool IsCacheServer(const Platform::Uri::Uri& uri) const;
  bool IsMultiSite(const Platform::Uri::Uri& uri) const;

 private:
  // A configured domain in host form; std::nullopt for an empty one, which
  // no host is under.
  using Domain = std::optional<std::string>;

  const MultiSitePair* FindMultiSite(std::string_view host) const;
  bool IsChildDomain(const Platform::Uri::Uri& uri) const;

  const SiteInfo& self_;
  const SiteInfo& target_;
  std::string selfBase_;
  std::optional<Platform::Uri::Uri> selfUri_;
  std::string targetBase_;
  std::optional<Platform::Uri::Uri> targetUri_;
  Domain root_;
  std::vector<Domain> cacheServers_;
  std::vector<Domain> multiSites_;
};

}  // namespace Quon::Plenthor::RulesEngine
