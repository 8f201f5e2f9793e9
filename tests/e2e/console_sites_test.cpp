// The site page, the analytics account and the statistics viewer as raw HTTP
// requests meet them: the console test server with sites A, B and C on one
// port, a fake target and a fake analytics service on 127.0.0.1 (both
// reached through ResolveOverrides) counting what they are asked, and the
// database and the static tree read afterwards. Last, two servers on one
// SQLite file and one memcached.
#include "console_visitor.hpp"
#include "mirror_installation.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/testing/http_test_server.hpp"
#include "quon/testing/server_process.hpp"
#include "quon/testing/services.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Quon::Plenthor {
namespace {

using Testing::HttpAnswer;
using Testing::HttpTestRequest;
using Testing::HttpTestResponse;
using Testing::MirrorInstallation;
using Visitor = Testing::ConsoleVisitor;
using Fields = Testing::FormFields;

constexpr std::string_view kSecret = "console-sites-installation-secret";
constexpr std::string_view kMd5OfPw = "8fe4c11451281c094a6578e6ddbf5eed";  // MD5("pw"), the older stored form
constexpr std::string_view kPartnerKey = "abcd1234";
// md5sum of "www.a.test" followed by the partner key.
constexpr std::string_view kOpeningKeyOfA = "27511594c7c95ebdbbe4cdb5147b2bde";

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The value of the text box `name` ("" when it shows none).
std::string Box(const std::string& html, const std::string& name) {
  const auto found = Platform::Text::Regex("id=\"" + Platform::Text::Regex::Escape(name) + "\" name=\"" +
                                           Platform::Text::Regex::Escape(name) + "\"[^>]*value=\"([^\"]*)\"")
                         .Match(html);
  return found.Success() ? found.Group(1).Value : "";
}

// The selected entry of the drop-down `name`.
std::string Selected(const std::string& html, const std::string& name) {
  const auto found = Platform::Text::Regex("<select id=\"" + name + "\"[^>]*>.*?<option value=\"([^\"]*)\" selected")
                         .Match(html);
  return found.Success() ? found.Group(1).Value : "";
}

// A loopback server that answers every request with `reply` and keeps the
// targets it was asked for.
class FakeService {
 public:
  FakeService() {
    server_.SetHandler([this](const HttpTestRequest& request) {
      const std::lock_guard lock(mutex_);
      targets_.push_back(request.Target);
      return HttpTestResponse::Text(200, reply_, "text/plain");
    });
  }
  void Reply(std::string reply) {
    const std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }
  std::vector<std::string> Targets() {
    const std::lock_guard lock(mutex_);
    return targets_;
  }
  std::uint16_t Port() const { return server_.Port(); }

