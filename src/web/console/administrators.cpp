#include <algorithm>

#include "console_pages.hpp"
#include "quon/data/business/tables.hpp"
#include "quon/platform/crypto/password_hash.hpp"
#include "quon/platform/web/http_error.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

namespace Bll = DataAccess::Business;
using DataAccess::Model::DateTime;
using DataAccess::Model::SiteUser;
using Platform::Crypto::PasswordHash;
using Platform::Sql::DbType;
using Platform::Sql::Parameter;
using Platform::Sql::ParameterDirection;

constexpr std::string_view kOwnHeading = "My profile";
constexpr std::string_view kAddHeading = "Add an administrator";
constexpr std::string_view kEditHeading = "Edit an administrator";
constexpr std::string_view kWrongOldPasswordText = "The old password is wrong.";
constexpr std::string_view kOwnMismatchText = "The new password and its confirmation differ.";
constexpr std::string_view kOtherMismatchText = "The password and its confirmation differ.";
constexpr std::string_view kNoRightText = "Only super administrators manage other administrators.";
constexpr std::string_view kSavedText = "Saved.";

DataAccess::Utility::ParameterArray UserParameter(std::int64_t userId) {
  return {Parameter{"UserId", DbType::Int, 0, ParameterDirection::Input, userId}};
}

[[noreturn]] void BadRequest(std::string detail) {
  throw Platform::Web::HttpError(400, "400 Bad Request", std::move(detail));
}

class AdministratorsPage : public FramedPage {
 public:
  explicit AdministratorsPage(Services& services) : FramedPage(services, std::string(Routes::Administrators)) {}
  std::string TemplateName() const override { return "administrators"; }

  void Load(PageContext& page, bool isPostBack) override {
    page.View().Set("errorInfo", "");
    page.View().Set("successInfo", "");
    // The fixed choices are offered on every answer, so that an event that
    // does not rebind them (the type's postback) still shows them.
    Entries(page);
    if (!isPostBack) ShowOwnProfile(page);
    for (const char* box : {"tbOldPassword", "tbNewPassword", "tbConfirmPassword"}) {
      // Password boxes are read from the post once and never echoed.
      posted_[box] = page.View().Text(box);
      page.View().SetText(box, "");
    }
  }

 protected:
  EventMap PageEvents() override {
    return {
        {"UserType_SelectedIndexChanged",
         [this](PageContext& page, const std::string&) {
           SetBlock(page, "manageSite", page.View().Choice("UserType") == "1");
           if (page.View().Choice("UserType") == "1") {
             BindSiteList(page);
             page.View().SetCheckedValues("SiteList", {});
           }
           SetBlock(page, "managerList", false);
           SetBlock(page, "oldPassword", false);
         }},
        {"lbSubmit_Click", [this](PageContext& page, const std::string&) { Submit(page); }},
        {"lbAddNewUser_Click",
         [this](PageContext& page, const std::string&) {
           if (!IsSuper(page)) return;
           ClearForm(page);
           page.View().SetVisible("lbAddNewUser", false);
           page.View().SetVisible("lbCancel", true);
           page.View().Set("lbEditType", std::string(kAddHeading));
           SetBlock(page, "oldPassword", false);
           Mode(page) = "";
         }},
        {"lbCancel_Click",
         [this](PageContext& page, const std::string&) {
           ClearForm(page);
           ShowOwnProfile(page);
         }},
        {"lbEditUser_Click",
         [this](PageContext& page, const std::string& argument) {
           if (!IsSuper(page)) return;
           const auto id = ParseInt32(argument);
           if (!id || *id == User().UserId) BadRequest("an administrator id");
           Mode(page) = std::to_string(*id);
           ShowUser(page, *id);
         }},
    };
  }

  void PreRenderPage(PageContext& page) override {
    ViewModel& view = page.View();
    view.Set("title", "Administrators");
    if (!view.Get("lbEditType").is_string()) {
      const Json& mode = ModeValue(page);
      view.Set("lbEditType", std::string(mode.is_null() ? kOwnHeading : mode == "" ? kAddHeading : kEditHeading));
    }
    // The site list and the other administrators are read for every answer.
    if (view.Visible("manageSite")) BindSiteList(page);
    Json users = Json::array();
    if (view.Visible("managerList")) {
      auto parameters = UserParameter(User().UserId);
      for (const auto& user : Bll::SiteUser{}.GetModelList("UserId <> @UserId ORDER BY UserId", parameters)) {
        users.push_back(Json{{"UserId", user.UserId},
                             {"UserName", Value(user.UserName)},
                             {"Name", Value(user.Name)},
                             {"UserType", std::string(user.UserType == 0 ? "Super administrator" : "Site administrator")},
                             {"IsActive", std::string(user.IsActive ? "Active" : "Inactive")},
                             {"LastLoginOn", user.LastLoginOn ? user.LastLoginOn->ToString() : ""}});
      }
    }
    view.Set("users", std::move(users));
    view.Set("noUsers", view.Get("users").empty());
    view.Set("mode", ModeValue(page));
  }

