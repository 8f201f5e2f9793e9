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

bool IsChoice(FieldKind kind) { return kind == FieldKind::Choice || kind == FieldKind::Radio; }

template <class R>
class ListPage : public FramedPage {
 public:
  ListPage(Services& services, const ListDescriptor<R>& descriptor, std::string route)
      : FramedPage(services, std::move(route)), d_(descriptor) {}
  std::string TemplateName() const override { return "list"; }

  void Load(PageContext& page, bool isPostBack) override {
    global_ = d_.IsGlobal && d_.IsGlobal(page.Request());
    page.View().Set("errorInfo", "");
    page.View().Set("successInfo", "");
    for (const auto& field : d_.Fields) {
      if (!field.Entries.empty()) page.View().SetEntries(field.Name, field.Entries);
      else if (field.BindEntries && isPostBack) RestoreEntries(page, field.Name);
    }
    if (!isPostBack) {
      ResetForm(page, true);
      if (d_.OpenOn) {
        if (const auto record = d_.OpenOn(page)) {
          Fill(page, *record);
          Hold(page, d_.Id(*record));
        }
      }
    }
    if (d_.OnLoad) d_.OnLoad(page, global_);
  }

 protected:
  EventMap PageEvents() override {
    EventMap events{{"lbEdit_Click", [this](PageContext& page, const std::string& argument) { Edit(page, argument); }},
                    {"lbDelete_Click", [this](PageContext& page, const std::string& argument) { Delete(page, argument); }},
                    {"lbSubmit_Click", [this](PageContext& page, const std::string&) { Submit(page); }},
                    {"lbCancel_Click", [this](PageContext& page, const std::string&) { ClearForm(page); }}};
    for (const auto& action : d_.RowActions) {
      events.emplace(action.Event, [this, &action](PageContext& page, const std::string& argument) {
        const auto record = Owned(Argument(argument));
        if (!record) {
          if (!d_.FamilyB) Gone();
          return;
        }
        action.Run(*record, page);
      });
    }
    return events;
  }

  void PreRenderPage(PageContext& page) override {
    if (d_.BeforeRender) d_.BeforeRender(page, global_);
    ViewModel& view = page.View();
    const bool editing = HeldId(page).has_value();
    const ListWording wording = Wording();
    view.Set("title", wording.Title);
    view.Set("intro", wording.Intro);
    view.Set("heading", editing ? wording.EditHeading : wording.AddHeading);
    view.Set("editing", editing);
    view.Set("familyB", d_.FamilyB);
    view.Set("idField", d_.IdField);
    if (d_.FamilyB) view.Set("idValue", view.Text(d_.IdField));
    std::vector<std::string> help = d_.Help;
    if (editHelp_ && !help.empty()) help.front() = *editHelp_;
    view.Set("hasHelp", !help.empty());
    view.Set("help", help);
    view.Set("hasModeLinks", d_.Links.has_value());
    if (d_.Links) {
      view.Set("modeLinks", Json::array({Json{{"href", d_.Links->SiteHref}, {"text", d_.Links->SiteText}, {"current", !global_}},
                                         Json{{"href", d_.Links->GlobalHref}, {"text", d_.Links->GlobalText}, {"current", global_}}}));
    }
    const Json controls = view.TemplateData()["c"];
    Json fields = Json::array();
    for (const auto& field : d_.Fields) {
      Json shown{{"name", field.Name},
                 {"label", field.Label},
                 {"text", field.Kind == FieldKind::Text},
                 {"password", field.Kind == FieldKind::Password},
                 {"check", field.Kind == FieldKind::Check},
                 {"textarea", field.Kind == FieldKind::TextArea},
                 {"choice", field.Kind == FieldKind::Choice},
                 {"radio", field.Kind == FieldKind::Radio},
                 {"required", field.Required},
                 {"help", field.Help},
                 {"value", view.Text(field.Name)},
                 {"checked", view.Checked(field.Name)}};
      if (IsChoice(field.Kind)) {
        const Json* control = controls.contains(field.Name) ? &controls[field.Name] : nullptr;
        shown["entries"] = control && control->contains("entries") ? (*control)["entries"] : Json::array();
      }
      fields.push_back(std::move(shown));
    }
    view.Set("fields", std::move(fields));
    // The list is read for every answer: the page keeps no copy of it.
    Json headers = Json::array();
    for (const auto& column : d_.Columns) headers.push_back(column.Header);
    Json rows = Json::array();
    for (const R& record : List()) {
      Json cells = Json::array();
      for (const auto& column : d_.Columns) cells.push_back(column.Cell(record, page));
      Json actions = Json::array();
      for (const auto& action : d_.RowActions) {
        actions.push_back(Json{{"event", action.Event}, {"label", action.Label}, {"id", d_.Id(record)}});
      }
      rows.push_back(Json{{"id", d_.Id(record)},
                          {"cells", std::move(cells)},
                          {"actions", std::move(actions)},
                          {"held", editing && *HeldId(page) == d_.Id(record)}});
    }
    view.Set("headers", std::move(headers));
    view.Set("empty", rows.empty());
    view.Set("rows", std::move(rows));
  }

