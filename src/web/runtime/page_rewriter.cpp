#include "quon/web/runtime/page_rewriter.hpp"

#include "quon/common/md5.hpp"
#include "quon/network/http.hpp"
#include "quon/platform/html/html_document.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/uri/form_url_encoding.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/rules/delete_engine.hpp"
#include "quon/rules/html_engine.hpp"
#include "quon/rules/node_engine.hpp"
#include "quon/rules/replace_engine.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/database_model_convertor.hpp"
#include "selection.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Quon::Plenthor::Web::Business {
namespace {

namespace Model = DataAccess::Model;
using Platform::Html::HtmlDocument;
using Platform::Html::HtmlNode;
using Platform::Text::Regex;
using Platform::Text::RegexOptions;
using Platform::Text::TextUtil;
using Platform::Uri::Uri;
using RulesEngine::UrlParser;
using Utilities::CommonHelper;
using Utilities::DatabaseModelConvertor;

// The fixed text substitution applied to every address a redirect step finds.
constexpr std::string_view kAddressEscapedAnd = "&amp;";
constexpr std::string_view kAddressAnd = "&";

template <class Rule>
bool PassesFilter(const std::string& targetUrl, const Rule& rule) {
  return UrlParser::IsUrlMatch(targetUrl, rule.Url.value_or(""), rule.ExactMatch);
}

// The rules of `list` that pass the URL filter, in list order.
template <class Rule>
std::vector<Rule> Filtered(const std::string& targetUrl, const std::vector<Rule>& list) {
  std::vector<Rule> passed;
  for (const Rule& rule : list) {
    if (PassesFilter(targetUrl, rule)) passed.push_back(rule);
  }
  return passed;
}

// Runs groups of stored rules through their engine, one after another: each
// group becomes a fresh engine list handed over in one call; an empty group
// leaves the text as it is.
template <class Stored, class Engine>
std::string RunGroups(std::string text, std::initializer_list<const std::vector<Stored>*> groups,
                      std::vector<Engine> (*convert)(const std::vector<Stored>&),
                      std::string (*execute)(std::string_view, const std::vector<Engine>&)) {
  for (const std::vector<Stored>* group : groups) {
    if (!group->empty()) text = execute(text, convert(*group));
  }
  return text;
}

// `text` cut at every `separator`, empty pieces dropped.
std::vector<std::string> SplitNonEmpty(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find(separator, start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!piece.empty()) pieces.emplace_back(piece);
    if (end == std::string_view::npos) break;
    start = end + separator.size();
  }
  return pieces;
}


// The target URL's text form (no user information); the text as given when
// it does not parse.
std::string TextForm(const std::string& targetUrl) {
  const std::optional<Uri> uri = Uri::TryParse(targetUrl);
  return uri ? uri->Text() : targetUrl;
}

// The page's identity in the title table: the hash of the target URL's text
// form, so that two spellings of one address share their record.
std::string PageIdentityOf(const std::string& targetUrl) {
  return Common::Crypto::MD5::EncryptString(TextForm(targetUrl));
}

// The exception's type name, readable where the runtime can demangle it.
std::string TypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  return name;
}

// Where a translation stopped: not yet taken (the input stands), or taken
// (the text so far stands).
struct Translation {
  bool Taken = false;
  std::string Text;
};

// An address a redirect step found, made absolute against `current`.
// Nothing when it does not resolve.
std::optional<std::string> StepAddress(const std::string& value, const std::string& current) {
  std::string address;
  if (Uri::TryParse(value)) {
    address = value;
  } else {
    const std::optional<Uri> base = Uri::TryParse(current);
    if (!base) return std::nullopt;
    try {
      address = Uri::Resolve(*base, value).AbsoluteUri();
    } catch (const Platform::Uri::UriFormatException&) {
      return std::nullopt;
    }
  }
  return TextUtil::ReplaceAll(address, kAddressEscapedAnd, kAddressAnd);
}

// Fetches a redirect step's address; a reply that names a Location is
// followed once (a relative one against `address`).
std::string FetchStep(const std::string& address, const std::string& charset) {
  Network::HttpResponse response;
  std::string reply = Network::Http::GetString(address, charset, std::nullopt, std::nullopt, response);
  if (response.Location && !response.Location->empty()) {
    const std::string next = Uri::Resolve(Uri::Parse(address), *response.Location).AbsoluteUri();
    Network::HttpResponse hop;
    reply = Network::Http::GetString(next, charset, std::nullopt, std::nullopt, hop);
  }
  return reply;
}

