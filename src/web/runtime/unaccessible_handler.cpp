#include "quon/web/runtime/unaccessible_handler.hpp"

#include "quon/platform/text/regex.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/current_site.hpp"

#include <algorithm>
#include <any>
#include <cctype>

namespace Quon::Plenthor::Web::Business {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

std::string UnaccessibleHandler::PageUrl(const Platform::Web::RequestContext& context) {
  const auto& items = context.Items();
  if (const auto it = items.find(Constants::URL_ITEM_NAME); it != items.end()) {
    if (const auto* text = std::any_cast<std::string>(&it->second)) return *text;
    if (const auto* view = std::any_cast<std::string_view>(&it->second)) return std::string(*view);
    if (const auto* chars = std::any_cast<const char*>(&it->second)) return *chars;
  }
  const std::string& target = context.RawTarget();
  const std::size_t semicolon = target.find(Constants::SEMICOLON);
  return semicolon == std::string::npos ? target : target.substr(semicolon + 1);
}

void UnaccessibleHandler::ProcessRequest(Platform::Web::RequestContext& context,
                                         Platform::Web::Response& response) const {
  const std::string pageUrl = PageUrl(context);
  if (ApplyRedirectRules(pageUrl, response)) return;
  const auto cacheObject = CurrentSite::CacheObject(context);
  if (!cacheObject->Site()->SiteStatus) {
    Answer(response, 200, SiteClosedText);
    return;
  }
  const RulesEngine::SiteInfo self = CurrentSite::SelfSiteFromCache(context);
  const auto page = Platform::Uri::Uri::TryParse(pageUrl);
  if (!page) throw std::runtime_error("the page URL does not parse");
  const std::string selfHost = self.ChildDomain.empty() ? self.RootDomain : self.ChildDomain + "." + self.RootDomain;
  if (!EqualsIgnoreCase(page->Host(), selfHost)) {
    response.Clear();
    response.SetStatus(301);
    response.SetLocation(self.UrlString());
    response.End();
    return;
  }
  Answer(response, 501, NotMirroredText);
}

bool UnaccessibleHandler::ApplyRedirectRules(const std::string& pageUrl, Platform::Web::Response& response) {
  for (const auto& rule : *CurrentSite::RedirectRules()) {
    const std::string expression = rule.RuleExpression.value_or("");
    bool matches = false;
    if (rule.IsRegex) {
      matches = Platform::Text::Regex::Cached(expression).IsMatch(pageUrl);
    } else if (rule.ExactMatch) {
      matches = expression == pageUrl;
    } else {
      matches = pageUrl.find(expression) != std::string::npos;
    }
    const std::string target = rule.RedirectUrl.value_or("");
    if (matches && !target.empty()) {
      response.Clear();
      response.SetStatus(302);
      response.SetLocation(target);
      response.End();
      return true;
    }
  }
  return false;
}

void UnaccessibleHandler::Answer(Platform::Web::Response& response, int status, std::string_view text) {
  response.AnswerText(status, text);
}

}  // namespace Quon::Plenthor::Web::Business
