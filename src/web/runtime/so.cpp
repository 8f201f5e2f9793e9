#include "quon/web/runtime/so.hpp"

#include "quon/data/common/page_validate.hpp"
#include "quon/network/http.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/core/ascii.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/rules/extract_engine.hpp"
#include "quon/rules/html_engine.hpp"
#include "quon/rules/replace_engine.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/child_expression.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/content_extraction.hpp"
#include "quon/web/runtime/database_model_convertor.hpp"
#include "quon/web/runtime/keyword_link.hpp"
#include "quon/web/runtime/replace_place_holder.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"
#include "local_time.hpp"
#include "selection.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace Quon::Plenthor::Web {
namespace {

namespace Model = DataAccess::Model;
using Business::Constants;
using Business::ReplacePlaceHolder;
using Business::SiteRequest;
using Business::Utilities::CommonHelper;
using DataAccess::Common::PageValidate;
using Platform::Text::TextUtil;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Templates are pages an administrator writes; anything larger is refused.
constexpr std::uintmax_t kMaxTemplateBytes = 4 * 1024 * 1024;

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string Format(std::string_view format, std::string_view value) {
  return TextUtil::ReplaceAll(std::string(format), "{0}", value);
}

// `text` with each placeholder of `values` replaced in one pass over the
// text: what a value brings in is not read again.
std::string Fill(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text[i] == '[') {
      for (const auto& [placeholder, value] : values) {
        if (text.substr(i).starts_with(placeholder)) {
          out += value;
          i += placeholder.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// The stored rules of `list` whose URL filter passes `url`.
std::vector<Model::ReplaceRule> Filtered(const std::string& url, const std::vector<Model::ReplaceRule>& list) {
  std::vector<Model::ReplaceRule> passed;
  for (const auto& rule : list) {
    if (RulesEngine::UrlParser::IsUrlMatch(url, rule.Url.value_or(""), rule.ExactMatch)) passed.push_back(rule);
  }
  return passed;
}

std::string ApplyReplaceRules(std::string text, const std::string& url, std::int64_t siteId) {
  using Business::Utilities::DatabaseModelConvertor;
  for (const auto& group : {Business::Entities::CacheObject::ReadDefaultReplaceRules(),
                            Filtered(url, Business::Entities::CacheObject::ReadMatchReplaceRules(siteId))}) {
    if (!group.empty()) {
      text = RulesEngine::ReplaceEngine::ExecuteRules(text, DatabaseModelConvertor::ConvertToEngineReplaceRule(group));
    }
  }
  return text;
}

std::string ReadTemplateFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw std::runtime_error("cannot read the search template " + path.string() + ": " + error.message());
  if (size > kMaxTemplateBytes) throw std::runtime_error("the search template " + path.string() + " is too large");
  std::ifstream file(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) throw std::runtime_error("cannot read the search template " + path.string());
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  return text;
}

// The keyword of a request: query, form, then cookies, the first found.
std::string RequestKeyword(const Platform::Web::RequestContext& context) {
  if (const auto value = context.Query(Constants::SEARCH_PAGE_WORD)) return std::string(*value);
  if (const auto value = context.Form(Constants::SEARCH_PAGE_WORD)) return std::string(*value);
  if (const auto value = context.Cookie(Constants::SEARCH_PAGE_WORD)) return std::string(*value);
  return {};
}

[[noreturn]] void MissingTemplate() {
  throw Platform::Web::ErrorPageError(500, std::string(So::MissingTemplateText));
}

}  // namespace

So::So(Business::Runtime& runtime) : runtime_(runtime) {}

void So::Page_Load(Platform::Web::RequestContext& context, Platform::Web::Response& response) {
  const std::int64_t siteId = runtime_.Sites().SiteId(context);
  const auto cacheObject = runtime_.Sites().CacheObjectOf(siteId);
  if (!cacheObject->Site()->SiteStatus) {
    response.AnswerText(200, Business::UnaccessibleHandler::SiteClosedText);
    return;
  }
  const auto setting = cacheObject->SiteSetting();
  if (setting == nullptr) MissingTemplate();
  const SiteRequest request{
      .SiteId = siteId,
      .Cache = cacheObject,
      .Setting = setting,
      .Self = Business::SiteResolver::SelfSiteOf(*cacheObject),
      .Target = Business::SiteResolver::TargetSiteOf(*cacheObject),
      .Page = Platform::Uri::Uri::Parse(context.Url()),
      .ContentCacheKey = {},
      .WorkMode = setting->WorkMode,
      .FileType = setting->StaticExtension.value_or(""),
      .Refresh = false,
      .TargetUrl = {},
      .TargetUri = std::nullopt,
      .Proxy = std::nullopt,
      .Context = &context,
  };
  Serve(request, response, RequestKeyword(context));
}

void So::Serve(const SiteRequest& request, Platform::Web::Response& response, std::string keyword) {
  if (request.Setting == nullptr) MissingTemplate();
  const Model::SiteSetting& setting = *request.Setting;
  const Model::Site& site = *request.Cache->Site();
  const std::string templateText = TemplateText(request.SiteId, setting);
  keyword = CutKeyword(keyword);
  const std::string extension = setting.StaticExtension.value_or("");

  std::vector<std::pair<std::string_view, std::string>> values{
      {ReplacePlaceHolder::SEARCH_NOTICE, Business::Internal::LocalTimeText(std::chrono::system_clock::now())},
      {ReplacePlaceHolder::SEARCH_TITLE, std::string(DefaultTitle)},
      {ReplacePlaceHolder::SEARCH_KEYWORD, {}},
      {ReplacePlaceHolder::SEARCH_TAB, {}},
      {ReplacePlaceHolder::SEARCH_ALL_CONTENT, {}},
      {ReplacePlaceHolder::SEARCH_RELATED_KEYWORDS, {}},
      {ReplacePlaceHolder::SEARCH_SITE_NAME, site.SiteName.value_or("")},
  };
  std::string key;
  if (!keyword.empty()) {
    key = SearchPageKey(request.SiteId, request.Self, keyword, extension);
    if (auto stored = runtime_.Memcache().Get(key)) {
      response.Clear();
      response.SetContentType("text/html");
      response.SetCharset(std::string(Constants::DEFAULT_ENCODING));
      response.Write(std::move(*stored));
      response.End();
      return;
    }
    SiteRequest sourceRequest = request;
    sourceRequest.Proxy = CommonHelper::GetSiteProxy(*request.Cache);
    std::string tabs;
    std::string contents;
    const auto sources = Business::Selection::OfSite<DataAccess::Business::InternalSiteSearch>(
        "SiteId = @SiteId AND IsEnable = 1 ORDER BY Priority, Id", request.SiteId);
    for (const auto& source : sources) {
      const std::string result = SearchSource(keyword, source, sourceRequest);
      if (!result.empty()) {
        tabs += Format(TabFormat, source.IsDefault ? DefaultLabel : std::string_view(source.Name.value_or("")));
        contents += Format(ContentFormat, FormatSourceContent(source, result));
      } else if (source.IsDefault) {
        tabs += Format(TabFormat, NoResultLabel);
        contents += Format(ContentFormat, NoResultText);
      }
    }
    const std::string encoded = PageValidate::HtmlEncode(keyword);
    values[1].second = encoded;
    values[2].second = encoded;
    values[3].second = std::move(tabs);
    values[4].second = std::move(contents);
    values[5].second = BuildRelatedKeywordLinks(relatedKeywords, extension);
  }
  std::string page = Fill(templateText, values);
  if (setting.EnableStatisticalCode) {
    if (const std::string code = Business::UnaccessibleHandler::StatisticsCode(site); !code.empty()) {
      page = RulesEngine::HtmlEngine::AppendHtmlToBody(page, code);
    }
  }
  response.Clear();
  response.SetContentType("text/html");
  response.SetCharset(std::string(Constants::DEFAULT_ENCODING));
  response.Write(page);
  response.End();
  if (!keyword.empty() && setting.CacheExpireTime && *setting.CacheExpireTime > 0) {
    runtime_.Memcache().Set(key, page, std::chrono::seconds(*setting.CacheExpireTime));
  }
}

std::string So::SearchSource(const std::string& keyword, const Model::InternalSiteSearch& source,
                             const SiteRequest& request) {
  const std::string stored = source.Url.value_or("");
  std::string page;
  try {
    const std::string url = Business::ContentExtraction::FormatUrl(
        stored, {EncodeKeyword(keyword), request.Cache->Site()->SiteRootDomain.value_or("")});
    page = Network::Http::GetString(url, source.Encoding.value_or(""), request.Proxy);
  } catch (const std::exception& failure) {
    CommonHelper::LogError("the search source " + std::to_string(source.Id) + " gave nothing: " + failure.what());
    return {};
  }

  std::string result;
  try {
    RulesEngine::ExtractRule rule;
    rule.DataType = RulesEngine::ExtractDataType::Html;
    rule.RuleName = source.Name.value_or("");
    rule.Expression = source.ContentExpression.value_or("");
    rule.ChildRules = Business::ChildExpression::Parse(source.ChildExpression.value_or(""));
    std::string items = Business::ChildExpression::BuildItems(RulesEngine::ExtractEngine::ExecuteRule(page, rule),
                                                              source.ContentTemplate.value_or(""));
    if (!items.empty()) {
      items = CommonHelper::ReplaceBasicHtmlTagUrl(stored, items, request.Self, request.Target, *request.Setting);
      items = ApplyReplaceRules(std::move(items), stored, request.SiteId);
    }
    result = std::move(items);
  } catch (const std::exception& failure) {
    CommonHelper::LogError("the search source " + std::to_string(source.Id) + " gave no result: " + failure.what());
  }

  if (const std::string expression = source.RelatedKeywordExpression.value_or(""); !expression.empty()) {
    try {
      RulesEngine::ExtractRule rule;
      rule.DataType = RulesEngine::ExtractDataType::Html;
      rule.Expression = expression;
      rule.ExtractText = true;
      for (std::string& value : RulesEngine::ExtractEngine::ExecuteRule(page, rule).Values) {
        relatedKeywords.push_back(std::move(value));
      }
    } catch (const std::exception& failure) {
      CommonHelper::LogError("the search source " + std::to_string(source.Id) +
                             " gave no related keywords: " + failure.what());
    }
  }
  return result;
}

std::string So::FormatSourceContent(const Model::InternalSiteSearch& source, const std::string& result) {
  const std::string outTemplate = source.ContentOutTemplate.value_or("");
  if (TextUtil::Trim(outTemplate).empty()) return result;
  return TextUtil::ReplaceAll(outTemplate, ReplacePlaceHolder::SEARCH_CONTENT, result);
}

std::string So::BuildRelatedKeywordLinks(const std::vector<std::string>& keywords, std::string_view staticExtension) {
  std::string links;
  for (const std::string& keyword : keywords) links += Business::KeywordLink::Build(keyword, staticExtension);
  return links;
}

std::string So::SearchPageKey(std::int64_t siteId, const RulesEngine::SiteInfo& self, std::string_view keyword,
                              std::string_view staticExtension) {
  const std::string address = self.UrlString() + std::string(Constants::SLASH) +
                              std::string(Constants::SEARCH_PAGE_START) +
                              RulesEngine::UrlParser::EncryptString(keyword) + std::string(Constants::DOT) +
                              std::string(staticExtension);
  return Business::UnaccessibleHandler::ContentCacheKey(siteId, Platform::Uri::Uri::Parse(address));
}

std::string So::EncodeKeyword(std::string_view keyword) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(keyword.size());
  for (const char c : keyword) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsUnreserved(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string So::CutKeyword(std::string_view keyword) {
  std::size_t at = 0;
  for (std::size_t count = 0; count < MaxKeywordCodePoints && at < keyword.size(); ++count) {
    const auto lead = static_cast<unsigned char>(keyword[at]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::size_t next = at + 1;
    while (next < keyword.size() && next < at + length &&
           (static_cast<unsigned char>(keyword[next]) & 0xC0) == 0x80) {
      ++next;
    }
    at = next;
  }
  return std::string(keyword.substr(0, at));
}

bool So::IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

std::filesystem::path So::TemplateFolder() {
  const auto snapshot = Platform::Config::Configuration::ProcessSnapshot();
  if (snapshot == nullptr) return {};
  const std::optional<std::filesystem::path> data = snapshot->Path("DataFolder");
  if (!data) return {};
  return (*data / std::string(Constants::SEARCH_PAGE_FOLDER)).lexically_normal();
}

bool So::InstallDefaultTemplate(const std::filesystem::path& shareFolder, const std::filesystem::path& dataFolder) {
  const std::filesystem::path folder = dataFolder / std::string(Constants::SEARCH_PAGE_FOLDER);
  const std::filesystem::path target = folder / std::string(DefaultTemplateName);
  std::error_code error;
  if (std::filesystem::exists(target, error)) return false;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot create " + folder.string() + ": " + error.message());
  const std::filesystem::path source = shareFolder / "www" / std::string(Constants::SEARCH_PAGE_FOLDER) /
                                       std::string(DefaultTemplateName);
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::skip_existing, error);
  if (error) throw std::runtime_error("cannot copy " + source.string() + " to " + target.string() + ": " + error.message());
  return true;
}

std::string So::TemplateText(std::int64_t siteId, const Model::SiteSetting& setting) const {
  const std::string name = setting.InternalSearchTemplate.value_or("");
  const std::filesystem::path folder = TemplateFolder();
  if (!IsPlainFileName(name) || folder.empty()) MissingTemplate();
  const std::filesystem::path path = folder / name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) MissingTemplate();

  Platform::Cache::ObjectCache& cache = runtime_.WebCache();
  const std::string key = std::string(Constants::SEARCH_TEMPLATE_CACHE_KEY) + std::to_string(siteId);
  if (const auto cached = cache.Get<std::string>(key)) return *cached;
  auto text = std::make_shared<const std::string>(ReadTemplateFile(path));
  Platform::Cache::EntryOptions options;
  options.SlidingExpiration = TemplateLifetime;
  options.FileDependencies = {path};
  cache.Set<std::string>(key, text, options);
  return *text;
}

}  // namespace Quon::Plenthor::Web
