#pragma once

namespace Quon::Plenthor::Web::Business::Entities {

// The kinds of ArticleTemplate.TemplateType, stored as these integers.
enum class ArticleTemplateType : int {
  List = 0,     // lays out one article of an article list
  Content = 1,  // lays out an article page
};

}  // namespace Quon::Plenthor::Web::Business::Entities
