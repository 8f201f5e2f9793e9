// The site page: edits the current site's record, or another site's for super
// administrators and for site administrators linked to it; super
// administrators also add sites with it. It also opens the current site's
// account at the web-analytics service.
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "console_pages.hpp"
#include "quon/common/md5.hpp"
#include "quon/constant/addresses.hpp"
#include "quon/data/business/tables.hpp"
#include "quon/network/http.hpp"
#include "quon/network/http_exception.hpp"
#include "quon/platform/core/ascii.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/uri/form_url_encoding.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/site_data_script.hpp"
#include "quon/web/runtime/site_resolver.hpp"
#include "site_credentials.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

namespace Bll = DataAccess::Business;
namespace Model = DataAccess::Model;
using Business::Constants;
using Business::Utilities::CommonHelper;
using Platform::Ascii::EqualsIgnoreCase;
using Platform::Sql::DbType;
using Platform::Sql::Parameter;
using Platform::Sql::ParameterDirection;

// Query parameters of the page.
constexpr std::string_view kModeParameter = "mode";
constexpr std::string_view kSiteParameter = "site";

constexpr std::string_view kNoRightText = "You have no right to this site.";
constexpr std::string_view kNoSuchSiteText = "There is no such site.";
constexpr std::string_view kOnlySuperText = "Only super administrators add sites.";
constexpr std::string_view kCredentialsText =
    "The analytics account must be the site id and the password, separated by \"|\", or empty.";
constexpr std::string_view kSaveFailedText = "The site was not saved: ";
constexpr std::string_view kSavedText = "The site was saved.";
constexpr std::string_view kPortText = "a port is not a whole number.";
constexpr std::string_view kScriptText = "the site-data script cannot be read (see the log).";
constexpr std::string_view kOtherFailureText = "see the log.";
constexpr std::string_view kEditTitle = "Site";
constexpr std::string_view kAddTitle = "Add a site";

// The analytics account opening.
constexpr std::string_view kAlreadyOpenedText = "This site already has an analytics account.";
constexpr std::string_view kOpeningFailedText = "The analytics account could not be opened.";
// The reply's encoding when the service names none.
constexpr std::string_view kReplyEncoding = "utf-8";
// The service's error replies and their messages.
struct ServiceError {
  std::string_view Code, Message;
};
constexpr ServiceError kServiceErrors[] = {
    {"-1", "The analytics service refused the partner key."},
    {"-2", "The analytics service refused the site's domain name."},
    {"-3", "The analytics service already has an account for this domain."},
    {"-4", "The analytics service could not make the account now; try again later."},
    {"-5", "The analytics service has switched the partner account off."},
};

// A save failure whose text the page may show.
class SaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

int PortOf(const std::string& text) {
  const auto port = ParseInt32(text);
  if (!port) throw SaveError(std::string(kPortText));
  return *port;
}

// The protocol word of a drop-down's choice: its entries are the two words,
// and a post that chose none reads as the first.
std::string ProtocolOf(const std::string& choice) {
  return choice == Constants::HTTPS ? std::string(Constants::HTTPS) : std::string(Constants::HTTP);
}

// The entry a stored protocol selects: the first when it equals the first
// entry's word ignoring case, else the second.
std::string ProtocolChoice(const std::optional<std::string>& stored) {
  return EqualsIgnoreCase(Value(stored), Constants::HTTP) ? std::string(Constants::HTTP) : std::string(Constants::HTTPS);
}

std::optional<Model::SiteSetting> ActiveProfileOf(std::int64_t siteId) {
  DataAccess::Utility::ParameterArray parameters{Parameter{"SiteId", DbType::Int, 0, ParameterDirection::Input, siteId}};
  auto profiles = Bll::SiteSetting{}.GetModelList("SiteId = @SiteId AND IsActive = 1 ORDER BY SettingId", parameters);
  if (profiles.empty()) return std::nullopt;
  return std::move(profiles.front());
}

