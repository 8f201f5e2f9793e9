// The rule and setting-profile pages inside one process: a SQLite file with
// the tables installed, the runtime's router with the console mounted, and
// requests written as a browser posts them (the page's form token and state
// taken from the page before). Two sites: 1 (www.one.test) and 2
// (www.two.test), an administrator logged in on each.
#include "list_pages.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "quon/data/utility/pub_constant.hpp"
#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/uri/form_url_encoding.hpp"
#include "quon/platform/web/session.hpp"
#include "quon/testing/site_builder.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"
#include "quon/web/console/console.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/database_installer.hpp"
#include "quon/web/runtime/site_data_script.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;
using Platform::Web::RawRequest;
using Platform::Web::RequestContext;
using Platform::Web::Response;

// Turns the entities of an attribute or text back into characters. "&amp;amp;" comes last in the
// table on purpose: "&amp;amp;lt;" must read as the text "&amp;lt;", and undoing the ampersand
// first would go on to make "<" of it.
std::string Unescape(std::string text) {
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    text = Platform::Text::TextUtil::ReplaceAll(text, from, to);
  }
  return text;
}

// What a browser reads of a list page.
struct Answer {
  int Status = 0;
  std::string Body;

  // Returns the first group of the first match, unescaped, or an empty string when nothing
  // matches. A control that is absent and one that is empty therefore read the same, so a test
  // that depends on the control being there needs a second check.
  std::string Match(const std::string& pattern) const {
    const auto found = Platform::Text::Regex(pattern).Match(Body);
    return found.Success() ? Unescape(found.Group(1).Value) : std::string();
  }
  // Searches the body as sent, without unescaping, so callers write markup and entities as the
  // page holds them, for example ">Own</option>" or "&amp;lt;12&amp;gt;".
  bool Has(std::string_view text) const { return Body.find(text) != std::string::npos; }
  // Relies on the value attribute following the name attribute directly, separated by one space.
  // If the page puts another attribute between them, this reads as empty, and Post would then send
  // an empty token and state.
  std::string Hidden(const std::string& name) const {
    return Match("name=\"" + Platform::Text::Regex::Escape(name) + "\" value=\"([^\"]*)\"");
  }
  // Finds the box by its id, which must be the first attribute of the tag. The value ends at the
  // next plain quote; a quote inside the text arrives as an entity and is restored by Match.
  std::string Input(const std::string& name) const {
    return Match("<input id=\"" + Platform::Text::Regex::Escape(name) + "\" name=\"[^\"]*\" value=\"([^\"]*)\"");
  }
  std::string Area(const std::string& name) const {
    return Match("<textarea id=\"" + Platform::Text::Regex::Escape(name) + "\"[^>]*>([^<]*)</textarea>");
  }
  // Compares the complete tag up to "checked>", so false means either an unticked box or one that
  // is missing or written with other attributes.
  bool Checked(const std::string& name) const {
    return Platform::Text::Regex("<input type=\"checkbox\" id=\"" + name + "\" name=\"" + name + "\" value=\"on\" checked>")
        .Match(Body)
        .Success();
  }
  // The selected entry's value of a drop-down or radio list.
  std::string Selected(const std::string& name) const {
    // Match has already unescaped the inner markup of the list, which is why the option's value is
    // returned below without another pass through Unescape.
    const std::string select =
        Match("<select id=\"" + name + "\" name=\"" + name + "\">(.*?)</select>");
    // A drop-down without options gives an empty inner text too. The second test keeps such a list
    // from being looked up as a radio list further down; it answers with an empty string.
    if (!select.empty() || Has("<select id=\"" + name + "\"")) {
      const auto found = Platform::Text::Regex("<option value=\"([^\"]*)\" selected").Match(select);
      return found.Success() ? found.Group(1).Value : "";
    }
    return Match("<input type=\"radio\" name=\"" + name + "\" value=\"([^\"]*)\" checked");
  }
  // Empty when the page has no error paragraph. An error page with status 400 need not have one,
  // so an empty result proves a successful save only together with the status or a look at the
  // table.
  std::string Error() const { return Match("<p class=\"message error\" role=\"alert\">([^<]*)</p>"); }
  std::string Success() const { return Match("<p class=\"message success\" role=\"status\">([^<]*)</p>"); }
  std::string Heading() const { return Match("<h2 id=\"formHeading\">([^<]*)</h2>"); }
};

// Holds one database file, one runtime and one session per test. Tests put rows in with Run, load
// a page with Get, post it back with Event, and then compare the answer and, through Count and
// Text, what the file holds.
class RulePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is fixed here because the installer, the site builder, the runtime's settings and
    // the SQL helpers below must all open the same file.
    connection_ = "sqlite:" + (folder_.Path() / "quon.db").string();
    const auto script = Business::SiteDataScript::Load(Business::SiteDataScript::PathOf(Platform::Sql::Dialect::Sqlite));
    // The tables have to exist before the site builder writes its rows. A failed ASSERT leaves
    // SetUp at once, so nothing after it runs on a half-made database.
    ASSERT_TRUE(Business::DatabaseInstaller::InstallIfEmpty(connection_, script));
    Testing::SiteBuilder(connection_).Id(1).RootDomain("one.test").Administrator().Add();
    Testing::SiteBuilder(connection_).Id(2).RootDomain("two.test").Add();
    nlohmann::json settings{{"ConnectionString", connection_}, {"MemcachedExpireTime", 60}};
    // The settings are written to a file in the same temporary folder, and the runtime is built
    // from that file's path, as opposed to being handed the values directly.
    runtime_ = Testing::InstallRuntime(folder_.Write("quon.json", settings.dump()));
    runtime_->MountRoutes();
    ConsoleOptions options;
    options.ShareFolder = QUON_SOURCE_DIR;
    options.Secret = "rule-pages-test-secret";
    Mount(*runtime_, options);
    DataAccess::Model::SiteUser admin;
    admin.UserId = 1;
    admin.UserName = "admin";
    admin.UserType = 0;
    admin.IsActive = true;
    session_ = sessions_->Create();
    // One session carries the login of both sites, each under its own key. That lets Send use the
    // same session id for either host, and the host alone decides which site a request works on.
    sessions_->Set(session_, LoginSessionKey(1), admin);
    sessions_->Set(session_, LoginSessionKey(2), admin);
  }

  // The runtime goes first, while the folder with its database is still there; folder_ is a member
  // and is removed after TearDown has returned. The Reset is a static call, so what it resets lies
  // outside the fixture and would otherwise reach the next test.
  void TearDown() override {
    runtime_.reset();
    DataAccess::Utility::PubConstant::Reset();
  }

  // Hands a request straight to the router, with no socket between. Status and body are copied
  // into an Answer, so an earlier page can still be read or posted after later requests.
  Answer Send(const std::string& method, const std::string& target, const std::string& body, int site) {
    RawRequest raw;
    raw.Method = method;
    raw.Target = target;
    // The Host header picks the site: 1 gives the first host, and any other number gives the
    // second.
    raw.Headers.emplace_back("Host", site == 1 ? "www.one.test" : "www.two.test");
    if (method == "POST") raw.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    raw.Body = body;
    // The request is moved into the context, so its method, target, headers and body must be
    // complete before this line. Each request gets a new handle on the shared store, with the same
    // session id.
    RequestContext context(std::move(raw), Platform::Web::SessionHandle(sessions_, session_));
    Response response;
    runtime_->Router().Dispatch(context, response);
    return {response.Status(), response.Body()};
  }
  Answer Get(const std::string& target, int site = 1) { return Send("GET", target, "", site); }
  // A postback of `page` with `fields` as the browser sends the form: every
  // text box as shown unless given, check boxes only when checked.
  Answer Post(const std::string& target, const Answer& page, Fields fields, int site = 1) {
    fields.insert(fields.begin(), {{"__csrf", page.Hidden("__csrf")}, {"__state", page.Hidden("__state")}});
    std::string body;
    for (const auto& [name, value] : fields) {
      body += (body.empty() ? "" : "&") + Platform::Uri::FormUrlEncoding::Encode(name) + "=" +
              Platform::Uri::FormUrlEncoding::Encode(value);
    }
    return Send("POST", target, body, site);
  }
  // Stands for a click on a button. The event is the button's name, with the row's id after a
  // colon where the button belongs to a row: "lbDelete_Click:50" deletes row 50. Without fields,
  // just the token, the state and the event are posted.
  Answer Event(const std::string& target, const Answer& page, const std::string& event, Fields fields = {}, int site = 1) {
    fields.push_back({"__event", event});
    return Post(target, page, std::move(fields), site);
  }

  // Reads the first column of the first row as an integer, so it also serves for single values
  // such as an id or a flag. The query must return a row. It opens the file anew and so sees what
  // was stored, not what a page holds in memory.
  std::int64_t Count(const std::string& sql) const {
    const auto result = Platform::Sql::Open(connection_)->Execute(sql, {});
    return result.Rows->Rows().at(0)[0].AsInteger();
  }
  // A NULL reads as an empty string. In SQL, joining texts with || gives NULL as soon as one part
  // is NULL, so one empty column would blank the whole joined text; queries that may meet one need
  // IFNULL.
  std::string Text(const std::string& sql) const {
    const auto result = Platform::Sql::Open(connection_)->Execute(sql, {});
    const auto& value = result.Rows->Rows().at(0)[0];
    return value.IsNull() ? "" : value.AsText();
  }
  // Writes directly to the file, past the pages. Nothing is checked and no cache entry is emptied,
  // so rows are normally put in before the page that should show them is requested.
  void Run(const std::string& sql) const { Platform::Sql::Open(connection_)->Execute(sql, {}); }

  // Declared first and therefore destroyed last, after the members that use the files inside it.
  Testing::TempDir folder_;
  std::string connection_;
  std::unique_ptr<Business::Runtime> runtime_;
  // Shared with the session handle of each request, so a login set here is seen by all requests of
  // the test.
  std::shared_ptr<Platform::Web::SessionStore> sessions_ = std::make_shared<Platform::Web::SessionStore>();
  std::string session_;
};

