// The statistics viewer of the current site at the web-analytics service.
#include "console_pages.hpp"
#include "quon/constant/addresses.hpp"
#include "quon/constant/settings.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/uri/form_url_encoding.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "site_credentials.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

// What the page shows while the site has no account (or the service's
// address is not configured).
constexpr std::string_view kCodeInitialText =
    "This site has no analytics account yet: open one on the site page.";

class CnzzViewPage : public FramedPage {
 public:
  explicit CnzzViewPage(Services& services) : FramedPage(services, std::string(Routes::CnzzView)) {}
  std::string TemplateName() const override { return "cnzz_view"; }

  void Load(PageContext& page, bool) override {
    const auto site = Business::CurrentSite::Site(page.Request());
    const std::string credentials = Value(site.CNZZCredentials);
    const std::string address = Constant::Addresses::CNZZ_LOGIN_URL();
    if (address.empty() || !SiteCredentials::WellFormed(credentials)) return;
    const auto [id, password] = SiteCredentials::Parts(credentials);
    using Platform::Uri::FormUrlEncoding;
    std::string url = Platform::Text::TextUtil::ReplaceAll(address, "{0}", FormUrlEncoding::Encode(id));
    viewerUrl_ = Platform::Text::TextUtil::ReplaceAll(url, "{1}", FormUrlEncoding::Encode(password));
    viewerOrigin_ = Constant::Settings::Current()->CnzzCompanionAddress;
  }

  std::vector<std::string> FrameSources() const override {
    if (viewerUrl_.empty()) return {};
    return {viewerOrigin_};
  }

 protected:
  EventMap PageEvents() override { return {}; }

  void PreRenderPage(PageContext& page) override {
    page.View().Set("title", "Statistics");
    page.View().Set("code", std::string(kCodeInitialText));
    page.View().Set("viewerUrl", viewerUrl_);
  }

 private:
  std::string viewerUrl_, viewerOrigin_;
};

}  // namespace

void ServeCnzzView(Services& services, RequestContext& request, Platform::Web::Response& response) {
  CnzzViewPage page(services);
  RunPage(services, page, request, response);
}

}  // namespace Quon::Plenthor::Web::Management