// Translates the page by `rule`: the translator's page, its redirect steps,
// the restored links and the operations. Fills `state` as it goes, so that a
// caller catching an error knows how far it got. Returns false when a
// redirect step finds nothing (the input stands, nothing to report).
bool Translate(const Model::TranslateRule& rule, const std::string& targetUrl, const std::string& charset,
               Translation& state) {
  std::string address = TextUtil::ReplaceAll(rule.TranslateUrl.value_or(""), "{0}", targetUrl);
  std::string reply = Network::Http::GetString(address, charset);

  for (const std::string& step : SplitNonEmpty(rule.RedirectExpression.value_or(""), PageRewriter::RedirectStepSeparator)) {
    const std::vector<std::string> parts = SplitNonEmpty(step, PageRewriter::RedirectPartSeparator);
    if (parts.empty()) continue;
    const HtmlDocument document = HtmlDocument::Parse(std::move(reply));
    const HtmlNode node = document.DocumentNode().SelectSingleNode(parts[0]);
    if (!node) return false;
    const std::string raw = parts.size() > 1 ? node.GetAttributeValue(parts[1]) : node.InnerText();
    const std::string value(TextUtil::Trim(raw));
    if (value.empty()) return false;
    std::optional<std::string> next = StepAddress(value, address);
    if (!next) return false;
    address = std::move(*next);
    reply = FetchStep(address, charset);
  }

  // An unedited document saves as the bytes it was parsed from.
  state.Text = std::move(reply);
  state.Taken = true;

  const std::string extract = rule.RawUrlExtractExpression.value_or("");
  if (!extract.empty()) {
    const Regex pattern = Regex::Cached(extract, RegexOptions::IgnoreCase | RegexOptions::Singleline);
    for (const auto& match : pattern.Matches(state.Text)) {
      const auto& group = match.Group(PageRewriter::RawUrlGroupName);
      if (!group.Success) continue;
      std::string_view taken = match.Value();
      if (taken.ends_with(PageRewriter::RawUrlEndMark)) taken.remove_suffix(PageRewriter::RawUrlEndMark.size());
      if (taken.empty()) continue;  // an empty match names nothing to restore
      state.Text = TextUtil::ReplaceAll(state.Text, taken, Platform::Uri::FormUrlEncoding::Decode(group.Value));
    }
  }

  for (const std::string& operation :
       SplitNonEmpty(rule.OperationExpression.value_or(""), PageRewriter::OperationSeparator)) {
    const std::vector<std::string> parts = SplitNonEmpty(operation, PageRewriter::OperationPartSeparator);
    if (parts.empty()) continue;
    const Regex pattern = Regex::Cached(parts[0], RegexOptions::IgnoreCase | RegexOptions::Multiline);
    state.Text = pattern.Replace(state.Text, parts.size() > 1 ? std::string_view(parts[1]) : std::string_view());
  }
  return true;
}

// The title rule for the page: the first URL-filtered rule that passes,
// else the first unfiltered one; nullptr when neither exists.
const Model::TitleOriginalRule* ChooseTitleRule(const std::string& targetUrl,
                                                const std::vector<Model::TitleOriginalRule>& rules) {
  const Model::TitleOriginalRule* fallback = nullptr;
  for (const auto& rule : rules) {
    if (!rule.MatchUrl) {
      if (fallback == nullptr) fallback = &rule;
    } else if (PassesFilter(targetUrl, rule)) {
      return &rule;
    }
  }
  return fallback;
}

// The pieces of `title` between occurrences of `delimiter`, empty ones dropped;
// nothing when the delimiter is empty or does not occur.
std::vector<std::string> TitlePieces(const std::string& title, const std::string& delimiter) {
  if (delimiter.empty() || title.find(delimiter) == std::string::npos) return {};
  return SplitNonEmpty(title, delimiter);
}

}  // namespace

PageRewriter::PageRewriter(std::shared_ptr<const Entities::CacheObject> cacheObject, std::int64_t siteId,
                           RandomSource random)
    : cacheObject_(std::move(cacheObject)), siteId_(siteId), random_(std::move(random)) {
  if (!random_) {
    // Seeded on the first draw: most pages draw no title words at all.
    auto generator = std::make_shared<std::optional<std::mt19937_64>>();
    random_ = [generator](std::size_t bound) {
      if (!*generator) generator->emplace(std::random_device{}());
      return std::uniform_int_distribution<std::size_t>(0, bound - 1)(**generator);
    };
  }
}

std::string PageRewriter::ApplyDeleteRules(const std::string& targetUrl, std::string text) const {
  const auto filtered = Filtered(targetUrl, *cacheObject_->MatchDeleteRules());
  return RunGroups(std::move(text), {&filtered, cacheObject_->CommonDeleteRules().get()},
                   &DatabaseModelConvertor::ConvertToEngineDeleteRule, &RulesEngine::DeleteEngine::ExecuteRules);
}

