// The installer as raw HTTP requests meet it: the console test server started
// without a configuration file (install mode, a free port, no pauses), the
// database step posted as a browser posts it (session cookie, form token and
// page state taken from the pages), the actions posted one by one, and the
// database and the written configuration read afterwards.
#include "mirror_installation.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/platform/uri/form_url_encoding.hpp"
#include "quon/testing/server_process.hpp"
#include "quon/testing/services.hpp"
#include "quon/testing/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Quon::Plenthor {
namespace {

using namespace std::chrono_literals;
using Testing::HttpAnswer;
using Fields = std::map<std::string, std::string>;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string Hidden(const std::string& html, const std::string& name) {
  const auto found =
      Platform::Text::Regex("name=\"" + Platform::Text::Regex::Escape(name) + "\" value=\"([^\"]*)\"").Match(html);
  return found.Success() ? found.Group(1).Value : "";
}

std::string FormBody(const Fields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    body += (body.empty() ? "" : "&") + Platform::Uri::FormUrlEncoding::Encode(name) + "=" +
            Platform::Uri::FormUrlEncoding::Encode(value);
  }
  return body;
}

// The installer server in a fresh folder: `etc/quon.json` does not exist, so
// the server starts the installer; the data folder is `var/` beside `etc/`.
class Installer {
 public:
  explicit Installer(const std::filesystem::path& share = {}) {
    std::filesystem::create_directories(dir_.Path() / "etc");
    if (!share.empty()) ::setenv("QUON_TEST_SHARE_FOLDER", share.c_str(), 1);
    server_ = std::make_unique<Testing::ServerProcess>(std::vector<std::string>{"--config", ConfigFile().string()},
                                                       dir_.Path(), QUON_CONSOLE_SERVER_BINARY);
    ::unsetenv("QUON_TEST_SHARE_FOLDER");
    const auto ports = server_->WaitForListeners();
    if (ports.empty()) {
      ADD_FAILURE() << "the installer did not start: " << server_->StandardError();
      return;
    }
    port_ = ports[0];
  }
  ~Installer() {
    if (server_) {
      server_->Signal(SIGTERM);
      server_->WaitForExit(15s);
    }
  }

  std::uint16_t Port() const { return port_; }
  std::filesystem::path ConfigFile() const { return dir_.Path() / "etc" / "quon.json"; }
  std::filesystem::path DataFolder() const { return dir_.Path() / "var"; }
  const Testing::ServerProcess& Process() const { return *server_; }
  nlohmann::json Config() const { return nlohmann::json::parse(Testing::ReadFile(ConfigFile())); }

 private:
  Testing::TempDir dir_;
  std::unique_ptr<Testing::ServerProcess> server_;
  std::uint16_t port_ = 0;
};

// One browser: its session cookie and the host it names.
class Client {
 public:
  Client(const Installer& server, std::string host = "") : server_(server), host_(std::move(host)) {
    if (host_.empty()) host_ = "127.0.0.1:" + std::to_string(server.Port());
  }

  HttpAnswer Get(const std::string& target) { return Send("GET", target, ""); }
  HttpAnswer Post(const std::string& target, const Fields& fields) { return Send("POST", target, FormBody(fields)); }

  // The database step: its page, then a postback with `fields` and `event`.
  HttpAnswer DatabaseStep(const Fields& fields, const std::string& event) {
    const HttpAnswer page = Get("/install/?step=database");
    Fields posted = fields;
    posted["__csrf"] = Hidden(page.Body, "__csrf");
    posted["__state"] = Hidden(page.Body, "__state");
    posted["__event"] = event;
    return Post("/install/?step=database", posted);
  }

  // Action `number` with the session's form token (taken from a page).
  std::string Action(const std::string& number) {
    if (token_.empty()) token_ = Hidden(Get("/install/?step=process").Body, "__csrf");
    return Post("/install/?action=" + number, {{"__csrf", token_}}).Body;
  }
  void TakeToken() { token_ = Hidden(Get("/install/?step=process").Body, "__csrf"); }

