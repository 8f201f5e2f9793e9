#pragma once

#include <string>
#include <vector>

#include "quon/rules/protoco.hpp"

namespace Quon::Plenthor::RulesEngine {

// One of a target's other root domains (its multi sites), with its key.
struct MultiSitePair {
  int Key = 0;
  std::string Value;  // the root domain
  bool operator==(const MultiSitePair&) const = default;
};

// One end of a URL mapping: the self site or its target site. A plain value,
// built and filled per request by one thread; the mapping only reads it.
class SiteInfo {
 public:
  // The labels in front of the root domain ("www"); empty for the bare root.
  std::string ChildDomain;
  std::string RootDomain;
  int Port = 80;
  RulesEngine::Protoco Protoco = RulesEngine::Protoco::Http;
  // The target site's text encoding name; carried for the site runtime only.
  std::string Encoding;
  // Page name with its query key on the self site through which links to
  // foreign sites are routed; empty means no routing.
  std::string RedirectUrlName;
  // How the file part of a URL is written on the self site: 0 encoded,
  // 1 dropped, 2 unchanged.
  int WorkMode = 0;
  // Host names of the target's cache servers.
  std::vector<std::string> CacheServer;
  // The target's other root domains, each with its key.
  std::vector<MultiSitePair> MultiSite;
  // Absolute URLs of domains whose links are never mapped.
  std::vector<std::string> ForbiddenDomain;

  // "https://" for Https, "http://" for any other value.
  std::string ProtocoString() const;

  // ProtocoString(), ChildDomain and "." when ChildDomain is not empty,
  // RootDomain, then ":" and Port unless it is the scheme's default (80 for
  // Http, 443 for Https). Never ends with "/": http://www.example.com,
  // https://example.com:444.
  std::string UrlString() const;
};

}  // namespace Quon::Plenthor::RulesEngine
