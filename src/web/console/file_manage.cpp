// The cached-page editor: FileManage opens, saves or drops the memcached
// entries of one mirrored page of the current site; FileManageReal, shown in
// its frame, holds the page text for editing. Every memcached call here is a
// checked one, so a cache failure ends on the error page and is never taken
// for "not cached", "saved" or "deleted".

#include "console_pages.hpp"
#include "quon/platform/core/ascii.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/text/encoding.hpp"
#include "quon/platform/uri/form_url_encoding.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/page_store.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

using Business::Constants;
using Platform::Memcache::MemcacheClient;
using Platform::Uri::Uri;

constexpr std::string_view kNotAnAddressText = "This is not an absolute address (scheme, host and path).";
constexpr std::string_view kNotThisSiteText = "This is not an address of this site: its host must be the site's own.";
constexpr std::string_view kNotCachedText =
    "This page is not cached (pages kept as static files never are); it is fetched on its next visit.";
constexpr std::string_view kDeletedText = "The cached page was deleted; its next visit fetches it again.";
constexpr std::string_view kSavedText = "Saved: the next visit of the page shows the edited text.";
constexpr std::string_view kNoTextText =
    "The edited text did not reach the server (the editor needs scripts); nothing was saved.";
constexpr std::string_view kGoneText = "The cached page is gone (it expired or was deleted meanwhile); open it again.";
// The two values of fileContent: the editor's class in the markup.
constexpr std::string_view kEditorShown = "editor";
constexpr std::string_view kEditorHidden = "editor hidden";
// The address parameter of the editor frame.
constexpr std::string_view kAddressParameter = "url";

std::string Suffixed(const std::string& key, std::string_view suffix) { return key + std::string(suffix); }

[[noreturn]] void PageGone(const std::string& key, std::string_view what) {
  throw Platform::Web::HttpError(409, std::string(kGoneText), "the cached page " + key + " has no " + std::string(what));
}

Platform::Text::Encoding EncodingOf(const std::string& key, const std::string& charset) {
  const auto encoding = Platform::Text::Encoding::Find(charset);
  if (!encoding) throw std::runtime_error("the cached page " + key + " names an unknown charset");
  return *encoding;
}

// The whole body under K: K alone, or K and its later parts when K_Parts
// says the page is kept in parts (PageStore). Empty when K holds nothing or
// a part is missing.
std::optional<std::string> WholeBody(MemcacheClient& memcache, const std::string& key,
                                     std::optional<std::string> first, const std::optional<std::string>& parts) {
  if (!first || !parts) return first;
  const auto count = Business::PageStore::ParseParts(*parts);
  if (!count) return std::nullopt;
  std::vector<std::string> keys;
  for (std::size_t i = 1; i < count->Count; ++i) keys.push_back(Business::PageStore::PartKey(key, i));
  std::string body = std::move(*first);
  for (auto& part : memcache.GetManyChecked(keys)) {
    if (!part) return std::nullopt;
    body += *part;
  }
  if (body.size() != count->Bytes) return std::nullopt;
  return body;
}

class FileManagePage : public FramedPage {
 public:
  explicit FileManagePage(Services& services) : FramedPage(services, std::string(Routes::FileManage)) {}
  std::string TemplateName() const override { return "file_manage"; }

  void Load(PageContext& page, bool isPostBack) override {
    ViewModel& view = page.View();
    view.Set("errorInfo", "");
    view.SetEntries("ddlOperationType", {{"0", "Edit", true}, {"1", "Delete", true}});
    if (!isPostBack) {
      view.SetText("tbUrl", "");
      view.SetChoice("ddlOperationType", "0");
      view.SetText("tbContent", "");
    }
  }

 protected:
  EventMap PageEvents() override {
    return {{"lbOperate_Click", [this](PageContext& page, const std::string&) { Operate(page); }},
            {"lbSave_Click", [this](PageContext& page, const std::string&) { Save(page); }},
            {"lbCancel_Click", [this](PageContext& page, const std::string&) { Cancel(page); }}};
  }

