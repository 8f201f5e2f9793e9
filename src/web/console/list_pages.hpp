#pragma once

// What each list page fills into the two list-page families: its form,
// ordered checks, list condition (binding the site id), cache clearing,
// messages and special steps. Private to the console library; the tests
// read the descriptors too.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console_pages.hpp"
#include "quon/data/business/tables.hpp"

namespace Quon::Plenthor::Web::Management {

// Text and Password boxes, multi-line TextArea boxes, check boxes, Choice
// drop-downs and Radio lists (both hold the selected entry's value).
enum class FieldKind { Text, Password, Check, TextArea, Choice, Radio };

template <class R>
struct ListField {
  std::string Name, Label;
  FieldKind Kind = FieldKind::Text;
  bool Required = false;  // shown as required; the checks decide
  bool Trim = false;      // stored trimmed
  // What ClearForm puts in: the text, the check, or (Choice, Radio) the
  // value to select ("": the first entry).
  std::string DefaultText;
  bool DefaultChecked = false;
  // ClearForm leaves what the control shows.
  bool KeepOnClear = false;
  std::string Help;
  // Choice and Radio: the fixed entries, set on every request...
  std::vector<Platform::Web::ChoiceEntry> Entries;
  // ... or entries bound on the first request and in every ClearForm (and
  // kept in the page state in between), for the current site.
  std::function<std::vector<Platform::Web::ChoiceEntry>(std::int64_t siteId)> BindEntries;
  // Text, Password, TextArea, Choice and Radio read and write text; a
  // setter may throw (an unchecked parse): the request then ends on the
  // error page and nothing is stored.
  std::function<std::string(const R&)> GetText;
  std::function<void(R&, std::string)> SetText;
  std::function<bool(const R&)> GetChecked;
  std::function<void(R&, bool)> SetChecked;
};

struct ListCheck {
  std::function<bool(const ViewModel&, PageContext&)> Fails;
  std::string Message;
  std::string GlobalMessage = {};  // in the global mode; "": Message
};

template <class R>
struct ListColumn {
  std::string Header;
  // {"text": …} and, for a link, "href".
  std::function<Json(const R&, PageContext&)> Cell;
};

// A further link button in every row (besides edit and delete); its event
// argument is the row's id, and it runs only for a row the page lists.
template <class R>
struct RowAction {
  std::string Event, Label;
  std::function<void(const R&, PageContext&)> Run;
};

// The texts of one mode of a page.
struct ListWording {
  std::string Title, Intro, Added, Saved, Deleted, AddHeading, EditHeading;
};

// The two lists of a page with a global mode, as links (the current bold).
struct ModeLinks {
  std::string SiteHref, SiteText, GlobalHref, GlobalText;
};

template <class R>
struct ListDescriptor {
  using Business = DataAccess::Business::Bll<R>;
  std::string Route, Title, Intro;
  // Further routes of the same page (the global mode's).
  std::vector<std::string> MoreRoutes;
  bool FamilyB = false;  // the id in the hidden field IdField, else in the page state
  std::string IdField = "hfId";
  std::vector<ListField<R>> Fields;
  std::vector<ListCheck> Checks;  // in order; the first failing one shows its message
  std::function<int(const R&)> Id;
  std::function<void(R&, int)> SetId;
  std::string Condition;  // with @SiteId (in the global mode: GlobalCondition)
  bool ClearCacheOnSave = true, ClearCacheOnDelete = true;
  std::string Added, Saved, Deleted, AddHeading, EditHeading;
  std::function<void(R&, bool isEdit)> BeforeStore;
  std::function<void(const R&, PageContext&)> AfterSave;  // the record with its id
  std::vector<ListColumn<R>> Columns;

  // The global mode, derived from the request on every request; none: the
  // page has only the site mode. The global mode has its own wording,
  // condition and messages.
  std::function<bool(const RequestContext&)> IsGlobal;
  std::optional<ListWording> Global;
  std::string GlobalCondition;
  std::optional<ModeLinks> Links;
  // Whether the page lists `record` (edit, delete, save of a held id and the
  // row actions reach only such rows); none: the current site's records.
  std::function<bool(const R&, std::int64_t siteId, bool global)> Lists;
  // A save or delete in the global mode empties the whole web cache.
  bool FullClearInGlobalMode = false;
  // ClearForm (after a save or delete, and cancel) empties the whole web cache.
  bool FullClearOnClearForm = false;
  // Family B: a save of a held id loads the record first (fields without a
  // control keep their stored values).
  bool LoadOnSave = false;

  // Runs on every request before any event, and again before the answer is
  // rendered.
  std::function<void(PageContext&, bool global)> OnLoad, BeforeRender;
  // The record that the first request shows in edit mode; none: add mode.
  std::function<std::optional<R>(PageContext&)> OpenOn;
  // Runs after the form was filled from a record.
  std::function<void(const R&, PageContext&)> AfterFill;
  // Sets what the mode decides on the record being saved (after the fields).
  std::function<void(R&, bool global)> SetMode;
  // Runs just before the record's own Add or Update (after the checks).
  std::function<void(const R&, std::int64_t siteId)> BeforeSave;
  // Help paragraphs under the heading; EditHelp replaces the first one in
  // the answer to an edit.
  std::vector<std::string> Help;
  std::function<std::string(const R&)> EditHelp;
  std::vector<RowAction<R>> RowActions;
};

ListDescriptor<DataAccess::Model::NotUpdatePage> NotUpdatePageDescriptor();
ListDescriptor<DataAccess::Model::MultiSite> MultiSiteDescriptor();
ListDescriptor<DataAccess::Model::DomainSetting> DomainSettingDescriptor();
ListDescriptor<DataAccess::Model::Proxy> ProxyDescriptor();
ListDescriptor<DataAccess::Model::CacheServer> CacheServerDescriptor();
ListDescriptor<DataAccess::Model::StaticType> StaticTypeDescriptor();
ListDescriptor<DataAccess::Model::NonStaticUrl> NonStaticUrlDescriptor();

// The setting profiles of the current site.
ListDescriptor<DataAccess::Model::SiteSetting> SiteSettingDescriptor();

// The rule pages.
ListDescriptor<DataAccess::Model::DeleteRule> DeleteRuleDescriptor();
ListDescriptor<DataAccess::Model::ReplaceRule> ReplaceRuleDescriptor();
ListDescriptor<DataAccess::Model::RedirectRule> RedirectRuleDescriptor();
ListDescriptor<DataAccess::Model::NodeRule> NodeRuleDescriptor();
ListDescriptor<DataAccess::Model::TranslateRule> TranslateRuleDescriptor();
ListDescriptor<DataAccess::Model::UrlEncodingRule> UrlEncodingRuleDescriptor();
ListDescriptor<DataAccess::Model::ContentExtractionRule> ContentExtractionRuleDescriptor();
ListDescriptor<DataAccess::Model::InternalSiteSearch> InternalSiteSearchDescriptor();
ListDescriptor<DataAccess::Model::TitleOriginalRule> TitleOriginalRuleDescriptor();

// The list mode of the replace-rule page from its query value: true only
// for the word "true" in any case, with white space around allowed.
bool ParseListMode(std::optional<std::string_view> value);

}  // namespace Quon::Plenthor::Web::Management
