#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "console_pages.hpp"
#include "quon/constant/product.hpp"
#include "quon/data/business/tables.hpp"
#include "quon/platform/crypto/password_hash.hpp"
#include "quon/platform/crypto/random_bytes.hpp"
#include "quon/platform/crypto/digest.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/site_data_script.hpp"
#include "quon/web/runtime/verification_code_handler.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

namespace Bll = DataAccess::Business;
using DataAccess::Model::DateTime;
using DataAccess::Model::SiteUser;
using Platform::Sql::DbType;
using Platform::Sql::Parameter;
using Platform::Sql::ParameterDirection;

constexpr std::string_view kWrongCodeText = "The verification code is wrong.";
constexpr std::string_view kNoSuchUserText = "There is no such administrator.";
constexpr std::string_view kWrongPasswordText = "The password is wrong.";
constexpr std::string_view kNoRightText = "You have no right to manage this site.";
constexpr std::string_view kBadTokenText = "The sign-on link is not valid (any more). Please log in.";
constexpr std::string_view kCheckOkText = "OK";
constexpr std::string_view kCheckFailedText = "Not OK";
constexpr int kSitesPerPage = 10;

// The active administrators of a name, the oldest first; the name is bound.
std::vector<SiteUser> UsersNamed(const std::string& name) {
  DataAccess::Utility::ParameterArray parameters{
      Parameter{"UserName", DbType::NVarChar, 0, ParameterDirection::Input, name}};
  return Bll::SiteUser{}.GetModelList("UserName = @UserName AND IsActive = 1 ORDER BY UserId", parameters);
}

void EnterSession(PageContext& page, std::int64_t siteId, const SiteUser& user) {
  page.Request().Session().Rotate();
  page.Request().Session().Set(LoginSessionKey(siteId), user);
}

class LoginPage : public Platform::Web::Page {
 public:
  explicit LoginPage(Services& services) : services_(services) {}
  std::string TemplateName() const override { return "login"; }
  std::string_view ReferrerPolicy() const override { return "no-referrer"; }

  bool Guard(PageContext& page) override {
    siteId_ = Business::CurrentSite::SiteId(page.Request());
    if (LoggedInUser(page.Request(), siteId_)) {
      page.Redirect(std::string(Routes::Main));
      return false;
    }
    return true;
  }

  void Load(PageContext& page, bool isPostBack) override {
    ViewModel& view = page.View();
    view.Set("FailureText", "");
    view.Set("siteNameAlias", std::string(Constant::Product::ProductNameAlias));
    view.Set("siteName", std::string(Constant::Product::ProductName));
    view.Set("sCodeBaidu", AnalyticsSnippet(page));
    view.Set("picture", std::string(Business::VerificationCodeHandler::Path) + "?" +
                            std::string(Business::VerificationCodeHandler::QueryName) + "=" + std::string(kCodeName) + "&n=" +
                            Platform::Crypto::ToHex(Platform::Crypto::RandomBytes(8)));
    if (!isPostBack) {
      view.SetText("username", "");
      view.SetText("password", "");
      view.SetText("verificationCode", "");
      const auto returnUrl = page.Request().Query("ReturnUrl");
      view.SetText("ReturnUrl", std::string(returnUrl.value_or("")));
      const auto name = page.Request().Query("user");
      const auto token = page.Request().Query("token");
      if (name && token && !name->empty() && !token->empty()) SignOn(page, std::string(*name), std::string(*token));
    }
    view.SetText("password", "");  // never echoed
  }

  EventMap Events() override {
    return {{"ImgBtnLoginClick", [this](PageContext& page, const std::string&) { LogIn(page); }}};
  }

 private:
  void Fail(PageContext& page, std::string_view message) { page.View().Set("FailureText", std::string(message)); }

  void SignOn(PageContext& page, const std::string& name, const std::string& token) {
    const auto users = UsersNamed(name);
    if (users.empty()) return Fail(page, kNoSuchUserText);
    const SiteUser& user = users.front();
    if (Value(user.UserName) != name || !TokenHolds(services_.Secret, user, siteId_, token)) return Fail(page, kBadTokenText);
    if (!HasSiteRight(user, siteId_)) return Fail(page, kNoRightText);
    EnterSession(page, siteId_, user);
    page.Redirect(std::string(Routes::Main));
  }

  void LogIn(PageContext& page) {
    RequestContext& request = page.Request();
    ViewModel& view = page.View();
    // The answer goes at every attempt, before it is compared: one picture, one try.
    const std::any stored = request.Session().Get(CodeSessionKey());
    request.Session().Remove(CodeSessionKey());
    const auto* answer = std::any_cast<int>(&stored);
    if (answer == nullptr || std::to_string(*answer) != view.Text("verificationCode")) return Fail(page, kWrongCodeText);
    view.SetText("verificationCode", "");

    const std::string name = Trimmed(view.Text("username"));
    const auto users = UsersNamed(name);
    if (users.empty()) return Fail(page, kNoSuchUserText);
    SiteUser user = users.front();
    const std::string typed(request.Form("password").value_or(""));
    if (Value(user.UserName) != name || !Platform::Crypto::PasswordHash::Verify(typed, Value(user.Password))) {
      return Fail(page, kWrongPasswordText);
    }
    if (!HasSiteRight(user, siteId_)) return Fail(page, kNoRightText);

    user.LastLoginIP = request.RemoteAddress();
    user.LastLoginOn = NextLoginTime(user);
    if (Platform::Crypto::PasswordHash::NeedsRehash(Value(user.Password))) {
      user.Password = Platform::Crypto::PasswordHash::Hash(typed);
    }
    Bll::SiteUser{}.Update(user);
    EnterSession(page, siteId_, user);

    std::string target(request.Query("ReturnUrl").value_or(""));
    if (target.empty()) target = view.Text("ReturnUrl");
    target = LocalReturnUrl(request, target);
    page.Redirect(target.empty() ? std::string(Routes::Main) : target);
  }

