#include "quon/web/runtime/page_pipeline.hpp"

#include "quon/data/utility/pub_constant.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/rules/html_engine.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/database_installer.hpp"
#include "quon/web/runtime/site_data_script.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Quon::Plenthor::Web::Business {
namespace {

using Network::HttpResponseType;
using Platform::Config::Configuration;
using RulesEngine::HtmlEngine;

constexpr std::string_view kPage =
    "<html><head><title>Old - Title</title><link rel=\"stylesheet\" href=\"/s.css\"></head><body>"
    "<a href=\"/news/list.aspx?id=12\">news</a><form action=\"/find.aspx\"></form>"
    "<div class=\"banner\">BANNER</div><p>word</p><img src=\"a.png\"></body></html>";

// Extensions that leave a mark of their own, to show they run on the second
// document and in order.
class MarkingExtensions : public PageExtensions {
 public:
  void InsertBillboards(const SiteRequest&, Platform::Html::HtmlDocument& document) const override {
    HtmlEngine::AppendHtmlToBody(document, "<i>boards</i>");
  }
  void ExtractContents(const SiteRequest&, Platform::Html::HtmlDocument& document) const override {
    HtmlEngine::AppendHtmlToBody(document, "<i>extracted</i>");
  }
};

class PagePipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connectionString_ = "sqlite:" + (dir_.Path() / "quon.db").string();
    const auto script = SiteDataScript::Load(SiteDataScript::PathOf(Platform::Sql::Dialect::Sqlite));
    ASSERT_TRUE(DatabaseInstaller::InstallIfEmpty(connectionString_, script));
    // 1: every rule family; 2: no replace rule; 3: no rule at all; 4: no
    // replace rule and a title word that holds markup.
    for (int site = 1; site <= 4; ++site) {
      const std::string s = std::to_string(site);
      Run("INSERT INTO Site (SiteId, SiteProtoco, SitePort, SiteChildDomain, SiteRootDomain, TargetSiteProtoco, "
          "TargetSitePort, TargetSiteChildDomain, TargetSiteRootDomain, SiteStatus) VALUES "
          "(" + s + ", 'http', 80, 'www', 'mirror.test', 'http', 80, 'www', 'target.test', 1)");
      Run("INSERT INTO SiteSetting (SiteId, Name, IsActive, Charset, StaticExtension, WorkMode, CollectImage, "
          "EnableBillboard, HeadCode, BodyCode) VALUES (" + s + ", 'Default', 1, 'utf-8', 'html', 0, 1, 1, " +
          (site == 3 ? "NULL, NULL" : "'<meta name=\"h\">', '<p>[*SiteUrl*]</p>'") + ")");
      if (site == 3) continue;
      Run("INSERT INTO DeleteRule (SiteId, StartWord, EndWord, IncludeStartWord, IncludeEndWord, DeleteType) VALUES "
          "(" + s + ", '<p>', '</p>', 0, 0, 2)");
      Run("INSERT INTO NodeRule (SiteId, Expression, OperationIndex, OperationType, OperationValue, Priority) VALUES "
          "(" + s + ", '//div[@class=''banner'']', 0, 0, '', 1), (" + s + ", '//body', 0, 3, '<b>node</b>', 2)");
      Run("INSERT INTO UrlEncodingRule (SiteId, TagName, AttributeName, DefaultFileType) VALUES "
          "(" + s + ", 'form', 'action', 'html')");
      Run("INSERT INTO TitleOriginalRule (SiteId, RuleType, Delimiter, Count, CategoryId, Priority) VALUES "
          "(" + s + ", 0, '-', 5, " + s + ", 1)");
      Run("INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES (" + s + ", " + s + ", '" +
          (site == 4 ? "<b>Bold</b>" : "Mirror") + "')");
      if (site == 1) {
        Run("INSERT INTO ReplaceRule (SiteId, OldValue, NewValue) VALUES (1, 'news', 'NEWS')");
      }
    }
    nlohmann::json settings{{"ConnectionString", connectionString_}, {"MemcachedExpireTime", 60}};
    runtime_ = Testing::InstallRuntime(dir_.Write("quon.json", settings.dump()));
  }

  void TearDown() override {
    runtime_.reset();
    DataAccess::Utility::PubConstant::Reset();
  }

  std::unique_ptr<Runtime> runtime_;

  void Run(const std::string& sql) const { Platform::Sql::Open(connectionString_)->Execute(sql, {}); }

  // The request of site `site` for the page /news/a.html of the target.
  static SiteRequest Request(int site, int workMode) {
    auto cache = std::make_shared<const Entities::CacheObject>(site);
    RulesEngine::SiteInfo self;
    self.ChildDomain = "www";
    self.RootDomain = "mirror.test";
    RulesEngine::SiteInfo target = self;
    target.RootDomain = "target.test";
    const std::string page = "http://www.mirror.test/news/a.html";
    const std::string targetUrl = UnaccessibleHandler::GetTargetUrl(page, self, target, workMode, "html");
    return SiteRequest{.SiteId = site,
                       .Cache = cache,
                       .Setting = cache->SiteSetting(),
                       .Self = self,
                       .Target = target,
                       .Page = Platform::Uri::Uri::Parse(page),
                       .ContentCacheKey = {},
                       .WorkMode = workMode,
                       .FileType = "html",
                       .Refresh = false,
                       .TargetUrl = targetUrl,
                       .TargetUri = Platform::Uri::Uri::Parse(targetUrl),
                       .Proxy = std::nullopt,
                       .Context = nullptr};
  }

  // The steps run one by one, each parsing and saving the page on its own.
  static std::string StepByStep(const SiteRequest& request, HttpResponseType kind, std::string text,
                                const PageExtensions& extensions) {
    using Platform::Text::TextUtil;
    const PageRewriter rewriter(request.Cache, request.SiteId);
    const std::string& url = request.TargetUrl;
    const bool html = kind == HttpResponseType::Html;
    text = rewriter.ApplyDeleteRules(url, std::move(text));
    if (html || kind == HttpResponseType::Xml) {
      text = rewriter.ApplyTranslation(url, std::move(text));
      if (request.WorkMode == 0 || request.WorkMode == 2) {
        const std::string address = request.Page.AbsoluteUri();
        text = Utilities::CommonHelper::ReplaceBasicHtmlTagUrl(address, text, request.Self, request.Target,
                                                               *request.Setting);
        for (const auto& rule : *request.Cache->UrlEncodingRules()) {
          text = HtmlEngine::ReplaceElementAttribute("//" + rule.TagName.value_or(""), rule.AttributeName.value_or(""),
                                                     rule.KeepOriginalFileType, address, text, request.Self,
                                                     request.Target, rule.DefaultFileType.value_or(""), true, false);
        }
      }
      if (html) text = rewriter.RewordTitle(url, std::move(text));
      text = rewriter.ApplyNodeRules(url, rewriter.ApplyReplaceRules(url, std::move(text)));
      if (html) {
        text = HtmlEngine::ReplaceHtmlCharset(text, "utf-8");
        if (const std::string head = request.Setting->HeadCode.value_or(""); !head.empty()) {
          text = HtmlEngine::AppendHtmlToHead(text, head);
        }
        if (const std::string body = request.Setting->BodyCode.value_or(""); !body.empty()) {
          text = HtmlEngine::AppendHtmlToBody(text, body);
        }
        text = HtmlEngine::AppendHtmlToBody(
            text, TextUtil::ReplaceAll(TextUtil::ReplaceAll(std::string(UnaccessibleHandler::RefreshSnippet), "{0}",
                                                            request.Self.UrlString()),
                                       "{1}", RulesEngine::UrlParser::EncryptString(request.Page.Text())));
        auto document = Platform::Html::HtmlDocument::Parse(std::move(text));
        extensions.InsertBillboards(request, document);
        extensions.ExtractContents(request, document);
        extensions.InsertArticleLists(request, document);
        text = document.Save();
      }
    } else {
      text = rewriter.ApplyReplaceRules(url, std::move(text));
    }
    return UnaccessibleHandler::ReplacePlaceholders(std::move(text), request.Self, request.Target, request.Page,
                                                    *request.TargetUri);
  }

  Testing::TempDir dir_;
  std::string connectionString_;
};

