#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quon/platform/html/html_document.hpp"
#include "quon/rules/site_info.hpp"

namespace Quon::Plenthor::RulesEngine {

// Rewrites a fetched HTML page so that it works as a page of the self site.
// Stateless; a document is edited by its owner's thread only.
//
// Every operation but GetContentFromHtmlDocument comes twice: on a parsed
// document, which it edits in place, and on page text (`content`), which it
// parses with the default flags, edits and returns as
// GetContentFromHtmlDocument. A page that none of an operation's selections
// touches comes back byte for byte as it was given. Unless stated otherwise
// an operation selects nodes by XPath from the document root and throws
// Platform::Html::XPathException for an invalid expression (the fixed
// expressions of the wrappers never are).
//
// In the URL operations `url` is the page's URL as the self site serves it;
// `selfSite` and `targetSite` are the two ends of the URL mapping
// (UrlParser).
//
// Attribute values are read raw (character references undecoded) and
// written verbatim, safely quoted by the document; a value is written only
// when it changes.
class HtmlEngine {
 public:
  using Document = Platform::Html::HtmlDocument;

  // Rewrites the attribute `attributeName` of the nodes that `xpath` selects.
  // Each node is handled by itself, and any failure (an address that does
  // not parse or map) leaves that node as it was. A node is left alone when
  // the attribute is missing or empty, or its trimmed value begins with "#".
  // The trimmed value is made absolute:
  //   - an absolute URL with a host stays as it is (one without a host,
  //     mailto: or javascript:, leaves the node alone);
  //   - a protocol-relative "//host[:port]/path?query" becomes the target's
  //     ProtocoString, host[:port], path and query (never resolved against
  //     the page);
  //   - any other value is a relative reference, resolved (RFC 3986) against
  //     ConvertToRawUrl(url) cut at its first "?" ("b.html" and "?pg=12" on
  //     list.aspx?id=12 give b.html and list.aspx?pg=12).
  // An absolute URL under the target's root domain, on a multi site, or on a
  // cache server when `checkCacheServer` is set, becomes
  // UrlParser::ConvertToSiteUrl(absolute, selfSite, targetSite, suffix),
  // where suffix is `fileType`, or the URL's own extension when
  // `keepExtension` is set and it has one; unless it lies in one of the
  // target's ForbiddenDomain entries (UrlParser::IsSameDomain(absolute,
  // entry)), which keeps it unchanged. Any other URL is foreign: with
  // `redirectOutsideUrl` and a non-empty selfSite.RedirectUrlName it becomes
  // selfSite.UrlString() + "/" + RedirectUrlName + the form URL encoding of
  // the URL with every "&amp;" read as "&"; otherwise it is left alone.
  static void ReplaceElementAttribute(std::string_view xpath, std::string_view attributeName, bool keepExtension,
                                      std::string_view url, Document& document, const SiteInfo& selfSite,
                                      const SiteInfo& targetSite, std::string_view fileType,
                                      bool redirectOutsideUrl, bool checkCacheServer);
  static std::string ReplaceElementAttribute(std::string_view xpath, std::string_view attributeName,
                                             bool keepExtension, std::string_view url, std::string_view content,
                                             const SiteInfo& selfSite, const SiteInfo& targetSite,
                                             std::string_view fileType, bool redirectOutsideUrl,
                                             bool checkCacheServer);

  // "//a" href with the caller's file type; foreign links routed; cache
  // servers not tested (a link to one is foreign).
  static void ReplaceLinkUrl(std::string_view url, Document& document, const SiteInfo& selfSite,
                             const SiteInfo& targetSite, std::string_view fileType);
  static std::string ReplaceLinkUrl(std::string_view url, std::string_view content, const SiteInfo& selfSite,
                                    const SiteInfo& targetSite, std::string_view fileType);

  // "//link[@rel='stylesheet']" href, file type "css", no routing, cache
  // servers tested.
  static void ReplaceCSSUrl(std::string_view url, Document& document, const SiteInfo& selfSite,
                            const SiteInfo& targetSite);
  static std::string ReplaceCSSUrl(std::string_view url, std::string_view content, const SiteInfo& selfSite,
                                   const SiteInfo& targetSite);

  // "//script[@src]" src, file type "js", no routing, cache servers tested.
  static void ReplaceScriptUrl(std::string_view url, Document& document, const SiteInfo& selfSite,
                               const SiteInfo& targetSite);
  static std::string ReplaceScriptUrl(std::string_view url, std::string_view content, const SiteInfo& selfSite,
                                      const SiteInfo& targetSite);

  // "//img" src, no routing, cache servers tested. When the page URL's own
  // extension is an image type, that extension is the file type and each
  // image keeps its own extension; otherwise the file type is "png".
  static void ReplaceImageUrl(std::string_view url, Document& document, const SiteInfo& selfSite,
                              const SiteInfo& targetSite);
  static std::string ReplaceImageUrl(std::string_view url, std::string_view content, const SiteInfo& selfSite,
                                     const SiteInfo& targetSite);

  // CovertToAbsolutePath("//img", "src", url, document).
  static void ConvertImageUrlToAbsolute(std::string_view url, Document& document);
  static std::string ConvertImageUrlToAbsolute(std::string_view url, std::string_view content);