 private:
  HttpAnswer Send(const std::string& method, const std::string& target, const std::string& body) {
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: " + host_ + "\r\n";
    if (!session_.empty()) request += "Cookie: QuonSession=" + session_ + "\r\n";
    if (method == "POST") {
      request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "Connection: close\r\n\r\n" + body;
    HttpAnswer answer = Testing::ParseHttpAnswer(Testing::HttpExchange(server_.Port(), request));
    if (const auto cookie = answer.Header("Set-Cookie"); cookie && cookie->starts_with("QuonSession=")) {
      session_ = cookie->substr(12, cookie->find(';') - 12);
    }
    return answer;
  }

  const Installer& server_;
  std::string host_;
  std::string session_;
  std::string token_;
};

// The database step's fields for one SQLite site at www.mirror.test:`port`.
Fields SqliteFields(const Installer& server, const std::string& database) {
  return {{"ddlServerType", "0"},          {"ServerNameBox", server.DataFolder().string()},
          {"dbnameBox", database},         {"useridBox", ""},
          {"pwdBox", ""},                  {"installStyle", "0"},
          {"setupMode", "rbSetupSingle"},  {"siteNameBox", "Mirror"},
          {"selfProtoco", "http"},         {"selfChildDomain", "www"},
          {"selfRootDomain", "mirror.test"}, {"selfSitePort", std::to_string(server.Port())},
          {"targetProtoco", "http"},       {"targetChildDomain", "www"},
          {"targetRootDomain", "target.test"}, {"targetPort", "80"},
          {"siteEncoding", "gb2312"},      {"siteEmailBox", ""},
          {"siteQQBox", ""},               {"AdminUser", "admin"},
          {"AdminPass", "pw"}};
}

std::int64_t Count(const std::string& connectionString, const std::string& sql) {
  return Platform::Sql::Open(connectionString)->Execute(sql, {}).Rows->Rows().at(0)[0].AsInteger();
}

bool IsFailure(const std::string& answer) {
  return Platform::Text::Regex(R"(^failed: .+ \(error [0-9]+\)$)").IsMatch(answer);
}

TEST(InstallHttpTest, OnlyTheInstallerAnswersUntilTheConfigurationIsWritten) {
  Installer server;
  ASSERT_NE(server.Port(), 0);
  EXPECT_TRUE(Contains(server.Process().StandardOutput(),
                       "open http://127.0.0.1:" + std::to_string(server.Port()) + "/install/ to install"))
      << server.Process().StandardOutput();
  Client client(server);
  const HttpAnswer agreement = client.Get("/install/");
  EXPECT_EQ(agreement.Status, 200);
  EXPECT_TRUE(Contains(agreement.Body, "id=\"panelAgreement\""));
  EXPECT_EQ(client.Get("/install").Status, 302);
  EXPECT_EQ(client.Get("/install/install.js").Status, 200);
  for (const char* target : {"/", "/manage/login", "/manage/upgrade", "/a.html"}) {
    const HttpAnswer answer = client.Get(target);
    EXPECT_EQ(answer.Status, 503) << target;
    EXPECT_TRUE(Contains(answer.Body, "/install/")) << target << ": " << answer.Body;
  }
  // A configuration file made by hand closes the installer at once.
  std::ofstream(server.ConfigFile()) << "{}";
  EXPECT_EQ(client.Get("/install/").Status, 503);
}

TEST(InstallHttpTest, AnActionWantsThePassedDatabaseStepAndANumber) {
  Installer server;
  Client client(server);
  client.TakeToken();
  struct {
    const char* action;
    bool failure;  // else the empty answer
  } const cases[] = {{"0", true}, {"5", true}, {"7", false}, {"-1", false}, {"x", true}, {"", true}};
  for (const auto& c : cases) {
    const std::string answer = client.Action(c.action);
    if (c.failure) {
      EXPECT_TRUE(IsFailure(answer)) << c.action << ": " << answer;
    } else {
      EXPECT_EQ(answer, "") << c.action;
    }
  }
  // Without the form token or by GET no action runs.
  EXPECT_EQ(client.Post("/install/?action=4", {{"__csrf", "forged"}}).Status, 403);
  EXPECT_EQ(client.Get("/install/?action=4").Status, 405);
  EXPECT_FALSE(std::filesystem::exists(server.ConfigFile()));
}

// The whole installation on SQLite: the database is made, the site, its
// profile and the administrator stored, the configuration written, and the
// same process serves the site's console at once; another session that had
// the installer open gets no answer any more.
TEST(InstallHttpTest, InstallsOnSqliteAndServesWithoutARestart) {
  Installer server;
  Client client(server);
  Client other(server);
  other.TakeToken();
  const std::string mirror = "www.mirror.test:" + std::to_string(server.Port());

  const HttpAnswer tested = client.DatabaseStep(SqliteFields(server, "quon"), "TestDB_Click");
  EXPECT_TRUE(Contains(tested.Body, "it will be created")) << tested.Body;
  const HttpAnswer next = client.DatabaseStep(SqliteFields(server, "quon"), "ibNext_Click");
  ASSERT_EQ(next.Status, 302) << next.Body;
  EXPECT_EQ(next.Header("Location"), "/install/?step=process");

  for (const char* action : {"0", "1", "2", "3", "4"}) EXPECT_EQ(client.Action(action), "done") << action;
  // Before the configuration is written the site is not served.
  Client console(server, mirror);
  EXPECT_EQ(console.Get("/manage/login").Status, 503);
  EXPECT_EQ(client.Action("5"), "done");
  EXPECT_EQ(console.Get("/manage/login").Status, 200);  // the site is found in the new database

  // Another session: no installer, and its action 6 is refused.
  EXPECT_FALSE(Contains(other.Get("/install/").Body, "panelAgreement"));
  EXPECT_NE(other.Action("6"), "done");
  EXPECT_EQ(client.Action("6"), "done");
  EXPECT_FALSE(Contains(client.Get("/install/").Body, "panelAgreement"));
  EXPECT_NE(client.Action("6"), "done");  // once

  struct stat info {};
  ASSERT_EQ(::stat(server.ConfigFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto config = server.Config();
  EXPECT_EQ(config.at("ConnectionString"), "sqlite:quon.db");
  EXPECT_EQ(config.at("Version"), "1.1");
  EXPECT_EQ(config.at("UploadFolder"), "/quon_upload/");
  EXPECT_EQ(config.at("Listen").at(0).at("Port"), server.Port());
  EXPECT_TRUE(Platform::Text::Regex("^[0-9a-f]{64}$").IsMatch(config.at("InstallationSecret").get<std::string>()));
  const std::string database = "sqlite:" + (server.DataFolder() / "quon.db").string();
  ASSERT_EQ(::stat((server.DataFolder() / "quon.db").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM Site WHERE SiteProtoco = 'http' AND SiteRootDomain = 'mirror.test' AND SitePort = " +
                                std::to_string(server.Port())),
            1);
  EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM SiteSetting WHERE IsActive = 1 AND Charset = 'gb2312'"), 1);
  EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM SiteUser WHERE UserName = 'admin' AND Password LIKE '$y$%'"), 1);
}

// Several sites from sites.csv: reading stops at the third row (a port that
// is no number), a site at an address already listed is skipped without
// initial data, a quote in a name and a placeholder text in the
// administrator's name are stored as typed.
TEST(InstallHttpTest, SitesFromTheSiteListAreStoredAsTyped) {
  Installer server;
  Client client(server);
  std::filesystem::create_directories(server.DataFolder());
  std::ofstream(server.DataFolder() / "sites.csv")
      << "SiteName,SiteProtoco,SiteChildDomain,SiteRootDomain,SitePort,TargetSiteProtoco,TargetSiteChildDomain,"
         "TargetSiteRootDomain,TargetSitePort,Email,Encoding\r\n"
      << "O'Brien,http,www,obrien.test,8080,http,www,target.test,80,a@b.test,utf-8\r\n"
      << "Again,http,www,obrien.test,8080,http,www,other.test,80,,\r\n"
      << "Broken,http,www,broken.test,x,http,www,target.test,80,,\r\n"
      << "Late,http,www,late.test,8080,http,www,target.test,80,,\r\n";
  Fields fields = SqliteFields(server, "sites");
  fields["setupMode"] = "rbSetupMultiple";
  fields["AdminUser"] = "{#Password#}'x";
  const HttpAnswer next = client.DatabaseStep(fields, "ibNext_Click");
  ASSERT_EQ(next.Status, 302) << next.Body;  // no message
  for (const char* action : {"0", "1", "2", "3"}) EXPECT_EQ(client.Action(action), "done") << action;
  const std::string database = "sqlite:" + (server.DataFolder() / "sites.db").string();
  EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM Site"), 1);
  EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM Site WHERE SiteName = 'O''Brien'"), 1);
  EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM SiteSetting"), 1);
  EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM SiteUser WHERE UserName = '{#Password#}''x'"), 1);
}

TEST(InstallHttpTest, ABlankPartOfTheTablesFailsTheirAction) {
  Testing::TempDir share;
  std::filesystem::copy(std::filesystem::path(QUON_SOURCE_DIR) / "www", share.Path() / "www",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy(std::filesystem::path(QUON_SOURCE_DIR) / "db", share.Path() / "db",
                        std::filesystem::copy_options::recursive);
  const auto script = share.Path() / "db" / "sqlite" / "install.sql";
  std::string text = Testing::ReadFile(script);
  const std::size_t at = text.find(";\n\nCREATE TABLE SiteSetting");
  ASSERT_NE(at, std::string::npos);
  text.insert(at + 2, ";\n");  // ";\n;\n": two separators in a row
  std::filesystem::remove(script);
  share.Write("db/sqlite/install.sql", text);

  Installer server(share.Path());
  Client client(server);
  ASSERT_EQ(client.DatabaseStep(SqliteFields(server, "blank"), "ibNext_Click").Status, 302);
  EXPECT_EQ(client.Action("0"), "done");
  const std::string answer = client.Action("1");
  EXPECT_TRUE(IsFailure(answer)) << answer;
  EXPECT_TRUE(Contains(answer, "part 2 of section 1")) << answer;
  EXPECT_FALSE(Contains(answer, server.DataFolder().string())) << answer;
}

// The upgrade page of the installed site: no login leads to the login page;
// at version 1.0 the scripts 1.1 and 1.2 run in order (1.0 does not), the
// version is recorded and the package removed; then the versions are equal
// and the button is disabled; a database kind the page does not offer is refused.
TEST(InstallHttpTest, TheUpgradePageRunsTheNewerScriptsOnce) {
  Installer server;
  Client client(server);
  ASSERT_EQ(client.DatabaseStep(SqliteFields(server, "quon"), "ibNext_Click").Status, 302);
  for (const char* action : {"0", "1", "2", "3", "4", "5", "6"}) ASSERT_EQ(client.Action(action), "done") << action;
  const auto answer = Platform::Text::Regex("verification answer: ([0-9]+)").Match(server.Process().StandardOutput());
  ASSERT_TRUE(answer.Success());

  Client admin(server, "www.mirror.test:" + std::to_string(server.Port()));
  const HttpAnswer guarded = admin.Get("/manage/upgrade");
  EXPECT_EQ(guarded.Status, 302);
  EXPECT_TRUE(guarded.Header("Location").value_or("").starts_with("/manage/login?ReturnUrl=")) << guarded.Head;
  const HttpAnswer login = admin.Get("/manage/login");
  EXPECT_EQ(admin.Get("/quon-code?name=login").Status, 200);
  const HttpAnswer loggedIn = admin.Post("/manage/login", {{"__csrf", Hidden(login.Body, "__csrf")},
                                                          {"__state", Hidden(login.Body, "__state")},
                                                          {"username", "admin"}, {"password", "pw"},
                                                          {"verificationCode", answer.Group(1).Value},
                                                          {"__event", "ImgBtnLoginClick"}});
  ASSERT_EQ(loggedIn.Status, 302) << loggedIn.Body;

  EXPECT_TRUE(Contains(admin.Get("/manage/upgrade").Body, "id=\"btnUpgrade\" name=\"__event\" value=\"btnUpgrade_Click\" disabled"));
  // An installation at 1.0 with a package of three scripts.
  nlohmann::json config = server.Config();
  config["Version"] = "1.0";
  std::filesystem::remove(server.ConfigFile());
  std::ofstream(server.ConfigFile()) << config.dump();
  const auto folder = server.DataFolder() / "upgrade";
  std::filesystem::create_directories(folder);
  const std::string go = "\n-- ==== quon go ====\n";
  std::ofstream(folder / "sqlite_v1.0.sql") << "CREATE TABLE NeverRun (Id integer)";
  std::ofstream(folder / "sqlite_v1.1.sql") << "CREATE TABLE UpgradeLog (Id INTEGER PRIMARY KEY AUTOINCREMENT, Step TEXT)" << go
                                            << "INSERT INTO UpgradeLog (Step) VALUES ('1.1')";
  std::ofstream(folder / "sqlite_v1.2.sql") << "INSERT INTO UpgradeLog (Step) VALUES ('1.2')";
  std::this_thread::sleep_for(1100ms);  // the configuration is looked at once a second

  const HttpAnswer page = admin.Get("/manage/upgrade");
  EXPECT_TRUE(Contains(page.Body, "<dd id=\"lbCurrentVersion\">1.0</dd>")) << page.Body;
  const Fields base = {{"__csrf", Hidden(page.Body, "__csrf")}, {"__state", Hidden(page.Body, "__state")},
                       {"__event", "btnUpgrade_Click"}};
  Fields foreign = base;
  foreign["ddlDatabase"] = "../x";
  EXPECT_EQ(admin.Post("/manage/upgrade", foreign).Status, 400);
  EXPECT_TRUE(std::filesystem::exists(folder));
  Fields upgrade = base;
  upgrade["ddlDatabase"] = "sqlite";
  const HttpAnswer done = admin.Post("/manage/upgrade", upgrade);
  EXPECT_TRUE(Contains(done.Body, "The upgrade is done.")) << done.Body;
  EXPECT_TRUE(Contains(done.Body, " disabled>Upgrade</button>")) << done.Body;
  const std::string database = "sqlite:" + (server.DataFolder() / "quon.db").string();
  EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM UpgradeLog WHERE (Id, Step) IN (VALUES (1, '1.1'), (2, '1.2'))"), 2);
  EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM UpgradeLog"), 2);
  EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'NeverRun'"), 0);
  EXPECT_EQ(server.Config().at("Version"), "1.1");
  EXPECT_FALSE(std::filesystem::exists(folder));
}

class InstallPostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUON_REQUIRE_SERVICE(Testing::FindPostgres(), uri_);
    // "postgresql:///postgres?host=SOCKET-FOLDER&user=NAME"
    const auto host = Platform::Text::Regex("[?&]host=([^&]+)").Match(uri_);
    const auto user = Platform::Text::Regex("[?&]user=([^&]+)").Match(uri_);
    ASSERT_TRUE(host.Success() && user.Success()) << uri_;
    socket_ = host.Group(1).Value;
    user_ = user.Group(1).Value;
  }

  Fields PostgresFields(const Installer& server, const std::string& database, const std::string& user,
                        const std::string& password) const {
    Fields fields = SqliteFields(server, database);
    fields["ddlServerType"] = "1";
    fields["ServerNameBox"] = socket_;
    fields["useridBox"] = user;
    fields["pwdBox"] = password;
    return fields;
  }

  std::string uri_, socket_, user_;
};

TEST_F(InstallPostgresTest, MakesANewDatabaseAndWritesItsAddress) {
  Installer server;
  Client client(server);
  const std::string name = Testing::UniqueName("quon_install_");
  const HttpAnswer tested = client.DatabaseStep(PostgresFields(server, name, user_, ""), "TestDB_Click");
  EXPECT_TRUE(Contains(tested.Body, "it will be created")) << tested.Body;
  ASSERT_EQ(client.DatabaseStep(PostgresFields(server, name, user_, ""), "ibNext_Click").Status, 302);
  EXPECT_EQ(client.Action("0"), "done");
  EXPECT_EQ(client.Action("0"), "done");  // it exists now: done again
  for (const char* action : {"1", "2", "3", "4", "5", "6"}) EXPECT_EQ(client.Action(action), "done") << action;
  const std::string connectionString = server.Config().at("ConnectionString");
  EXPECT_TRUE(connectionString.starts_with("postgresql://" + user_ + "@%2F")) << connectionString;
  EXPECT_TRUE(Contains(connectionString, "/" + name + "?")) << connectionString;
  EXPECT_EQ(Count(connectionString, "SELECT COUNT(*) FROM Site WHERE SiteName = 'Mirror'"), 1);
  EXPECT_EQ(Count(connectionString, "SELECT CASE WHEN current_setting('standard_conforming_strings') = 'on' THEN 1 ELSE 0 END"), 1);
  Client console(server, "www.mirror.test:" + std::to_string(server.Port()));
  EXPECT_EQ(console.Get("/manage/login").Status, 200);
}

TEST_F(InstallPostgresTest, AnUnknownRoleCannotConnectAndLeavesTheSessionEmpty) {
  Installer server;
  Client client(server);
  const std::string password = "sekrit-pw-4711";
  const HttpAnswer tested =
      client.DatabaseStep(PostgresFields(server, "quon", "no_such_role", password), "TestDB_Click");
  EXPECT_TRUE(Contains(tested.Body, "cannot connect")) << tested.Body;
  EXPECT_FALSE(Contains(tested.Body, password));
  const HttpAnswer next = client.DatabaseStep(PostgresFields(server, "quon", "no_such_role", password), "ibNext_Click");
  EXPECT_EQ(next.Status, 200);
  EXPECT_FALSE(Contains(next.Body, password));
  const std::string answer = client.Action("0");
  EXPECT_TRUE(IsFailure(answer)) << answer;
  EXPECT_FALSE(Contains(answer, password));
  EXPECT_FALSE(Contains(server.Process().StandardOutput(), password));
  EXPECT_FALSE(Contains(server.Process().StandardError(), password));
}

}  // namespace
}  // namespace Quon::Plenthor
