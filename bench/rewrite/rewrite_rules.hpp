#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quon/rules/delete_rule.hpp"
#include "quon/rules/node_rule.hpp"
#include "quon/rules/replace_rule.hpp"
#include "quon/rules/site_info.hpp"

namespace Quon::Plenthor::Bench {

// The rules of the rewrite benchmark, written for big.html of the HTML
// benchmark's corpus (bench/html/make-corpus): a mirror of
// http://www.example.com (cache server static.example.com) served as
// http://www.example.net, with the runtime's rule lists of one site.
struct RewriteRules {
  RulesEngine::SiteInfo Self;
  RulesEngine::SiteInfo Target;
  std::string PageUrl;
  std::string FileType;
  std::vector<RulesEngine::DeleteRule> Deletes;
  std::vector<RulesEngine::ReplaceRule> Replaces;
  std::vector<RulesEngine::NodeRule> Nodes;
};

RewriteRules MakeRewriteRules();

// The runtime's order on one HTML page: delete rules, one parse, the URL
// operations (style sheets, scripts, links, images, one URL encoding rule
// on //iframe), serialise, replace rules, node rules. DeleteAndRewriteUrls
// runs the part up to serialising.
std::string DeleteAndRewriteUrls(std::string_view page, const RewriteRules& rules);
std::string RewritePage(std::string_view page, const RewriteRules& rules);

}  // namespace Quon::Plenthor::Bench