// Two tree phases when replace rules apply, one when none does; a phase
// without a tree step costs nothing; text kinds are never parsed. Every
// output equals the steps run one by one.
TEST_F(PagePipelineTest, ParsesAndSavesByKindRulesAndWorkMode) {
  const std::string xml = "<?xml version=\"1.0\"?><rss><a href=\"/x.html\">news</a><div class=\"banner\"/></rss>";
  struct {
    int site, workMode;
    HttpResponseType kind;
    std::string_view page;
    int parses, saves;
  } const cases[] = {
      {1, 0, HttpResponseType::Html, kPage, 2, 2},  // every family
      {1, 1, HttpResponseType::Html, kPage, 2, 2},  // the title alone in the first phase
      {2, 0, HttpResponseType::Html, kPage, 1, 1},  // no replace rule: the first document carries on
      {3, 0, HttpResponseType::Html, kPage, 1, 1},  // URLs only, then the HTML steps
      {3, 1, HttpResponseType::Html, kPage, 1, 1},  // no title rule: only the HTML steps parse
      {4, 0, HttpResponseType::Html, kPage, 2, 2},  // a title with markup is saved and parsed again
      {1, 0, HttpResponseType::Xml, xml, 2, 2},
      {2, 0, HttpResponseType::Xml, xml, 1, 1},
      {3, 0, HttpResponseType::Xml, xml, 1, 1},     // URLs, no node rules
      {3, 1, HttpResponseType::Xml, xml, 0, 0},     // no tree step at all
      {1, 0, HttpResponseType::Css, "a{} news [*SiteUrl*]", 0, 0},
      {1, 0, HttpResponseType::Text, "<p>word x</p> news", 0, 0},
  };
  const MarkingExtensions extensions;
  const PagePipeline pipeline(extensions);
  for (const auto& c : cases) {
    const SiteRequest request = Request(c.site, c.workMode);
    const std::string expected = StepByStep(request, c.kind, std::string(c.page), extensions);
    const PagePipeline::Result result = pipeline.Run(request, c.kind, std::string(c.page), "utf-8");
    const std::string name = "site " + std::to_string(c.site) + ", mode " + std::to_string(c.workMode) + ", kind " +
                             std::to_string(static_cast<int>(c.kind));
    EXPECT_EQ(result.Text, expected) << name;
    EXPECT_EQ(result.Parses, c.parses) << name;
    EXPECT_EQ(result.Saves, c.saves) << name;
  }
}