  // Makes the relative addresses in `attributeName` of the nodes `xpath`
  // selects absolute: each trimmed value is resolved (RFC 3986) against the
  // whole page URL `url` ("img/a.png" on http://www.example.net/x/y.html is
  // http://www.example.net/x/img/a.png; "/img/a.png" is
  // http://www.example.net/img/a.png). Left alone: a missing or empty value,
  // one beginning with "#" or "//", an absolute URL, and a node whose value
  // does not resolve; every node when `url` is no absolute URL.
  static void CovertToAbsolutePath(std::string_view xpath, std::string_view attributeName, std::string_view url,
                                   Document& document);
  static std::string CovertToAbsolutePath(std::string_view xpath, std::string_view attributeName,
                                          std::string_view url, std::string_view content);

  // Sets the page's declared charset to `charset`. First the metas of
  // CONTENT_TYPE_META_XPATH (http-equiv naming the content type, trimmed,
  // any case): in each with a non-empty content, a ";"-piece
  // "charset=<current>" (name trimmed, any case) gives the current charset;
  // when it differs from `charset` (ignoring case) every occurrence of it in
  // the content is replaced by `charset`. When no such meta exists, the first
  // `<meta charset>` gets `charset` when it differs. When nothing changed
  // (also when the page already declares `charset`), the head gets a last
  // child `<meta http-equiv="Content-Type" content="text/html; charset=X">`
  // (no end tag); without a head nothing is appended.
  static void ReplaceHtmlCharset(Document& document, std::string_view charset);
  static std::string ReplaceHtmlCharset(std::string_view content, std::string_view charset);

  // AppendHtmlToNode on "//head" / "//body".
  static void AppendHtmlToHead(Document& document, std::string_view html);
  static std::string AppendHtmlToHead(std::string_view content, std::string_view html);
  static void AppendHtmlToBody(Document& document, std::string_view html);
  static std::string AppendHtmlToBody(std::string_view content, std::string_view html);

  // The first node `xpath` selects gets, after its children, a text node
  // Constants::LINE_BREAKER and the top-level nodes of `html` parsed alone
  // with the default flags: the document saves as if the node's inner HTML,
  // the line break and `html` had been joined and re-parsed, while the old
  // children stay in place (their handles live, nothing is re-parsed). A
  // selected text or comment node gets that joined text instead. Nothing
  // happens when nothing is selected.
  static void AppendHtmlToNode(Document& document, std::string_view html, std::string_view xpath);
  static std::string AppendHtmlToNode(std::string_view content, std::string_view html, std::string_view xpath);

  // Appends a new element `nodeName` with `properties` as its attributes (in
  // order) and, when not empty, `innerHtml`, as last child of the first node
  // `xpath` selects; nothing when nothing is selected. Throws
  // Platform::Html::HtmlException for a name the document refuses (the
  // document is then unchanged).
  static void AppendHtmlNode(Document& document, std::string_view nodeName,
                             const std::vector<std::pair<std::string, std::string>>& properties,
                             std::string_view innerHtml, std::string_view xpath);
  static std::string AppendHtmlNode(std::string_view content, std::string_view nodeName,
                                    const std::vector<std::pair<std::string, std::string>>& properties,
                                    std::string_view innerHtml, std::string_view xpath);

  // The document's HTML text: its bytes as saved, with nothing (no
  // byte-order mark) put in front.
  static std::string GetContentFromHtmlDocument(const Document& document);

  // The selections of ReplaceHtmlCharset.
  static constexpr std::string_view CONTENT_TYPE_META_XPATH =
      "//meta[translate(normalize-space(@http-equiv),'CONTENT-TYPE','content-type')='content-type']";
  static constexpr std::string_view CHARSET_META_XPATH = "//meta[@charset]";
  static constexpr std::string_view HEAD_XPATH = "//head";
  static constexpr std::string_view BODY_XPATH = "//body";

 private:
  static constexpr std::string_view LINK_XPATH = "//a";
  static constexpr std::string_view STYLESHEET_XPATH = "//link[@rel='stylesheet']";
  static constexpr std::string_view SCRIPT_XPATH = "//script[@src]";
  static constexpr std::string_view IMAGE_XPATH = "//img";
  static constexpr std::string_view HREF_ATTRIBUTE = "href";
  static constexpr std::string_view SRC_ATTRIBUTE = "src";
  static constexpr std::string_view CSS_EXTENSION = "css";
  static constexpr std::string_view JS_EXTENSION = "js";
  static constexpr std::string_view DEFAULT_IMAGE_EXTENSION = "png";
  // Values beginning with this (in-page anchors) are never rewritten.
  static constexpr std::string_view SKIP_PREFIX = "#";
  static constexpr std::string_view PROTOCOL_RELATIVE_PREFIX = "//";
  static constexpr std::string_view HTTP_EQUIV_ATTRIBUTE = "http-equiv";
  static constexpr std::string_view CONTENT_ATTRIBUTE = "content";
  static constexpr std::string_view CHARSET_ATTRIBUTE = "charset";
  static constexpr std::string_view CONTENT_TYPE = "Content-Type";
  static constexpr std::string_view HTML_MEDIA_TYPE = "text/html; charset=";
  static constexpr std::string_view META_ELEMENT = "meta";
};

}  // namespace Quon::Plenthor::RulesEngine