 private:
  std::mutex mutex_;
  std::string reply_;
  std::vector<std::string> targets_;
  Testing::HttpTestServer server_;
};

class ConsoleSitesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUON_REQUIRE_SERVICE(Testing::FindMemcached(), memcached_);
    target_.SetHandler([](const HttpTestRequest& request) {
      return HttpTestResponse::Text(200, "<html><body><p>Hello target " + request.Target + "</p></body></html>",
                                    "text/html");
    });
    server_.SetBinary(QUON_CONSOLE_SERVER_BINARY);
  }

  void TearDown() override {
    if (server_.Running()) server_.Stop();
  }

  // Sites A, B and C (www.a.test, www.b.test, www.c.test on the server's
  // port) mirroring www.target.test on the fake target, C keeping text/html
  // as static files; a super administrator "admin" and a site administrator
  // "keeper" linked to A only, both with the password "pw". With `analytics`
  // the companion address and partner key name the fake service.
  void Start(bool analytics = true) {
    const std::string q = std::to_string(target_.Port()), c = std::to_string(cnzz_.Port());
    server_.Start(memcached_, [&](std::uint16_t) {
      std::string members = R"("InstallationSecret": ")" + std::string(kSecret) +
                            R"(", "ResolveOverrides": {"www.target.test:)" + q + R"(": "127.0.0.1:)" + q +
                            R"(", "cnzz.test:)" + c + R"(": "127.0.0.1:)" + c + R"("})";
      if (analytics) members += R"(, "CnzzCompanionAddress": "http://cnzz.test:)" + c + R"(", "CnzzKey": ")" + std::string(kPartnerKey) + "\"";
      return members;
    });
    if (HasFatalFailure()) return;
    Seed(server_);
  }

  void Seed(const MirrorInstallation& server) {
    const std::string p = std::to_string(server.Port()), q = std::to_string(target_.Port());
    auto memcache = Platform::Memcache::MemcacheClient::Create({.Servers = {memcached_}});
    for (const char* name : {"a", "b", "c"}) {
      memcache->Remove("SiteUrl_http://www." + std::string(name) + ".test:" + p);
      const int offset = *name - 'a';
      server.Run("INSERT INTO Site (SiteId, SiteName, SiteProtoco, SitePort, SiteChildDomain, SiteRootDomain, "
                 "TargetSiteProtoco, TargetSitePort, TargetSiteChildDomain, TargetSiteRootDomain, SiteStatus) VALUES (" +
                 Id(offset) + ", 'Site " + name + "', 'http', " + p + ", 'www', '" + name + ".test', 'http', " + q +
                 ", 'www', 'target.test', 1)");
      server.Run("INSERT INTO SiteSetting (SiteId, Name, Charset, StaticExtension, IsActive, WorkMode) VALUES (" +
                 Id(offset) + ", 'Default', 'utf-8', 'html', 1, 1)");
    }
    server.Run("INSERT INTO StaticType (SiteId, Name, TypeIdentity, IdentityType) VALUES (" + Id(2) + ", 'Html', 'text/html', 0)");
    server.Run("INSERT INTO SiteUser (UserName, Password, UserType, IsActive) VALUES ('admin', '" + std::string(kMd5OfPw) +
               "', 0, 1), ('keeper', '" + std::string(kMd5OfPw) + "', 1, 1)");
    server.Run("INSERT INTO UserSite (UserId, SiteId) SELECT UserId, " + Id() + " FROM SiteUser WHERE UserName = 'keeper'");
    const auto found = Platform::Text::Regex("verification answer: ([0-9]+)").Match(server.Output());
    ASSERT_TRUE(found.Success()) << server.Output();
    answer_ = found.Group(1).Value;
  }

  std::string Id(int offset = 0) const { return std::to_string(id_ + offset); }
  std::string Host(char site, const MirrorInstallation* server = nullptr) const {
    return "www." + std::string(1, site) + ".test:" + std::to_string((server ? *server : server_).Port());
  }

  std::string Text(const std::string& sql) const {
    const auto result = Platform::Sql::Open(server_.ConnectionString())->Execute(sql, {});
    const auto& value = result.Rows->Rows().at(0)[0];
    return value.IsNull() ? "" : value.AsText();
  }

  void LogIn(Visitor& visitor, const std::string& name = "admin") { visitor.LogIn(answer_, name); }

  // The site page's form as shown, with `changes` over it, posted with `event`.
  HttpAnswer Save(Visitor& visitor, const std::string& target, const Fields& changes,
                  const std::string& event = "Submit_Click") {
    const HttpAnswer page = visitor.Get(target);
    EXPECT_EQ(page.Status, 200) << page.Body;
    Fields fields;
    for (const char* box : {"siteNameBox", "selfChildDomain", "selfRootDomain", "selfSitePort", "targetChildDomain",
                            "targetRootDomain", "targetPort", "siteKeywordsBox", "siteDescriptionBox", "siteIcpBox",
                            "siteEmailBox", "siteQQBox", "CNZZCredentials"}) {
      fields.emplace_back(box, Box(page.Body, box));
    }
    fields.emplace_back("selfProtoco", Selected(page.Body, "selfProtoco"));
    fields.emplace_back("targetProtoco", Selected(page.Body, "targetProtoco"));
    fields.emplace_back("siteStatus", "1");
    for (const auto& [name, value] : changes) {
      const auto at = std::ranges::find_if(fields, [&](const auto& field) { return field.first == name; });
      if (at == fields.end()) fields.emplace_back(name, value);
      else at->second = value;
    }
    fields.emplace_back("__event", event);
    return visitor.PostBack(target, page, fields);
  }

  std::filesystem::path RootFileOf(char site) const {
    return server_.Folder() / "static" / ("http_www." + std::string(1, site) + ".test_" + std::to_string(server_.Port())) /
           "index.html";
  }

  std::string memcached_;
  const int id_ = MirrorInstallation::UniqueSiteId();
  Testing::HttpTestServer target_;
  FakeService cnzz_;
  MirrorInstallation server_;
  std::string answer_;
};