  Services& services_;
  std::int64_t siteId_ = 0;
};

class MainPage : public FramedPage {
 public:
  explicit MainPage(Services& services) : FramedPage(services, std::string(Routes::Main)) {}
  std::string TemplateName() const override { return "main"; }

  void Load(PageContext& page, bool isPostBack) override {
    page.View().Set("errorInfo", "");
    if (!isPostBack) page.View().State() = Json{{"page", 0}};
  }

 protected:
  EventMap PageEvents() override {
    return {
        {"SiteList_PageIndexChanging",
         [](PageContext& page, const std::string& argument) {
           const auto index = ParseInt32(argument);
           if (!index || *index < 0) throw Platform::Web::HttpError(400, "400 Bad Request", "a page index");
           page.View().State()["page"] = *index;
         }},
        {"SiteList_SelectedIndexChanged", [this](PageContext& page, const std::string& argument) {
           SwitchSite(services_, page, SiteId(), User(), argument);
         }},
    };
  }

  void PreRenderPage(PageContext& page) override {
    ViewModel& view = page.View();
    view.Set("title", "Sites");
    const auto sites = ManagedSites(User(), SiteId());
    const int count = static_cast<int>(sites.size());
    const int pages = std::max(1, (count + kSitesPerPage - 1) / kSitesPerPage);
    int index = view.State().is_object() ? view.State().value("page", 0) : 0;
    index = std::clamp(index, 0, pages - 1);
    view.State() = Json{{"page", index}};
    Json rows = Json::array();
    for (int i = index * kSitesPerPage; i < std::min(count, (index + 1) * kSitesPerPage); ++i) {
      const auto& site = sites[static_cast<std::size_t>(i)];
      rows.push_back(Json{{"SiteId", site.SiteId},
                          {"SiteName", Value(site.SiteName)},
                          {"Address", ConsoleAddress(site)},
                          {"Target", Value(site.TargetSiteProtoco) + "://" +
                                         (Value(site.TargetSiteChildDomain).empty() ? "" : Value(site.TargetSiteChildDomain) + ".") +
                                         Value(site.TargetSiteRootDomain)},
                          {"Description", SignOnLink(services_.Secret, site, User())},
                          {"linkable", Value(site.SiteProtoco) == "http" || Value(site.SiteProtoco) == "https"}});
    }
    view.Set("rows", std::move(rows));
    view.Set("empty", count == 0);
    Json pager = Json::array();
    if (pages > 1) {
      for (int p = 0; p < pages; ++p) pager.push_back(Json{{"index", p}, {"number", p + 1}, {"current", p == index}});
    }
    view.Set("paged", pages > 1);
    view.Set("pager", std::move(pager));
    view.Set("writeCheck", CheckWritePermission(page));
    view.Set("readCheck", CheckReadPermission(page));
  }

 private:
  std::string CheckWritePermission(PageContext& page) {
    try {
      const std::filesystem::path folder = Business::Configurations::DataFolder();
      const std::filesystem::path file = folder / (Platform::Crypto::ToHex(Platform::Crypto::RandomBytes(16)) + ".tmp");
      {
        std::ofstream out(file);
        out << "write check\n";
        if (!out) throw std::runtime_error("cannot write " + file.string());
      }
      std::this_thread::sleep_for(services_.Options.WriteCheckWait);
      std::filesystem::remove(file);
      return std::string(kCheckOkText);
    } catch (const std::exception& e) {
      page.View().Set("errorInfo", "The data folder is not writable.");
      services_.Runtime.Log(std::string("write check: ") + e.what());
      return std::string(kCheckFailedText);
    }
  }

  std::string CheckReadPermission(PageContext& page) {
    try {
      const auto dialect = Platform::Sql::DialectOf(services_.Runtime.Database().connectionString());
      if (!dialect) throw std::runtime_error("no dialect");
      std::ifstream in(Business::SiteDataScript::PathOf(*dialect), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.eof() && !in.good()) throw std::runtime_error("cannot read the site-data script");
      if (text.empty()) throw std::runtime_error("the site-data script is empty");
      return std::string(kCheckOkText);
    } catch (const std::exception& e) {
      page.View().Set("errorInfo", "The share folder is not readable.");
      services_.Runtime.Log(std::string("read check: ") + e.what());
      return std::string(kCheckFailedText);
    }
  }
};

}  // namespace

void ServeLogin(Services& services, RequestContext& request, Platform::Web::Response& response) {
  LoginPage page(services);
  RunPage(services, page, request, response);
}

void ServeMain(Services& services, RequestContext& request, Platform::Web::Response& response) {
  MainPage page(services);
  RunPage(services, page, request, response);
}

}  // namespace Quon::Plenthor::Web::Management
