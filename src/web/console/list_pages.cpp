#include <algorithm>
#include <filesystem>

#include "console_pages.hpp"
#include "quon/data/business/tables.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "list_pages.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

namespace Bll = DataAccess::Business;
namespace Model = DataAccess::Model;
using Model::DateTime;
using Platform::Sql::DbType;
using Platform::Sql::Parameter;
using Platform::Sql::ParameterDirection;

[[noreturn]] void BadRequest(std::string detail) { throw Platform::Web::HttpError(400, "400 Bad Request", std::move(detail)); }
[[noreturn]] void Gone() {
  throw Platform::Web::HttpError(404, "404 Not Found: the record does not exist (any more).", "a record of the list page is gone");
}

template <class R>
class ListPage : public FramedPage {
 public:
  ListPage(Services& services, const ListDescriptor<R>& descriptor)
      : FramedPage(services, descriptor.Route), d_(descriptor) {}
  std::string TemplateName() const override { return "list"; }

  void Load(PageContext& page, bool isPostBack) override {
    page.View().Set("errorInfo", "");
    page.View().Set("successInfo", "");
    if (!isPostBack) ClearForm(page);
  }

 protected:
  EventMap PageEvents() override {
    return {{"lbEdit_Click", [this](PageContext& page, const std::string& argument) { Edit(page, argument); }},
            {"lbDelete_Click", [this](PageContext& page, const std::string& argument) { Delete(page, argument); }},
            {"lbSubmit_Click", [this](PageContext& page, const std::string&) { Submit(page); }},
            {"lbCancel_Click", [this](PageContext& page, const std::string&) { ClearForm(page); }}};
  }

  void PreRenderPage(PageContext& page) override {
    ViewModel& view = page.View();
    const bool editing = HeldId(page).has_value();
    view.Set("title", d_.Title);
    view.Set("intro", d_.Intro);
    view.Set("heading", editing ? d_.EditHeading : d_.AddHeading);
    view.Set("editing", editing);
    view.Set("familyB", d_.FamilyB);
    Json fields = Json::array();
    for (const auto& field : d_.Fields) {
      fields.push_back(Json{{"name", field.Name},
                            {"label", field.Label},
                            {"text", field.Kind == FieldKind::Text},
                            {"password", field.Kind == FieldKind::Password},
                            {"check", field.Kind == FieldKind::Check},
                            {"required", field.Required},
                            {"help", field.Help},
                            {"value", view.Text(field.Name)},
                            {"checked", view.Checked(field.Name)}});
    }
    view.Set("fields", std::move(fields));
    // The list is read for every answer: the page keeps no copy of it.
    Json headers = Json::array();
    for (const auto& column : d_.Columns) headers.push_back(column.Header);
    Json rows = Json::array();
    for (const R& record : List()) {
      Json cells = Json::array();
      for (const auto& column : d_.Columns) cells.push_back(column.Cell(record, page));
      rows.push_back(Json{{"id", d_.Id(record)}, {"cells", std::move(cells)}, {"held", editing && *HeldId(page) == d_.Id(record)}});
    }
    view.Set("headers", std::move(headers));
    view.Set("empty", rows.empty());
    view.Set("rows", std::move(rows));
  }

 private:
  DataAccess::Utility::ParameterArray SiteParameter() const {
    return {Parameter{"SiteId", DbType::Int, 0, ParameterDirection::Input, SiteId()}};
  }
  std::vector<R> List() const {
    auto parameters = SiteParameter();
    return typename ListDescriptor<R>::Business{}.GetModelList(d_.Condition, parameters);
  }

  // The record of `id` when the page lists it (the current site's).
  std::optional<R> Owned(int id) const {
    auto record = typename ListDescriptor<R>::Business{}.GetModel(id);
    if (!record || record->SiteId != SiteId()) return std::nullopt;
    return record;
  }

  std::optional<int> HeldId(PageContext& page) const {
    if (d_.FamilyB) {
      const std::string text = page.View().Text("hfId");
      if (text.empty()) return std::nullopt;
      const auto id = ParseInt32(text);
      if (!id) BadRequest("an id field that is no integer");
      return *id;
    }
    const Json& state = page.View().State();
    if (!state.is_object() || !state.contains("id")) return std::nullopt;
    return state["id"].get<int>();
  }
  void Hold(PageContext& page, std::optional<int> id) {
    if (d_.FamilyB) return page.View().SetText("hfId", id ? std::to_string(*id) : "");
    Json& state = page.View().State();
    if (!state.is_object()) state = Json::object();
    if (id) state["id"] = *id;
    else state.erase("id");
  }

