#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Web::Business {

// The link of one keyword into the site's search page, as keyword boards and
// the search page's related keywords show it:
//   <a href="/so_<UrlParser::EncryptString(keyword)>.<staticExtension>">HtmlEncode(keyword)</a>
// The keyword is the text as extracted (character references already
// decoded); its link text and the address are HTML-encoded (& < > " '), so
// a keyword never adds markup. UnaccessibleHandler::DecodeSearchWord reads
// the keyword back from the address. Links are joined with Separator.
class KeywordLink {
 public:
  static constexpr std::string_view Separator = "&nbsp;";  // Constants::HTML_SPACE

  static std::string Build(std::string_view keyword, std::string_view staticExtension);
};

}  // namespace Quon::Plenthor::Web::Business