 private:
  static void SetBlock(PageContext& page, std::string_view block, bool shown) { page.View().SetVisible(block, shown); }

  Json& Mode(PageContext& page) {
    Json& state = page.View().State();
    if (!state.is_object()) state = Json::object();
    return state["mode"];
  }
  const Json& ModeValue(PageContext& page) {
    Json& state = page.View().State();
    if (!state.is_object()) state = Json::object();
    if (!state.contains("mode")) state["mode"] = nullptr;
    return state["mode"];
  }

  bool IsSuper(PageContext& page) {
    const auto self = Bll::SiteUser{}.GetModel(User().UserId);
    if (self && self->UserType == 0) return true;
    page.View().Set("errorInfo", std::string(kNoRightText));
    return false;
  }

  void BindSiteList(PageContext& page) {
    std::vector<Platform::Web::ChoiceEntry> entries;
    for (const auto& site : Bll::Site{}.GetModelList("1 = 1 ORDER BY SiteId")) {
      entries.push_back({std::to_string(site.SiteId), Value(site.SiteName) + " (" + ConsoleAddress(site) + ")", true});
    }
    page.View().SetEntries("SiteList", std::move(entries));
  }

  void Fill(PageContext& page, const SiteUser& user) {
    ViewModel& view = page.View();
    view.SetText("tbUserName", Value(user.UserName));
    view.SetText("tbName", Value(user.Name));
    view.SetText("tbEmail", Value(user.Email));
    view.SetText("tbMobilePhone", Value(user.MobilePhone));
    view.SetChoice("UserType", user.UserType == 1 ? "1" : "0");
    view.SetChoice("IsActive", user.IsActive ? "1" : "0");
  }

  void Entries(PageContext& page) {
    page.View().SetEntries("UserType", {{"0", "Super administrator", true}, {"1", "Site administrator", true}});
    page.View().SetEntries("IsActive", {{"0", "Inactive", true}, {"1", "Active", true}});
  }

  void ShowOwnProfile(PageContext& page) {
    ViewModel& view = page.View();
    const auto self = Bll::SiteUser{}.GetModel(User().UserId);
    if (!self) throw Platform::Web::HttpError(404, "404 Not Found", "the logged-in administrator is gone");
    Entries(page);
    Fill(page, *self);
    view.SetEnabled("UserType", false);
    view.SetEnabled("IsActive", false);
    view.SetVisible("lbCancel", false);
    SetBlock(page, "oldPassword", true);
    Json& state = view.State();
    if (state.is_object()) state.erase("mode");
    const bool super = self->UserType == 0;
    SetBlock(page, "managerList", super);
    SetBlock(page, "manageSite", false);
    view.SetVisible("lbAddNewUser", super);
    view.Set("lbEditType", std::string(kOwnHeading));
  }

  void ClearForm(PageContext& page) {
    ViewModel& view = page.View();
    for (const char* box : {"tbUserName", "tbName", "tbEmail", "tbMobilePhone"}) view.SetText(box, "");
    Entries(page);
    view.SetChoice("IsActive", "1");
    view.SetChoice("UserType", "0");
    view.SetEntries("SiteList", {});
    view.SetCheckedValues("SiteList", {});
    SetBlock(page, "manageSite", false);
    SetBlock(page, "managerList", false);
    SetBlock(page, "oldPassword", true);
    view.SetVisible("lbAddNewUser", true);
    view.SetVisible("lbCancel", false);
    view.SetEnabled("UserType", true);
    view.SetEnabled("IsActive", true);
    if (view.State().is_object()) view.State().erase("mode");
  }

