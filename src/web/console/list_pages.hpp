#pragma once

// What each site list page fills into the two list-page families: its form,
// ordered checks, list condition (binding the site id), cache clearing,
// messages and special steps. Private to the console library; the tests
// read the descriptors too.

#include <functional>
#include <string>
#include <vector>

#include "console_pages.hpp"
#include "quon/data/business/tables.hpp"

namespace Quon::Plenthor::Web::Management {

enum class FieldKind { Text, Password, Check };

template <class R>
struct ListField {
  std::string Name, Label;
  FieldKind Kind = FieldKind::Text;
  bool Required = false;  // shown as required; the checks decide
  bool Trim = false;      // stored trimmed
  std::string DefaultText;
  bool DefaultChecked = false;
  std::string Help;
  std::function<std::string(const R&)> GetText;
  std::function<void(R&, std::string)> SetText;
  std::function<bool(const R&)> GetChecked;
  std::function<void(R&, bool)> SetChecked;
};

struct ListCheck {
  std::function<bool(const ViewModel&, PageContext&)> Fails;
  std::string Message;
};

template <class R>
struct ListColumn {
  std::string Header;
  // {"text": …} and, for a link, "href".
  std::function<Json(const R&, PageContext&)> Cell;
};

template <class R>
struct ListDescriptor {
  using Business = DataAccess::Business::Bll<R>;
  std::string Route, Title, Intro;
  bool FamilyB = false;  // the id in the hidden field "hfId", else in the page state
  std::vector<ListField<R>> Fields;
  std::vector<ListCheck> Checks;  // in order; the first failing one shows its message
  std::function<int(const R&)> Id;
  std::function<void(R&, int)> SetId;
  std::string Condition;  // with @SiteId
  bool ClearCacheOnSave = true, ClearCacheOnDelete = true;
  std::string Added, Saved, Deleted, AddHeading, EditHeading;
  std::function<void(R&, bool isEdit)> BeforeStore;
  std::function<void(const R&, PageContext&)> AfterSave;
  std::vector<ListColumn<R>> Columns;
};

ListDescriptor<DataAccess::Model::NotUpdatePage> NotUpdatePageDescriptor();
ListDescriptor<DataAccess::Model::MultiSite> MultiSiteDescriptor();
ListDescriptor<DataAccess::Model::DomainSetting> DomainSettingDescriptor();
ListDescriptor<DataAccess::Model::Proxy> ProxyDescriptor();
ListDescriptor<DataAccess::Model::CacheServer> CacheServerDescriptor();
ListDescriptor<DataAccess::Model::StaticType> StaticTypeDescriptor();
ListDescriptor<DataAccess::Model::NonStaticUrl> NonStaticUrlDescriptor();

}  // namespace Quon::Plenthor::Web::Management