  // Editing while the state keeps an editor frame address (any postback,
  // the frame's own actions too, shows it again); idle otherwise.
  void PreRenderPage(PageContext& page) override {
    ViewModel& view = page.View();
    view.Set("title", "Cached pages");
    const Json* frame = Find(page, "frame");
    view.Set("contentPage", frame != nullptr ? frame->get<std::string>() : std::string());
    view.Set("fileContent", std::string(frame != nullptr ? kEditorShown : kEditorHidden));
    view.SetVisible("lbSave", frame != nullptr);
    view.SetVisible("lbCancel", frame != nullptr);
    view.SetEnabled("lbOperate", frame == nullptr);
    // The page text travels from the frame to the server, never back.
    view.SetText("tbContent", "");
  }

 private:
  MemcacheClient& Memcache() { return services_.Runtime.Memcache(); }

  // errorInfo and how the markup shows it: a refusal, or the report of a
  // step done.
  static void Say(PageContext& page, std::string_view text, bool done = false) {
    page.View().Set("errorInfo", std::string(text));
    page.View().Set("errorClass", done ? "success" : "error");
  }

  static Json& State(PageContext& page) {
    Json& state = page.View().State();
    if (!state.is_object()) state = Json::object();
    return state;
  }
  static const Json* Find(PageContext& page, const char* name) {
    const Json& state = State(page);
    const auto found = state.find(name);
    return found == state.end() || !found->is_string() ? nullptr : &*found;
  }
  static bool Editing(PageContext& page) { return Find(page, "frame") != nullptr; }
  [[noreturn]] static void NotOffered(const char* what) {
    throw Platform::Web::HttpError(400, "400 Bad Request", std::string("an event the page does not offer now: ") + what);
  }

  // Idle: lbOperate enabled, lbSave and lbCancel hidden, the editor hidden.
  static void Idle(PageContext& page) { State(page).erase("frame"); }

  std::string Key(const Uri& address) const {
    return Business::UnaccessibleHandler::ContentCacheKey(SiteId(), address);
  }

  void Operate(PageContext& page) {
    if (Editing(page)) NotOffered("lbOperate_Click while editing");
    ViewModel& view = page.View();
    const std::string typed = view.Text("tbUrl");
    const auto address = Uri::TryParse(typed);
    if (!address || !address->HasAuthority()) return Say(page, kNotAnAddressText);
    const Uri self = Uri::Parse(Business::CurrentSite::SelfSite(page.Request()).UrlString());
    if (!Platform::Ascii::EqualsIgnoreCase(address->Host(), self.Host())) {
      return Say(page, kNotThisSiteText);
    }
    const std::string key = Key(*address);
    if (!Memcache().GetChecked(key)) return Say(page, kNotCachedText);
    if (view.Choice("ddlOperationType") == "1") {
      for (const std::string& entry :
           {key, Suffixed(key, Constants::CONTENT_TYPE_MEMCACHED_KEY_SUFFIX),
            Suffixed(key, Constants::CONTENT_CHARSET_MEMCACHED_KEY_SUFFIX),
            Suffixed(key, Constants::CONTENT_EXPIRE_MEMCACHED_KEY_SUFFIX), Suffixed(key, Business::PageStore::PartsSuffix)}) {
        Memcache().RemoveChecked(entry);
      }
      Say(page, kDeletedText, true);
      return;
    }
    // Editing: the frame shows the page, lbSave and lbCancel appear, lbOperate is disabled.
    State(page)["frame"] = std::string(Routes::FileManageReal) + "?" + std::string(kAddressParameter) + "=" +
                           Platform::Uri::FormUrlEncoding::Encode(typed);
    State(page)["url"] = typed;
  }