TEST_F(ConsoleSitesTest, WithoutQueryThePageEditsTheCurrentSite) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor visitor(server_, Host('a'));
  LogIn(visitor);
  const HttpAnswer own = visitor.Get("/manage/site-info");
  ASSERT_EQ(own.Status, 200) << own.Body;
  EXPECT_EQ(Box(own.Body, "siteNameBox"), "Site a");
  EXPECT_FALSE(Contains(own.Body, "id=\"hlReturn\""));
  const HttpAnswer other = visitor.Get("/manage/site-info?site=" + Id(1));
  EXPECT_EQ(Box(other.Body, "siteNameBox"), "Site b");
  EXPECT_TRUE(Contains(other.Body, "id=\"hlReturn\""));
  // A site id that does not parse names no site; an unknown mode edits.
  const HttpAnswer none = visitor.Get("/manage/site-info?site=x&mode=7");
  EXPECT_TRUE(Contains(none.Body, "There is no such site.")) << none.Body;
  EXPECT_FALSE(Contains(none.Body, "id=\"Submit\""));
}

// The first entry ("http") only for a stored word equal to it ignoring case.
TEST_F(ConsoleSitesTest, ProtocolListSelectsHttpOnlyForThatWord) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor visitor(server_, Host('a'));
  LogIn(visitor);
  struct {
    const char* stored;
    const char* selected;
  } const cases[] = {{"http", "http"}, {"HTTP", "http"}, {"https", "https"}, {"", "https"}, {" http", "https"}};
  for (const auto& c : cases) {
    server_.Run("UPDATE Site SET TargetSiteProtoco = '" + std::string(c.stored) + "' WHERE SiteId = " + Id(1));
    EXPECT_EQ(Selected(visitor.Get("/manage/site-info?site=" + Id(1)).Body, "targetProtoco"), c.selected) << c.stored;
  }
}

TEST_F(ConsoleSitesTest, SiteAdministratorsNeitherAddNorEditUnlinkedSites) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor keeper(server_, Host('a'));
  LogIn(keeper, "keeper");
  const std::string sites = Text("SELECT CAST(COUNT(*) AS TEXT) FROM Site");

  const HttpAnswer adding = keeper.Get("/manage/site-info?mode=1");
  EXPECT_TRUE(Contains(adding.Body, "Only super administrators add sites.")) << adding.Body;
  EXPECT_TRUE(Platform::Text::Regex("id=\"Submit\"[^>]*disabled").Match(adding.Body).Success()) << adding.Body;
  // A save posted all the same is refused by the page.
  const HttpAnswer forged = Save(keeper, "/manage/site-info?mode=1",
                                 {{"siteNameBox", "D"}, {"selfRootDomain", "d.test"}, {"selfSitePort", "80"},
                                  {"targetRootDomain", "t.test"}, {"targetPort", "80"}});
  EXPECT_EQ(forged.Status, 200);
  EXPECT_TRUE(Contains(forged.Body, "You have no right to this site.")) << forged.Body;
  EXPECT_TRUE(Platform::Text::Regex("id=\"Submit\"[^>]*disabled").Match(forged.Body).Success());
  EXPECT_EQ(Text("SELECT CAST(COUNT(*) AS TEXT) FROM Site"), sites);

  const HttpAnswer unlinked = keeper.Get("/manage/site-info?site=" + Id(1));
  EXPECT_TRUE(Contains(unlinked.Body, "You have no right to this site."));
  EXPECT_FALSE(Contains(unlinked.Body, "id=\"Submit\""));
  EXPECT_EQ(Box(unlinked.Body, "siteNameBox"), "");
  const HttpAnswer forgedEdit = Save(keeper, "/manage/site-info?site=" + Id(1), {{"siteNameBox", "Taken"}});
  EXPECT_TRUE(Contains(forgedEdit.Body, "You have no right to this site."));
  EXPECT_EQ(Text("SELECT SiteName FROM Site WHERE SiteId = " + Id(1)), "Site b");

  // The linked site by its id is his to edit.
  const HttpAnswer linked = Save(keeper, "/manage/site-info?site=" + Id(), {{"siteNameBox", "Kept by keeper"}});
  EXPECT_TRUE(Contains(linked.Body, "The site was saved.")) << linked.Body;
  EXPECT_EQ(Text("SELECT SiteName FROM Site WHERE SiteId = " + Id()), "Kept by keeper");
}

