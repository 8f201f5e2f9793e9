#pragma once

#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Web::Business {

class Runtime;

// Text fragments for the console dashboard, chosen by the query value
// QueryName (compared exactly):
//   NewsAction, BugsAction, HelpAction  the feed at Addresses::NEWS_ADDRESS,
//       BUGS_ADDRESS, HELP_ADDRESS: one ItemFormat fragment for each of the
//       first MaxItems items (FeedItems); an empty address (fetched never),
//       a failed fetch, or a document without items: FeedFailureText;
//   NoticeAction  the text at Addresses::NOTICE_ADDRESS (NoticeEncoding):
//       UpdateAvailableText when it holds NoticeMarker, else UpToDateText;
//       an empty address (fetched never) or a failed fetch: NoticeFailureText;
//   anything else, or none  an empty answer.
// Answers are HTML fragments (text/html, UTF-8). Successful answers are kept
// in the runtime's web cache for AnswerLifetime per action; failures are
// not kept. The handler never fails the request for a fetch.
class AsyncHandler {
 public:
  static constexpr std::string_view Path = "/quon-async";
  static constexpr std::string_view QueryName = "action";
  static constexpr std::string_view NewsAction = "news";
  static constexpr std::string_view BugsAction = "bugs";
  static constexpr std::string_view HelpAction = "help";
  static constexpr std::string_view NoticeAction = "notice";
  static constexpr std::size_t MaxItems = 6;
  // {0} the item's link (HTML-encoded; "#" unless an absolute http(s)
  // address), {1} its title (HTML-encoded).
  static constexpr std::string_view ItemFormat = "<li><a href=\"{0}\" target=\"_blank\">{1}</a></li>";
  static constexpr std::string_view FeedFailureText = "The list could not be loaded.";
  static constexpr std::string_view NoticeEncoding = "utf-8";
  static constexpr std::string_view NoticeMarker = "quon-update-available";
  static constexpr std::string_view UpdateAvailableText = "A new version is available.";
  static constexpr std::string_view UpToDateText = "This version is up to date.";
  static constexpr std::string_view NoticeFailureText = "The notice could not be read.";
  static constexpr std::chrono::minutes AnswerLifetime{5};
  // Web-cache key prefix of the kept answers, followed by the action.
  static constexpr std::string_view CacheKeyPrefix = "Dashboard_";

  explicit AsyncHandler(Runtime& runtime);

  void ProcessRequest(Platform::Web::RequestContext& context, Platform::Web::Response& response) const;
  bool IsReusable() const { return false; }

  // The fragments of an RSS document's /rss/channel/item elements (their
  // first "link" and "title" children's text), at most MaxItems, or nothing
  // when the document is not well-formed XML or has no such items. libxml2
  // with no network access and no entity substitution.
  static std::optional<std::string> FeedItems(std::string_view document);

 private:
  Runtime& runtime_;
};

}  // namespace Quon::Plenthor::Web::Business
