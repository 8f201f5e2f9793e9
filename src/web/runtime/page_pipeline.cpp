#include "quon/web/runtime/page_pipeline.hpp"

#include "quon/platform/html/html_document.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/rules/html_engine.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

#include <optional>
#include <utility>

namespace Quon::Plenthor::Web::Business {
namespace {

using Network::HttpResponseType;
using Platform::Html::HtmlDocument;
using Platform::Text::TextUtil;
using RulesEngine::HtmlEngine;

// The tag and UrlEncodingRule addresses of the page, pointed at the site.
void RewriteUrls(const SiteRequest& request, HtmlDocument& document) {
  const std::string address = request.Page.AbsoluteUri();
  Utilities::CommonHelper::ReplaceBasicHtmlTagUrl(address, document, request.Self, request.Target, *request.Setting);
  for (const auto& rule : *request.Cache->UrlEncodingRules()) {
    const std::string tag = rule.TagName.value_or("");
    const std::string attribute = rule.AttributeName.value_or("");
    if (tag.empty() || attribute.empty()) continue;
    HtmlEngine::ReplaceElementAttribute("//" + tag, attribute, rule.KeepOriginalFileType, address, document,
                                        request.Self, request.Target, rule.DefaultFileType.value_or(""), true, false);
  }
}

// The last steps of an HTML page: the declared charset, the profile's head
// and body code, the refresh snippet, the analytics code and the page
// extensions.
void FinishHtml(HtmlDocument& document, const std::string& charset, const SiteRequest& request,
                const PageExtensions& extensions) {
  const DataAccess::Model::SiteSetting& siteSetting = *request.Setting;
  HtmlEngine::ReplaceHtmlCharset(document, charset);
  if (const std::string head = siteSetting.HeadCode.value_or(""); !head.empty()) {
    HtmlEngine::AppendHtmlToHead(document, head);
  }
  if (const std::string body = siteSetting.BodyCode.value_or(""); !body.empty()) {
    HtmlEngine::AppendHtmlToBody(document, body);
  }
  const std::string snippet =
      TextUtil::ReplaceAll(TextUtil::ReplaceAll(std::string(UnaccessibleHandler::RefreshSnippet), "{0}",
                                                request.Self.UrlString()),
                           "{1}", RulesEngine::UrlParser::EncryptString(request.Page.Text()));
  if (document.DocumentNode().SelectSingleNode("//body")) {
    HtmlEngine::AppendHtmlToBody(document, snippet);
  } else {
    for (const auto& node : document.ParseFragment(snippet)) document.DocumentNode().AppendChild(node);
  }
  if (siteSetting.EnableStatisticalCode) {
    if (const std::string code = UnaccessibleHandler::StatisticsCode(*request.Cache->Site()); !code.empty()) {
      HtmlEngine::AppendHtmlToBody(document, code);
    }
  }
  if (siteSetting.EnableBillboard) extensions.InsertBillboards(request, document);
  extensions.ExtractContents(request, document);
  extensions.InsertArticleLists(request, document);
}

}  // namespace

PagePipeline::PagePipeline(const PageExtensions& extensions, PageRewriter::RandomSource random)
    : extensions_(extensions), random_(std::move(random)) {}

PagePipeline::Result PagePipeline::Run(const SiteRequest& request, HttpResponseType kind, std::string text,
                                       const std::string& charset) const {
  Result result;
  const PageRewriter rewriter(request.Cache, request.Cache->SiteId(), random_);
  const std::string& targetUrl = request.TargetUrl;
  const auto parse = [&result](std::string page) {
    ++result.Parses;
    return HtmlDocument::Parse(std::move(page));
  };
  const auto save = [&result](const HtmlDocument& document) {
    ++result.Saves;
    return HtmlEngine::GetContentFromHtmlDocument(document);
  };

  text = rewriter.ApplyDeleteRules(targetUrl, std::move(text));
  if (kind != HttpResponseType::Html && kind != HttpResponseType::Xml) {
    result.Text = rewriter.ApplyReplaceRules(targetUrl, std::move(text));
  } else {
    const bool html = kind == HttpResponseType::Html;
    text = rewriter.ApplyTranslation(targetUrl, std::move(text));

    // First tree phase: URL rewriting and title.
    std::optional<HtmlDocument> document;
    bool reparsed = true;  // whether the document reads as a parse of its own text
    const bool urls = request.WorkMode == 0 || request.WorkMode == 2;
    if (urls || (html && rewriter.HasTitleRule(targetUrl))) {
      document = parse(std::move(text));
      if (urls) RewriteUrls(request, *document);
      if (html) {
        // A title without markup is one text node wherever it is parsed.
        const std::optional<std::string> title = rewriter.RewordTitle(targetUrl, *document);
        reparsed = !title || title->find('<') == std::string::npos;
      }
    }
    // Replace rules work on text: the first document ends here, unless no
    // replace rule applies and it can carry on as it is.
    if (document && (!reparsed || rewriter.HasReplaceRules(targetUrl))) {
      text = save(*document);
      document.reset();
    }
    if (!document) text = rewriter.ApplyReplaceRules(targetUrl, std::move(text));

    // Second tree phase: node rules, then the HTML finishing steps.
    const auto groups = rewriter.NodeRuleGroups(targetUrl);
    if (html || !groups.empty()) {
      if (!document) document = parse(std::move(text));
      PageRewriter::ApplyNodeRules(groups, *document);
      if (html) FinishHtml(*document, charset, request, extensions_);
    }
    result.Text = document ? save(*document) : std::move(text);
  }
  result.Text = UnaccessibleHandler::ReplacePlaceholders(std::move(result.Text), request.Self, request.Target,
                                                         request.Page, *request.TargetUri);
  return result;
}

}  // namespace Quon::Plenthor::Web::Business