TEST_F(ConsoleSitesTest, AnalyticsAccountIsShownMaskedAndKeptWhenPostedMasked) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor visitor(server_, Host('a'));
  LogIn(visitor);
  const std::string where = " FROM Site WHERE SiteId = " + Id();
  server_.Run("UPDATE Site SET CNZZCredentials = '4711|s3cret' WHERE SiteId = " + Id());
  const HttpAnswer page = visitor.Get("/manage/site-info");
  EXPECT_EQ(Box(page.Body, "CNZZCredentials"), "4711|********");
  EXPECT_FALSE(Contains(page.Body, "s3cret"));

  struct {
    const char* posted;
    const char* stored;  // nullptr: refused, the stored value stays
  } const cases[] = {
      {"4711|********", "4711|s3cret"},  // the mask as shown keeps the password
      {"4711", nullptr},                 // one part
      {"1|2|3", nullptr},                // three parts
      {"4712|other", "4712|other"},      // a new account
      {"4712|", "4712|"},                // two parts, the second empty
      {"", ""},                          // empty removes the account
  };
  for (const auto& c : cases) {
    const std::string before = Text("SELECT CNZZCredentials" + where);
    const HttpAnswer saved = Save(visitor, "/manage/site-info", {{"CNZZCredentials", c.posted}});
    if (c.stored == nullptr) {
      EXPECT_TRUE(Contains(saved.Body, "must be the site id and the password")) << c.posted;
      EXPECT_EQ(Text("SELECT CNZZCredentials" + where), before) << c.posted;
    } else {
      EXPECT_TRUE(Contains(saved.Body, "The site was saved.")) << c.posted << saved.Body;
      EXPECT_EQ(Text("SELECT CNZZCredentials" + where), c.stored) << c.posted;
    }
    EXPECT_FALSE(Contains(saved.Body, "s3cret")) << c.posted;
  }
}

// A super administrator's add: the row, section 4's profile for it, the
// administrator not repeated, and the way back to the site list.
TEST_F(ConsoleSitesTest, AnAddStoresTheSiteWithItsProfileAndGoesToTheSiteList) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor visitor(server_, Host('a'));
  LogIn(visitor);
  const std::string users = Text("SELECT CAST(COUNT(*) AS TEXT) FROM SiteUser");
  const HttpAnswer added = Save(visitor, "/manage/site-info?mode=1",
                                {{"siteNameBox", "Site d"}, {"selfChildDomain", " www "}, {"selfRootDomain", "d.test "},
                                 {"selfSitePort", std::to_string(server_.Port())}, {"targetChildDomain", "www"},
                                 {"targetRootDomain", " target-d.test"}, {"targetPort", " 8080 "},
                                 {"targetProtoco", "https"}, {"siteEmailBox", " e@d.test "}});
  ASSERT_EQ(added.Status, 302) << added.Body;
  EXPECT_EQ(added.Header("Location").value_or(""), "/manage/main");
  const std::string id = Text("SELECT CAST(SiteId AS TEXT) FROM Site WHERE SiteName = 'Site d'");
  ASSERT_FALSE(id.empty());
  const std::string where = " FROM Site WHERE SiteId = " + id;
  EXPECT_EQ(Text("SELECT SiteChildDomain || '|' || SiteRootDomain || '|' || TargetSiteRootDomain || '|' || "
                 "CAST(TargetSitePort AS TEXT) || '|' || TargetSiteProtoco || '|' || Email || '|' || "
                 "CAST(SiteStatus AS TEXT)" + where),
            "www|d.test|target-d.test|8080|https| e@d.test |1");
  EXPECT_EQ(Text("SELECT Name || '|' || CAST(IsActive AS TEXT) || '|' || Charset FROM SiteSetting WHERE SiteId = " + id),
            "Default|1|utf-8");
  EXPECT_EQ(Text("SELECT CAST(COUNT(*) AS TEXT) FROM SiteUser"), users);
  EXPECT_TRUE(Contains(visitor.Get("/manage/main").Body, "www.d.test:" + std::to_string(server_.Port())));

  // A port that is no whole number stores nothing.
  const HttpAnswer refused = Save(visitor, "/manage/site-info?mode=1",
                                  {{"siteNameBox", "Site e"}, {"selfRootDomain", "e.test"}, {"selfSitePort", "80a"},
                                   {"targetRootDomain", "t.test"}, {"targetPort", "80"}});
  EXPECT_TRUE(Contains(refused.Body, "The site was not saved: a port is not a whole number.")) << refused.Body;
  EXPECT_EQ(Text("SELECT CAST(COUNT(*) AS TEXT) FROM Site WHERE SiteName = 'Site e'"), "0");
}