// One page's form: what a valid save posts, and per check the change that
// makes it fail first with its message.
struct PageCase {
  // The path without a query string. It is also the key under which the tests look up the page's
  // table and its valid form.
  std::string Route;
  // Check boxes are missing here unless they are meant to be ticked, because a browser posts
  // nothing for an unticked box.
  Fields Valid;
  std::vector<std::pair<Fields, std::string>> Failures;  // fields replaced, then the expected message
};

// Takes the fields by value, so the caller's list stays as it was and each failure starts from the
// valid form again. A name already present gets the new value; a new one is added at the end, as
// with "cbMatchUrl". A field can be emptied this way but not removed.
Fields With(Fields fields, const Fields& changes) {
  for (const auto& [name, value] : changes) {
    bool found = false;
    for (auto& field : fields) {
      if (field.first == name) {
        field.second = value;
        found = true;
      }
    }
    if (!found) fields.push_back({name, value});
  }
  return fields;
}

// Expected of the pages that answer a bad priority on the form itself. The delete rule page ends
// with status 400 instead, so its cases below leave the priority alone.
const std::string kPriority = "The priority must be a whole number.";
const std::string kMatchUrl = "Enter the URL the rule is limited to, or clear \"Only for the URL\".";

// Where a case breaks two fields at once, the expected message fixes the order of the checks. For
// node rules, an empty XPath with node number "x" must give "Enter the XPath.", and node number
// "1.5" with an empty priority must complain about the number. Keep such pairs when adding a
// check.
std::vector<PageCase> PageCases() {
  // The delete, replace, redirect and profile cases use blanks such as "  " or " \t" to show that
  // blank text counts as missing there. The other pages get truly empty strings, since a blank is
  // accepted by a page such as the translation rules.
  return {
      {"/manage/delete-rules",
       {{"tbName", "ads"}, {"tbStartWord", "<!--ad-->"}, {"tbEndWord", "<!--/ad-->"}, {"ddlDeleteType", "2"}, {"tbPriority", "1"}, {"tbUrl", ""}},
       {{{{"tbStartWord", "  "}}, "Enter the start word."},
        {{{"tbEndWord", ""}, {"tbStartWord", ""}}, "Enter the start word."},
        {{{"tbEndWord", " \t"}}, "Enter the end word."},
        {{{"tbEndWord", "<!--ad-->"}}, "The start word and the end word must differ."},
        {{{"cbMatchUrl", "on"}, {"tbUrl", " "}}, kMatchUrl}}},
      {"/manage/replace-rules",
       {{"tbName", "r"}, {"tbOldValue", "target"}, {"tbNewValue", "mirror"}, {"tbPriority", "1"}, {"tbUrl", ""}},
       {{{{"tbOldValue", " "}}, "Enter the text to find."}, {{{"cbMatchUrl", "on"}}, kMatchUrl}}},
      {"/manage/redirect-rules",
       {{"tbName", "r"}, {"tbMatchExpression", "/old"}, {"tbRedirectUrl", "http://www.x.test/"}, {"tbPriority", "1"}},
       {{{{"tbMatchExpression", " "}, {"tbRedirectUrl", ""}}, "Enter the address to match."},
        {{{"tbRedirectUrl", "  "}}, "Enter the address to redirect to."}}},
      {"/manage/node-rules",
       {{"tbName", "n"}, {"tbExpression", "//div"}, {"ddlOperationType", "0"}, {"tbAttributeName", ""}, {"tbOperationValue", ""},
        {"tbOperationIndex", "0"}, {"tbPriority", "1"}, {"tbUrl", ""}},
       {{{{"tbName", ""}, {"tbExpression", ""}}, "Enter the node rule's name."},
        {{{"tbExpression", ""}, {"tbOperationIndex", "x"}}, "Enter the XPath."},
        {{{"tbOperationIndex", "1.5"}, {"tbPriority", ""}}, "The node number must be a whole number."},
        {{{"tbPriority", "one"}}, kPriority},
        {{{"cbMatchUrl", "on"}}, kMatchUrl}}},
      {"/manage/node-rules/global",
       {{"tbName", "n"}, {"tbExpression", "//div"}, {"ddlOperationType", "0"}, {"tbOperationIndex", "0"}, {"tbPriority", "1"}},
       {{{{"tbName", ""}}, "Enter the global node rule's name."},
        {{{"tbOperationIndex", "x"}, {"tbPriority", "y"}}, "The node number must be a whole number."}}},
      {"/manage/translate-rules",
       {{"tbName", "t"}, {"tbSiteUrl", "http://tr.test/?u={0}"}, {"tbPriority", "1"}, {"tbUrl", ""}},
       {{{{"tbName", ""}, {"tbSiteUrl", ""}}, "Enter the translation rule's name."},
        {{{"tbSiteUrl", ""}}, "Enter the translation address."},
        {{{"tbPriority", "1 2"}}, kPriority},
        {{{"cbMatchUrl", "on"}}, kMatchUrl}}},
      {"/manage/url-encoding-rules",
       {{"tbTagName", "iframe"}, {"tbAttributeName", "src"}, {"tbDefaultFileType", "html"}, {"tbPriority", "3"}},
       {{{{"tbTagName", ""}, {"tbAttributeName", ""}}, "Enter the tag."},
        {{{"tbAttributeName", ""}}, "Enter the attribute."},
        {{{"tbDefaultFileType", ""}}, "Enter the default file type."},
        {{{"tbPriority", ""}}, kPriority}}},
      {"/manage/content-extraction-rules",
       {{"tbName", "c"}, {"tbUrl", "http://src.test/"}, {"tbContentExpression", "//li"}, {"tbChildExpression", "t;//a"},
        {"tbContentTemplate", "<p>x</p>"}},
       {{{{"tbName", ""}, {"tbUrl", ""}}, "Enter the rule's name."},
        {{{"tbUrl", ""}}, "Enter the source address."},
        {{{"tbContentExpression", ""}}, "Enter the XPath of the items."},
        {{{"tbChildExpression", ""}}, "Enter the child expression."},
        {{{"tbContentTemplate", ""}}, "Enter the content template."}}},
      {"/manage/internal-site-search",
       {{"tbName", "s"}, {"tbUrl", "http://s.test/?q={0}"}, {"tbContentExpression", "//li"}, {"tbChildExpression", "t;//a"},
        {"tbContentTemplate", "x"}, {"tbPriority", "10"}},
       {{{{"tbName", ""}}, "Enter the engine's name."},
        {{{"tbUrl", ""}}, "Enter the search address."},
        {{{"tbContentExpression", ""}}, "Enter the XPath of the items."},
        {{{"tbChildExpression", ""}}, "Enter the child expression."},
        {{{"tbContentTemplate", ""}, {"tbPriority", ""}}, "Enter the content template."},
        {{{"tbPriority", ""}}, kPriority}}},
      {"/manage/title-original-rules",
       {{"tbName", "t"}, {"ddlOperationType", "0"}, {"ddlCategory", "1"}, {"tbCount", "2"}, {"tbDelimiter", "-"}, {"tbPriority", "1"}, {"tbUrl", ""}},
       {{{{"tbName", ""}, {"tbCount", "0"}}, "Enter the title rule's name."},
        {{{"tbCount", "0"}}, "The number of words must be a whole number above 0."},
        {{{"tbCount", "-1"}}, "The number of words must be a whole number above 0."},
        {{{"tbCount", "x"}, {"tbPriority", "x"}}, "The number of words must be a whole number above 0."},
        {{{"tbPriority", "x"}}, kPriority},
        {{{"cbMatchUrl", "on"}}, kMatchUrl}}},
      {"/manage/site-settings",
       {{"tbName", "Second"}, {"IsActive", "0"}, {"tbCacheTime", "60"}, {"tbCharset", "utf-8"}, {"tbStaticExtension", "htm5"},
        {"tbInternalSearchTemplate", "default.html"}, {"workMode", "1"}, {"EnableBillboard", "0"}, {"SupportPandomain", "0"},
        {"EnableErrorLog", "0"}, {"convertToRecirectLink", "0"}, {"UseProxy", "0"}, {"SycIECookie", "0"},
        {"enableStatisticalCode", "1"}},
       {{{{"tbName", " "}, {"tbCacheTime", ""}}, "Enter the profile's name."},
        {{{"tbCacheTime", " "}}, "Enter the cache time."},
        {{{"tbCharset", ""}}, "Enter the charset."},
        {{{"tbStaticExtension", "  "}, {"tbInternalSearchTemplate", ""}}, "Enter the static file extension."},
        {{{"tbStaticExtension", "a.b"}}, "The static file extension must be 1 to 10 letters or digits."},
        {{{"tbInternalSearchTemplate", " "}}, "Enter the search template."}}},
  };
}

