#pragma once

#include "quon/platform/html/html_document.hpp"
#include "quon/rules/command_engine.hpp"
#include "quon/web/runtime/site_request.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Web::Business {

// Article lists: each command "[*ArticleList<category,listTemplate,count,
// contentTemplate>*]" in a page becomes the site's enabled articles of the
// category (SiteId the request's site or 0, by OrderValue then Id, the first
// `count` of them, at most MaxArticles), each laid out by the list template
// and joined without separator.
//
// The checks, in order, each putting its fixed text in the command's place:
// fewer than four parameters; each of the four not an integer; no list
// template of that id; not a List template; no content template of that id;
// not a Content template. No articles: the command stays as written.
//
// In the list template every ARTICLE placeholder whose name is a column of
// the list's rows, ignoring case, becomes the row's value (Model::FieldText
// for the Article fields, the same on every database; NULL gives ""); other
// names stay. Then ArticlePages::LinkField becomes the article's address
// (ArticlePages::ArticleLink with its Id and the content template id). At
// most PageCommands::MaxCommandsPerKind distinct commands run per page.
// Database errors are thrown (the road answers its fixed 500). Stateless;
// thread-safe.
class ArticleLists {
 public:
  static constexpr int MaxArticles = 100;
  static constexpr std::string_view TooFewParametersText = "Article list: fewer than four parameters.";
  static constexpr std::string_view BadCategoryIdText = "Article list: the category id is not an integer.";
  static constexpr std::string_view BadListTemplateIdText = "Article list: the list template id is not an integer.";
  static constexpr std::string_view BadCountText = "Article list: the number of articles is not an integer.";
  static constexpr std::string_view BadContentTemplateIdText =
      "Article list: the content template id is not an integer.";
  static constexpr std::string_view MissingListTemplateText = "Article list: the list template does not exist.";
  static constexpr std::string_view NotListTemplateText = "Article list: the list template is not a list template.";
  static constexpr std::string_view MissingContentTemplateText = "Article list: the content template does not exist.";
  static constexpr std::string_view NotContentTemplateText =
      "Article list: the content template is not a content template.";

  // Replaces the page's article-list commands in `document` (see above).
  void Insert(const SiteRequest& request, Platform::Html::HtmlDocument& document) const;

 private:
  // The text of `command`, or nothing when it stays as written.
  std::optional<std::string> List(const SiteRequest& request, const RulesEngine::Command& command) const;
};

}  // namespace Quon::Plenthor::Web::Business