// Deletes the static copy of `site`'s root page (and its sidecar): the name
// the mirror road gives it in the site's own tree, with the extension of the
// site's active profile, or "html" when it has none. A name that cannot be
// made deletes nothing.
void DeleteRootStaticFile(const Model::Site& site) {
  const auto profile = ActiveProfileOf(site.SiteId);
  const std::string extension =
      profile ? Value(profile->StaticExtension) : std::string(Constants::DEFAULT_FILE_TYPE);
  const std::string root = Business::SiteResolver::SelfSiteOf(site, profile.value_or(Model::SiteSetting{})).UrlString() + "/";
  const std::string file = CommonHelper::GetFullFileName(root, extension);
  if (file.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  std::filesystem::remove(CommonHelper::GetDescriptionFileName(file), ignored);
}

// The host of the site's own address as a URL parser gives it: lower case,
// no port.
std::string HostOf(const RulesEngine::SiteInfo& self) {
  return Platform::Ascii::ToLower(Platform::Uri::Uri::Parse(self.UrlString() + "/").Host());
}

class SiteInfoPage : public FramedPage {
 public:
  explicit SiteInfoPage(Services& services) : FramedPage(services, std::string(Routes::SiteInfo)) {}
  std::string TemplateName() const override { return "site_info"; }

  void Load(PageContext& page, bool isPostBack) override {
    ViewModel& view = page.View();
    RequestContext& request = page.Request();
    editMode_ = 0;
    if (const auto mode = request.Query(kModeParameter); mode && !IsBlank(*mode)) {
      const auto parsed = ParseInt32(*mode);
      if (parsed && (*parsed == 0 || *parsed == 1)) editMode_ = *parsed;
    }
    editSiteId_ = -1;
    if (const auto site = request.Query(kSiteParameter); site && !IsBlank(*site)) editSiteId_ = ParseInt32(*site).value_or(0);
    // The menu marks the entry of the mode.
    route_ = std::string(editMode_ == 1 ? Routes::AddSite : Routes::SiteInfo);
    view.Set("errorInfo", "");
    view.Set("successInfo", "");
    view.SetEntries("selfProtoco", ProtocolEntries());
    view.SetEntries("targetProtoco", ProtocolEntries());
    view.SetEntries("siteStatus", {{"0", "Closed", true}, {"1", "Open", true}});
    // The button's state is not carried between postbacks: set on each.
    if (editMode_ == 1 && !IsSuperAdministrator()) view.SetEnabled("Submit", false);
    if (isPostBack) return;
    ClearForm(page);
    if (editMode_ == 1) {
      view.SetVisible("hlReturn", true);
      if (!IsSuperAdministrator()) view.Set("errorInfo", std::string(kOnlySuperText));
      return;
    }
    std::optional<Model::Site> site;
    if (editSiteId_ == -1) {
      view.SetVisible("hlReturn", false);
      site = Business::CurrentSite::Site(request);
    } else {
      view.SetVisible("hlReturn", true);
      site = Bll::Site{}.GetModel(editSiteId_);
      if (!IsSuperAdministrator() && !LinkedSite()) {
        view.Set("errorInfo", std::string(kNoRightText));
        view.SetVisible("Submit", false);
        return;
      }
    }
    if (!site) {
      view.Set("errorInfo", std::string(kNoSuchSiteText));
      view.SetVisible("Submit", false);
      return;
    }
    Fill(page, *site);
  }

 protected:
  EventMap PageEvents() override {
    return {{"Submit_Click", [this](PageContext& page, const std::string&) { Submit(page); }},
            {"applyCNZZ_Click", [this](PageContext& page, const std::string&) { ApplyCnzz(page); }}};
  }

  void PreRenderPage(PageContext& page) override {
    page.View().Set("title", std::string(editMode_ == 1 ? kAddTitle : kEditTitle));
    page.View().Set("adding", editMode_ == 1);
    page.View().Set("returnHref", std::string(Routes::Main));
  }

 private:
  static std::vector<Platform::Web::ChoiceEntry> ProtocolEntries() {
    return {{std::string(Constants::HTTP), std::string(Constants::HTTP), true},
            {std::string(Constants::HTTPS), std::string(Constants::HTTPS), true}};
  }

  bool IsSuperAdministrator() const { return User().UserType == 0; }

  // Whether the edited site is among the administrator's linked sites.
  bool LinkedSite() const {
    DataAccess::Utility::ParameterArray parameters{
        Parameter{"UserId", DbType::Int, 0, ParameterDirection::Input, std::int64_t(User().UserId)}};
    const auto linked =
        Bll::Site{}.GetModelList("SiteId IN (SELECT SiteId FROM UserSite WHERE UserId = @UserId)", parameters);
    return std::any_of(linked.begin(), linked.end(), [this](const Model::Site& site) { return IsEditedSite(site); });
  }

  bool IsEditedSite(const Model::Site& site) const { return site.SiteId == editSiteId_; }

  // The form holds the current site's record.
  bool HoldsCurrentSite() const { return editMode_ == 0 && (editSiteId_ == -1 || editSiteId_ == SiteId()); }

  static void ClearForm(PageContext& page) {
    ViewModel& view = page.View();
    for (const char* box : {"siteNameBox", "selfChildDomain", "selfRootDomain", "selfSitePort", "targetChildDomain",
                            "targetRootDomain", "targetPort", "siteKeywordsBox", "siteDescriptionBox", "siteIcpBox",
                            "siteEmailBox", "siteQQBox", "CNZZCredentials"}) {
      view.SetText(box, "");
    }
    view.SetChoice("selfProtoco", std::string(Constants::HTTP));
    view.SetChoice("targetProtoco", std::string(Constants::HTTP));
    view.SetChoice("siteStatus", "1");
  }

  static void Fill(PageContext& page, const Model::Site& site) {
    ViewModel& view = page.View();
    view.SetText("siteNameBox", Value(site.SiteName));
    view.SetChoice("selfProtoco", ProtocolChoice(site.SiteProtoco));
    view.SetText("selfChildDomain", Value(site.SiteChildDomain));
    view.SetText("selfRootDomain", Value(site.SiteRootDomain));
    view.SetText("selfSitePort", std::to_string(site.SitePort));
    view.SetChoice("targetProtoco", ProtocolChoice(site.TargetSiteProtoco));
    view.SetText("targetChildDomain", Value(site.TargetSiteChildDomain));
    view.SetText("targetRootDomain", Value(site.TargetSiteRootDomain));
    view.SetText("targetPort", std::to_string(site.TargetSitePort));
    view.SetText("siteKeywordsBox", Value(site.Keyword));
    view.SetText("siteDescriptionBox", Value(site.Description));
    view.SetText("siteIcpBox", Value(site.ICPNumber));
    view.SetText("siteEmailBox", Value(site.Email));
    view.SetText("siteQQBox", Value(site.QQ));
    view.SetText("CNZZCredentials", SiteCredentials::Masked(Value(site.CNZZCredentials)));
    view.SetChoice("siteStatus", site.SiteStatus ? "1" : "0");
  }

  void Submit(PageContext& page) {
    ViewModel& view = page.View();
    const std::string credentials = view.Text("CNZZCredentials");
    if (!credentials.empty() && !SiteCredentials::WellFormed(credentials)) {
      return view.Set("errorInfo", std::string(kCredentialsText));
    }
    const bool allowed = editMode_ == 1 ? IsSuperAdministrator()
                                        : editSiteId_ == -1 || editSiteId_ == SiteId() || HasSiteRight(User(), editSiteId_);
    if (!allowed) return view.Set("errorInfo", std::string(kNoRightText));
    try {
      Model::Site site;
      if (editMode_ == 0) {
        auto stored = Bll::Site{}.GetModel(editSiteId_ == -1 ? SiteId() : editSiteId_);
        if (!stored) return view.Set("errorInfo", std::string(kNoSuchSiteText));
        site = std::move(*stored);
      }
      const Model::Site before = site;
      const std::string targetProtocol = ProtocolOf(view.Choice("targetProtoco"));
      // Compared with the box texts as posted, untrimmed.
      const bool targetChanged =
          editMode_ == 0 && !(EqualsIgnoreCase(Value(before.TargetSiteProtoco), targetProtocol) &&
                              EqualsIgnoreCase(Value(before.TargetSiteChildDomain), view.Text("targetChildDomain")) &&
                              EqualsIgnoreCase(Value(before.TargetSiteRootDomain), view.Text("targetRootDomain")) &&
                              before.TargetSitePort == PortOf(view.Text("targetPort")));

      site.SiteName = view.Text("siteNameBox");
      site.SiteProtoco = ProtocolOf(view.Choice("selfProtoco"));
      site.SiteChildDomain = Trimmed(view.Text("selfChildDomain"));
      site.SiteRootDomain = Trimmed(view.Text("selfRootDomain"));
      site.SitePort = PortOf(view.Text("selfSitePort"));
      site.TargetSiteProtoco = targetProtocol;
      site.TargetSiteChildDomain = Trimmed(view.Text("targetChildDomain"));
      site.TargetSiteRootDomain = Trimmed(view.Text("targetRootDomain"));
      site.TargetSitePort = PortOf(view.Text("targetPort"));
      site.Keyword = view.Text("siteKeywordsBox");
      site.Description = view.Text("siteDescriptionBox");
      site.ICPNumber = view.Text("siteIcpBox");
      site.Email = view.Text("siteEmailBox");
      site.QQ = view.Text("siteQQBox");
      // The masked account as shown keeps the stored one.
      site.CNZZCredentials = SiteCredentials::Posted(credentials, Value(before.CNZZCredentials));
      site.SiteStatus = view.Choice("siteStatus") != "0";
      site.UpdatedOn = Model::DateTime::Now();

      if (editMode_ == 1) return Add(page, site);
      Bll::Site{}.Update(site);
      view.SetText("CNZZCredentials", SiteCredentials::Masked(Value(site.CNZZCredentials)));
      view.Set("successInfo", std::string(kSavedText));
      if (targetChanged) DeleteRootStaticFile(before);
      CommonHelper::ClearWebCache(page.Request(), false);
    } catch (const SaveError& failure) {
      view.Set("errorInfo", std::string(kSaveFailedText) + failure.what());
    } catch (const std::exception& failure) {
      services_.Runtime.Log(std::string("saving a site failed: ") + failure.what());
      view.Set("errorInfo", std::string(kSaveFailedText) + std::string(kOtherFailureText));
    }
  }

  // A new site with its initial data; the script is read first, so a missing
  // or short one adds nothing.
  void Add(PageContext& page, Model::Site& site) {
    std::optional<Business::SiteDataScript> script;
    try {
      script.emplace(Business::SiteDataScript::ForSystemDatabase());
    } catch (const std::exception& failure) {
      services_.Runtime.Log(std::string("adding a site failed: ") + failure.what());
      throw SaveError(std::string(kScriptText));
    }
    const std::int64_t id = Bll::Site{}.Add(site);
    script->AddSiteData(id, Value(User().UserName), Value(User().Password), Constants::DEFAULT_ENCODING);
    page.Redirect(std::string(Routes::Main));
  }

  void ApplyCnzz(PageContext& page) {
    ViewModel& view = page.View();
    try {
      Model::Site site = Business::CurrentSite::Site(page.Request());
      const std::string host = HostOf(Business::CurrentSite::SelfSite(page.Request()));
      if (!Value(site.CNZZCredentials).empty()) return view.Set("errorInfo", std::string(kAlreadyOpenedText));
      const std::string address = Constant::Addresses::CNZZ_INITIALIZATION_URL();
      const std::string partnerKey = Constant::Addresses::CNZZ_KEY();
      if (address.empty() || partnerKey.empty()) {
        throw std::runtime_error("the analytics companion address or partner key is not configured");
      }
      std::string url = Platform::Text::TextUtil::ReplaceAll(address, "{0}", Platform::Uri::FormUrlEncoding::Encode(host));
      url = Platform::Text::TextUtil::ReplaceAll(url, "{1}", Common::Crypto::MD5::EncryptString(host + partnerKey));
      const std::string reply = Network::Http::GetString(url, std::string(kReplyEncoding));
      if (reply.find(SiteCredentials::Separator) != std::string::npos) {
        site.CNZZCredentials = reply;
        Bll::Site{}.Update(site);
        // The box belongs to the current site only when the form holds it.
        if (HoldsCurrentSite()) view.SetText("CNZZCredentials", SiteCredentials::Masked(reply));
        return;
      }
      for (const auto& error : kServiceErrors) {
        if (reply == error.Code) return view.Set("errorInfo", std::string(error.Message));
      }
    } catch (const Network::HttpException& failure) {
      // The address carries the opening key: the log gets the kind of failure only.
      CommonHelper::LogError("opening the analytics account of site " + std::to_string(SiteId()) +
                             " failed: the request failed (kind " + std::to_string(static_cast<int>(failure.Kind())) +
                             ", status " + std::to_string(failure.Status()) + ")");
      view.Set("errorInfo", std::string(kOpeningFailedText));
    } catch (const std::exception& failure) {
      CommonHelper::LogError("opening the analytics account of site " + std::to_string(SiteId()) +
                             " failed: " + failure.what());
      view.Set("errorInfo", std::string(kOpeningFailedText));
    }
  }

  int editMode_ = 0;
  std::int64_t editSiteId_ = -1;
};

}  // namespace

void ServeSiteInfo(Services& services, RequestContext& request, Platform::Web::Response& response) {
  SiteInfoPage page(services);
  RunPage(services, page, request, response);
}

}  // namespace Quon::Plenthor::Web::Management