std::string PageRewriter::ApplyReplaceRules(const std::string& targetUrl, std::string text) const {
  const auto filtered = Filtered(targetUrl, *cacheObject_->MatchReplaceRules());
  return RunGroups(std::move(text),
                   {cacheObject_->DefaultReplaceRules().get(), &filtered, cacheObject_->CommonReplaceRules().get()},
                   &DatabaseModelConvertor::ConvertToEngineReplaceRule, &RulesEngine::ReplaceEngine::ExecuteRules);
}

bool PageRewriter::HasReplaceRules(const std::string& targetUrl) const {
  if (!cacheObject_->DefaultReplaceRules()->empty() || !cacheObject_->CommonReplaceRules()->empty()) return true;
  const auto matching = cacheObject_->MatchReplaceRules();
  return std::ranges::any_of(*matching, [&](const auto& rule) { return PassesFilter(targetUrl, rule); });
}

std::vector<std::vector<RulesEngine::NodeRule>> PageRewriter::NodeRuleGroups(const std::string& targetUrl) const {
  std::vector<Model::NodeRule> global;
  for (const auto& rule : *cacheObject_->DefaultNodeRules()) {
    if (!rule.MatchUrl || PassesFilter(targetUrl, rule)) global.push_back(rule);
  }
  const auto filtered = Filtered(targetUrl, *cacheObject_->MatchNodeRules());
  const auto common = cacheObject_->CommonNodeRules();
  std::vector<std::vector<RulesEngine::NodeRule>> groups;
  for (const std::vector<Model::NodeRule>* group :
       std::initializer_list<const std::vector<Model::NodeRule>*>{&global, &filtered, common.get()}) {
    if (!group->empty()) groups.push_back(DatabaseModelConvertor::ConvertToEngineNodeRule(*group));
  }
  return groups;
}

void PageRewriter::ApplyNodeRules(const std::vector<std::vector<RulesEngine::NodeRule>>& groups,
                                  HtmlDocument& document) {
  for (const auto& group : groups) RulesEngine::NodeEngine::ExecuteRules(document, group);
}

void PageRewriter::ApplyNodeRules(const std::string& targetUrl, HtmlDocument& document) const {
  ApplyNodeRules(NodeRuleGroups(targetUrl), document);
}

std::string PageRewriter::ApplyNodeRules(const std::string& targetUrl, std::string text) const {
  const auto groups = NodeRuleGroups(targetUrl);
  if (groups.empty()) return text;
  HtmlDocument document = HtmlDocument::Parse(std::move(text));
  ApplyNodeRules(groups, document);
  return RulesEngine::HtmlEngine::GetContentFromHtmlDocument(document);
}

std::string PageRewriter::ApplyTranslation(const std::string& targetUrl, std::string text) const {
  Translation state;
  std::shared_ptr<const Model::SiteSetting> setting;
  std::string rule = "?";
  try {
    setting = cacheObject_->SiteSetting();
    const auto matching = cacheObject_->MatchTranslateRules();
    const auto common = cacheObject_->CommonTranslateRules();
    const auto found = std::ranges::find_if(*matching, [&](const auto& candidate) { return PassesFilter(targetUrl, candidate); });
    const Model::TranslateRule* chosen =
        found != matching->end() ? &*found : !common->empty() ? &common->front() : nullptr;
    if (chosen == nullptr) return text;
    rule = std::to_string(chosen->RuleId);
    const std::string charset = setting != nullptr ? setting->Charset.value_or("") : "";
    if (!Translate(*chosen, targetUrl, charset, state)) return text;
    return std::move(state.Text);
  } catch (const std::exception& failure) {
    if (setting != nullptr && setting->EnableErrorLog) {
      CommonHelper::LogError("translation of " + TextForm(targetUrl) + " by rule " + rule + " failed: " +
                             TypeName(typeid(failure)) + ": " + failure.what());
    }
  } catch (...) {
    if (setting != nullptr && setting->EnableErrorLog) {
      CommonHelper::LogError("translation of " + TextForm(targetUrl) + " by rule " + rule + " failed");
    }
  }
  return state.Taken ? std::move(state.Text) : std::move(text);
}

PageRewriter::TitleRule PageRewriter::ApplicableTitleRule(const std::string& targetUrl) const {
  TitleRule found;
  found.Rules = cacheObject_->TitleOriginalRules();
  found.Rule = ChooseTitleRule(targetUrl, *found.Rules);
  if (found.Rule == nullptr) return found;
  found.Categories = cacheObject_->CategoryTitleOriginals();
  const auto words = found.Categories->find(found.Rule->CategoryId);
  if (words == found.Categories->end() || words->second.empty()) {
    found.Rule = nullptr;
    return found;
  }
  found.Words = &words->second;
  return found;
}