  void Save(PageContext& page) {
    if (!Editing(page)) NotOffered("lbSave_Click while not editing");
    const Json* kept = Find(page, "url");
    if (kept == nullptr) NotOffered("lbSave_Click without a page");
    ViewModel& view = page.View();
    const auto posted = page.Request().Form("tbContent");
    if (!posted) return Say(page, kNoTextText);
    const std::string address = kept->get<std::string>();
    const std::string key = Key(Uri::Parse(address));
    const auto entries =
        Memcache().GetManyChecked({key, Suffixed(key, Constants::CONTENT_CHARSET_MEMCACHED_KEY_SUFFIX)});
    if (!entries[0]) PageGone(key, "body");
    if (!entries[1]) PageGone(key, "charset entry");
    const std::string body = EncodingOf(key, *entries[1]).Encode(*posted);
    // The body replaces the old one (and its parts, when it was kept in
    // parts); the content type, charset and expiry entries stay as they are.
    Memcache().SetChecked(key, body, std::chrono::seconds(Business::Configurations::MemcachedExpireTime()));
    Memcache().RemoveChecked(Suffixed(key, Business::PageStore::PartsSuffix));
    Say(page, kSavedText, true);
    view.SetText("tbUrl", address);
    view.SetChoice("ddlOperationType", "0");
    Idle(page);
  }

  void Cancel(PageContext& page) {
    ViewModel& view = page.View();
    view.SetChoice("ddlOperationType", "0");
    view.Set("errorInfo", "");
    if (const Json* kept = Find(page, "url")) view.SetText("tbUrl", kept->get<std::string>());
    Idle(page);
  }

};

// The editor frame: a page of its own with the frame's login guard.
class FileManageRealPage : public Platform::Web::Page {
 public:
  explicit FileManageRealPage(Services& services) : services_(services) {}
  std::string TemplateName() const override { return "file_manage_real"; }

  bool Guard(PageContext& page) override {
    siteId_ = Business::CurrentSite::SiteId(page.Request());
    if (LoggedInUser(page.Request(), siteId_)) return true;
    page.Redirect(std::string(Routes::Login) + "?ReturnUrl=" +
                  Platform::Uri::FormUrlEncoding::Encode(page.Request().Url()));
    return false;
  }

  void Load(PageContext& page, bool) override {
    ViewModel& view = page.View();
    view.SetText("tbContent", "");
    const std::string address(page.Request().Query(kAddressParameter).value_or(""));
    if (address.empty()) return;
    // Only the current site's entries: K carries its id.
    const std::string key = Business::UnaccessibleHandler::ContentCacheKey(siteId_, Uri::Parse(address));
    MemcacheClient& memcache = services_.Runtime.Memcache();
    auto entries = memcache.GetManyChecked({key, Suffixed(key, Constants::CONTENT_CHARSET_MEMCACHED_KEY_SUFFIX),
                                            Suffixed(key, Business::PageStore::PartsSuffix)});
    const auto body = WholeBody(memcache, key, std::move(entries[0]), entries[2]);
    if (!body) PageGone(key, "body");
    if (!entries[1]) PageGone(key, "charset entry");
    view.SetText("tbContent", EncodingOf(key, *entries[1]).Decode(*body));
  }

  std::map<std::string, Platform::Web::PageEvent, std::less<>> Events() override { return {}; }

 private:
  Services& services_;
  std::int64_t siteId_ = 0;
};

}  // namespace

void MountFileManagePages(Services& services, Platform::Web::Router& router) {
  router.Map(std::string(Routes::FileManage), [&services](RequestContext& request, Platform::Web::Response& response) {
    FileManagePage page(services);
    RunPage(services, page, request, response);
  });
  router.Map(std::string(Routes::FileManageReal), [&services](RequestContext& request, Platform::Web::Response& response) {
    FileManageRealPage page(services);
    RunPage(services, page, request, response);
  });
}

}  // namespace Quon::Plenthor::Web::Management
