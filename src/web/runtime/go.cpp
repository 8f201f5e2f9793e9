#include "quon/web/runtime/go.hpp"

#include "quon/data/common/page_validate.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/web/runtime/constants.hpp"

#include <optional>

namespace Quon::Plenthor::Web {
namespace {

static_assert(Business::Constants::REDIRECT_URL.starts_with(go::Path.substr(1)));
static_assert(Business::Constants::REDIRECT_URL.substr(go::Path.size() - 1) == "?url=");

}  // namespace

std::string go::HomeAddress(const Platform::Web::RequestContext& context) {
  const bool defaultPort = context.Port() == Platform::Uri::Uri::DefaultPort(context.Scheme());
  return context.Scheme() + "://" + context.Host() + (defaultPort ? "" : ":" + std::to_string(context.Port())) + "/";
}

void go::Page_Load(Platform::Web::RequestContext& context, Platform::Web::Response& response) {
  target = std::string(context.Query(QueryName).value_or(""));
  std::optional<Platform::Uri::Uri> address;
  if (!target.empty()) address = Platform::Uri::Uri::TryParse(target);
  if (!address || (address->Scheme() != "http" && address->Scheme() != "https") || address->Host().empty()) {
    response.Clear();
    response.SetStatus(302);
    response.SetLocation(HomeAddress(context));
    response.End();
    return;
  }
  target = address->AbsoluteUri();
  const std::string encoded = DataAccess::Common::PageValidate::HtmlEncode(target);
  const std::string seconds = std::to_string(RefreshSeconds);
  response.Clear();
  response.SetContentType("text/html");
  response.SetCharset("utf-8");
  response.Write("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"robots\" content=\"noindex, "
                 "nofollow\">\n<meta http-equiv=\"refresh\" content=\"" + seconds + ";url=" + encoded +
                 "\">\n<title>Leaving this site</title>\n</head>\n<body>\n<p>You are leaving this site for <a href=\"" +
                 encoded + "\" rel=\"nofollow noopener noreferrer\">" + encoded + "</a>.</p>\n<p>You will be taken "
                 "there in " + seconds + " seconds.</p>\n</body>\n</html>\n");
  response.End();
}

}  // namespace Quon::Plenthor::Web
