#include "declared_charset.hpp"

#include "quon/platform/core/ascii.hpp"
#include "quon/platform/html/html_document.hpp"

#include <vector>

namespace Quon::Plenthor::Network::Detail {
namespace {

using Platform::Ascii::EqualsIgnoreCase;
using Platform::Html::HtmlDocument;
using Platform::Html::HtmlNode;
using Platform::Html::HtmlNodeType;

// Meta elements that declare a Content-Type; the attribute value is compared
// as written, blanks included.
constexpr const char* kContentTypeMetas =
    "//meta[translate(@http-equiv,'CONTENT-TYPE','content-type')='content-type']";
constexpr const char* kCharsetMeta = "//meta[@charset]";

std::string_view TrimSpace(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// The charset of a meta content value such as "text/html; charset=gbk": of
// the ";"-separated pieces (trimmed), one that splits at "=" into exactly
// two parts, the first being "charset" in any case. "" when none does.
std::string CharsetOfContent(std::string_view content) {
  std::string charset;
  std::size_t start = 0;
  while (start <= content.size()) {
    const std::size_t end = std::min(content.find(';', start), content.size());
    const std::string_view piece = TrimSpace(content.substr(start, end - start));
    const auto equals = piece.find('=');
    if (equals != std::string_view::npos && piece.find('=', equals + 1) == std::string_view::npos &&
        EqualsIgnoreCase(piece.substr(0, equals), "charset")) {
      charset = piece.substr(equals + 1);
    }
    start = end + 1;
  }
  return charset;
}

}  // namespace

std::string DeclaredCharset(std::string_view text) {
  const HtmlDocument document = HtmlDocument::Parse(std::string(text));
  const HtmlNode root = document.DocumentNode();

  const HtmlNode first = root.FirstChild();
  if (first.NodeType() == HtmlNodeType::Declaration && first.Name() == "xml" && first.HasAttribute("encoding")) {
    return first.GetAttributeValue("encoding");
  }

  const std::vector<HtmlNode> metas = root.SelectNodes(kContentTypeMetas);
  if (!metas.empty()) {
    std::string charset;
    for (const HtmlNode& meta : metas) {
      const std::string content = meta.GetAttributeValue("content");
      if (content.empty()) continue;
      // Later declarations replace earlier ones: the last in the page wins.
      if (std::string found = CharsetOfContent(content); !found.empty()) charset = std::move(found);
    }
    return charset;
  }
  return root.SelectSingleNode(kCharsetMeta).GetAttributeValue("charset");
}

}  // namespace Quon::Plenthor::Network::Detail