// What each step does, on the page of the site with every family: the
// replace rule comes after the URL rewriting (it finds "news" in the new
// addresses too), the node rules after the replace rule, the HTML steps and
// the extensions last, in order.
TEST_F(PagePipelineTest, EveryStepLeavesItsMarkInOrder) {
  const MarkingExtensions extensions;
  const std::string text =
      PagePipeline(extensions).Run(Request(1, 0), HttpResponseType::Html, std::string(kPage), "gbk").Text;
  const std::string site = "http://www.mirror.test";
  // Base64 of "s.css", "list.aspx?id=12", "find.aspx", "a.png", "=" written "~".
  EXPECT_EQ(text,
            "<html><head><title>Mirror - Title</title><link rel=\"stylesheet\" href=\"" + site +
                "/cy5jc3M~.css\"><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\n"
                "<meta name=\"h\"></head><body><a href=\"" + site + "/NEWS/bGlzdC5hc3B4P2lkPTEy.html\">NEWS</a>"
                "<form action=\"" + site + "/ZmluZC5hc3B4.html\"></form><p></p><img src=\"" + site +
                "/NEWS/YS5wbmc~.png\"><b>node</b>\n<p>" + site + "</p>\n<img src=\"" + site + "/quon-refresh?u=" +
                RulesEngine::UrlParser::EncryptString(site + "/news/a.html") +
                "\" width=\"1\" height=\"1\" alt=\"\" style=\"display:none\" />\n<i>boards</i>\n<i>extracted</i>"
                "</body></html>");
}

// Appends go in as parsed fragments: the old children keep their handles,
// and a fragment that leaves an element open saves as the joined text would.
TEST_F(PagePipelineTest, AppendsKeepTheOldChildrenAndSaveAsTheJoinedText) {
  auto document = Platform::Html::HtmlDocument::Parse("<html><head></head><body><div id=\"a\">x</div></body></html>");
  const Platform::Html::HtmlNode div = document.DocumentNode().SelectSingleNode("//div");
  HtmlEngine::AppendHtmlToBody(document, "<p>open<b>bold");
  HtmlEngine::AppendHtmlToBody(document, "<i>next</i>");
  HtmlEngine::AppendHtmlToHead(document, "<script>if (a < b) {}</script>");
  EXPECT_TRUE(div);  // not re-parsed
  EXPECT_EQ(div.GetAttributeValue("id"), "a");
  EXPECT_EQ(document.Save(),
            "<html><head>\n<script>if (a < b) {}</script></head><body><div id=\"a\">x</div>\n<p>open<b>bold\n"
            "<i>next</i></body></html>");
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