// Every check of every page: the first failing one shows its own message
// and nothing is stored; the valid form stores one row.
TEST_F(RulePagesTest, TheFirstFailingCheckShowsItsMessageAndStoresNothing) {
  // The title rule page refuses a save without a category. Its valid form posts category 1, so
  // this row must have that id and be offered to site 1, which site id 0 together with IsDefault 1
  // achieves.
  Run("INSERT INTO TitleCategory (CategoryId, SiteId, CategoryName, IsDefault) VALUES (1, 0, 'Shared', 1)");
  // Both node rule pages write to the same table. Rows saved through the first are still there
  // when the second is tested, which is why counts are compared with a start value taken per page
  // and not with fixed numbers.
  const std::map<std::string, std::string> tables{
      {"/manage/delete-rules", "DeleteRule"},       {"/manage/replace-rules", "ReplaceRule"},
      {"/manage/redirect-rules", "RedirectRule"},   {"/manage/node-rules", "NodeRule"},
      {"/manage/node-rules/global", "NodeRule"},    {"/manage/translate-rules", "TranslateRule"},
      {"/manage/url-encoding-rules", "UrlEncodingRule"}, {"/manage/content-extraction-rules", "ContentExtractionRule"},
      {"/manage/internal-site-search", "InternalSiteSearch"}, {"/manage/title-original-rules", "TitleOriginalRule"},
      {"/manage/site-settings", "SiteSetting"}};
  for (const auto& page : PageCases()) {
    SCOPED_TRACE(page.Route);
    const std::string count = "SELECT COUNT(*) FROM " + tables.at(page.Route);
    // Taken before any post to this page. For the profiles it already includes the rows written by
    // the site builder.
    const std::int64_t before = Count(count);
    // The profile page opens on the active profile: reset to add one.
    auto blank = [&] {
      // Called again for each case, so a refused form and its state never carry over into the next
      // one.
      const Answer form = Get(page.Route);
      return page.Route == "/manage/site-settings" ? Event(page.Route, form, "lbCancel_Click") : form;
    };
    for (const auto& [changes, message] : page.Failures) {
      SCOPED_TRACE(message);
      const Answer form = blank();
      // A page that doesn't load would give an empty token, and the failures after it would say
      // nothing about the checks, so the test stops here and shows the body.
      ASSERT_EQ(form.Status, 200) << form.Body;
      const Answer answer = Event(page.Route, form, "lbSubmit_Click", With(page.Valid, changes));
      // A failed check redisplays the form with status 200. That separates it from input that ends
      // on the error page with 400.
      EXPECT_EQ(answer.Status, 200);
      EXPECT_EQ(answer.Error(), message);
      EXPECT_EQ(Count(count), before);
    }
    // The unchanged form must go through. Without this, a mistake in the valid fields could be the
    // real reason for the refusals above.
    const Answer saved = Event(page.Route, blank(), "lbSubmit_Click", page.Valid);
    EXPECT_EQ(saved.Status, 200) << saved.Body;
    EXPECT_EQ(saved.Error(), "");
    EXPECT_EQ(Count(count), before + 1);
  }
}

// What each event empties of the web cache, page by page: nothing, the
// current site's entries and the global ones (a site clear), or every
// entry (a full clear: the global lists, whose rules every site's cache
// object holds, and the redirect rules, also on a cancel).
TEST_F(RulePagesTest, WhatEachEventClearsOfTheWebCache) {
  Run("INSERT INTO TitleCategory (CategoryId, SiteId, CategoryName, IsDefault) VALUES (1, 0, 'Shared', 1)");
  // Rows with id 50 are there for the delete and copy events on the site lists; id 51 marks the
  // global ones. All cases share this database, so a row deleted by one case is gone for those
  // after it.
  Run("INSERT INTO DeleteRule (RuleId, SiteId, Name, StartWord, EndWord, Priority) VALUES (50, 1, 'd', 'a', 'b', 1)");
  Run("INSERT INTO ReplaceRule (RuleId, SiteId, OldValue, IsDefault) VALUES (50, 1, 'x', 0), (51, 1, 'y', 1)");
  Run("INSERT INTO RedirectRule (Id, RuleExpression, RedirectUrl, Priority) VALUES (50, '/a', 'http://b.test/', 1)");
  // Row 51 belongs to site 2 but is global, so deleting it from site 1's console also shows that
  // the global list reaches across sites.
  Run("INSERT INTO NodeRule (RuleId, SiteId, Name, Expression, Priority, IsDefault) VALUES (50, 1, 'n', '//a', 1, 0), "
      "(51, 2, 'g', '//a', 1, 1)");
  Run("INSERT INTO TranslateRule (RuleId, SiteId, Name, Priority) VALUES (50, 1, 't', 1)");
  Run("INSERT INTO UrlEncodingRule (RuleId, SiteId, TagName) VALUES (50, 1, 'iframe')");
  Run("INSERT INTO ContentExtractionRule (RuleId, SiteId, Name) VALUES (50, 1, 'c')");
  Run("INSERT INTO InternalSiteSearch (Id, SiteId, Name, Priority) VALUES (50, 1, 's', 10)");
  Run("INSERT INTO TitleOriginalRule (RuleId, SiteId, Name, CategoryId, Priority) VALUES (50, 1, 't', 1, 1)");
  Run("INSERT INTO SiteSetting (SettingId, SiteId, Name, IsActive) VALUES (50, 1, 'spare', 0)");
  // Site covers the entries of the site that made the request and the global entries; Full covers
  // those of the other site as well.
  enum Clear { None, Site, Full };
  struct Case {
    std::string Route, Event;
    Clear Expected;
  };
  // The same page in its two modes. The query string changes the expected clear from Site to Full,
  // although path and events are the same.
  const std::string replace = "/manage/replace-rules", global = "/manage/replace-rules?global=true";
  // The order matters where two cases use one row: the translation rule 50 is copied before it is
  // deleted. The internal search page is uneven, with a save that clears nothing and a delete that
  // clears the site.
  const std::vector<Case> cases{
      {"/manage/delete-rules", "lbSubmit_Click", Site},           {"/manage/delete-rules", "lbDelete_Click:50", Site},
      {"/manage/delete-rules", "lbCancel_Click", None},           {replace, "lbSubmit_Click", Site},
      {replace, "lbDelete_Click:50", Site},                       {global, "lbSubmit_Click", Full},
      {global, "lbDelete_Click:51", Full},                        {global, "lbCancel_Click", None},
      {"/manage/redirect-rules", "lbSubmit_Click", Full},         {"/manage/redirect-rules", "lbDelete_Click:50", Full},
      {"/manage/redirect-rules", "lbCancel_Click", Full},         {"/manage/node-rules", "lbSubmit_Click", Site},
      {"/manage/node-rules", "lbDelete_Click:50", Site},          {"/manage/node-rules/global", "lbSubmit_Click", Full},
      {"/manage/node-rules/global", "lbDelete_Click:51", Full},   {"/manage/node-rules/global", "lbCancel_Click", None},
      {"/manage/translate-rules", "lbCopy_Click:50", None},       {"/manage/translate-rules", "lbSubmit_Click", Site},
      {"/manage/translate-rules", "lbDelete_Click:50", Site},     {"/manage/url-encoding-rules", "lbSubmit_Click", Site},
      {"/manage/url-encoding-rules", "lbDelete_Click:50", Site},  {"/manage/url-encoding-rules", "lbCancel_Click", None},
      {"/manage/content-extraction-rules", "lbSubmit_Click", Site},
      {"/manage/content-extraction-rules", "lbDelete_Click:50", Site},
      {"/manage/internal-site-search", "lbSubmit_Click", None},   {"/manage/internal-site-search", "lbDelete_Click:50", Site},
      {"/manage/title-original-rules", "lbSubmit_Click", Site},   {"/manage/title-original-rules", "lbDelete_Click:50", Site},
      {"/manage/title-original-rules", "lbCancel_Click", None},   {"/manage/site-settings", "lbSubmit_Click", Site},
      {"/manage/site-settings", "lbDelete_Click:50", Site},       {"/manage/site-settings", "lbCancel_Click", None},
  };
  // Keyed by the path alone, so both modes of the replace page find the same valid form.
  std::map<std::string, Fields> valid;
  for (const auto& page : PageCases()) valid[page.Route] = page.Valid;
  // One cache for the whole process. The router runs in this process too, so the test can plant
  // entries in it and see directly which ones a request has removed.
  auto& cache = Platform::Cache::ObjectCache::Instance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Route + " " + c.Event);
    // The page is loaded, and for the profiles also reset, before the probes are planted. Whatever
    // those requests clear can't be mistaken for an effect of the event under test.
    Answer page = Get(c.Route);
    if (c.Route == "/manage/site-settings") page = Event(c.Route, page, "lbCancel_Click");
    // Planted anew for each case because the case before may have removed them. The names stand
    // for an entry of site 1, one of site 2 and one that belongs to no site.
    for (const char* key : {"SiteOnly_1_Probe", "SiteOnly_2_Probe", "Global_Probe"}) cache.Set<int>(key, std::make_shared<const int>(1));
    // For "/manage/replace-rules?global=true" this gives "/manage/replace-rules". Without a
    // question mark, find returns npos and substr keeps the whole route.
    const std::string base = c.Route.substr(0, c.Route.find('?'));
    const Answer answer = Event(c.Route, page, c.Event, c.Event == "lbSubmit_Click" ? valid.at(base) : Fields{});
    // A refused event may leave the cache alone and would then pass as None. Status and error are
    // checked first so that the probes are judged after an event that really ran.
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    ASSERT_EQ(answer.Error(), "");
    // Requests go to site 1 here. Its probe and the global one must be gone after Site and Full
    // alike; site 2's probe tells the two apart, as it may disappear with Full and no other value.
    EXPECT_EQ(cache.Get<int>("SiteOnly_1_Probe") == nullptr, c.Expected != None);
    EXPECT_EQ(cache.Get<int>("Global_Probe") == nullptr, c.Expected != None);
    EXPECT_EQ(cache.Get<int>("SiteOnly_2_Probe") == nullptr, c.Expected == Full);
  }
}