  void ShowUser(PageContext& page, int id) {
    const auto user = Bll::SiteUser{}.GetModel(id);
    if (!user) throw Platform::Web::HttpError(404, "404 Not Found", "no such administrator");
    ViewModel& view = page.View();
    Entries(page);
    Fill(page, *user);
    view.SetVisible("lbCancel", true);
    view.SetVisible("lbAddNewUser", false);
    view.SetEnabled("UserType", true);
    view.SetEnabled("IsActive", true);
    if (user->UserType == 0) {
      SetBlock(page, "manageSite", false);
    } else {
      SetBlock(page, "manageSite", true);
      BindSiteList(page);
      std::vector<std::string> checked;
      auto parameters = UserParameter(id);
      for (const auto& link : Bll::UserSite{}.GetModelList("UserId = @UserId", parameters)) {
        checked.push_back(std::to_string(link.SiteId));
      }
      view.SetCheckedValues("SiteList", checked);
    }
    SetBlock(page, "managerList", false);
    SetBlock(page, "oldPassword", false);
    view.Set("lbEditType", std::string(kEditHeading));
  }

  void Fail(PageContext& page, std::string_view message) { page.View().Set("errorInfo", std::string(message)); }

  void Submit(PageContext& page) {
    ViewModel& view = page.View();
    const std::string oldPassword = posted_["tbOldPassword"], newPassword = posted_["tbNewPassword"],
                      confirmation = posted_["tbConfirmPassword"];
    const Json& mode = ModeValue(page);
    if (mode.is_null()) {
      auto self = Bll::SiteUser{}.GetModel(User().UserId);
      if (!self) throw Platform::Web::HttpError(404, "404 Not Found", "the logged-in administrator is gone");
      if (!oldPassword.empty() || !newPassword.empty() || !confirmation.empty()) {
        if (!PasswordHash::Verify(oldPassword, Value(self->Password))) return Fail(page, kWrongOldPasswordText);
        if (newPassword != confirmation) return Fail(page, kOwnMismatchText);
        // An empty new box sets no password.
        if (!newPassword.empty()) self->Password = PasswordHash::Hash(newPassword);
      }
      self->UserName = view.Text("tbUserName");
      self->Name = view.Text("tbName");
      self->Email = view.Text("tbEmail");
      self->MobilePhone = view.Text("tbMobilePhone");
      self->UpdatedOn = DateTime::Now();
      Bll::SiteUser{}.Update(*self);
      ClearForm(page);
      ShowOwnProfile(page);
      view.Set("successInfo", std::string(kSavedText));
      return;
    }
    if (!IsSuper(page)) return;
    const bool adding = mode == "";
    if (newPassword != confirmation) return Fail(page, kOtherMismatchText);
    SiteUser user;
    if (!adding) {
      const auto id = ParseInt32(mode.get<std::string>());
      if (!id) BadRequest("an administrator id in the state");
      const auto loaded = Bll::SiteUser{}.GetModel(*id);
      if (!loaded) throw Platform::Web::HttpError(404, "404 Not Found", "no such administrator");
      user = *loaded;
      user.UpdatedOn = DateTime::Now();
    }
    user.UserName = view.Text("tbUserName");
    user.Name = view.Text("tbName");
    if (!newPassword.empty()) user.Password = PasswordHash::Hash(newPassword);
    user.Email = view.Text("tbEmail");
    user.MobilePhone = view.Text("tbMobilePhone");
    user.UserType = view.Choice("UserType") == "1" ? 1 : 0;
    user.IsActive = view.Choice("IsActive") != "0";
    if (adding) {
      user.UserId = Bll::SiteUser{}.Add(user);
    } else {
      Bll::SiteUser{}.Update(user);
    }
    if (user.UserType == 1) {
      auto parameters = UserParameter(user.UserId);
      for (const auto& link : Bll::UserSite{}.GetModelList("UserId = @UserId", parameters)) {
        Bll::UserSite{}.Delete(link.UserId, link.SiteId);
      }
      for (const auto& value : view.CheckedValues("SiteList")) {
        const auto siteId = ParseInt32(value);
        if (!siteId) continue;
        DataAccess::Model::UserSite link;
        link.UserId = user.UserId;
        link.SiteId = *siteId;
        Bll::UserSite{}.Add(link);
      }
    }
    ClearForm(page);
    ShowOwnProfile(page);
    view.Set("successInfo", std::string(kSavedText));
  }

  std::map<std::string, std::string> posted_;
};

}  // namespace

void ServeAdministrators(Services& services, RequestContext& request, Platform::Web::Response& response) {
  AdministratorsPage page(services);
  RunPage(services, page, request, response);
}

}  // namespace Quon::Plenthor::Web::Management
