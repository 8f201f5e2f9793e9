#include "quon/web/runtime/billboards.hpp"

#include "quon/network/http.hpp"
#include "quon/rules/extract_engine.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/keyword_link.hpp"
#include "quon/web/runtime/page_commands.hpp"
#include "quon/web/runtime/replace_place_holder.hpp"

#include "selection.hpp"

#include <limits>

namespace Quon::Plenthor::Web::Business {

namespace Bll = DataAccess::Business;

Billboards::Billboards(Platform::Cache::ObjectCache& webCache) : webCache_(webCache) {}

void Billboards::Insert(const SiteRequest& request, Platform::Html::HtmlDocument& document) const {
  const auto commands = PageCommands::Limit(PageCommands::Find(document, ReplacePlaceHolder::BILLBOARD), "keyword-board");
  std::vector<PageCommands::Replacement> replacements;
  for (const auto& command : commands) {
    if (auto links = Links(request, command)) replacements.push_back({command.CommandString, std::move(*links)});
  }
  PageCommands::Replace(document, replacements);
}

std::optional<std::string> Billboards::Links(const SiteRequest& request, const RulesEngine::Command& command) const {
  if (command.Parameters.empty()) return std::nullopt;
  try {
    const auto boards = request.Cache->Billboards();
    const DataAccess::Model::Billboard* board = nullptr;
    for (const auto& candidate : *boards) {
      if (std::to_string(candidate.BillboardId) == command.Parameters[0]) {
        board = &candidate;
        break;
      }
    }
    if (board == nullptr) return std::nullopt;
    Selection::ParameterArray parameters{Selection::Integer("BillboardId", board->BillboardId)};
    const auto rules = Bll::BillboardExtractionRule{}.GetModelList("BillboardId = @BillboardId AND IsEnable = 1 ORDER BY RuleId",
                                                                   parameters);
    if (rules.empty()) return std::nullopt;
    const auto source = SourcePage(board->Url.value_or(""));

    std::vector<std::string> links;
    for (const auto& stored : rules) {
      RulesEngine::ExtractRule rule;
      rule.RuleName = stored.RuleName.value_or("");
      rule.Expression = stored.ExtractionRule.value_or("");
      rule.DataType = static_cast<RulesEngine::ExtractDataType>(board->DataType);
      rule.ExtractCount = std::numeric_limits<int>::max();
      rule.ExtractText = true;
      for (const auto& keyword : RulesEngine::ExtractEngine::ExecuteRule(*source, rule).Values) {
        links.push_back(KeywordLink::Build(keyword, request.FileType));
      }
    }
    if (command.Parameters.size() >= 2) {
      const std::optional<int> limit = PageCommands::Integer(command.Parameters[1]);
      if (limit && *limit > 0 && links.size() > static_cast<std::size_t>(*limit)) links.resize(*limit);
    }
    std::string text;
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (i > 0) text += KeywordLink::Separator;
      text += links[i];
    }
    return text;
  } catch (const std::exception& failure) {
    Utilities::CommonHelper::LogError("the keyword board " + command.CommandString + " stays as written: " + failure.what());
    return std::nullopt;
  }
}

std::shared_ptr<const std::string> Billboards::SourcePage(const std::string& url) const {
  const std::string key = std::string(Constants::BILLBOARD_CACHE_KEY) + url;
  if (auto cached = webCache_.Get<std::string>(key)) return cached;
  auto page = std::make_shared<const std::string>(Network::Http::GetString(url, std::string(FallbackEncoding)));
  Platform::Cache::EntryOptions options;
  options.AbsoluteExpiration = webCache_.Now() + SourceLifetime;
  webCache_.Set<std::string>(key, page, options);
  return page;
}

}  // namespace Quon::Plenthor::Web::Business
