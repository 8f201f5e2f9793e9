#include "quon/rules/extract_engine.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quon/platform/html/html_document.hpp"
#include "quon/platform/html/html_node.hpp"
#include "quon/platform/text/text_util.hpp"

namespace Quon::Plenthor::RulesEngine {

namespace {

using Platform::Html::HtmlDocument;
using Platform::Html::HtmlNode;
using Platform::Html::HtmlNodeType;
using Platform::Text::TextUtil;

constexpr std::string_view kFeedRoot = "rss";
constexpr std::string_view kFeedChannel = "channel";
constexpr std::string_view kFormElement = "form";
constexpr std::size_t kMaxEntityName = 32;
constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendCodePoint(std::string& out, unsigned long value) {
  const bool valid = value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
  TextUtil::AppendUtf8(out, valid ? static_cast<char32_t>(value) : kReplacementCharacter);
}

// Reads the character reference at `text[at]` ("&"), appending what it
// stands for; returns the number of bytes read, 0 when it is none.
std::size_t DecodeReference(std::string_view text, std::size_t at, std::string& out) {
  // Only a short run can hold a reference: never scan far for its ";".
  std::size_t end = text.substr(0, at + kMaxEntityName + 2).find(';', at + 1);
  if (end == std::string_view::npos) return 0;
  std::string_view body = text.substr(at + 1, end - at - 1);
  if (body.empty() || body.size() > kMaxEntityName) return 0;
  if (body[0] == '#') {
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return 0;
    unsigned long value = 0;
    for (char c : digits) {
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return 0;
      value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    AppendCodePoint(out, value);
    return end - at + 1;
  }
  const std::string name(body);
  const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
  if (entity == nullptr) return 0;
  AppendCodePoint(out, entity->value);
  return end - at + 1;
}

// `text` with numeric and named character references decoded; anything
// that is no known reference stays as written.
void AppendDecoded(std::string_view text, std::string& out) {
  std::size_t from = 0;
  for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', from)) {
    out.append(text.substr(from, at - from));
    std::size_t used = DecodeReference(text, at, out);
    if (used == 0) {
      out.push_back('&');
      used = 1;
    }
    from = at + used;
  }
  out.append(text.substr(from));
}

// The text below `node` (or of it, for a text node): text nodes decoded in
// document order; comments, declarations and stray end tags left out.
std::string TextOf(const HtmlNode& node) {
  std::string out;
  std::vector<HtmlNode> pending{node};
  while (!pending.empty()) {
    HtmlNode current = pending.back();
    pending.pop_back();
    switch (current.NodeType()) {
      case HtmlNodeType::Text:
        AppendDecoded(current.InnerText(), out);
        break;
      case HtmlNodeType::Document:
      case HtmlNodeType::Element:
        for (HtmlNode child = current.LastChild(); child; child = child.PreviousSibling()) pending.push_back(child);
        break;
      default:
        break;
    }
  }
  return out;
}

void InitXml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlCtxtFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

bool NameIs(const xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && node->name != nullptr &&
         name == reinterpret_cast<const char*>(node->name);
}

// Text and CDATA below `node` in document order; entity references (never
// substituted) are not entered.
std::string XmlTextOf(const xmlNode* node) {
  std::string out;
  std::vector<const xmlNode*> pending{node};
  while (!pending.empty()) {
    const xmlNode* current = pending.back();
    pending.pop_back();
    if (current->type == XML_TEXT_NODE || current->type == XML_CDATA_SECTION_NODE) {
      if (current->content != nullptr) out.append(reinterpret_cast<const char*>(current->content));
    } else if (current->type == XML_ELEMENT_NODE) {
      std::vector<const xmlNode*> children;
      for (const xmlNode* child = current->children; child != nullptr; child = child->next) children.push_back(child);
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  }
  return out;
}

// The HTML text of the feed's channel; std::nullopt-like empty flag through
// `found` when the feed has no channel. Throws ExtractException for text
// that is not well-formed XML.
std::string FeedHtml(std::string_view content, bool& found) {
  found = false;
  if (content.size() > static_cast<std::size_t>(INT_MAX)) throw ExtractException("feed too large to parse");
  InitXml();
  std::unique_ptr<xmlParserCtxt, XmlCtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::bad_alloc();
  std::unique_ptr<xmlDoc, XmlDocFree> doc(xmlCtxtReadMemory(
      ctxt.get(), content.data(), static_cast<int>(content.size()), nullptr, "UTF-8",
      XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc || !ctxt->wellFormed) throw ExtractException("feed is not well-formed XML");
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr || !NameIs(root, kFeedRoot)) return {};
  for (const xmlNode* child = root->children; child != nullptr; child = child->next) {
    if (NameIs(child, kFeedChannel)) {
      found = true;
      return XmlTextOf(child);
    }
  }
  return {};
}

ExtractResult Extract(std::string_view content, const ExtractRule& rule) {
  ExtractResult result;
  result.Name = rule.RuleName;
  std::string html;
  if (rule.DataType == ExtractDataType::Html) {
    html = std::string(content);
  } else if (rule.DataType == ExtractDataType::RSS) {
    bool found = false;
    html = FeedHtml(content, found);
    if (!found) return result;
  } else {
    return result;
  }

  const HtmlDocument document = HtmlDocument::Parse(std::move(html), ExtractEngine::ExtractionParseOptions());
  const std::vector<HtmlNode> nodes = document.DocumentNode().SelectNodes(rule.Expression);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (rule.ExtractCount > 0 && i >= static_cast<std::size_t>(rule.ExtractCount)) break;
    const HtmlNode& node = nodes[i];
    if (rule.AttributeName.empty()) {
      result.Values.push_back(rule.ExtractText ? TextOf(node) : node.InnerHtml());
    } else if (node.HasAttribute(rule.AttributeName)) {
      result.Values.push_back(node.GetAttributeValue(rule.AttributeName));
    }
    if (!rule.ChildRules.empty()) {
      const std::string inner = node.InnerHtml();
      std::vector<ExtractResult>& children = result.ChildResults[static_cast<int>(i)];
      for (const ExtractRule& child : rule.ChildRules) children.push_back(Extract(inner, child));
    }
  }
  return result;
}

}  // namespace

ExtractResult ExtractEngine::ExecuteRule(std::string_view content, const ExtractRule& rule) {
  return Extract(content, rule);
}

const Platform::Html::ParseOptions& ExtractEngine::ExtractionParseOptions() {
  static const Platform::Html::ParseOptions options = [] {
    Platform::Html::ParseOptions o;
    o.SetFlags(kFormElement, Platform::Html::ElementFlag::None);
    return o;
  }();
  return options;
}

}  // namespace Quon::Plenthor::RulesEngine