 private:
  ListWording Wording() const {
    if (global_ && d_.Global) return *d_.Global;
    return {d_.Title, d_.Intro, d_.Added, d_.Saved, d_.Deleted, d_.AddHeading, d_.EditHeading};
  }

  DataAccess::Utility::ParameterArray SiteParameter() const {
    return {Parameter{"SiteId", DbType::Int, 0, ParameterDirection::Input, SiteId()}};
  }
  std::vector<R> List() const {
    auto parameters = SiteParameter();
    return typename ListDescriptor<R>::Business{}.GetModelList(global_ ? d_.GlobalCondition : d_.Condition, parameters);
  }

  // The record of `id` when the page lists it (by default the current site's).
  std::optional<R> Owned(int id) const {
    auto record = typename ListDescriptor<R>::Business{}.GetModel(id);
    if (!record) return std::nullopt;
    if (d_.Lists) return d_.Lists(*record, SiteId(), global_) ? record : std::nullopt;
    if constexpr (requires { record->SiteId; }) {
      if (record->SiteId == SiteId()) return record;
    }
    return std::nullopt;
  }

  std::optional<int> HeldId(PageContext& page) const {
    if (d_.FamilyB) {
      const std::string text = page.View().Text(d_.IdField);
      if (text.empty()) return std::nullopt;
      const auto id = ParseInt32(text);
      if (!id) BadRequest("an id field that is no integer");
      return *id;
    }
    const Json& state = page.View().State();
    if (!state.is_object() || !state.contains("id")) return std::nullopt;
    return state["id"].template get<int>();
  }
  void Hold(PageContext& page, std::optional<int> id) {
    if (d_.FamilyB) return page.View().SetText(d_.IdField, id ? std::to_string(*id) : "");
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

  // Entries bound for the current site, kept in the page state until the
  // next bind (as the page showed them).
  void BindEntries(PageContext& page, const ListField<R>& field) {
    std::vector<Platform::Web::ChoiceEntry> entries = field.BindEntries(SiteId());
    Json kept = Json::array();
    for (const auto& entry : entries) kept.push_back(Json::array({entry.Value, entry.Text}));
    Json& state = page.View().State();
    if (!state.is_object()) state = Json::object();
    state["bound"][field.Name] = std::move(kept);
    page.View().SetEntries(field.Name, std::move(entries));
  }
  void RestoreEntries(PageContext& page, const std::string& name) {
    const Json& state = page.View().State();
    std::vector<Platform::Web::ChoiceEntry> entries;
    if (state.is_object() && state.contains("bound") && state["bound"].contains(name)) {
      for (const auto& entry : state["bound"][name]) entries.push_back({entry[0].template get<std::string>(), entry[1].template get<std::string>()});
    }
    page.View().SetEntries(name, std::move(entries));
  }
  std::string FirstEntry(PageContext& page, const ListField<R>& field) const {
    if (!field.Entries.empty()) return field.Entries.front().Value;
    const Json& state = page.View().State();
    if (state.is_object() && state.contains("bound") && state["bound"].contains(field.Name) && !state["bound"][field.Name].empty()) {
      return state["bound"][field.Name][0][0].template get<std::string>();
    }
    return "";
  }

  // The form's defaults and add mode; `initial` (the first request) also
  // sets the controls that ClearForm keeps.
  void ResetForm(PageContext& page, bool initial) {
    for (const auto& field : d_.Fields) {
      if (field.BindEntries) BindEntries(page, field);
      if (field.KeepOnClear && !initial) continue;
      if (field.Kind == FieldKind::Check) page.View().SetChecked(field.Name, field.DefaultChecked);
      else if (IsChoice(field.Kind)) page.View().SetChoice(field.Name, field.DefaultText.empty() ? FirstEntry(page, field) : field.DefaultText);
      else page.View().SetText(field.Name, field.DefaultText);
    }
    Hold(page, std::nullopt);
  }
  void ClearForm(PageContext& page) {
    ResetForm(page, false);
    if (d_.FullClearOnClearForm) Business::Utilities::CommonHelper::ClearWebCache(page.Request(), false);
  }

  void Fill(PageContext& page, const R& record) {
    for (const auto& field : d_.Fields) {
      if (field.Kind == FieldKind::Check) page.View().SetChecked(field.Name, field.GetChecked(record));
      else if (field.Kind == FieldKind::Password) page.View().SetText(field.Name, "");
      else if (IsChoice(field.Kind)) page.View().SetChoice(field.Name, field.GetText(record));
      else page.View().SetText(field.Name, field.GetText(record));
    }
    if (d_.AfterFill) d_.AfterFill(record, page);
  }

  // After a change: the whole web cache in the global mode of a page that
  // asks for it, else the current site's entries when the page clears.
  void AfterChange(PageContext& page, bool clears) {
    if (global_ && d_.FullClearInGlobalMode) Business::Utilities::CommonHelper::ClearWebCache(page.Request(), false);
    else if (clears) Business::Utilities::CommonHelper::ClearWebCache(page.Request());
  }

  void Edit(PageContext& page, const std::string& argument) {
    const int id = Argument(argument);
    const auto record = Owned(id);
    if (!record) {
      if (!d_.FamilyB) Gone();
      // Family B: a record gone (or one the page does not list) leaves the
      // typed text in add mode.
      return Hold(page, std::nullopt);
    }
    Fill(page, *record);
    Hold(page, id);
    if (d_.EditHelp) editHelp_ = d_.EditHelp(*record);
  }

  void Delete(PageContext& page, const std::string& argument) {
    const int id = Argument(argument);
    if (Owned(id)) {
      typename ListDescriptor<R>::Business{}.Delete(id);
      AfterChange(page, d_.ClearCacheOnDelete);
      page.View().Set("successInfo", Wording().Deleted);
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
      if (check.Fails(view, page)) return view.Set("errorInfo", global_ && !check.GlobalMessage.empty() ? check.GlobalMessage : check.Message);
    }
    const auto held = HeldId(page);
    R record{};
    std::optional<R> stored;
    if (held) {
      stored = Owned(*held);
      if (!stored) {
        if (!d_.FamilyB) Gone();
        return;  // family B: an id the page does not list, or one gone: nothing is stored
      }
      if (!d_.FamilyB || d_.LoadOnSave) record = *stored;
      if constexpr (requires { record.UpdatedOn; }) record.UpdatedOn = DateTime::Now();
    }
    if constexpr (requires { record.SiteId; }) record.SiteId = static_cast<int>(SiteId());
    for (const auto& field : d_.Fields) {
      if (field.Kind == FieldKind::Check) field.SetChecked(record, view.Checked(field.Name));
      else if (IsChoice(field.Kind)) field.SetText(record, view.Choice(field.Name));
      else if (field.Kind == FieldKind::Password && view.Text(field.Name).empty() && stored) field.SetText(record, field.GetText(*stored));
      else field.SetText(record, field.Trim ? Trimmed(view.Text(field.Name)) : view.Text(field.Name));
    }
    if (d_.SetMode) d_.SetMode(record, global_);
    if (d_.BeforeStore) d_.BeforeStore(record, stored.has_value());
    if (d_.BeforeSave) d_.BeforeSave(record, SiteId());
    const ListWording wording = Wording();
    if (held) {
      d_.SetId(record, *held);
      typename ListDescriptor<R>::Business{}.Update(record);
      view.Set("successInfo", wording.Saved);
    } else {
      d_.SetId(record, typename ListDescriptor<R>::Business{}.Add(record));
      view.Set("successInfo", wording.Added);
    }
    if (d_.AfterSave) d_.AfterSave(record, page);
    AfterChange(page, d_.ClearCacheOnSave);
    ClearForm(page);
  }

  const ListDescriptor<R>& d_;
  bool global_ = false;
  std::optional<std::string> editHelp_;
};

template <class R>
void MountPage(Services& services, Platform::Web::Router& router, ListDescriptor<R> descriptor) {
  auto shared = std::make_shared<const ListDescriptor<R>>(std::move(descriptor));
  std::vector<std::string> routes{shared->Route};
  routes.insert(routes.end(), shared->MoreRoutes.begin(), shared->MoreRoutes.end());
  for (const std::string& route : routes) {
    router.Map(route, [&services, shared, route](RequestContext& request, Platform::Web::Response& response) {
      ListPage<R> page(services, *shared, route);
      RunPage(services, page, request, response);
    });
  }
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
  MountPage(services, router, SiteSettingDescriptor());
  MountPage(services, router, DeleteRuleDescriptor());
  MountPage(services, router, ReplaceRuleDescriptor());
  MountPage(services, router, RedirectRuleDescriptor());
  MountPage(services, router, NodeRuleDescriptor());
  MountPage(services, router, TranslateRuleDescriptor());
  MountPage(services, router, UrlEncodingRuleDescriptor());
  MountPage(services, router, ContentExtractionRuleDescriptor());
  MountPage(services, router, InternalSiteSearchDescriptor());
  MountPage(services, router, TitleOriginalRuleDescriptor());
}

}  // namespace Quon::Plenthor::Web::Management