// Site C keeps its home page as a static file: a changed target deletes it
// (a target root domain typed with spaces around counts as changed), a
// changed own domain does not.
TEST_F(ConsoleSitesTest, AChangedTargetDeletesTheRootStaticFile) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor visitor(server_, Host('a'));
  LogIn(visitor);
  const std::string page = "/manage/site-info?site=" + Id(2);
  const std::string q = std::to_string(target_.Port());
  const auto keep = [&] {
    const HttpAnswer home = server_.Get(Host('c'), "/");
    EXPECT_EQ(home.Status, 200) << home.Body;
    EXPECT_TRUE(std::filesystem::exists(RootFileOf('c'))) << RootFileOf('c');
  };

  keep();
  EXPECT_TRUE(Contains(Save(visitor, page, {{"siteNameBox", "Renamed c"}}).Body, "The site was saved."));
  EXPECT_TRUE(std::filesystem::exists(RootFileOf('c')));  // nothing of the target changed

  EXPECT_TRUE(Contains(Save(visitor, page, {{"targetPort", std::to_string(target_.Port() + 1)}}).Body, "saved"));
  EXPECT_FALSE(std::filesystem::exists(RootFileOf('c')));
  Save(visitor, page, {{"targetPort", q}});

  keep();
  EXPECT_TRUE(Contains(Save(visitor, page, {{"targetRootDomain", " target.test "}}).Body, "saved"));
  EXPECT_FALSE(std::filesystem::exists(RootFileOf('c')));
  EXPECT_EQ(Text("SELECT TargetSiteRootDomain FROM Site WHERE SiteId = " + Id(2)), "target.test");

  keep();
  EXPECT_TRUE(Contains(Save(visitor, page, {{"targetRootDomain", "TARGET.test"}}).Body, "saved"));  // case does not count
  EXPECT_TRUE(std::filesystem::exists(RootFileOf('c')));
  EXPECT_TRUE(Contains(Save(visitor, page, {{"selfChildDomain", "www2"}}).Body, "saved"));
  EXPECT_TRUE(std::filesystem::exists(RootFileOf('c')));
}

TEST_F(ConsoleSitesTest, OpeningTheAnalyticsAccount) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  Visitor a(server_, Host('a')), b(server_, Host('b'));
  LogIn(a);
  LogIn(b);
  const auto open = [&](Visitor& visitor) {
    const HttpAnswer page = visitor.Get("/manage/site-info");
    return visitor.PostBack("/manage/site-info", page, {{"__event", "applyCNZZ_Click"}});
  };
  const auto stored = [&](int offset) { return Text("SELECT CNZZCredentials FROM Site WHERE SiteId = " + Id(offset)); };

  // An error code: its own message, nothing stored.
  cnzz_.Reply("-2");
  const HttpAnswer refused = open(b);
  EXPECT_TRUE(Contains(refused.Body, "refused the site&apos;s domain name")) << refused.Body;
  EXPECT_EQ(stored(1), "");
  // Any other reply: no message, nothing stored.
  cnzz_.Reply("busy");
  const HttpAnswer quiet = open(b);
  EXPECT_FALSE(Contains(quiet.Body, "id=\"errorInfo\"")) << quiet.Body;
  EXPECT_EQ(stored(1), "");

  // A reply with the separator: stored whole, shown masked.
  cnzz_.Reply("777|p&w d");
  const std::size_t before = cnzz_.Targets().size();
  const HttpAnswer opened = open(a);
  EXPECT_EQ(stored(0), "777|p&w d");
  EXPECT_EQ(Box(opened.Body, "CNZZCredentials"), "777|********");
  EXPECT_FALSE(Contains(opened.Body, "p&amp;w d"));
  ASSERT_EQ(cnzz_.Targets().size(), before + 1);
  EXPECT_EQ(cnzz_.Targets().back(), "/user/companion/vordel.php?domain=www.a.test&key=" + std::string(kOpeningKeyOfA));

  // Already opened: the message, and the service is not asked.
  EXPECT_TRUE(Contains(open(a).Body, "already has an analytics account"));
  EXPECT_EQ(cnzz_.Targets().size(), before + 1);

  // The viewer frame from the URL-encoded parts, allowed by the page's policy.
  const std::string c = std::to_string(cnzz_.Port());
  const HttpAnswer viewer = a.Get("/manage/statistics");
  EXPECT_TRUE(Contains(viewer.Body, "src=\"http://cnzz.test:" + c +
                                        "/user/companion/vordel_login.php?site_id=777&amp;password=p%26w+d\""))
      << viewer.Body;
  EXPECT_TRUE(Contains(viewer.Header("Content-Security-Policy").value_or(""), "frame-src 'self' http://cnzz.test:" + c));
  const HttpAnswer noAccount = b.Get("/manage/statistics");
  EXPECT_FALSE(Contains(noAccount.Body, "<iframe"));
  EXPECT_FALSE(Contains(noAccount.Header("Content-Security-Policy").value_or(""), "frame-src"));

  // The log holds neither the password nor the opening key.
  server_.Stop();
  EXPECT_FALSE(Contains(server_.Log(), "p&w d"));
  EXPECT_FALSE(Contains(server_.Log(), kOpeningKeyOfA));
}

