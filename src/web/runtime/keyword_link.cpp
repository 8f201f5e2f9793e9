#include "quon/web/runtime/keyword_link.hpp"

#include "quon/data/common/page_validate.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/constants.hpp"

namespace Quon::Plenthor::Web::Business {

static_assert(KeywordLink::Separator == Constants::HTML_SPACE);

std::string KeywordLink::Build(std::string_view keyword, std::string_view staticExtension) {
  using DataAccess::Common::PageValidate;
  const std::string address = std::string(Constants::SLASH) + std::string(Constants::SEARCH_PAGE_START) +
                              RulesEngine::UrlParser::EncryptString(keyword) + std::string(Constants::DOT) +
                              std::string(staticExtension);
  return "<a href=\"" + PageValidate::HtmlEncode(address) + "\">" + PageValidate::HtmlEncode(keyword) + "</a>";
}

}  // namespace Quon::Plenthor::Web::Business
