// The miss road's rule steps on one page, as the server runs them: the
// PagePipeline of the rules site of the hit-road benchmark (its SQLite
// database from bench/hit-road/fixture.py: 10 delete, 20 replace and 10
// node rules, a title rule with its words, four URL encoding rules, body
// code) on the 200 KB page its origin serves, each run for an address not
// seen before (so the title step looks up and adds a title record, as a miss
// does). Raced against libxml2's HTML parse + serialise of the same page.
//
// Before timing, the output is checked: it equals the steps run one by one,
// each parsing and saving the page on its own; every delete, replace and
// node rule changes the page; every address on the target is rewritten; the
// title is made of the rule's words; the pipeline parses and saves twice.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "quon/data/utility/pub_constant.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/html/html_document.hpp"
#include "quon/platform/html/html_node.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/rules/delete_engine.hpp"
#include "quon/rules/html_engine.hpp"
#include "quon/rules/node_engine.hpp"
#include "quon/rules/replace_engine.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/database_model_convertor.hpp"
#include "quon/web/runtime/page_extensions.hpp"
#include "quon/web/runtime/page_pipeline.hpp"
#include "quon/web/runtime/page_rewriter.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"
#include "quon/web/runtime/web_services.hpp"

namespace {

using namespace Quon::Plenthor;
using Network::HttpResponseType;
using Web::Business::PagePipeline;
using Web::Business::PageRewriter;
using Web::Business::SiteRequest;
using Web::Business::UnaccessibleHandler;

constexpr int kLibxml2Options =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NOIMPLIED;
constexpr std::string_view kHost = "www.rules.test:8080";
constexpr std::string_view kCharset = "utf-8";
constexpr std::string_view kTargetHost = "www.target.test";
constexpr std::size_t kMinimumRewritten = 200;  // of the page's 238 addresses on the target
const std::set<std::string> kTitleWords = {"news", "daily", "world", "market", "report", "today", "review", "guide"};

std::string ReadPage(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The rules site's request for the page address `path` (a new one each run).
class Site {
 public:
  Site() {
    Platform::Web::RawRequest raw;
    raw.Target = "/";
    raw.Headers.emplace_back("Host", std::string(kHost));
    context_ = std::make_unique<Platform::Web::RequestContext>(std::move(raw));
    cache_ = Web::Business::CurrentSite::CacheObject(*context_);
    const auto setting = cache_->SiteSetting();
    if (setting == nullptr) throw std::runtime_error("the rules site has no profile");
    base_.emplace(SiteRequest{
        .SiteId = cache_->SiteId(),
        .Cache = cache_,
        .Setting = setting,
        .Self = Web::Business::CurrentSite::SelfSiteFromCache(*context_),
        .Target = Web::Business::CurrentSite::TargetSiteFromCache(*context_),
        .Page = Platform::Uri::Uri::Parse("http://" + std::string(kHost) + "/"),
        .ContentCacheKey = {},
        .WorkMode = setting->WorkMode,
        .FileType = setting->StaticExtension.value_or(""),
        .Refresh = false,
        .TargetUrl = {},
        .TargetUri = std::nullopt,
        .Proxy = std::nullopt,
        .Context = context_.get(),
    });
  }

  SiteRequest Request(const std::string& path) const {
    SiteRequest request = *base_;
    request.Page = Platform::Uri::Uri::Parse("http://" + std::string(kHost) + path);
    request.TargetUrl = UnaccessibleHandler::GetTargetUrl(request.Page.AbsoluteUri(), request.Self, request.Target,
                                                         request.WorkMode, request.FileType);
    request.TargetUri = Platform::Uri::Uri::Parse(request.TargetUrl);
    return request;
  }

  const Web::Business::Entities::CacheObject& Cache() const { return *cache_; }

 private:
  std::unique_ptr<Platform::Web::RequestContext> context_;
  std::shared_ptr<const Web::Business::Entities::CacheObject> cache_;
  std::optional<SiteRequest> base_;
};

// The steps one by one, each parsing and saving the page on its own.
std::string StepByStep(const SiteRequest& request, std::string text) {
  using RulesEngine::HtmlEngine;
  const PageRewriter rewriter(request.Cache, request.SiteId);
  const std::string& url = request.TargetUrl;
  const std::string address = request.Page.AbsoluteUri();
  text = rewriter.ApplyTranslation(url, rewriter.ApplyDeleteRules(url, std::move(text)));
  text = Web::Business::Utilities::CommonHelper::ReplaceBasicHtmlTagUrl(address, text, request.Self, request.Target,
                                                                       *request.Setting);
  for (const auto& rule : *request.Cache->UrlEncodingRules()) {
    text = HtmlEngine::ReplaceElementAttribute("//" + rule.TagName.value_or(""), rule.AttributeName.value_or(""),
                                               rule.KeepOriginalFileType, address, text, request.Self, request.Target,
                                               rule.DefaultFileType.value_or(""), true, false);
  }
  text = rewriter.ApplyNodeRules(url, rewriter.ApplyReplaceRules(url, rewriter.RewordTitle(url, std::move(text))));
  text = HtmlEngine::ReplaceHtmlCharset(text, kCharset);
  if (const std::string body = request.Setting->BodyCode.value_or(""); !body.empty()) {
    text = HtmlEngine::AppendHtmlToBody(text, body);
  }
  const std::string snippet = Platform::Text::TextUtil::ReplaceAll(
      Platform::Text::TextUtil::ReplaceAll(std::string(UnaccessibleHandler::RefreshSnippet), "{0}",
                                           request.Self.UrlString()),
      "{1}", RulesEngine::UrlParser::EncryptString(request.Page.Text()));
  text = HtmlEngine::AppendHtmlToBody(text, snippet);
  return UnaccessibleHandler::ReplacePlaceholders(std::move(text), request.Self, request.Target, request.Page,
                                                  *request.TargetUri);
}

// Empty when the pipeline's output is right; else what is wrong.
std::string CheckOutput(const std::string& page, const Site& site, const PagePipeline& pipeline, std::string& effect) {
  namespace Convert = Web::Business::Utilities;
  const Web::Business::Entities::CacheObject& cache = site.Cache();
  if (!cache.SiteSetting()->BodyCode || cache.SiteSetting()->HeadCode.value_or("") != "" ||
      cache.SiteSetting()->EnableStatisticalCode) {
    return "the rules site's profile is not the one this check knows";
  }
  const SiteRequest request = site.Request("/miss.html?q=check");
  const PagePipeline::Result result = pipeline.Run(request, HttpResponseType::Html, page, std::string(kCharset));
  if (result.Parses != 2 || result.Saves != 2) {
    return std::to_string(result.Parses) + " parses and " + std::to_string(result.Saves) + " saves instead of 2 and 2";
  }
  if (StepByStep(request, page) != result.Text) return "the output differs from the steps run one by one";
  if (pipeline.Run(request, HttpResponseType::Html, page, std::string(kCharset)).Text != result.Text) {
    return "two runs differ";
  }

  // Which rules change the page (each on the text its family is given);
  // every family must change it.
  const auto deletes = Convert::DatabaseModelConvertor::ConvertToEngineDeleteRule(*cache.CommonDeleteRules());
  const auto replaces = Convert::DatabaseModelConvertor::ConvertToEngineReplaceRule(*cache.CommonReplaceRules());
  const auto nodes = Convert::DatabaseModelConvertor::ConvertToEngineNodeRule(*cache.CommonNodeRules());
  std::size_t deleting = 0, replacing = 0, editing = 0;
  for (const auto& rule : deletes) deleting += RulesEngine::DeleteEngine::ExecuteRule(page, rule) != page ? 1 : 0;
  const std::string deleted = RulesEngine::DeleteEngine::ExecuteRules(page, deletes);
  for (const auto& rule : replaces) {
    replacing += RulesEngine::ReplaceEngine::ExecuteRule(deleted, rule) != deleted ? 1 : 0;
  }
  const std::string replaced = RulesEngine::ReplaceEngine::ExecuteRules(deleted, replaces);
  for (const auto& rule : nodes) editing += RulesEngine::NodeEngine::ExecuteRule(replaced, rule) != replaced ? 1 : 0;
  if (deleting == 0 || replacing == 0 || editing == 0) return "a rule family changes nothing";
  effect = std::to_string(deleting) + " of " + std::to_string(deletes.size()) + " delete, " +
           std::to_string(replacing) + " of " + std::to_string(replaces.size()) + " replace, " +
           std::to_string(editing) + " of " + std::to_string(nodes.size()) + " node rules change the page";
  if (deletes.size() != 10 || replaces.size() != 20 || nodes.size() != 10) return "not the fixture's 40 rules";

  const auto document = Platform::Html::HtmlDocument::Parse(result.Text);
  const std::string title = document.DocumentNode().SelectSingleNode("//title").InnerText();
  std::size_t words = 0;
  for (std::string_view word : Platform::Text::TextUtil::Split(title, ' ')) {
    if (!kTitleWords.contains(std::string(word))) return "the title is not made of the rule's words: " + title;
    ++words;
  }
  if (words != 3) return "the title has not three words: " + title;
  const std::string selfBase = request.Self.UrlString() + "/";
  std::size_t rewritten = 0;
  const std::pair<const char*, const char*> addresses[] = {
      {"//a[@href]", "href"}, {"//img[@src]", "src"}, {"//link[@href]", "href"}, {"//script[@src]", "src"}};
  for (const auto& [xpath, attribute] : addresses) {
    for (const auto& node : document.DocumentNode().SelectNodes(xpath)) {
      const std::string value = node.GetAttributeValue(attribute);
      const std::string_view trimmed = Platform::Text::TextUtil::Trim(value);
      if (StartsWith(trimmed, selfBase)) {
        ++rewritten;
      } else if (trimmed.find(kTargetHost) != std::string_view::npos ||
                 (!StartsWith(trimmed, "#") && !StartsWith(trimmed, "mailto:") &&
                  trimmed.find("//") == std::string_view::npos)) {
        return "address not rewritten: " + value;  // on the target, or relative to it
      }
    }
  }
  if (rewritten < kMinimumRewritten) return "only " + std::to_string(rewritten) + " addresses rewritten";
  return {};
}

void Pipeline(benchmark::State& state, const std::string& page, const Site& site, const PagePipeline& pipeline) {
  static std::size_t run = 0;
  for (auto _ : state) {
    const SiteRequest request = site.Request("/miss.html?q=run" + std::to_string(++run));
    benchmark::DoNotOptimize(pipeline.Run(request, HttpResponseType::Html, page, std::string(kCharset)));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

// The same steps one by one, each parsing and saving the page (the road as
// it was before the pipeline shared its documents), for comparison.
void StepByStepRun(benchmark::State& state, const std::string& page, const Site& site) {
  static std::size_t run = 0;
  for (auto _ : state) {
    const SiteRequest request = site.Request("/miss.html?q=steps" + std::to_string(++run));
    benchmark::DoNotOptimize(StepByStep(request, page));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

void Libxml2ParseSerialize(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8", kLibxml2Options);
    xmlChar* out = nullptr;
    int length = 0;
    htmlDocDumpMemory(doc, &out, &length);
    if (out == nullptr) {
      state.SkipWithError("libxml2 saved nothing");
      xmlFreeDoc(doc);
      return;
    }
    benchmark::DoNotOptimize(length);
    xmlFree(out);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

// The cost of a lookbehind whose text varies in length (run leftwards by a
// callout) against the same edit written with a captured prefix, which
// PCRE2 runs by itself; both give the same page (checked in main).
constexpr std::string_view kLookbehind = "(?<=<td[^>]*>)(\\w+) ";
constexpr std::string_view kLookbehindReplacement = "<i>$1</i> ";
constexpr std::string_view kCaptured = "(<td[^>]*>)(\\w+) ";
constexpr std::string_view kCapturedReplacement = "$1<i>$2</i> ";

void RegexReplace(benchmark::State& state, const std::string& page, std::string_view pattern,
                  std::string_view replacement) {
  const Platform::Text::Regex regex(pattern);
  for (auto _ : state) benchmark::DoNotOptimize(regex.Replace(page, replacement));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

}  // namespace

// usage: rewrite_bench [benchmark flags] FOLDER
// FOLDER holds quon.db (bench/hit-road/fixture.py) and miss.html (the
// origin's 200 KB page). Prints one summary line, then runs the benchmarks;
// exits 1 when the output check fails.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::cerr << "usage: rewrite_bench [--benchmark_...] FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  const std::string configuration = (folder / "rewrite.json").string();
  std::ofstream(configuration) << R"({"ConnectionString": "sqlite:)" << (folder / "quon.db").string()
                               << R"(", "MemcachedExpireTime": 600})";
  Web::Business::RuntimeOptions options;
  options.Configuration = std::make_shared<Platform::Config::Configuration>(configuration);
  options.ConnectionString = "sqlite:" + (folder / "quon.db").string();
  Web::Business::Runtime runtime(std::move(options));
  runtime.Install();
  xmlInitParser();
  static const std::string page = ReadPage(folder / "miss.html");
  static const Site site;
  static const Web::Business::PageExtensions extensions;
  static const PagePipeline pipeline(extensions);
  std::string effect;
  if (const std::string problem = CheckOutput(page, site, pipeline, effect); !problem.empty()) {
    std::cerr << "rewrite: output check failed: " << problem << "\n";
    return 1;
  }
  std::cout << "rewrite: " << page.size()
            << "-byte page; the miss road's PagePipeline: 10 delete, 20 replace (6 regex), 10 node rules, "
               "title (SQLite), URL rewriting, body code; 2 parses, 2 saves ("
            << effect << ")" << std::endl;
  benchmark::RegisterBenchmark("rewrite/pipeline", [](benchmark::State& state) { Pipeline(state, page, site, pipeline); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("rewrite/step_by_step", [](benchmark::State& state) { StepByStepRun(state, page, site); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("libxml2/parse_serialize", Libxml2ParseSerialize, page)->Unit(benchmark::kMillisecond);
  const Platform::Text::Regex lookbehind(kLookbehind);
  const std::string viaLookbehind = lookbehind.Replace(page, kLookbehindReplacement);
  if (viaLookbehind == page || viaLookbehind != Platform::Text::Regex(kCaptured).Replace(page, kCapturedReplacement)) {
    std::cerr << "rewrite: the lookbehind and the captured prefix give different pages\n";
    return 1;
  }
  benchmark::RegisterBenchmark("regex/variable_lookbehind", RegexReplace, page, kLookbehind, kLookbehindReplacement)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("regex/captured_prefix", RegexReplace, page, kCaptured, kCapturedReplacement)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