TEST_F(ConsoleSitesTest, WithoutTheServiceConfiguredAnOpeningSendsNothing) {
  Start(false);
  ASSERT_FALSE(HasFatalFailure());
  Visitor visitor(server_, Host('a'));
  LogIn(visitor);
  cnzz_.Reply("777|pw");
  const HttpAnswer page = visitor.Get("/manage/site-info");
  const HttpAnswer opened = visitor.PostBack("/manage/site-info", page, {{"__event", "applyCNZZ_Click"}});
  EXPECT_TRUE(Contains(opened.Body, "The analytics account could not be opened.")) << opened.Body;
  EXPECT_TRUE(cnzz_.Targets().empty());
  EXPECT_EQ(Text("SELECT CNZZCredentials FROM Site WHERE SiteId = " + Id()), "");
}

// Two servers of one installation: a rule saved through A reaches B's next
// new page of the site, though B keeps the site's rules for an hour.
TEST_F(ConsoleSitesTest, AClearOnOneServerReachesTheOther) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  MirrorInstallation other;
  other.SetBinary(QUON_CONSOLE_SERVER_BINARY);
  other.ShareDatabase(server_);
  const std::string q = std::to_string(target_.Port());
  other.Start(memcached_, [&](std::uint16_t) {
    return R"("InstallationSecret": ")" + std::string(kSecret) + R"(", "ResolveOverrides": {"www.target.test:)" + q +
           R"(": "127.0.0.1:)" + q + R"("})";
  });
  ASSERT_FALSE(HasFatalFailure());
  // Both servers answer the sites' one address (as behind a balancer).
  const std::string host = Host('b');
  const auto onOther = [&](const std::string& path) { return other.Get(host, path).Body; };
  EXPECT_TRUE(Contains(onOther("/1.html"), "Hello target"));
  EXPECT_TRUE(Contains(onOther("/2.html"), "Hello target"));
  server_.Run("INSERT INTO ReplaceRule (SiteId, Name, OldValue, NewValue, CaseSensitive, IsRegex) VALUES (" + Id(1) +
              ", 'Words', 'target', 'mirror', 1, 0)");
  EXPECT_TRUE(Contains(onOther("/3.html"), "Hello target"));  // B still holds the site's rules

  Visitor visitor(server_, host);
  LogIn(visitor);
  EXPECT_TRUE(Contains(Save(visitor, "/manage/site-info", {}).Body, "The site was saved."));
  EXPECT_TRUE(Contains(onOther("/4.html"), "Hello mirror"));
  EXPECT_TRUE(Contains(onOther("/1.html"), "Hello target"));  // kept in memcached, not fetched again
  EXPECT_EQ(std::ranges::count_if(target_.Requests(), [](const HttpTestRequest& r) { return r.Target == "/1.html"; }), 1);
  other.Stop();
}

}  // namespace
}  // namespace Quon::Plenthor
