#include "quon/web/runtime/article_lists.hpp"

#include "quon/data/business/tables.hpp"
#include "quon/data/model/field_text.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/web/runtime/article_pages.hpp"
#include "quon/web/runtime/article_template_type.hpp"
#include "quon/web/runtime/page_commands.hpp"
#include "quon/web/runtime/replace_place_holder.hpp"

#include "selection.hpp"

#include <algorithm>

namespace Quon::Plenthor::Web::Business {
namespace {

namespace Bll = DataAccess::Business;
namespace Model = DataAccess::Model;
using Platform::Text::TextUtil;

// The text of the Article field named `name` ignoring case ("" for an absent
// value), or nothing when Article has no such field.
std::optional<std::string> ArticleField(const Model::Article& article, std::string_view name) {
  std::optional<std::string> found;
  Model::Table<Model::Article>::ForEachColumn([&](const Model::ColumnInfo& column, auto member) {
    if (!found && TextUtil::EqualsIgnoreCase(column.Name, name)) found = Model::FieldText(article.*member).value_or("");
  });
  return found;
}

}  // namespace

void ArticleLists::Insert(const SiteRequest& request, Platform::Html::HtmlDocument& document) const {
  const auto commands = PageCommands::Limit(PageCommands::Find(document, ReplacePlaceHolder::ARTICLE_LIST), "article-list");
  std::vector<PageCommands::Replacement> replacements;
  for (const auto& command : commands) {
    if (auto list = List(request, command)) replacements.push_back({command.CommandString, std::move(*list)});
  }
  PageCommands::Replace(document, replacements);
}

std::optional<std::string> ArticleLists::List(const SiteRequest& request, const RulesEngine::Command& command) const {
  const auto& parameters = command.Parameters;
  if (parameters.size() < 4) return std::string(TooFewParametersText);
  const std::optional<int> categoryId = PageCommands::Integer(parameters[0]);
  if (!categoryId) return std::string(BadCategoryIdText);
  const std::optional<int> listTemplateId = PageCommands::Integer(parameters[1]);
  if (!listTemplateId) return std::string(BadListTemplateIdText);
  const std::optional<int> count = PageCommands::Integer(parameters[2]);
  if (!count) return std::string(BadCountText);
  const std::optional<int> contentTemplateId = PageCommands::Integer(parameters[3]);
  if (!contentTemplateId) return std::string(BadContentTemplateIdText);
  const Bll::ArticleTemplate templates;
  const auto listTemplate = templates.GetModel(*listTemplateId);
  if (!listTemplate) return std::string(MissingListTemplateText);
  if (listTemplate->TemplateType != static_cast<int>(Entities::ArticleTemplateType::List)) {
    return std::string(NotListTemplateText);
  }
  const auto contentTemplate = templates.GetModel(*contentTemplateId);
  if (!contentTemplate) return std::string(MissingContentTemplateText);
  if (contentTemplate->TemplateType != static_cast<int>(Entities::ArticleTemplateType::Content)) {
    return std::string(NotContentTemplateText);
  }

  Selection::ParameterArray selection{Selection::Integer("CategoryId", *categoryId),
                                      Selection::Integer("SiteId", request.SiteId)};
  const Bll::Article articles;
  const auto rows = articles.GetListByPage("CategoryId = @CategoryId AND SiteId IN (@SiteId, 0) AND IsEnable = 1",
                                           "OrderValue, Id", 0, std::min(*count, MaxArticles), selection);
  const auto& table = rows.Tables.at(0);
  if (table.RowCount() == 0) return std::nullopt;
  const std::vector<Model::Article> records = articles.DataTableToList(table);

  const std::string text = listTemplate->Template.value_or("");
  const std::vector<std::string> names = ArticlePages::FieldNames(text);
  std::string list;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::string item = text;
    for (const std::string& name : names) {
      std::optional<std::string> value = ArticleField(records[i], name);
      if (!value) {
        const auto column = table.Columns().Find(name);
        if (!column) continue;
        const auto& cell = table.Rows()[i][*column];
        value = cell.IsNull() ? std::string() : cell.ToText();
      }
      item = TextUtil::ReplaceAll(item, ArticlePages::FieldPlaceholder(name), *value);
    }
    item = TextUtil::ReplaceAll(item, ArticlePages::FieldPlaceholder(ArticlePages::LinkField),
                                ArticlePages::ArticleLink(records[i].Id, *contentTemplateId));
    list += item;
  }
  return list;
}

}  // namespace Quon::Plenthor::Web::Business