// What a cleared form shows, page by page: the first request, a cancel
// after typing, and the answer to a save.
TEST_F(RulePagesTest, ClearedFormsShowEachPagesDefaults) {
  // Two categories are on offer so that the default choice says something: the expected one is 4,
  // the site's own, and not the shared 7.
  Run("INSERT INTO TitleCategory (CategoryId, SiteId, CategoryName, IsDefault) VALUES (4, 1, 'Own', 0), (7, 0, 'Shared', 1)");
  struct Default {
    std::string Route;
    std::map<std::string, std::string> Texts;  // text boxes
    // Used twice: as the expected state of each box and to work out which boxes the typed form has
    // to tick.
    std::map<std::string, bool> Checks;
    std::map<std::string, std::string> Choices;
  };
  // The defaults differ between pages, so don't copy them from one to the next. The priority
  // starts at 1 on most, at 10 for the internal search and empty for URL encoding; extraction
  // rules and search engines start disabled, the others enabled.
  const std::vector<Default> cases{
      {"/manage/delete-rules",
       {{"tbName", ""}, {"tbStartWord", ""}, {"tbPriority", "1"}, {"tbUrl", ""}},
       {{"cbIsEnable", true}, {"cbIncludeStartWord", false}, {"cbIncludeEndWord", false}, {"cbCaseSensitive", false},
        {"cbMatchUrl", false}, {"cbExactMatch", false}},
       {{"ddlDeleteType", "0"}}},
      {"/manage/replace-rules", {{"tbPriority", "1"}, {"tbName", ""}},
       {{"cbIsEnable", true}, {"cbIsRegex", false}, {"cbCaseSensitive", false}, {"cbMatchUrl", false}, {"cbExactMatch", false}}, {}},
      {"/manage/redirect-rules", {{"tbPriority", "1"}, {"tbMatchExpression", ""}},
       {{"cbIsEnable", true}, {"cbIsRegex", false}, {"cbExactMatch", false}}, {}},
      {"/manage/node-rules", {{"tbOperationIndex", "0"}, {"tbPriority", "1"}, {"tbName", ""}},
       {{"cbIsEnable", true}, {"cbMatchUrl", false}, {"cbExactMatch", false}}, {{"ddlOperationType", "0"}}},
      {"/manage/translate-rules", {{"tbPriority", "1"}, {"tbSiteUrl", ""}},
       {{"cbIsEnable", true}, {"cbMatchUrl", false}, {"cbExactMatch", false}}, {}},
      {"/manage/url-encoding-rules", {{"tbPriority", ""}, {"tbTagName", ""}},
       {{"cbIsEnable", true}, {"cbKeepOriginalFileType", false}}, {}},
      {"/manage/content-extraction-rules", {{"tbName", ""}, {"tbUrl", ""}, {"tbEncoding", ""}, {"tbNoResult", ""}},
       {{"cbIsEnable", false}, {"cbIsConvert", false}}, {}},
      {"/manage/internal-site-search", {{"tbPriority", "10"}, {"tbName", ""}},
       {{"cbIsEnable", false}, {"cbIsDefault", false}}, {}},
      {"/manage/title-original-rules", {{"tbCount", "1"}, {"tbPriority", "1"}, {"tbDelimiter", ""}},
       {{"cbIsEnable", true}, {"cbIsDefault", false}, {"cbMatchUrl", false}, {"cbExactMatch", false}},
       {{"ddlOperationType", "0"}, {"ddlCategory", "4"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Route);
    const Answer first = Get(c.Route);
    ASSERT_EQ(first.Status, 200) << first.Body;
    // Typed text and flipped boxes, then Reset.
    Fields typed;
    // The word also goes into number boxes such as the priority, where a save would refuse it. The
    // cancel must therefore answer without checking what was typed.
    for (const auto& [name, value] : c.Texts) typed.push_back({name, "typed"});
    // Boxes that start unticked are posted as "on". Boxes that start ticked are left out, which is
    // how a form reports them as unticked, so each listed box arrives flipped.
    for (const auto& [name, on] : c.Checks) {
      if (!on) typed.push_back({name, "on"});
    }
    const Answer cancelled = Event(c.Route, first, "lbCancel_Click", typed);
    // The first request and the answer to the cancel are held to the same values, so a page that
    // resets to something other than it opens with fails here.
    for (const Answer* answer : {&first, &cancelled}) {
      for (const auto& [name, value] : c.Texts) {
        // Some pages use a multi-line area for a text and others a single-line box under the same
        // kind of name. The body decides which reader fits, so the table above needn't say.
        const std::string shown = answer->Has("<textarea id=\"" + name + "\"") ? answer->Area(name) : answer->Input(name);
        EXPECT_EQ(shown, value) << name;
      }
      for (const auto& [name, on] : c.Checks) EXPECT_EQ(answer->Checked(name), on) << name;
      for (const auto& [name, value] : c.Choices) EXPECT_EQ(answer->Selected(name), value) << name;
    }
  }
}

// Which events put the form back (family A: a save, a cancel, deleting the
// held row; family B: every delete), and which keep it (a failed check,
// family A deleting another row).
TEST_F(RulePagesTest, TheEventsThatClearTheForm) {
  // Two rows each: row 1 is opened for editing and row 2 is the other row that gets deleted
  // meanwhile.
  Run("INSERT INTO UrlEncodingRule (RuleId, SiteId, TagName, AttributeName, DefaultFileType, Priority) VALUES "
      "(1, 1, 'iframe', 'src', 'html', 1), (2, 1, 'embed', 'src', 'html', 2)");
  Run("INSERT INTO DeleteRule (RuleId, SiteId, Name, StartWord, EndWord, Priority) VALUES "
      "(1, 1, 'a', 'x', 'y', 1), (2, 1, 'b', 'p', 'q', 2)");
  // The variable a is the page that stands for family A in the cases, b the one for family B.
  const std::string a = "/manage/url-encoding-rules", b = "/manage/delete-rules";
  struct Case {
    std::string Name, Route, Event;
    // The fields that make the case what it is, such as an emptied required text. The marker text
    // is added to them in the loop.
    Fields Posted;
    bool Cleared;
  };
  // The deletion of row 2 while row 1 is open is where the families part: A keeps the form, B
  // clears it.
  const std::vector<Case> cases{
      {"A: a failed check", a, "lbSubmit_Click", {{"tbTagName", ""}}, false},
      {"A: deleting another row", a, "lbDelete_Click:2", {}, false},
      {"A: deleting the held row", a, "lbDelete_Click:1", {}, true},
      {"B: a failed check", b, "lbSubmit_Click", {{"tbStartWord", ""}}, false},
      {"B: deleting another row", b, "lbDelete_Click:2", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const Answer list = Get(c.Route);
    // Puts row 1 into the form. The posts below use this answer, so its state goes back with them
    // as it would from a browser.
    const Answer edit = Event(c.Route, list, "lbEdit_Click:1");
    ASSERT_EQ(edit.Status, 200);
    EXPECT_EQ(edit.Heading().substr(0, 4), "Edit");
    // The marker goes into a box that no case empties. tbTagName and tbStartWord are the ones used
    // for the failing checks, so they would not do.
    const std::string box = c.Route == a ? "tbAttributeName" : "tbName";
    Fields posted = c.Posted;
    posted.push_back({box, "kept text"});
    // Page b keeps the id of the row being edited in a hidden field, which must be posted along.
    // For page a the test sends no such field.
    if (c.Route == b) posted.push_back({"hfDeleteRuleId", edit.Hidden("hfDeleteRuleId")});
    const Answer after = Event(c.Route, edit, c.Event, posted);
    ASSERT_EQ(after.Status, 200) << after.Body;
    // Three letters are enough to tell "Add" from the "Edi" of "Edit". Heading and marker are both
    // checked, since a form could lose its text and still be in edit mode, or the other way round.
    EXPECT_EQ(after.Heading().substr(0, 3), c.Cleared ? "Add" : "Edi");
    EXPECT_EQ(after.Input(box), c.Cleared ? "" : "kept text");
  }
}

// White space is ignored at both ends but not inside, so "\ttrue\n" counts and "t rue" doesn't.
// Other words that commonly mean yes, such as "1" or "yes", select the site list.
TEST(ParseListModeTest, OnlyTheWordTrueInAnyCaseMeansTheGlobalList) {
  struct {
    // An empty optional stands for a request without the parameter, which is a different input
    // from an empty text but has the same result.
    std::optional<std::string_view> value;
    bool global;
  } const cases[] = {{"TRUE", true},  {" true ", true}, {"True", true},  {"\ttrue\n", true}, {"1", false},
                     {"yes", false},  {"", false},      {"  ", false},   {std::nullopt, false}, {"truee", false},
                     {"false", false}, {"t rue", false}};
  for (const auto& c : cases) EXPECT_EQ(ParseListMode(c.value), c.global) << (c.value ? *c.value : "(absent)");
}

// The list parameter: "TRUE" and " true " give the global list, "1", "yes"
// and "" the site list; a rule saved from the global list is global whatever
// the box showed, and a site rule never shows in the global list.
TEST_F(RulePagesTest, TheReplaceListModeDecidesTheListAndTheSavedRule) {
  const std::string route = "/manage/replace-rules";
  // Loads and posts the page under the same query, because the mode is read from the address on
  // the post as well. Each call uses its own text to find, so the stored rows can be told apart
  // afterwards.
  auto save = [&](const std::string& query, const std::string& old, bool boxTicked) {
    const Answer page = Get(route + query);
    Fields fields{{"tbOldValue", old}, {"tbPriority", "1"}};
    if (boxTicked) fields.push_back({"cbIsGlobal", "on"});
    return Event(route + query, page, "lbSubmit_Click", fields);
  };
  // The box is left unticked on purpose for the global list and ticked for the site list. In both
  // directions the address must win over the box.
  const Answer savedGlobal = save("?global=TRUE", "capitals", false);
  EXPECT_EQ(savedGlobal.Status, 200);
  EXPECT_TRUE(savedGlobal.Checked("cbIsGlobal"));  // the cleared form still shows the list
  // "%20true%20" arrives as " true ", so this goes through the same trimming as the unit test
  // above, but by way of a real request.
  EXPECT_EQ(save("?global=%20true%20", "spaced", false).Status, 200);
  EXPECT_EQ(save("?global=1", "one", true).Status, 200);
  EXPECT_EQ(save("?global=yes", "yes", true).Status, 200);
  EXPECT_EQ(save("?global=", "blank", true).Status, 200);
  for (const auto& [old, isDefault] : std::vector<std::pair<std::string, int>>{
           {"capitals", 1}, {"spaced", 1}, {"one", 0}, {"yes", 0}, {"blank", 0}}) {
    EXPECT_EQ(Count("SELECT IsDefault FROM ReplaceRule WHERE OldValue = '" + old + "'"), isDefault) << old;
    // A global rule still records the site that saved it. IsDefault is what makes it global, not a
    // missing or zero site id.
    EXPECT_EQ(Count("SELECT SiteId FROM ReplaceRule WHERE OldValue = '" + old + "'"), 1) << old;
  }
  const Answer global = Get(route + "?global=True");
  EXPECT_TRUE(global.Has("capitals"));
  EXPECT_FALSE(global.Has("blank"));
  EXPECT_TRUE(global.Checked("cbIsGlobal"));
  const Answer site = Get(route + "?global=yes");
  EXPECT_TRUE(site.Has("blank"));
  EXPECT_FALSE(site.Has("capitals"));
  // A global rule's id posted on the site list reaches nothing.
  const std::string globalId = std::to_string(Count("SELECT RuleId FROM ReplaceRule WHERE OldValue = 'capitals'"));
  // Unlike the node rule page, which answers a foreign id with 404, this page answers normally and
  // stays without an id in the form.
  const Answer edit = Event(route, site, "lbEdit_Click:" + globalId);
  EXPECT_EQ(edit.Hidden("hfReplaceRuleId"), "");
  // The answer is 200 although nothing is deleted. The count on the next line is what shows that
  // the rule is still there.
  EXPECT_EQ(Event(route, Get(route), "lbDelete_Click:" + globalId).Status, 200);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ReplaceRule WHERE RuleId = " + globalId), 1);
}

// Family B: an emptied priority ends on the error page and stores nothing,
// also on an edit.
TEST_F(RulePagesTest, FamilyBWithAnEmptiedPriorityEndsOnTheErrorPage) {
  // The single row makes the later count meaningful: 1 means that the refused add left nothing
  // behind.
  Run("INSERT INTO DeleteRule (RuleId, SiteId, Name, StartWord, EndWord, Priority) VALUES (5, 1, 'a', 'x', 'y', 3)");
  const std::string route = "/manage/delete-rules";
  // Words and type are valid, so the empty priority is the one thing that can stop this save.
  const Answer added = Event(route, Get(route), "lbSubmit_Click", {{"tbStartWord", "s"}, {"tbEndWord", "e"}, {"ddlDeleteType", "0"}, {"tbPriority", ""}});
  EXPECT_EQ(added.Status, 400);
  EXPECT_TRUE(added.Has("priority")) << added.Body;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DeleteRule"), 1);
  const Answer edit = Event(route, Get(route), "lbEdit_Click:5");
  // A blank is used this time, so both kinds of empty priority are covered, once on an add and
  // once on an edit.
  const Answer saved = Event(route, edit, "lbSubmit_Click",
                             {{"hfDeleteRuleId", "5"}, {"tbStartWord", "s"}, {"tbEndWord", "e"}, {"ddlDeleteType", "0"}, {"tbPriority", " "}});
  EXPECT_EQ(saved.Status, 400);
  // Start word and priority are read together. The stored "x" and 3 give "x3"; a save that got
  // through in part, with the posted start word "s", would show as "s3".
  EXPECT_EQ(Text("SELECT StartWord || CAST(Priority AS TEXT) FROM DeleteRule WHERE RuleId = 5"), "x3");
}

// Words that differ only in trailing white space are two words; a start
// word of blanks is refused.
TEST_F(RulePagesTest, DeleteWordsAreComparedAsTyped) {
  const std::string route = "/manage/delete-rules";
  // If the page trimmed the words before comparing them, both would be "<b>" and the save would be
  // refused because they must differ.
  const Answer saved = Event(route, Get(route), "lbSubmit_Click", {{"tbStartWord", "<b>"}, {"tbEndWord", "<b> "}, {"ddlDeleteType", "0"}, {"tbPriority", "1"}});
  EXPECT_EQ(saved.Error(), "");
  // The blank must also survive into the table, so the comparison is made with the untrimmed text.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DeleteRule WHERE EndWord = '<b> '"), 1);
}

// Family A's required texts are tested for emptiness only: a name of one
// blank is stored as typed.
TEST_F(RulePagesTest, FamilyAStoresABlankNameAsTyped) {
  const std::string route = "/manage/translate-rules";
  const Answer saved = Event(route, Get(route), "lbSubmit_Click", {{"tbName", " "}, {"tbSiteUrl", "u"}, {"tbPriority", "1"}});
  EXPECT_EQ(saved.Error(), "");
  // The brackets make the blank visible: "[ ]" is one blank, while a trimmed name would give "[]".
  EXPECT_EQ(Text("SELECT '[' || Name || ']' FROM TranslateRule"), "[ ]");
}

// The global node list: every global rule of any site; saved in global mode
// with IsDefault and this site's id; the operation index checked before the
// priority; the site list neither shows nor reaches global rules.
TEST_F(RulePagesTest, GlobalNodeRulesOfEverySite) {
  // One row for each side of the rule: a global rule of the other site, a site rule of the other
  // site, and a site rule of this site.
  Run("INSERT INTO NodeRule (RuleId, SiteId, Name, Expression, Priority, IsDefault) VALUES "
      "(1, 2, 'global of two', '//a', 1, 1), (2, 2, 'site of two', '//b', 1, 0), (3, 1, 'site of one', '//c', 1, 0)");
  const std::string global = "/manage/node-rules/global", site = "/manage/node-rules";
  const Answer list = Get(global);
  EXPECT_TRUE(list.Has("global of two"));
  EXPECT_FALSE(list.Has("site of two"));
  EXPECT_FALSE(list.Has("site of one"));
  EXPECT_EQ(list.Heading(), "Add a global node rule");
  // No field says that the rule is global; the route alone does.
  const Answer added = Event(global, list, "lbSubmit_Click",
                             {{"tbName", "g1"}, {"tbExpression", "//p"}, {"ddlOperationType", "1"}, {"tbOperationIndex", "2"},
                              {"tbPriority", "4"}});
  EXPECT_EQ(added.Success(), "The global node rule was added.");
  // Reads in order as site 1, IsDefault 1, operation type 1 and node number 2, the last two being
  // the values posted above.
  EXPECT_EQ(Text("SELECT SiteId || ',' || IsDefault || ',' || OperationType || ',' || OperationIndex FROM NodeRule WHERE Name = 'g1'"),
            "1,1,1,2");
  // The other site's global rule is edited and deleted here; its own site rules are not.
  const Answer edit = Event(global, Get(global), "lbEdit_Click:1");
  EXPECT_EQ(edit.Input("tbName"), "global of two");
  // Rule 2 belongs to site 2 and is not global, so it is not found here, while rule 1 of the same
  // site was opened just before.
  EXPECT_EQ(Event(global, Get(global), "lbEdit_Click:2").Status, 404);
  const Answer siteList = Get(site);
  EXPECT_TRUE(siteList.Has("site of one"));
  // The new rule carries site id 1, yet it stays out of this site's own list because it is global.
  EXPECT_FALSE(siteList.Has("g1"));
  EXPECT_FALSE(siteList.Has("global of two"));
  EXPECT_EQ(Event(site, siteList, "lbEdit_Click:1").Status, 404);
  EXPECT_EQ(Event(global, Get(global), "lbDelete_Click:1").Success(), "The global node rule was deleted.");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM NodeRule WHERE RuleId = 1"), 0);
}

// A copy: prefixed, disabled, every other field and both dates as loaded;
// the rule copied unchanged; no message and the form as it was.
TEST_F(RulePagesTest, ATranslationRuleCopyIsPrefixedAndDisabled) {
  // The dates lie well in the past, so a copy stamped with the current time could not pass for one
  // that keeps them. Enabled and MatchUrl are both 1, so the change to disabled stands out.
  Run("INSERT INTO TranslateRule (RuleId, SiteId, Name, TranslateUrl, RedirectExpression, Priority, IsEnable, MatchUrl, Url, "
      "CreatedOn, UpdatedOn) VALUES (1, 1, 'fr', 'http://tr.test/?u={0}', '//a##href', 7, 1, 1, 'http://t.test/x', "
      "'2020-01-02 03:04:05', '2021-02-03 04:05:06')");
  const std::string route = "/manage/translate-rules";
  const Answer list = Get(route);
  ASSERT_TRUE(list.Has("value=\"lbCopy_Click:1\""));
  // The form holds an unfinished rule with an empty address. A copy must neither check nor lose
  // it, since it works on the stored row and not on what is typed.
  const Answer copied = Event(route, list, "lbCopy_Click:1", {{"tbName", "typed"}, {"tbSiteUrl", ""}, {"tbPriority", "1"}});
  EXPECT_EQ(copied.Status, 200);
  EXPECT_EQ(copied.Success(), "");
  EXPECT_EQ(copied.Input("tbName"), "typed");
  // Joins the compared columns into one text. None of them may be NULL in the rows read, or Text
  // would return an empty string for the whole row.
  const std::string fields =
      "Name || '|' || TranslateUrl || '|' || RedirectExpression || '|' || Priority || '|' || IsEnable || '|' || MatchUrl || '|' || "
      "Url || '|' || CreatedOn || '|' || UpdatedOn";
  // With two rows in the table, leaving out rule 1 selects the copy without knowing its new id. It
  // differs from the original in the prefix and in the fifth value, IsEnable, which goes from 1 to
  // 0.
  EXPECT_EQ(Text("SELECT " + fields + " FROM TranslateRule WHERE RuleId <> 1"),
            "Copy of fr|http://tr.test/?u={0}|//a##href|7|0|1|http://t.test/x|2020-01-02 03:04:05|2021-02-03 04:05:06");
  EXPECT_EQ(Text("SELECT " + fields + " FROM TranslateRule WHERE RuleId = 1"),
            "fr|http://tr.test/?u={0}|//a##href|7|1|1|http://t.test/x|2020-01-02 03:04:05|2021-02-03 04:05:06");
  // Another site's rule is not copied.
  Run("INSERT INTO TranslateRule (RuleId, SiteId, Name, Priority) VALUES (9, 2, 'two', 1)");
  EXPECT_EQ(Event(route, Get(route), "lbCopy_Click:9").Status, 404);
  // Three rows are the original, its copy and site 2's rule; a copy made across sites would make
  // it four.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TranslateRule"), 3);
}

// Saving a default engine resets this site's other defaults, not site 2's.
TEST_F(RulePagesTest, TheDefaultEngineResetLeavesOtherSitesAlone) {
  // Each site starts with a default engine of its own, so a reset that ignores the site would be
  // caught by row 2.
  Run("INSERT INTO InternalSiteSearch (Id, SiteId, Name, IsDefault, Priority) VALUES (1, 1, 'old', 1, 10), (2, 2, 'two', 1, 10)");
  const std::string route = "/manage/internal-site-search";
  const Answer saved = Event(route, Get(route), "lbSubmit_Click",
                             {{"tbName", "new"}, {"tbUrl", "u"}, {"tbContentExpression", "//li"}, {"tbChildExpression", "a;//a"},
                              {"tbContentTemplate", "t"}, {"tbPriority", "10"}, {"cbIsDefault", "on"}});
  EXPECT_EQ(saved.Error(), "");
  EXPECT_EQ(Count("SELECT IsDefault FROM InternalSiteSearch WHERE Name = 'new'"), 1);
  EXPECT_EQ(Count("SELECT IsDefault FROM InternalSiteSearch WHERE Id = 1"), 0);
  EXPECT_EQ(Count("SELECT IsDefault FROM InternalSiteSearch WHERE Id = 2"), 1);
  // Checks the rule as a whole: after the save, site 1 has exactly one default engine.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM InternalSiteSearch WHERE SiteId = 1 AND IsDefault = 1"), 1);
}

// Without a category every title rule save is refused with its message; the
// drop-down offers the site's own and the shared categories only.
TEST_F(RulePagesTest, TitleRulesNeedACategory) {
  const std::string route = "/manage/title-original-rules";
  // Has no ddlCategory, as the drop-down has nothing to choose from at first. With adds the field
  // later.
  const Fields rule{{"tbName", "t"}, {"ddlOperationType", "0"}, {"tbCount", "1"}, {"tbPriority", "1"}};
  const Answer refused = Event(route, Get(route), "lbSubmit_Click", rule);
  EXPECT_EQ(refused.Error(), "Choose a title category (add one on the vocabulary page first).");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TitleOriginalRule"), 0);
  // Row 5 shows that site id 0 is not enough for a category to be shared; IsDefault must be 1 too.
  // Row 6 shows that the site's own category needs no such flag.
  Run("INSERT INTO TitleCategory (CategoryId, SiteId, CategoryName, IsDefault) VALUES "
      "(3, 0, 'Shared', 1), (4, 2, 'Of two', 0), (5, 0, 'Not shared', 0), (6, 1, 'Own', 0)");
  const Answer page = Get(route);
  EXPECT_TRUE(page.Has(">Shared</option>"));
  EXPECT_TRUE(page.Has(">Own</option>"));
  EXPECT_FALSE(page.Has("Of two"));
  EXPECT_FALSE(page.Has("Not shared"));
  // Another site's category is not offered, so it cannot be posted.
  EXPECT_EQ(Event(route, page, "lbSubmit_Click", With(rule, {{"ddlCategory", "4"}})).Status, 400);
  // Posted from the same page as the refused category 4, so the category is the single difference
  // between the two requests.
  EXPECT_EQ(Event(route, page, "lbSubmit_Click", With(rule, {{"ddlCategory", "6"}})).Error(), "");
  // Reads the stored category id, not a number of rows: 6 is the category just posted.
  EXPECT_EQ(Count("SELECT CategoryId FROM TitleOriginalRule"), 6);
}

// The extraction help shows the page command; on an edit, the command of
// the edited rule.
TEST_F(RulePagesTest, TheExtractionHelpShowsThePageCommand) {
  Run("INSERT INTO ContentExtractionRule (RuleId, SiteId, Name) VALUES (12, 1, 'news')");
  const std::string route = "/manage/content-extraction-rules";
  const Answer page = Get(route);
  // The body is searched unescaped, so the angle brackets of the command are written as entities
  // here. With no rule open, the page shows a placeholder in place of an id.
  EXPECT_TRUE(page.Has("[*ContentExtract&lt;rule id&gt;*]")) << page.Body;
  EXPECT_TRUE(page.Has("[*AllContent*]"));
  EXPECT_TRUE(page.Has("&quot;||&quot;"));
  const Answer edit = Event(route, page, "lbEdit_Click:12");
  // The placeholder has given way to the id of the rule being edited.
  EXPECT_TRUE(edit.Has("[*ContentExtract&lt;12&gt;*]"));
  const Answer translate = Get("/manage/translate-rules");
  EXPECT_TRUE(translate.Has("&quot;||&quot;") && translate.Has("&quot;##&quot;"));
}

// Redirect rules: a cancel alone empties the whole web cache.
TEST_F(RulePagesTest, ARedirectCancelEmptiesTheWholeWebCache) {
  auto& cache = Platform::Cache::ObjectCache::Instance();
  const std::string route = "/manage/redirect-rules";
  // Loaded before the probes are set, so that it is the cancel that must remove them.
  const Answer page = Get(route);
  cache.Set<int>("SiteOnly_2_Probe", std::make_shared<const int>(1));
  cache.Set<int>("Global_Probe", std::make_shared<const int>(1));
  EXPECT_EQ(Event(route, page, "lbCancel_Click").Status, 200);
  EXPECT_FALSE(cache.Get<int>("SiteOnly_2_Probe"));
  EXPECT_FALSE(cache.Get<int>("Global_Probe"));
}

// Static extensions: 1 to 10 ASCII letters or digits.
TEST_F(RulePagesTest, StaticExtensions) {
  const std::string route = "/manage/site-settings";
  // Has no extension, so each case adds its own. The profile is inactive, which leaves the site's
  // active profile as it is however many are saved.
  const Fields profile{{"tbName", "P"}, {"IsActive", "0"}, {"tbCacheTime", "60"}, {"tbCharset", "utf-8"},
                       {"tbInternalSearchTemplate", "default.html"}, {"workMode", "1"}};
  struct {
    // An empty message means that the extension is accepted.
    std::string extension, message;
  } const cases[] = {{"html", ""},
                     {"htm5", ""},
                     {" HTM ", ""},
                     {"abcdefghij", ""},
                     {"", "Enter the static file extension."},
                     {"a.b", "The static file extension must be 1 to 10 letters or digits."},
                     {"html/../x", "The static file extension must be 1 to 10 letters or digits."},
                     {"abcdefghijk", "The static file extension must be 1 to 10 letters or digits."},
                     {"h\xC3\xA9", "The static file extension must be 1 to 10 letters or digits."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    const std::int64_t before = Count("SELECT COUNT(*) FROM SiteSetting");
    // The page opens on the active profile, so it is reset first and the id is posted empty; each
    // accepted case then adds a row instead of changing the active one.
    const Answer answer = Event(route, Event(route, Get(route), "lbCancel_Click"), "lbSubmit_Click",
                                With(profile, {{"tbStaticExtension", c.extension}, {"hfSettingId", ""}}));
    EXPECT_EQ(answer.Error(), c.message);
    // An accepted extension adds one profile and a refused one adds none. The start value is read
    // in each round because the accepted ones pile up.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SiteSetting"), before + (c.message.empty() ? 1 : 0));
  }
  // " HTM " is stored without its blanks and keeps its capitals. The last two refused cases above
  // mark the limits: eleven letters are one too many, and a letter outside ASCII is no letter
  // here.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SiteSetting WHERE StaticExtension = 'HTM'"), 1);
}

// ---- setting profiles

class SiteSettingsTest : public RulePagesTest {
 protected:
  const std::string route_ = "/manage/site-settings";
  // What the site builder wrote: site 1's profile 1 and site 2's profile 2,
  // both active; dates made known.
  void SetUp() override {
    RulePagesTest::SetUp();
    // Has no WHERE, so the profiles of both sites get the same known dates. Any later change to
    // UpdatedOn can then be seen, including one on the wrong site.
    Run("UPDATE SiteSetting SET CreatedOn = '2020-01-01 00:00:00', UpdatedOn = '2020-06-06 06:06:06', HeadCode = 'head'");
    // A second, inactive profile for site 1 with a date of its own, to show what happens to a
    // profile that isn't being saved.
    Run("INSERT INTO SiteSetting (SettingId, SiteId, Name, IsActive, Charset, StaticExtension, CacheExpireTime, UpdatedOn) "
        "VALUES (3, 1, 'Spare', 0, 'gbk', 'htm', 30, '2019-05-05 05:05:05')");
  }
  // A valid form without hfSettingId, which makes it an add when posted from a cleared page. To
  // save an existing profile, callers add the id with With.
  Fields Profile(const std::string& name, const std::string& active) const {
    return {{"tbName", name}, {"IsActive", active}, {"tbCacheTime", "60"}, {"tbCharset", "utf-8"}, {"tbStaticExtension", "html"},
            {"tbInternalSearchTemplate", "default.html"}, {"workMode", "1"}};
  }
  // Gives name, active flag and change date in one text, such as "Spare|0|2019-05-05 05:05:05".
  // IFNULL keeps a missing date from blanking the rest; it shows as "-".
  std::string Row(const std::string& where) const {
    return Text("SELECT Name || '|' || IsActive || '|' || IFNULL(UpdatedOn, '-') FROM SiteSetting WHERE " + where);
  }
};

// The first request edits the active profile, whose inactive choice is
// disabled; an inactive profile offers both. A save keeps what has no
// control (CreatedOn, the site) and the other profiles' UpdatedOn.
TEST_F(SiteSettingsTest, OpensOnTheActiveProfileAndSavesWhatItShows) {
  const Answer page = Get(route_);
  EXPECT_EQ(page.Hidden("hfSettingId"), "1");
  EXPECT_EQ(page.Heading(), "Edit the setting profile");
  EXPECT_EQ(page.Input("tbName"), "Default");
  EXPECT_EQ(page.Selected("IsActive"), "1");
  // Compares the markup itself, because Selected tells which choice is set but not whether another
  // one is disabled.
  EXPECT_TRUE(page.Has("name=\"IsActive\" value=\"0\" disabled>"));
  // The disabled choice cannot be posted.
  EXPECT_EQ(Event(route_, page, "lbSubmit_Click", With(Profile("Off", "0"), {{"hfSettingId", "1"}})).Status, 400);
  // The refused post carried the name "Off", so name, flag and date must all be as they were.
  EXPECT_EQ(Row("SettingId = 1"), "Default|1|2020-06-06 06:06:06");

  const Answer spare = Event(route_, page, "lbEdit_Click:3");
  EXPECT_EQ(spare.Input("tbName"), "Spare");
  EXPECT_EQ(spare.Selected("IsActive"), "0");
  // The spare profile may be switched on or left off, so neither choice is disabled.
  EXPECT_FALSE(spare.Has("disabled>"));

  // Posted from the first page and not from the spare one, so the form and the id agree on profile
  // 1. Name and cache time carry blanks to show that both are trimmed.
  const Answer saved = Event(route_, page, "lbSubmit_Click", With(Profile(" Main ", "1"), {{"hfSettingId", "1"}, {"tbCacheTime", " 120 "}}));
  EXPECT_EQ(saved.Error(), "");
  // A successful save also clears the form, so the page is back in add mode and no longer holds
  // profile 1.
  EXPECT_EQ(saved.Heading(), "Add a setting profile");
  // Neither the creation date nor the site is on the form. They must come from the stored row, or
  // the save would overwrite them.
  EXPECT_EQ(Text("SELECT Name || '|' || CacheExpireTime || '|' || CreatedOn || '|' || SiteId FROM SiteSetting WHERE SettingId = 1"),
            "Main|120|2020-01-01 00:00:00|1");
  EXPECT_NE(Row("SettingId = 1"), "Main|1|2020-06-06 06:06:06");  // UpdatedOn is now
  EXPECT_EQ(Row("SettingId = 3"), "Spare|0|2019-05-05 05:05:05");
}

// A new active profile switches the site's others off (their UpdatedOn as it
// was), not site 2's; a new inactive one leaves the active one; after the
// active one is deleted the site has none, and the page opens in add mode.
TEST_F(SiteSettingsTest, OneActiveProfilePerSite) {
  // Both adds below are posted from this one cleared page, the second after the first has changed
  // the active profile.
  const Answer blank = Event(route_, Get(route_), "lbCancel_Click");
  EXPECT_EQ(Event(route_, blank, "lbSubmit_Click", Profile("New", "1")).Error(), "");
  // The first six characters are "New|1|"; the date behind them is the time of the save and can't
  // be compared.
  EXPECT_EQ(Row("Name = 'New'").substr(0, 6), "New|1|");
  // Switched off, but with its old date: losing the active flag to another profile doesn't count
  // as a change to this one.
  EXPECT_EQ(Row("SettingId = 1"), "Default|0|2020-06-06 06:06:06");
  EXPECT_EQ(Row("SettingId = 3"), "Spare|0|2019-05-05 05:05:05");
  // Site 2 keeps its active profile, so the switch is limited to the site that saves.
  EXPECT_EQ(Row("SettingId = 2"), "Default|1|2020-06-06 06:06:06");

  EXPECT_EQ(Event(route_, blank, "lbSubmit_Click", Profile("Idle", "0")).Error(), "");
  // Together with the next line, this shows that adding an inactive profile neither adds a second
  // active one nor takes the flag from "New".
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SiteSetting WHERE SiteId = 1 AND IsActive = 1"), 1);
  EXPECT_EQ(Row("Name = 'New'").substr(0, 6), "New|1|");

  const std::string newId = std::to_string(Count("SELECT SettingId FROM SiteSetting WHERE Name = 'New'"));
  EXPECT_EQ(Event(route_, Get(route_), "lbDelete_Click:" + newId).Status, 200);
  // No other profile is made active in its place, so code that looks for the active profile must
  // be able to find none.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SiteSetting WHERE SiteId = 1 AND IsActive = 1"), 0);
  const Answer after = Get(route_);
  EXPECT_EQ(after.Status, 200);
  EXPECT_EQ(after.Hidden("hfSettingId"), "");
  EXPECT_EQ(after.Heading(), "Add a setting profile");
}

// A cache time that is no integer ends on the error page; nothing stored.
TEST_F(SiteSettingsTest, ACacheTimeThatIsNoIntegerStoresNothing) {
  const Answer page = Get(route_);
  // "12x" must be refused as a whole and not be read as 12.
  const Answer answer = Event(route_, page, "lbSubmit_Click", With(Profile("Changed", "1"), {{"hfSettingId", "1"}, {"tbCacheTime", "12x"}}));
  EXPECT_EQ(answer.Status, 400);
  EXPECT_TRUE(answer.Has("cache time")) << answer.Body;
  // This profile would be active. If the others were switched off before the cache time was read,
  // profile 1 would lose its flag, which the row check below would show.
  const Answer added = Event(route_, Event(route_, Get(route_), "lbCancel_Click"), "lbSubmit_Click",
                             With(Profile("Other", "1"), {{"tbCacheTime", "1.5"}}));
  EXPECT_EQ(added.Status, 400);
  EXPECT_EQ(Row("SettingId = 1"), "Default|1|2020-06-06 06:06:06");
  // The three profiles from SetUp, so the refused add left nothing behind.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SiteSetting"), 3);
}

// ClearForm keeps the static extension and six radio lists, and puts the
// rest back.
TEST_F(SiteSettingsTest, ClearingKeepsTheExtensionAndSixRadioLists) {
  const Answer page = Get(route_);
  // Fills the form with values that differ from the cleared ones wherever a control is put back:
  // cache time 5 against 3600, statistical code 0 against 1, work mode 2 against 0. What survives
  // the reset is then clearly what was typed.
  Fields typed{{"tbName", "n"}, {"tbCacheTime", "5"}, {"tbCharset", "gbk"}, {"tbStaticExtension", "xyz"},
               {"tbHeadCode", "h"}, {"tbCookieString", "c=1"}, {"tbInternalSearchTemplate", "s.html"},
               {"cbIsCollectImage", "on"}, {"cbFakeOriginalTitle", "on"}, {"IsActive", "1"}, {"EnableBillboard", "1"},
               {"SupportPandomain", "1"}, {"EnableErrorLog", "1"}, {"UseProxy", "1"}, {"SycIECookie", "1"},
               {"convertToRecirectLink", "1"}, {"enableStatisticalCode", "0"}, {"workMode", "2"}, {"hfSettingId", "1"}};
  const Answer cleared = Event(route_, page, "lbCancel_Click", typed);
  EXPECT_EQ(cleared.Hidden("hfSettingId"), "");
  EXPECT_EQ(cleared.Heading(), "Add a setting profile");
  // The extension is the one text box that keeps its typed value; the cache time returns to a
  // number, the other three to empty.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"tbName", ""}, {"tbCacheTime", "3600"}, {"tbCharset", ""}, {"tbInternalSearchTemplate", ""}, {"tbStaticExtension", "xyz"}}) {
    EXPECT_EQ(cleared.Input(name), value) << name;
  }
  EXPECT_EQ(cleared.Area("tbHeadCode"), "");
  EXPECT_EQ(cleared.Area("tbCookieString"), "");
  EXPECT_FALSE(cleared.Checked("cbIsCollectImage"));
  EXPECT_FALSE(cleared.Checked("cbFakeOriginalTitle"));
  // The first six lists keep the posted 1. The last three go back to their defaults: 1 to 0, 0 to
  // 1 and 2 to 0.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"IsActive", "1"}, {"EnableBillboard", "1"}, {"SupportPandomain", "1"}, {"EnableErrorLog", "1"}, {"UseProxy", "1"},
           {"SycIECookie", "1"}, {"convertToRecirectLink", "0"}, {"enableStatisticalCode", "1"}, {"workMode", "0"}}) {
    EXPECT_EQ(cleared.Selected(name), value) << name;
  }
}

// Another site's profile id reaches nothing: an edit stays in add mode, a
// save or delete under it changes nothing.
TEST_F(SiteSettingsTest, AnotherSitesProfileIsOutOfReach) {
  // The page is reset first so that it holds no profile. The typed name must still be there
  // afterwards, which shows that the form was left alone and not filled or cleared.
  const Answer edit = Event(route_, Event(route_, Get(route_), "lbCancel_Click"), "lbEdit_Click:2", {{"tbName", "typed"}});
  EXPECT_EQ(edit.Hidden("hfSettingId"), "");
  EXPECT_EQ(edit.Input("tbName"), "typed");
  // Posts site 2's id from site 1. The answer is an ordinary 200, so the two checks at the end are
  // what prove that nothing was stored.
  EXPECT_EQ(Event(route_, edit, "lbSubmit_Click", With(Profile("Stolen", "0"), {{"hfSettingId", "2"}})).Status, 200);
  EXPECT_EQ(Event(route_, Get(route_), "lbDelete_Click:2").Status, 200);
  EXPECT_EQ(Row("SettingId = 2"), "Default|1|2020-06-06 06:06:06");
  // Covers the other way this could go: the id is not found and the form is saved as a new profile
  // instead.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SiteSetting WHERE Name = 'Stolen'"), 0);
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Management
