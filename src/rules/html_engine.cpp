#include "quon/rules/html_engine.hpp"

#include <optional>
#include <stdexcept>

#include "quon/platform/html/html_node.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/uri/form_url_encoding.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/rules/constants.hpp"
#include "quon/rules/url_parser.hpp"
#include "site_url_mapping.hpp"
#include "text_replace.hpp"

namespace Quon::Plenthor::RulesEngine {

namespace {

using Platform::Html::HtmlDocument;
using Platform::Html::HtmlNode;
using Platform::Text::TextUtil;
using Platform::Uri::Uri;

// Parses `content`, applies `edit` to the document and returns its text.
template <class Edit>
std::string EditText(std::string_view content, Edit&& edit) {
  HtmlDocument document = HtmlDocument::Parse(std::string(content));
  edit(document);
  return HtmlEngine::GetContentFromHtmlDocument(document);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Whether `text` begins with a URI scheme and ":" (RFC 3986: a letter,
// then letters, digits, "+", "-" or "."). Text without one is a relative
// reference, and is not handed to the parser only to fail there.
bool HasScheme(std::string_view text) {
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !isAlpha(text[0])) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return true;
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// Origin, path and query of `uri`: the address without its fragment.
std::string AddressOf(const Uri& uri) { return uri.Origin() + uri.PathAndQuery(); }

void SetIfChanged(const HtmlNode& node, std::string_view attributeName, std::string_view oldValue,
                  std::string_view newValue) {
  if (newValue != oldValue) node.SetAttributeValue(attributeName, newValue);
}

// Whether `value` (an http-equiv attribute's value) passes the test of
// CONTENT_TYPE_META_XPATH: read as XPath reads it (up to a NUL), its XML
// white space (space, tab, CR, LF) trimmed and runs of it made one space
// (normalize-space), the letters of CONTENT-TYPE lowered (translate), it
// reads "content-type".
bool NamesContentType(std::string_view value) {
  static constexpr std::string_view kWanted = "content-type";
  value = value.substr(0, value.find('\0'));
  std::size_t matched = 0;
  bool space = false;
  for (const char c : value) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      space = matched > 0;
      continue;
    }
    if (space) {
      if (matched == kWanted.size() || kWanted[matched] != ' ') return false;
      ++matched;
      space = false;
    }
    const char translated = std::string_view("CONTEYP").find(c) != std::string_view::npos ? static_cast<char>(c + 32) : c;
    if (matched == kWanted.size() || kWanted[matched] != translated) return false;
    ++matched;
  }
  return matched == kWanted.size();
}

// The nodes CONTENT_TYPE_META_XPATH selects: the meta elements (from the
// document's element index) whose first http-equiv attribute passes.
std::vector<HtmlNode> ContentTypeMetas(const HtmlNode& root) {
  std::vector<HtmlNode> metas = root.SelectNodes("//meta");
  std::erase_if(metas, [](const HtmlNode& meta) { return !NamesContentType(meta.GetAttributeValue("http-equiv")); });
  return metas;
}

}  // namespace

void HtmlEngine::ReplaceElementAttribute(std::string_view xpath, std::string_view attributeName, bool keepExtension,
                                         std::string_view url, Document& document, const SiteInfo& selfSite,
                                         const SiteInfo& targetSite, std::string_view fileType,
                                         bool redirectOutsideUrl, bool checkCacheServer) {
  const std::vector<HtmlNode> nodes = document.DocumentNode().SelectNodes(xpath);
  if (nodes.empty()) return;
  const SiteUrlMapping mapping(selfSite, targetSite);
  // The base of relative references: the page's target-side URL without its
  // query, computed once and only when some value needs it.
  std::optional<Uri> base;
  // The forbidden domains, parsed once; one that does not parse fails every
  // node that reaches it (as parsing it there would).
  std::vector<std::optional<Uri>> forbidden;
  for (const std::string& domain : targetSite.ForbiddenDomain) forbidden.push_back(Uri::TryParse(domain));
  for (const HtmlNode& node : nodes) {
    try {
      if (!node.HasAttribute(attributeName)) continue;
      const std::string value = node.GetAttributeValue(attributeName);
      const std::string_view trimmed = TextUtil::Trim(value);
      if (trimmed.empty() || StartsWith(trimmed, SKIP_PREFIX)) continue;

      std::string absolute;
      std::optional<Uri> parsed;
      if (StartsWith(trimmed, PROTOCOL_RELATIVE_PREFIX)) {
        absolute = AddressOf(Uri::Parse(targetSite.ProtocoString() + std::string(trimmed.substr(2))));
        parsed = Uri::Parse(absolute);
      } else if (HasScheme(trimmed) && (parsed = Uri::TryParse(trimmed))) {
        if (parsed->Host().empty()) continue;  // mailto:, javascript: and the like
        absolute = std::string(trimmed);
      } else {
        if (!base) {
          std::string raw = UrlParser::ConvertToRawUrl(url, selfSite, targetSite, fileType);
          base = Uri::Parse(raw.substr(0, raw.find(Constants::QUESTION_MARK)));
        }
        parsed = Uri::Resolve(*base, trimmed);
        absolute = AddressOf(*parsed);
      }

      if (mapping.IsSameRootDomain(*parsed) || (checkCacheServer && mapping.IsCacheServer(*parsed)) ||
          mapping.IsMultiSite(*parsed)) {
        std::string suffix(fileType);
        if (keepExtension) {
          std::string extension = UrlParser::GetExtensionName(absolute);
          if (!extension.empty()) suffix = std::move(extension);
        }
        bool isForbidden = false;
        for (const std::optional<Uri>& domain : forbidden) {
          if (!domain) throw Platform::Uri::UriFormatException("forbidden domain is no absolute URL");
          if (UrlParser::IsSameDomain(*parsed, *domain)) {
            isForbidden = true;
            break;
          }
        }
        if (!isForbidden) {
          SetIfChanged(node, attributeName, value, mapping.ConvertToSiteUrl(absolute, suffix));
        }
      } else if (redirectOutsideUrl && !selfSite.RedirectUrlName.empty()) {
        const std::string plain = ReplaceAll(absolute, UrlParser::INPUT_REPLACE_OLD, UrlParser::INPUT_REPLACE_NEW);
        SetIfChanged(node, attributeName, value,
                     selfSite.UrlString() + std::string(Constants::SLASH) + selfSite.RedirectUrlName +
                         Platform::Uri::FormUrlEncoding::Encode(plain));
      }
    } catch (const Platform::Uri::UriFormatException&) {
      // This node's address does not parse or resolve: it keeps its value.
    } catch (const UrlParserException&) {
      // The page address does not map back to the target: the node keeps its value.
    }
  }
}

std::string HtmlEngine::ReplaceElementAttribute(std::string_view xpath, std::string_view attributeName,
                                                bool keepExtension, std::string_view url, std::string_view content,
                                                const SiteInfo& selfSite, const SiteInfo& targetSite,
                                                std::string_view fileType, bool redirectOutsideUrl,
                                                bool checkCacheServer) {
  return EditText(content, [&](Document& document) {
    ReplaceElementAttribute(xpath, attributeName, keepExtension, url, document, selfSite, targetSite, fileType,
                            redirectOutsideUrl, checkCacheServer);
  });
}

void HtmlEngine::ReplaceLinkUrl(std::string_view url, Document& document, const SiteInfo& selfSite,
                                const SiteInfo& targetSite, std::string_view fileType) {
  ReplaceElementAttribute(LINK_XPATH, HREF_ATTRIBUTE, false, url, document, selfSite, targetSite, fileType, true,
                          false);
}

std::string HtmlEngine::ReplaceLinkUrl(std::string_view url, std::string_view content, const SiteInfo& selfSite,
                                       const SiteInfo& targetSite, std::string_view fileType) {
  return EditText(content, [&](Document& document) { ReplaceLinkUrl(url, document, selfSite, targetSite, fileType); });
}

void HtmlEngine::ReplaceCSSUrl(std::string_view url, Document& document, const SiteInfo& selfSite,
                               const SiteInfo& targetSite) {
  ReplaceElementAttribute(STYLESHEET_XPATH, HREF_ATTRIBUTE, false, url, document, selfSite, targetSite,
                          CSS_EXTENSION, false, true);
}

std::string HtmlEngine::ReplaceCSSUrl(std::string_view url, std::string_view content, const SiteInfo& selfSite,
                                      const SiteInfo& targetSite) {
  return EditText(content, [&](Document& document) { ReplaceCSSUrl(url, document, selfSite, targetSite); });
}

void HtmlEngine::ReplaceScriptUrl(std::string_view url, Document& document, const SiteInfo& selfSite,
                                  const SiteInfo& targetSite) {
  ReplaceElementAttribute(SCRIPT_XPATH, SRC_ATTRIBUTE, false, url, document, selfSite, targetSite, JS_EXTENSION,
                          false, true);
}

std::string HtmlEngine::ReplaceScriptUrl(std::string_view url, std::string_view content, const SiteInfo& selfSite,
                                         const SiteInfo& targetSite) {
  return EditText(content, [&](Document& document) { ReplaceScriptUrl(url, document, selfSite, targetSite); });
}

void HtmlEngine::ReplaceImageUrl(std::string_view url, Document& document, const SiteInfo& selfSite,
                                 const SiteInfo& targetSite) {
  if (UrlParser::IsImageType(url)) {
    ReplaceElementAttribute(IMAGE_XPATH, SRC_ATTRIBUTE, true, url, document, selfSite, targetSite,
                            UrlParser::GetExtensionName(url), false, true);
  } else {
    ReplaceElementAttribute(IMAGE_XPATH, SRC_ATTRIBUTE, false, url, document, selfSite, targetSite,
                            DEFAULT_IMAGE_EXTENSION, false, true);
  }
}

std::string HtmlEngine::ReplaceImageUrl(std::string_view url, std::string_view content, const SiteInfo& selfSite,
                                        const SiteInfo& targetSite) {
  return EditText(content, [&](Document& document) { ReplaceImageUrl(url, document, selfSite, targetSite); });
}

void HtmlEngine::ConvertImageUrlToAbsolute(std::string_view url, Document& document) {
  CovertToAbsolutePath(IMAGE_XPATH, SRC_ATTRIBUTE, url, document);
}

std::string HtmlEngine::ConvertImageUrlToAbsolute(std::string_view url, std::string_view content) {
  return EditText(content, [&](Document& document) { ConvertImageUrlToAbsolute(url, document); });
}

void HtmlEngine::CovertToAbsolutePath(std::string_view xpath, std::string_view attributeName, std::string_view url,
                                      Document& document) {
  const std::vector<HtmlNode> nodes = document.DocumentNode().SelectNodes(xpath);
  if (nodes.empty()) return;
  const std::optional<Uri> page = Uri::TryParse(url);
  if (!page) return;  // nothing resolves against a page URL that does not parse
  for (const HtmlNode& node : nodes) {
    try {
      if (!node.HasAttribute(attributeName)) continue;
      const std::string value = node.GetAttributeValue(attributeName);
      const std::string_view trimmed = TextUtil::Trim(value);
      if (trimmed.empty() || StartsWith(trimmed, SKIP_PREFIX) || StartsWith(trimmed, PROTOCOL_RELATIVE_PREFIX) ||
          (HasScheme(trimmed) && Uri::TryParse(trimmed))) {
        continue;
      }
      SetIfChanged(node, attributeName, value, Uri::Resolve(*page, trimmed).AbsoluteUri());
    } catch (const Platform::Uri::UriFormatException&) {
      // A value that does not resolve stays as it is.
    }
  }
}

std::string HtmlEngine::CovertToAbsolutePath(std::string_view xpath, std::string_view attributeName,
                                             std::string_view url, std::string_view content) {
  return EditText(content, [&](Document& document) { CovertToAbsolutePath(xpath, attributeName, url, document); });
}

void HtmlEngine::ReplaceHtmlCharset(Document& document, std::string_view charset) {
  const HtmlNode root = document.DocumentNode();
  bool changed = false;
  const std::vector<HtmlNode> metas = ContentTypeMetas(root);
  if (!metas.empty()) {
    for (const HtmlNode& meta : metas) {
      if (!TextUtil::EqualsIgnoreCase(TextUtil::Trim(meta.GetAttributeValue(HTTP_EQUIV_ATTRIBUTE)), CONTENT_TYPE)) {
        continue;
      }
      const std::string content = meta.GetAttributeValue(CONTENT_ATTRIBUTE);
      if (content.empty()) continue;
      std::string_view current;
      for (std::string_view piece : TextUtil::Split(content, ';')) {
        std::vector<std::string_view> parts = TextUtil::Split(TextUtil::Trim(piece), '=');
        if (parts.size() == 2 && TextUtil::EqualsIgnoreCase(TextUtil::Trim(parts[0]), CHARSET_ATTRIBUTE)) {
          current = parts[1];
        }
      }
      // An empty current charset ("charset=") names nothing that could be replaced.
      if (current.empty() || TextUtil::EqualsIgnoreCase(current, charset)) continue;
      meta.SetAttributeValue(CONTENT_ATTRIBUTE, ReplaceAll(content, current, charset));
      changed = true;
    }
  } else if (HtmlNode meta = root.SelectSingleNode(CHARSET_META_XPATH)) {
    if (!TextUtil::EqualsIgnoreCase(meta.GetAttributeValue(CHARSET_ATTRIBUTE), charset)) {
      meta.SetAttributeValue(CHARSET_ATTRIBUTE, charset);
      changed = true;
    }
  }
  if (changed) return;
  HtmlNode head = root.SelectSingleNode(HEAD_XPATH);
  if (!head) return;
  HtmlNode meta = document.CreateElement(META_ELEMENT);
  meta.SetAttributeValue(HTTP_EQUIV_ATTRIBUTE, CONTENT_TYPE);
  meta.SetAttributeValue(CONTENT_ATTRIBUTE, std::string(HTML_MEDIA_TYPE) + std::string(charset));
  head.AppendChild(meta);
}

std::string HtmlEngine::ReplaceHtmlCharset(std::string_view content, std::string_view charset) {
  return EditText(content, [&](Document& document) { ReplaceHtmlCharset(document, charset); });
}

void HtmlEngine::AppendHtmlToHead(Document& document, std::string_view html) {
  AppendHtmlToNode(document, html, HEAD_XPATH);
}

std::string HtmlEngine::AppendHtmlToHead(std::string_view content, std::string_view html) {
  return AppendHtmlToNode(content, html, HEAD_XPATH);
}

void HtmlEngine::AppendHtmlToBody(Document& document, std::string_view html) {
  AppendHtmlToNode(document, html, BODY_XPATH);
}

std::string HtmlEngine::AppendHtmlToBody(std::string_view content, std::string_view html) {
  return AppendHtmlToNode(content, html, BODY_XPATH);
}

// The line break and the nodes of `html` go in after the old children: the
// node saves as a re-parse of its joined inner HTML would, without
// serialising and re-parsing the old children (which stay, handles and all).
void HtmlEngine::AppendHtmlToNode(Document& document, std::string_view html, std::string_view xpath) {
  HtmlNode node = document.DocumentNode().SelectSingleNode(xpath);
  if (!node) return;
  if (node.NodeType() != Platform::Html::HtmlNodeType::Element) {
    node.SetInnerHtml(node.InnerHtml() + std::string(Constants::LINE_BREAKER) + std::string(html));
    return;
  }
  node.AppendChild(document.CreateTextNode(Constants::LINE_BREAKER));
  for (const HtmlNode& part : document.ParseFragment(html)) node.AppendChild(part);
}

std::string HtmlEngine::AppendHtmlToNode(std::string_view content, std::string_view html, std::string_view xpath) {
  return EditText(content, [&](Document& document) { AppendHtmlToNode(document, html, xpath); });
}

void HtmlEngine::AppendHtmlNode(Document& document, std::string_view nodeName,
                                const std::vector<std::pair<std::string, std::string>>& properties,
                                std::string_view innerHtml, std::string_view xpath) {
  HtmlNode parent = document.DocumentNode().SelectSingleNode(xpath);
  if (!parent) return;
  HtmlNode element = document.CreateElement(nodeName);
  for (const auto& [name, value] : properties) element.SetAttributeValue(name, value);
  if (!innerHtml.empty()) element.SetInnerHtml(innerHtml);
  parent.AppendChild(element);
}

std::string HtmlEngine::AppendHtmlNode(std::string_view content, std::string_view nodeName,
                                       const std::vector<std::pair<std::string, std::string>>& properties,
                                       std::string_view innerHtml, std::string_view xpath) {
  return EditText(content,
                  [&](Document& document) { AppendHtmlNode(document, nodeName, properties, innerHtml, xpath); });
}

std::string HtmlEngine::GetContentFromHtmlDocument(const Document& document) { return document.Save(); }

}  // namespace Quon::Plenthor::RulesEngine