  static int Argument(const std::string& argument) {
    const auto id = ParseInt32(argument);
    if (!id) BadRequest("an event argument that is no integer");
    return *id;
  }

  void ClearForm(PageContext& page) {
    for (const auto& field : d_.Fields) {
      if (field.Kind == FieldKind::Check) page.View().SetChecked(field.Name, field.DefaultChecked);
      else page.View().SetText(field.Name, field.DefaultText);
    }
    Hold(page, std::nullopt);
  }

  void Fill(PageContext& page, const R& record) {
    for (const auto& field : d_.Fields) {
      if (field.Kind == FieldKind::Check) page.View().SetChecked(field.Name, field.GetChecked(record));
      else if (field.Kind == FieldKind::Password) page.View().SetText(field.Name, "");
      else page.View().SetText(field.Name, field.GetText(record));
    }
  }

  void SiteClear(PageContext& page) { Business::Utilities::CommonHelper::ClearWebCache(page.Request()); }

  void Edit(PageContext& page, const std::string& argument) {
    const int id = Argument(argument);
    const auto record = Owned(id);
    if (!record) {
      if (!d_.FamilyB) Gone();
      // Family B: a record gone (or another site's) leaves the typed text in add mode.
      return Hold(page, std::nullopt);
    }
    Fill(page, *record);
    Hold(page, id);
  }

  void Delete(PageContext& page, const std::string& argument) {
    const int id = Argument(argument);
    if (Owned(id)) {
      typename ListDescriptor<R>::Business{}.Delete(id);
      if (d_.ClearCacheOnDelete) SiteClear(page);
      page.View().Set("successInfo", d_.Deleted);
    }
    if (d_.FamilyB) {
      ClearForm(page);
    } else if (HeldId(page) == id) {
      ClearForm(page);
    }
  }

  void Submit(PageContext& page) {
    ViewModel& view = page.View();
    for (const auto& check : d_.Checks) {
      if (check.Fails(view, page)) return view.Set("errorInfo", check.Message);
    }
    const auto held = HeldId(page);
    R record{};
    std::optional<R> stored;
    if (held) {
      stored = Owned(*held);
      if (!stored) {
        if (!d_.FamilyB) Gone();
        return;  // family B: another site's id, or one gone: nothing is stored
      }
      if (!d_.FamilyB) record = *stored;
      if constexpr (requires { record.UpdatedOn; }) record.UpdatedOn = DateTime::Now();
    }
    record.SiteId = static_cast<int>(SiteId());
    for (const auto& field : d_.Fields) {
      if (field.Kind == FieldKind::Check) field.SetChecked(record, view.Checked(field.Name));
      else if (field.Kind == FieldKind::Password && view.Text(field.Name).empty() && stored) field.SetText(record, field.GetText(*stored));
      else field.SetText(record, field.Trim ? Trimmed(view.Text(field.Name)) : view.Text(field.Name));
    }
    if (d_.BeforeStore) d_.BeforeStore(record, stored.has_value());
    if (held) {
      d_.SetId(record, *held);
      typename ListDescriptor<R>::Business{}.Update(record);
      view.Set("successInfo", d_.Saved);
    } else {
      typename ListDescriptor<R>::Business{}.Add(record);
      view.Set("successInfo", d_.Added);
    }
    if (d_.ClearCacheOnSave) SiteClear(page);
    ClearForm(page);
    if (d_.AfterSave) d_.AfterSave(record, page);
  }

  const ListDescriptor<R>& d_;
};

template <class R>
void MountPage(Services& services, Platform::Web::Router& router, ListDescriptor<R> descriptor) {
  auto shared = std::make_shared<const ListDescriptor<R>>(std::move(descriptor));
  router.Map(shared->Route, [&services, shared](RequestContext& request, Platform::Web::Response& response) {
    ListPage<R> page(services, *shared);
    RunPage(services, page, request, response);
  });
}

}  // namespace

void MountListPages(Services& services, Platform::Web::Router& router) {
  MountPage(services, router, NotUpdatePageDescriptor());
  MountPage(services, router, MultiSiteDescriptor());
  MountPage(services, router, DomainSettingDescriptor());
  MountPage(services, router, ProxyDescriptor());
  MountPage(services, router, CacheServerDescriptor());
  MountPage(services, router, StaticTypeDescriptor());
  MountPage(services, router, NonStaticUrlDescriptor());
}

}  // namespace Quon::Plenthor::Web::Management
