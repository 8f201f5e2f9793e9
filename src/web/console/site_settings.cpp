// The setting profiles of the current site: family B with the profile's own
// steps (the page opens on the active profile, a save loads the stored
// profile, one active profile per site).
#include <string>
#include <vector>

#include "list_fields.hpp"
#include "list_pages.hpp"
#include "quon/web/runtime/current_site.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

namespace Model = DataAccess::Model;
using namespace Fields;
using Platform::Web::ChoiceEntry;

// What a cleared form shows in the cache-time box (seconds).
constexpr std::string_view kDefaultCacheTime = "3600";
constexpr std::size_t kMaxStaticExtension = 10;

std::vector<ChoiceEntry> ActiveEntries(bool inactiveEnabled) {
  return {{"0", "Inactive", inactiveEnabled}, {"1", "Active", true}};
}

std::vector<ChoiceEntry> WorkModes() {
  return {{"0", "Encoded file names"}, {"1", "Folders only (file names dropped)"}, {"2", "Unchanged file names"}};
}

template <class R>
ListField<R> TrimmedField(ListField<R> field) {
  field.Trim = true;
  return field;
}
template <class R>
ListField<R> Kept(ListField<R> field) {
  field.KeepOnClear = true;
  return field;
}
template <class R>
ListField<R> Defaulted(ListField<R> field, std::string value) {
  field.DefaultText = std::move(value);
  return field;
}

// Part of every static file's name: 1 to 10 ASCII letters or digits.
bool IsStaticExtension(std::string_view text) {
  if (text.empty() || text.size() > kMaxStaticExtension) return false;
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

ListDescriptor<Model::SiteSetting> SiteSettingDescriptor() {
  using R = Model::SiteSetting;
  ListDescriptor<R> d;
  d.Route = std::string(Routes::SiteSettings);
  d.Title = "Setting profiles";
  d.Intro = "Named sets of this site's settings; the active one is what the site uses.";
  d.FamilyB = true;
  d.IdField = "hfSettingId";
  d.LoadOnSave = true;
  auto active = Kept(YesNo<R>("IsActive", "State", &R::IsActive, "Inactive", "Active"));
  active.Help = "The active profile stays active until another one is saved as active.";
  auto cacheTime = TrimmedField(Integer<R>("tbCacheTime", "Cache time (seconds)", &R::CacheExpireTime, std::string(kDefaultCacheTime),
                                      "the cache time must be a whole number of seconds."));
  cacheTime.Required = true;
  auto extension = Kept(TrimmedField(Text<R>("tbStaticExtension", "Static file extension", &R::StaticExtension, true)));
  extension.Help = "1 to 10 letters or digits, e.g. html";
  auto cookies = Text<R>("tbCookieString", "Cookie string", &R::CookieString, false, FieldKind::TextArea);
  auto workMode = Defaulted(Choice<R>("workMode", "Work mode", &R::WorkMode, WorkModes()), "0");
  d.Fields = {TrimmedField(Text<R>("tbName", "Name", &R::Name, true)),
              active,
              cacheTime,
              TrimmedField(Text<R>("tbCharset", "Charset", &R::Charset, true)),
              extension,
              TrimmedField(Text<R>("tbInternalSearchTemplate", "Search template", &R::InternalSearchTemplate, true)),
              TrimmedField(Text<R>("tbForbiddenFileType", "Forbidden file types", &R::ForbiddenFileType)),
              TrimmedField(Text<R>("tbCustomInternalLinkKeyword", "Internal link keywords", &R::CustomInternalLinkKeyword)),
              workMode,
              Check<R>("cbIsCollectImage", "Collect images", &R::CollectImage),
              Check<R>("cbFakeOriginalContent", "Reword content", &R::FakeOriginalContent),
              Check<R>("cbFakeOriginalTitle", "Reword titles", &R::FakeOriginalTitle),
              Kept(YesNo<R>("EnableBillboard", "Keyword boards", &R::EnableBillboard)),
              Kept(YesNo<R>("SupportPandomain", "Wildcard domains", &R::SupportPandomain)),
              Kept(YesNo<R>("EnableErrorLog", "Error log", &R::EnableErrorLog)),
              Defaulted(YesNo<R>("convertToRecirectLink", "Outbound links through the redirect page", &R::ConvertToRedirectLink), "0"),
              Kept(YesNo<R>("UseProxy", "Use proxies", &R::UseProxy)),
              Kept(YesNo<R>("SycIECookie", "Send the cookie string", &R::SynchronizeIECookie)),
              Defaulted(YesNo<R>("enableStatisticalCode", "Statistics code", &R::EnableStatisticalCode), "1"),
              cookies,
              TrimmedField(Text<R>("tbHeadCode", "Head code", &R::HeadCode, false, FieldKind::TextArea)),
              TrimmedField(Text<R>("tbBodyCode", "Body code", &R::BodyCode, false, FieldKind::TextArea))};
  d.Checks = {Blank("tbName", "Enter the profile's name."),
              Blank("tbCacheTime", "Enter the cache time."),
              Blank("tbCharset", "Enter the charset."),
              Blank("tbStaticExtension", "Enter the static file extension."),
              {[](const ViewModel& view, PageContext&) { return !IsStaticExtension(Management::Trimmed(view.Text("tbStaticExtension"))); },
               "The static file extension must be 1 to 10 letters or digits.", {}},
              Blank("tbInternalSearchTemplate", "Enter the search template.")};
  d.Id = [](const R& r) { return r.SettingId; };
  d.SetId = [](R& r, int id) { r.SettingId = id; };
  d.Condition = "SiteId = @SiteId ORDER BY SettingId";
  // Opens on the active profile, in edit mode.
  d.OpenOn = [](PageContext& page) { return Business::CurrentSite::SiteSetting(page.Request()); };
  // An active profile cannot be switched off here.
  d.AfterFill = [](const R& r, PageContext& page) { page.View().SetEntries("IsActive", ActiveEntries(!r.IsActive)); };
  // One active profile: the site's others are switched off, their UpdatedOn
  // as it was.
  d.AfterSave = [](const R& saved, PageContext&) {
    if (!saved.IsActive) return;
    const DataAccess::Business::Bll<R> settings;
    DataAccess::Utility::ParameterArray parameters{
        Platform::Sql::Parameter{"SiteId", Platform::Sql::DbType::Int, 0, Platform::Sql::ParameterDirection::Input,
                                 std::int64_t(saved.SiteId)},
        Platform::Sql::Parameter{"SettingId", Platform::Sql::DbType::Int, 0, Platform::Sql::ParameterDirection::Input,
                                 std::int64_t(saved.SettingId)}};
    for (R other : settings.GetModelList("SiteId = @SiteId AND SettingId <> @SettingId", parameters)) {
      other.IsActive = false;
      settings.Update(other);
    }
  };
  d.AddHeading = "Add a setting profile";
  d.EditHeading = "Edit the setting profile";
  d.Columns = {TextColumn<R>("Name", &R::Name), YesNoColumn<R>("Active", &R::IsActive), TextColumn<R>("Charset", &R::Charset),
               TextColumn<R>("Static extension", &R::StaticExtension), NumberColumn<R>("Cache time", &R::CacheExpireTime),
               EntryColumn<R>("Work mode", &R::WorkMode, WorkModes())};
  return d;
}

}  // namespace Quon::Plenthor::Web::Management