bool PageRewriter::HasTitleRule(const std::string& targetUrl) const {
  return ApplicableTitleRule(targetUrl).Rule != nullptr;
}

std::string PageRewriter::RewordTitle(const std::string& targetUrl, std::string text) const {
  if (!HasTitleRule(targetUrl)) return text;  // nothing to do: the page is not parsed
  HtmlDocument document = HtmlDocument::Parse(text);
  if (!RewordTitle(targetUrl, document)) return text;
  return RulesEngine::HtmlEngine::GetContentFromHtmlDocument(document);
}

std::optional<std::string> PageRewriter::RewordTitle(const std::string& targetUrl, HtmlDocument& document) const {
  const TitleRule chosen = ApplicableTitleRule(targetUrl);
  if (chosen.Rule == nullptr) return std::nullopt;
  const Model::TitleOriginalRule* rule = chosen.Rule;
  const HtmlNode title = document.DocumentNode().SelectSingleNode(TitleXPath);
  if (!title) return std::nullopt;
  const std::string inner = title.InnerHtml();
  if (inner.empty()) return std::nullopt;
  const std::string oldTitle(TextUtil::Trim(inner));

  // The words: Count of them drawn uniformly without repetition, or all of
  // them in stored order when there are no more than Count.
  const std::vector<Model::TitleOriginal>& list = *chosen.Words;
  const std::size_t count = rule->Count > 0 ? static_cast<std::size_t>(rule->Count) : 0;
  std::vector<std::size_t> order(list.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::size_t picked = list.size();
  if (list.size() > count) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t bound = list.size() - i;
      std::swap(order[i], order[i + random_(bound) % bound]);
    }
    picked = count;
  }
  std::string wordText;
  for (std::size_t i = 0; i < picked; ++i) {
    if (i > 0) wordText += TitleWordSeparator;
    wordText += list[order[i]].Vocabulary.value_or("");
  }

  const std::string delimiter = rule->Delimiter.value_or("");
  const std::string sep(TitleWordSeparator);
  const std::vector<std::string> pieces = TitlePieces(oldTitle, delimiter);
  std::string mainPart = oldTitle;
  std::string newTitle;
  switch (rule->RuleType) {
    case 0:
      if (pieces.size() >= 2) mainPart = TextUtil::Trim(pieces[1]);
      newTitle = wordText + sep + delimiter + sep + mainPart;
      break;
    case 1:
      if (pieces.size() >= 2) mainPart = TextUtil::Trim(pieces[0]);
      newTitle = mainPart + sep + delimiter + sep + wordText;
      break;
    case 2:
      newTitle = wordText;
      break;
    default:
      return std::nullopt;  // no title of this kind can be built
  }
  const std::string identity = PageIdentityOf(targetUrl);
  const DataAccess::Business::PageTitle pageTitles;
  Selection::ParameterArray parameters{Selection::Text("PageIdentity", identity), Selection::Integer("SiteId", siteId_)};
  std::vector<Model::PageTitle> records =
      pageTitles.GetModelList("PageIdentity = @PageIdentity AND SiteId = @SiteId ORDER BY PageId", parameters);
  if (!records.empty() && records.front().OldTitle.value_or("") == oldTitle) {
    std::string stored = records.front().Title.value_or("");
    title.SetInnerHtml(stored);
    return stored;
  }

  // A title the table cannot hold keeps the page's own title: a stored copy
  // cut to the column would never match the page again, and every fetch
  // would draw a new title.
  const auto tooWide = [](std::string_view field) {
    constexpr std::size_t kStoredTitleWidth = 2000;  // characters of the PageTitle text columns
    std::size_t count = 0;
    for (std::size_t i = 0; i < field.size() && count <= kStoredTitleWidth; ++count) {
      std::size_t length = 1;
      TextUtil::DecodeAt(field, i, length);
      i += length;
    }
    return count > kStoredTitleWidth;
  };
  if (tooWide(oldTitle) || tooWide(newTitle) || tooWide(mainPart)) return std::nullopt;
  title.SetInnerHtml(newTitle);
  Model::PageTitle record = records.empty() ? Model::PageTitle{} : std::move(records.front());
  record.Title = newTitle;
  record.OldTitle = oldTitle;
  record.TitleMainPart = mainPart;
  record.PageIdentity = identity;
  record.SiteId = static_cast<int>(siteId_);
  if (records.empty()) {
    pageTitles.Add(record);
  } else {
    record.UpdatedOn = Model::DateTime::Now();
    // A record removed meanwhile is stored anew.
    if (!pageTitles.Update(record)) pageTitles.Add(record);
  }
  return newTitle;
}

}  // namespace Quon::Plenthor::Web::Business
