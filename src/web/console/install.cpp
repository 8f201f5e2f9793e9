#include "quon/web/console/install.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "console_pages.hpp"
#include "quon/constant/product.hpp"
#include "quon/data/model/records.hpp"
#include "quon/data/utility/db_helper_sql.hpp"
#include "quon/data/utility/pub_constant.hpp"
#include "quon/network/http.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/crypto/digest.hpp"
#include "quon/platform/crypto/hmac.hpp"
#include "quon/platform/crypto/password_hash.hpp"
#include "quon/platform/crypto/random_bytes.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/platform/web/page.hpp"
#include "quon/platform/web/router.hpp"
#include "quon/platform/web/template_set.hpp"
#include "quon/web/console/console.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/global.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/site_data_script.hpp"

namespace Quon::Plenthor::Web {

using Platform::Web::Json;
using Platform::Web::PageContext;
using Platform::Web::RequestContext;
using Platform::Web::Response;
using Platform::Web::ViewModel;

// What every installer request shares.
struct Install::State {
  State(Business::Runtime& runtime, InstallOptions options) : Runtime(runtime), Options(std::move(options)) {}
  Business::Runtime& Runtime;
  InstallOptions Options;
  std::unique_ptr<Platform::Web::TemplateSet> Templates;
  std::unique_ptr<Platform::Web::PageRunner> Runner;
  std::string Stylesheet, InstallStylesheet, ConsoleScript, InstallScript;
  std::atomic<bool> Installed{false};
  std::atomic<std::uint16_t> Port{8080};
  std::atomic<std::uint64_t> Failures{0};
  std::mutex Mutex;              // action 5 and the fields below
  std::string FinishingSession;  // the session that ran action 5, until its action 6

  void Log(std::string_view message) const {
    if (Options.Log) Options.Log(message);
  }
};

namespace {

using DataAccess::Model::Site;
using DataAccess::Model::SiteUser;
using Platform::Sql::Dialect;

// Session entries of an installation under way.
constexpr std::string_view kInfoKey = "Install.DatabaseInfo";
constexpr std::string_view kSitesKey = "Install.Sites";
constexpr std::string_view kAdministratorKey = "Install.Administrator";
constexpr std::string_view kStyleKey = "Install.Style";
constexpr std::string_view kFailureKey = "Install.Failure";

// Texts of the answers and checks.
constexpr std::string_view kDoneText = "done";
constexpr std::string_view kCheckOk = "OK";
constexpr std::string_view kCheckFailed = "Not OK";
constexpr std::string_view kCheckSkipped = "skipped";
constexpr std::string_view kDatabaseReady = "The database answers; the installation will use it.";
constexpr std::string_view kDatabaseMissing = "The server answers; the database does not exist yet: it will be created.";
constexpr std::string_view kCannotConnect = "The installer cannot connect to the database server.";
constexpr std::string_view kBadName = "The database name may hold only letters, digits and \"_\" (at most 63).";
constexpr std::string_view kBadFolder =
    "The database folder must be the data folder or a folder below it (letters, digits, \".\", \"-\", \"_\").";
constexpr std::string_view kNoSites = "There is no site to install.";
constexpr std::string_view kConfigExists =
    "503 Service Unavailable: the configuration file exists; restart the server to serve with it.";
constexpr std::string_view kNotInstalled =
    "503 Service Unavailable: this server is not installed yet; open /install/ to install it.";

// The actions of the two installation styles: 0, a new database; 1, the
// tables are there (a second node on a shared database, or a retry after
// action 2).
constexpr int kNewDatabaseActions[] = {0, 1, 2, 3, 4, 5, 6};
constexpr int kTablesPresentActions[] = {3, 4, 5, 6};
constexpr std::string_view kActionTexts[] = {
    "Create the database", "Create the tables", "Add the fixed data", "Add the sites",
    "Check the installation", "Write the configuration", "Close the installer"};

// Placeholders of the configuration template.
constexpr std::string_view kServerPlaceholder = "{#DatabaseServer#}";
constexpr std::string_view kDatabasePlaceholder = "{#DatabaseName#}";
constexpr std::string_view kLoginPlaceholder = "{#DatabaseLogin#}";
constexpr std::string_view kPasswordPlaceholder = "{#DatabasePassword#}";
// Every PostgreSQL connection of the system reads literals as the standard
// says (a backslash is a plain character), so that doubling the quotes of a
// text placed into a script is all the escaping it needs.
constexpr std::string_view kPostgresOptions = "connect_timeout=10&options=-c%20standard_conforming_strings%3Don";

// The columns of DataFolder/sites.csv.
constexpr std::string_view kSitesFile = "sites.csv";

// A failure of an action: its text for the installer's answer, which names no
// path, connection string or password.
struct ActionFailure {
  std::string Message;
};

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  std::string content = std::move(text).str();
  if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
  return content;
}

bool IsDatabaseName(std::string_view name) {
  if (name.empty() || name.size() > 63) return false;
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// RFC 3986 percent-encoding of everything but the unreserved characters.
std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// The host part of a PostgreSQL URI: a socket folder ("/...") encoded whole;
// "[v6]" and "[v6]:port" as they are; "host:port" with the host encoded.
std::string PostgresHost(std::string_view server) {
  if (server.starts_with("/")) return PercentEncode(server);
  if (server.starts_with("[")) {
    const std::size_t close = server.find(']');
    if (close != std::string_view::npos) {
      bool plain = true;
      for (const char c : server.substr(1, close - 1)) plain = plain && (std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.');
      const std::string_view rest = server.substr(close + 1);
      bool port = rest.empty() || (rest.size() > 1 && rest[0] == ':');
      for (const char c : rest.substr(rest.empty() ? 0 : 1)) port = port && c >= '0' && c <= '9';
      if (plain && port) return std::string(server);
    }
    return PercentEncode(server);
  }
  const std::size_t colon = server.rfind(':');
  if (colon != std::string_view::npos && colon + 1 < server.size()) {
    bool digits = true;
    for (const char c : server.substr(colon + 1)) digits = digits && c >= '0' && c <= '9';
    if (digits) return PercentEncode(server.substr(0, colon)) + std::string(server.substr(colon));
  }
  return PercentEncode(server);
}

// The SQLite database folder of `info` below `dataFolder`, relative ("" for
// the data folder itself, else "a/b/"), or nothing when it is not below it or
// a segment holds other characters than [A-Za-z0-9._-].
std::optional<std::string> SqliteFolder(const std::string& server, const std::filesystem::path& dataFolder) {
  std::filesystem::path folder(server);
  if (folder.is_relative()) folder = dataFolder / folder;
  folder = folder.lexically_normal();
  std::string relative = folder.lexically_relative(dataFolder.lexically_normal()).generic_string();
  if (relative == ".") return std::string();
  if (relative.ends_with("/")) relative.pop_back();
  if (relative.empty()) return std::nullopt;
  std::string out;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string_view segment = std::string_view(relative).substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    for (const char c : segment) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
            c == '_')) {
        return std::nullopt;
      }
    }
    out.append(segment);
    out += '/';
    start = end + 1;
  }
  return out;
}

// The installer's connection strings of `info`: with the database, and
// without (PostgreSQL: the "postgres" database; SQLite: the same file).
struct ConnectionStrings {
  std::string WithDatabase;
  std::string WithoutDatabase;
};

ConnectionStrings Connections(const Install::DatabaseInfo& info, const std::filesystem::path& dataFolder) {
  if (info.ServerType == 0) {
    const auto folder = SqliteFolder(info.Server, dataFolder);
    if (!folder) throw ActionFailure{std::string(kBadFolder)};
    const std::string file = "sqlite:" + (dataFolder / (*folder + info.Database + ".db")).lexically_normal().string();
    return {file, file};
  }
  const std::string prefix = "postgresql://" + PercentEncode(info.UserName) +
                             (info.Password.empty() ? "" : ":" + PercentEncode(info.Password)) + "@" +
                             PostgresHost(info.Server) + "/";
  const std::string options = "?" + std::string(kPostgresOptions);
  return {prefix + PercentEncode(info.Database) + options, prefix + "postgres" + options};
}

// Every part of `section` cut at `separator`, in order. A blank part (white
// space and "--" comment lines only) throws, naming the section and the part
// by number; the text after a last separator that ends the section's final
// statement is no part, and a section that is blank as a whole has none.
std::vector<std::string> Parts(const std::string& section, std::string_view separator, int sectionNumber) {
  auto blank = [](std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++at;
      } else if (text.substr(at, 2) == "--") {
        at = text.find('\n', at);
        if (at == std::string_view::npos) return true;
      } else {
        return false;
      }
    }
    return true;
  };
  std::vector<std::string> parts;
  if (blank(section)) return parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = section.find(separator, start);
    parts.push_back(section.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  if (parts.size() > 1 && blank(parts.back())) parts.pop_back();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (blank(parts[i])) {
      throw ActionFailure{"part " + std::to_string(i + 1) + " of section " + std::to_string(sectionNumber) +
                          " of the install script is empty"};
    }
  }
  return parts;
}

// `template` with the four placeholders replaced in one pass by `values`.
std::string FillTemplate(std::string_view text, const std::pair<std::string_view, std::string> (&values)[4]) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t mark = text.find("{#", at);
    if (mark == std::string_view::npos) break;
    out.append(text.substr(at, mark - at));
    at = mark + 2;
    bool placed = false;
    for (const auto& [placeholder, value] : values) {
      if (text.substr(mark).starts_with(placeholder)) {
        out += value;
        at = mark + placeholder.size();
        placed = true;
        break;
      }
    }
    if (!placed) out += "{#";
  }
  out.append(text.substr(at));
  return out;
}

// A JSON string's inside (without its quotes).
std::string JsonInside(std::string_view text) {
  const std::string quoted = Json(std::string(text)).dump();
  return quoted.substr(1, quoted.size() - 2);
}

std::optional<int> Port(std::string_view text) {
  const auto value = Management::ParseInt32(text);
  if (!value || *value < 1 || *value > 65535) return std::nullopt;
  return *value;
}

std::string Text(const ViewModel& view, std::string_view name) { return view.Text(name); }

// The installer's page: every step, and the database step's events.
class InstallPage : public Platform::Web::Page {
 public:
  explicit InstallPage(Install::State& state) : state_(state) {}
  std::string TemplateName() const override { return "install"; }
  std::string_view ReferrerPolicy() const override { return "no-referrer"; }

  void Load(PageContext& page, bool isPostBack) override {
    step_ = std::string(page.Request().Query("step").value_or(""));
    if (step_ != "check" && step_ != "database" && step_ != "process" && step_ != "success" && step_ != "failure") {
      step_.clear();
    }
    if (isPostBack && step_ != "database") throw Platform::Web::HttpError(400, "400 Bad Request", "a postback off the database step");
    ViewModel& view = page.View();
    view.Set("laDBInfo", "");
    view.Set("laDBInfoOk", false);
    view.Set("laStep3ErrorInfo", "");
    view.Set("liInstallScript", "");
    if (step_ == "database") {
      OfferChoices(view);
      if (!isPostBack) FillDatabaseStep(view);
    }
  }

  std::map<std::string, Platform::Web::PageEvent, std::less<>> Events() override {
    return {
        {"TestDB_Click", [this](PageContext& page, const std::string&) { TestDatabase(page); }},
        {"ibNext_Click", [this](PageContext& page, const std::string&) { Next(page); }},
        {"rbSetupSingle_CheckedChanged", [this](PageContext& page, const std::string&) { ShowSitePanels(page.View()); }},
        {"rbSetupMultiple_CheckedChanged", [this](PageContext& page, const std::string&) { ShowSitePanels(page.View()); }},
        {"ddlServerType_SelectedIndexChanged", [this](PageContext& page, const std::string&) { ServerTypeChanged(page.View()); }},
    };
  }

  void PreRender(PageContext& page) override {
    ViewModel& view = page.View();
    view.Set("version", std::string(Constant::Product::ProductVersion));
    view.Set("siteName", std::string(Constant::Product::ProductName));
    view.Set("siteNameAlias", std::string(Constant::Product::ProductNameAlias));
    view.Set("companyName", std::string(Constant::Product::ProductName));
    Json menu = Json::array();
    const std::pair<std::string_view, std::string_view> steps[] = {
        {"", "Agreement"}, {"check", "Check"}, {"database", "Database and sites"}, {"process", "Installation"}};
    const std::string current = step_ == "success" || step_ == "failure" ? "process" : step_;
    for (const auto& [value, text] : steps) menu.push_back(Json{{"text", text}, {"current", value == current}});
    view.Set("stepMenu", std::move(menu));
    view.Set("panelAgreement", step_.empty());
    view.Set("panelCheckInstall", step_ == "check");
    view.Set("panelSetDB", step_ == "database");
    view.Set("upProcess", step_ == "process");
    view.Set("panelSuccess", step_ == "success");
    view.Set("panelFailure", step_ == "failure");
    view.Set("checkInternet", CheckInternet());
    view.Set("checkWrite", CheckWritePermission());
    view.Set("checkRead", CheckReadPermission());
    view.Set("dataFolder", state_.Options.DataFolder.string());
    view.Set("sitesFile", (state_.Options.DataFolder / kSitesFile).string());
    if (step_ == "database") view.SetText("pwdBox", "");  // never echoed
    const std::any failure = page.Request().Session().Get(kFailureKey);
    const auto* failureText = std::any_cast<std::string>(&failure);
    view.Set("failureInfo", failureText != nullptr ? *failureText : "");
    if (step_ == "process" || step_ == "success") FillProcessStep(page);
  }

 private:
  // ---- the check step

  std::string CheckInternet() const {
    if (step_ != "check") return "";
    if (state_.Options.CheckAddress.empty()) return std::string(kCheckSkipped);
    try {
      const std::string page = Network::Http::GetString(state_.Options.CheckAddress, "utf-8");
      return page.find(state_.Options.CheckMarker) != std::string::npos ? std::string(kCheckOk) : std::string(kCheckFailed);
    } catch (const std::exception& e) {
      state_.Log(std::string("installer connectivity check: ") + e.what());
      return std::string(kCheckFailed);
    }
  }

  std::string CheckWritePermission() const {
    if (step_ != "check") return "";
    try {
      const std::filesystem::path file =
          state_.Options.DataFolder / (Platform::Crypto::ToHex(Platform::Crypto::RandomBytes(16)) + ".txt");
      {
        std::ofstream out(file);
        out << "installer write check\n";
        out.close();
        if (!out) throw std::runtime_error("cannot write " + file.string());
      }
      std::this_thread::sleep_for(state_.Options.WriteCheckPause);
      if (!std::filesystem::remove(file)) throw std::runtime_error("cannot remove " + file.string());
      return std::string(kCheckOk);
    } catch (const std::exception& e) {
      state_.Log(std::string("installer write check: ") + e.what());
      return std::string(kCheckFailed);
    }
  }

  std::string CheckReadPermission() const {
    if (step_ != "check") return "";
    try {
      const std::string text = ReadWhole(ScriptPath(Dialect::Sqlite));
      if (text.empty()) throw std::runtime_error("the install script is empty");
      return std::string(kCheckOk);
    } catch (const std::exception& e) {
      state_.Log(std::string("installer read check: ") + e.what());
      return std::string(kCheckFailed);
    }
  }

  std::filesystem::path Share() const {
    return state_.Options.ShareFolder.empty() ? Business::SiteDataScript::ShareFolder() : state_.Options.ShareFolder;
  }
  std::filesystem::path ScriptPath(Dialect dialect) const {
    return Share() / "db" / (dialect == Dialect::Sqlite ? "sqlite" : "postgresql") / "install.sql";
  }

  // ---- the database step

  // The entries of the database step's choices, on every request.
  static void OfferChoices(ViewModel& view) {
    view.SetEntries("ddlServerType", {{"0", "SQLite"}, {"1", "PostgreSQL"}});
    view.SetEntries("installStyle", {{"0", "A new database: create it, its tables and data"},
                                     {"1", "The tables are there: add the sites only"}});
    view.SetEntries("setupMode", {{"rbSetupSingle", "One site"}, {"rbSetupMultiple", "Several sites from " + std::string(kSitesFile)}});
    for (const char* name : {"selfProtoco", "targetProtoco"}) view.SetEntries(name, {{"http", "http"}, {"https", "https"}});
  }

  void FillDatabaseStep(ViewModel& view) const {
    view.SetChoice("ddlServerType", "0");
    view.SetText("ServerNameBox", state_.Options.DataFolder.string());
    view.SetText("dbnameBox", "quon");
    view.SetText("useridBox", "");
    view.SetText("pwdBox", "");
    view.SetChoice("installStyle", "0");
    view.SetChoice("setupMode", "rbSetupSingle");
    for (const char* name : {"selfProtoco", "targetProtoco"}) view.SetChoice(name, "http");
    for (const char* name : {"siteNameBox", "selfChildDomain", "selfRootDomain", "targetChildDomain", "targetRootDomain",
                             "siteEmailBox", "siteQQBox", "AdminUser", "AdminPass"}) {
      view.SetText(name, "");
    }
    view.SetText("selfChildDomain", "www");
    view.SetText("targetChildDomain", "www");
    view.SetText("selfSitePort", "80");
    view.SetText("targetPort", "80");
    view.SetText("siteEncoding", "utf-8");
    ShowSitePanels(view);
    ServerTypeChanged(view);
  }

  static void ShowSitePanels(ViewModel& view) {
    const bool single = view.Choice("setupMode") != "rbSetupMultiple";
    view.SetVisible("panSingleSite", single);
    view.SetVisible("panMultipleSite", !single);
  }

  void ServerTypeChanged(ViewModel& view) const {
    const bool sqlite = view.Choice("ddlServerType") != "1";
    view.SetVisible("useridBox", !sqlite);
    view.SetVisible("pwdBox", !sqlite);
    const std::string server = view.Text("ServerNameBox");
    if (sqlite && (server.empty() || server == "localhost")) view.SetText("ServerNameBox", state_.Options.DataFolder.string());
    if (!sqlite && (server.empty() || server == state_.Options.DataFolder.string())) view.SetText("ServerNameBox", "localhost");
  }

  Install::DatabaseInfo TypedInfo(const ViewModel& view) const {
    Install::DatabaseInfo info;
    info.Server = Text(view, "ServerNameBox");
    info.Database = Text(view, "dbnameBox");
    info.ServerType = view.Choice("ddlServerType") == "1" ? 1 : 0;
    if (info.ServerType == 1) {
      info.UserName = Text(view, "useridBox");
      info.Password = std::string(page_->Request().Form("pwdBox").value_or(""));
    }
    return info;
  }

  void Show(ViewModel& view, std::string_view message, bool ok) {
    view.Set("laDBInfo", std::string(message));
    view.Set("laDBInfoOk", ok);
  }

  // True when the server answers (with or without the database); the
  // session then holds the typed database information, else none.
  bool TestDatabase(PageContext& page) {
    page_ = &page;
    ViewModel& view = page.View();
    auto& session = page.Request().Session();
    session.Remove(kInfoKey);
    const Install::DatabaseInfo info = TypedInfo(view);
    if (!IsDatabaseName(info.Database)) {
      Show(view, kBadName, false);
      return false;
    }
    bool ready = false;
    if (info.ServerType == 0) {
      const auto folder = SqliteFolder(info.Server, state_.Options.DataFolder);
      if (!folder) {
        Show(view, kBadFolder, false);
        return false;
      }
      const std::filesystem::path path = state_.Options.DataFolder / *folder;
      if (!std::filesystem::is_directory(path) || ::access(path.c_str(), W_OK) != 0) {
        state_.Log("installer database test: the folder " + path.string() + " is not a writable folder");
        Show(view, kCannotConnect, false);
        return false;
      }
      ready = std::filesystem::exists(path / (info.Database + ".db"));
    } else {
      const ConnectionStrings connections = Connections(info, state_.Options.DataFolder);
      try {
        Platform::Sql::Open(connections.WithDatabase)->Execute("SELECT 1", {});
        ready = true;
      } catch (const std::exception& first) {
        try {
          Platform::Sql::Open(connections.WithoutDatabase)->Execute("SELECT 1", {});
        } catch (const std::exception& e) {
          state_.Log(std::string("installer database test: ") + e.what());
          Show(view, kCannotConnect, false);
          return false;
        }
      }
    }
    Show(view, ready ? kDatabaseReady : kDatabaseMissing, true);
    session.Set(std::string(kInfoKey), info);
    return true;
  }

  void Fail(ViewModel& view, std::string message) { view.Set("laStep3ErrorInfo", std::move(message)); }

  void Next(PageContext& page) {
    if (!TestDatabase(page)) return;
    ViewModel& view = page.View();
    const std::string adminUser = Text(view, "AdminUser");
    const std::string adminPass(page.Request().Form("AdminPass").value_or(""));
    if (Management::IsBlank(adminUser) || adminPass.empty()) return Fail(view, "Enter the administrator's name and password.");
    std::vector<Site> sites;
    if (view.Choice("setupMode") != "rbSetupMultiple") {
      const auto selfPort = Port(Text(view, "selfSitePort"));
      const auto targetPort = Port(Text(view, "targetPort"));
      if (!selfPort || !targetPort) return Fail(view, "A port is a whole number from 1 to 65535.");
      if (Management::IsBlank(Text(view, "siteNameBox")) || Management::IsBlank(Text(view, "selfRootDomain")) ||
          Management::IsBlank(Text(view, "targetRootDomain"))) {
        return Fail(view, "Enter the site's name and both root domains.");
      }
      Site site;
      site.SiteName = Text(view, "siteNameBox");
      site.SiteProtoco = view.Choice("selfProtoco");
      site.SiteChildDomain = Text(view, "selfChildDomain");
      site.SiteRootDomain = Text(view, "selfRootDomain");
      site.SitePort = *selfPort;
      site.TargetSiteProtoco = view.Choice("targetProtoco");
      site.TargetSiteChildDomain = Text(view, "targetChildDomain");
      site.TargetSiteRootDomain = Text(view, "targetRootDomain");
      site.TargetSitePort = *targetPort;
      site.Email = Text(view, "siteEmailBox");
      site.QQ = Text(view, "siteQQBox");
      const std::string encoding = Management::Trimmed(Text(view, "siteEncoding"));
      site.Description = encoding.empty() ? "utf-8" : encoding;
      site.CreatedOn = DataAccess::Model::DateTime::Now();
      sites.push_back(std::move(site));
    } else {
      sites = ReadSites();
    }
    if (sites.empty()) return Fail(view, std::string(kNoSites));
    SiteUser administrator;
    administrator.UserName = adminUser;
    administrator.Password = Platform::Crypto::PasswordHash::Hash(adminPass);
    administrator.UserType = 0;
    administrator.IsActive = true;
    administrator.CreatedOn = DataAccess::Model::DateTime::Now();
    auto& session = page.Request().Session();
    session.Set(std::string(kSitesKey), sites);
    session.Set(std::string(kAdministratorKey), administrator);
    session.Set(std::string(kStyleKey), view.Choice("installStyle") == "1" ? 1 : 0);
    session.Remove(kFailureKey);
    page.Redirect(std::string(Install::Path) + "?step=process");
  }

  // The sites of DataFolder/sites.csv, in order; reading stops at the first
  // row that does not make a site (logged), keeping those before it.
  std::vector<Site> ReadSites() const {
    std::vector<Site> sites;
    const std::filesystem::path file = state_.Options.DataFolder / kSitesFile;
    try {
      const auto table = Business::Utilities::CommonHelper::ReadCSV(file);
      const auto& rows = table.Tables.at(0).Rows();
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const auto text = [&](std::string_view column) { return row[column].ToText(); };
        const auto selfPort = Port(text("SitePort"));
        const auto targetPort = Port(text("TargetSitePort"));
        if (!selfPort || !targetPort) throw std::runtime_error("row " + std::to_string(i + 1) + " has a port that is no whole number from 1 to 65535");
        Site site;
        site.SiteName = text("SiteName");
        site.SiteProtoco = text("SiteProtoco");
        site.SiteChildDomain = text("SiteChildDomain");
        site.SiteRootDomain = text("SiteRootDomain");
        site.SitePort = *selfPort;
        site.TargetSiteProtoco = text("TargetSiteProtoco");
        site.TargetSiteChildDomain = text("TargetSiteChildDomain");
        site.TargetSiteRootDomain = text("TargetSiteRootDomain");
        site.TargetSitePort = *targetPort;
        site.Email = text("Email");
        const std::string encoding = Management::Trimmed(text("Encoding"));
        site.Description = encoding.empty() ? "utf-8" : encoding;
        site.CreatedOn = DataAccess::Model::DateTime::Now();
        sites.push_back(std::move(site));
      }
    } catch (const std::exception& e) {
      state_.Log("installer: reading " + std::string(kSitesFile) + " stopped: " + e.what());
    }
    return sites;
  }

  // ---- the process step

  void FillProcessStep(PageContext& page) const {
    auto& session = page.Request().Session();
    const std::any style = session.Get(kStyleKey);
    const auto* styleValue = std::any_cast<int>(&style);
    const std::any sites = session.Get(kSitesKey);
    const auto* siteList = std::any_cast<std::vector<Site>>(&sites);
    ViewModel& view = page.View();
    Json actions = Json::array();
    std::string numbers;
    auto add = [&](int action) {
      actions.push_back(Json{{"number", action}, {"text", std::string(kActionTexts[action])}});
      numbers += (numbers.empty() ? "" : ",") + std::to_string(action);
    };
    if (styleValue != nullptr && *styleValue != 0) {
      for (const int action : kTablesPresentActions) add(action);
    } else {
      for (const int action : kNewDatabaseActions) add(action);
    }
    view.Set("actions", std::move(actions));
    view.Set("actionNumbers", numbers);
    view.Set("ready", siteList != nullptr);
    view.Set("liInstallScript", styleValue != nullptr && *styleValue != 0 ? "tables-present" : "new-database");
    std::string login;
    if (siteList != nullptr && !siteList->empty()) login = Management::ConsoleAddress(siteList->front()) + "/manage/login";
    view.Set("consoleLogin", login);
  }

  Install::State& state_;
  std::string step_;
  PageContext* page_ = nullptr;
};

// ---- the actions

std::string FailureText(Install::State& state, const std::string& message, const std::string& detail) {
  const std::uint64_t number = ++state.Failures;
  state.Log("installer error " + std::to_string(number) + ": " + detail);
  return "failed: " + message + " (error " + std::to_string(number) + ")";
}

// The database's own message without any text of `info` that may not be shown.
std::string Shown(std::string message, const Install::DatabaseInfo& info, const std::filesystem::path& dataFolder) {
  auto cut = [&](const std::string& secret) {
    if (secret.size() < 2) return;
    for (std::size_t at; (at = message.find(secret)) != std::string::npos;) message.replace(at, secret.size(), "…");
  };
  cut(info.Password);
  cut(info.Server);
  cut(PercentEncode(info.Password));
  cut(dataFolder.string());
  return message;
}

class Actions {
 public:
  Actions(Install::State& state, RequestContext& request) : state_(state), request_(request) {}

  // Runs action `number` of the session's installation; its answer.
  std::string Run(int number) {
    auto& session = request_.Session();
    const std::any infoEntry = session.Get(kInfoKey);
    const auto* info = std::any_cast<Install::DatabaseInfo>(&infoEntry);
    if (info == nullptr) throw ActionFailure{"the database step has not been passed in this session"};
    info_ = *info;
    const std::any sitesEntry = session.Get(kSitesKey);
    if (const auto* sites = std::any_cast<std::vector<Site>>(&sitesEntry)) sites_ = *sites;
    const std::any administratorEntry = session.Get(kAdministratorKey);
    if (const auto* administrator = std::any_cast<SiteUser>(&administratorEntry)) administrator_ = *administrator;
    if (number < 6) {
      dialect_ = info_.ServerType == 1 ? Dialect::PostgreSql : Dialect::Sqlite;
      script_ = std::make_unique<Business::SiteDataScript>(Business::SiteDataScript::Load(ScriptPath()));
      connections_ = Connections(info_, state_.Options.DataFolder);
    }
    switch (number) {
      case 0: CreateDatabase(); break;
      case 1: RunParts(1, script_->Section(1), Business::SiteDataScript::TableStatementSeparator); break;
      case 2: RunParts(2, script_->Section(2), Business::SiteDataScript::DataStatementSeparator); break;
      case 3: AddSites(); break;
      case 4: break;
      case 5: WriteConfiguration(); break;
      case 6: Close(); break;
    }
    return std::string(kDoneText);
  }

  const Install::DatabaseInfo& Info() const { return info_; }

 private:
  std::filesystem::path Share() const {
    return state_.Options.ShareFolder.empty() ? Business::SiteDataScript::ShareFolder() : state_.Options.ShareFolder;
  }
  std::string Kind() const { return dialect_ == Dialect::Sqlite ? "sqlite" : "postgresql"; }
  std::filesystem::path ScriptPath() const { return Share() / "db" / Kind() / "install.sql"; }

  void CreateDatabase() {
    const std::string statement = script_->DatabaseStatement(info_.Database);
    if (dialect_ == Dialect::Sqlite) {
      const std::string path = connections_.WithDatabase.substr(7);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) throw ActionFailure{"the database file cannot be made"};
      ::close(fd);
      Platform::Sql::Open(connections_.WithDatabase)->Execute(statement, {});
    } else {
      try {
        Platform::Sql::Open(connections_.WithoutDatabase)->Execute(statement, {});
      } catch (const Platform::Sql::DatabaseError& e) {
        if (e.Code() != "42P04") throw;  // 42P04: the database exists
      }
    }
    std::this_thread::sleep_for(state_.Options.DatabasePause);
  }

  void RunParts(int sectionNumber, const std::string& section, std::string_view separator) {
    const auto parts = Parts(section, separator, sectionNumber);
    auto connection = Platform::Sql::Open(connections_.WithDatabase);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      try {
        connection->Execute(parts[i], {});
      } catch (const Platform::Sql::DatabaseError& e) {
        throw ActionFailure{"part " + std::to_string(i + 1) + " of section " + std::to_string(sectionNumber) +
                            " failed: " + Shown(e.what(), info_, state_.Options.DataFolder)};
      }
    }
  }

  void AddSites() {
    const DataAccess::Utility::DbHelperSQLP database(connections_.WithDatabase);
    using Platform::Sql::DbType;
    using Platform::Sql::Parameter;
    using Platform::Sql::ParameterDirection;
    for (const Site& site : sites_) {
      DataAccess::Utility::ParameterArray parameters{
          Parameter{"SiteProtoco", DbType::NVarChar, 50, ParameterDirection::Input, site.SiteProtoco.value_or("")},
          Parameter{"SitePort", DbType::Int, 0, ParameterDirection::Input, std::int64_t(site.SitePort)},
          Parameter{"SiteChildDomain", DbType::NVarChar, 60, ParameterDirection::Input, site.SiteChildDomain.value_or("")},
          Parameter{"SiteRootDomain", DbType::NVarChar, 60, ParameterDirection::Input, site.SiteRootDomain.value_or("")}};
      const auto count = database.GetSingle(
          "SELECT COUNT(*) FROM Site WHERE SiteProtoco = @SiteProtoco AND SitePort = @SitePort AND "
          "SiteChildDomain = @SiteChildDomain AND SiteRootDomain = @SiteRootDomain",
          parameters);
      if (count && count->AsInteger() > 0) {
        state_.Log("installer: the site " + site.SiteName.value_or("") + " is stored already; skipped");
        continue;
      }
      const auto id = database.GetSingle(script_->SiteInsert(site));
      if (!id) throw ActionFailure{"adding the site gave no site id"};
      database.ExecuteSql(script_->SiteData(id->AsInteger(), administrator_.UserName.value_or(""),
                                            administrator_.Password.value_or(""), site.Description.value_or("utf-8")));
    }
  }

  void WriteConfiguration() {
    const std::filesystem::path templatePath = Share() / "db" / Kind() / "quon.template.json";
    std::string server;
    if (dialect_ == Dialect::Sqlite) {
      server = *SqliteFolder(info_.Server, state_.Options.DataFolder);
    } else {
      server = PostgresHost(info_.Server);
    }
    const std::pair<std::string_view, std::string> values[4] = {
        {kServerPlaceholder, JsonInside(server)},
        {kDatabasePlaceholder, JsonInside(PercentEncode(info_.Database))},
        {kLoginPlaceholder, JsonInside(PercentEncode(info_.UserName))},
        {kPasswordPlaceholder, JsonInside(PercentEncode(info_.Password))}};
    std::string text = FillTemplate(ReadWhole(templatePath), values);
    if (dialect_ == Dialect::PostgreSql && info_.Password.empty()) {
      // "user:@host" and "user@host" mean the same to libpq; the shorter form is written.
      const std::string empty = "://" + JsonInside(PercentEncode(info_.UserName)) + ":@";
      if (const std::size_t at = text.find(empty); at != std::string::npos) {
        text.replace(at, empty.size(), "://" + JsonInside(PercentEncode(info_.UserName)) + "@");
      }
    }
    Json values_ = Json::parse(text, nullptr, false);
    if (!values_.is_object()) throw ActionFailure{"the configuration template does not make a JSON object"};
    values_["InstallationSecret"] = state_.Options.Secret;
    values_["Listen"] = Json::array({Json{{"Address", "127.0.0.1"}, {"Port", state_.Port.load()}, {"Scheme", "http"}}});
    values_["DataFolder"] = state_.Options.DataFolder.string();
    values_["StaticFolder"] = state_.Options.StaticFolder.string();
    values_["UploadFolder"] = "/quon_upload/";
    values_["Version"] = std::string(Constant::Product::ProductVersion);
    values_["LogConfig"] = "log.properties";
    if (!std::filesystem::exists(state_.Options.ConfigFile.parent_path() / "log.properties")) values_.erase("LogConfig");

    std::lock_guard lock(state_.Mutex);
    if (state_.Installed.load()) throw ActionFailure{"the installation is done already"};
    try {
      Platform::Config::Configuration::Create(state_.Options.ConfigFile, values_);
    } catch (const Platform::Config::ConfigError& e) {
      state_.Log(std::string("installer: ") + e.what());
      throw ActionFailure{std::filesystem::exists(state_.Options.ConfigFile) ? "the configuration file exists already"
                                                                             : "the configuration file cannot be written"};
    }
    // Normal serving from here on, without a restart: the new file becomes the
    // process's configuration, the connection string is read again from it and
    // the runtime gets its database. The memcache client stays: the template
    // names no servers, so it is the in-process store the installer ran on.
    auto configuration = std::make_shared<Platform::Config::Configuration>(state_.Options.ConfigFile);
    Platform::Config::Configuration::Install(configuration);
    DataAccess::Utility::PubConstant::Reset();
    state_.Runtime.AttachDatabase(DataAccess::Utility::PubConstant::ConnectionString());
    state_.FinishingSession = request_.Session().Id();
    state_.Installed.store(true);
    state_.Log("installed: the configuration file " + state_.Options.ConfigFile.string() + " is written");
  }

  void Close() {
    {
      std::lock_guard lock(state_.Mutex);
      state_.FinishingSession.clear();
    }
    request_.Session().Abandon();
  }

  Install::State& state_;
  RequestContext& request_;
  Install::DatabaseInfo info_;
  std::vector<Site> sites_;
  SiteUser administrator_;
  Dialect dialect_ = Dialect::Sqlite;
  std::unique_ptr<Business::SiteDataScript> script_;
  ConnectionStrings connections_;
};

void AnswerText(Response& response, int status, std::string_view text) {
  response.Clear();
  response.SetStatus(status);
  response.SetContentType("text/plain");
  response.SetCharset("utf-8");
  response.SetHeader("Cache-Control", "no-store");
  response.SetHeader("X-Content-Type-Options", "nosniff");
  response.Write(text);
  response.End();
}

// Whether the installer answers `request` at all (see Install).
bool Answers(Install::State& state, RequestContext& request, bool finishing) {
  if (state.Installed.load()) {
    if (!finishing) return false;
    std::lock_guard lock(state.Mutex);
    return !state.FinishingSession.empty() && request.Session().Id() == state.FinishingSession;
  }
  return true;
}

void ServeInstaller(Install::State& state, RequestContext& request, Response& response) {
  const auto action = request.Query("action");
  const bool finishing = action && *action == "6" && request.Method() == "POST";
  if (!Answers(state, request, finishing)) return Global::Application_Error(request, response);
  if (!state.Installed.load() && std::filesystem::exists(state.Options.ConfigFile)) {
    return AnswerText(response, 503, kConfigExists);
  }
  if (!action) {
    InstallPage page(state);
    return state.Runner->Run(page, request, response, "install");
  }
  if (request.Method() != "POST") {
    response.SetHeader("Allow", "POST");
    return AnswerText(response, 405, "405 Method Not Allowed");
  }
  const auto posted = request.Form("__csrf");
  const std::any stored = request.Session().Get("__csrf");
  const auto* token = std::any_cast<std::string>(&stored);
  if (!Platform::Web::PageRunner::SameOrigin(request) || !posted || token == nullptr ||
      !Platform::Crypto::ConstantTimeEquals(*posted, *token)) {
    return AnswerText(response, 403, "403 Forbidden");
  }
  Actions actions(state, request);
  std::string answer;
  try {
    const auto number = Management::ParseInt32(*action);
    if (!number) throw ActionFailure{"the action is not a number"};
    if (*number < 0 || *number > 6) return AnswerText(response, 200, "");
    answer = actions.Run(*number);
  } catch (const ActionFailure& e) {
    answer = FailureText(state, e.Message, "action " + std::string(*action) + ": " + e.Message);
  } catch (const Platform::Sql::DatabaseError& e) {
    // The database's own message names no connection string or password;
    // what the installer was given is cut out of it all the same.
    const std::string message = Shown(e.what(), actions.Info(), state.Options.DataFolder);
    answer = FailureText(state, "the database refused: " + message, "action " + std::string(*action) + ": " + e.what());
  } catch (const std::exception& e) {
    // Other failures (files, configuration) may name paths: the log has them.
    answer = FailureText(state, "action " + std::string(*action) + " did not complete",
                         "action " + std::string(*action) + ": " + e.what());
  }
  if (answer != kDoneText && !request.Session().Id().empty()) request.Session().Set(std::string(kFailureKey), answer);
  AnswerText(response, 200, answer);
}

}  // namespace

// ---- Install

std::shared_ptr<Install> Install::Mount(Business::Runtime& runtime, InstallOptions options) {
  auto state = std::make_shared<State>(runtime, std::move(options));
  const std::filesystem::path share =
      state->Options.ShareFolder.empty() ? Business::SiteDataScript::ShareFolder() : state->Options.ShareFolder;
  state->Templates = std::make_unique<Platform::Web::TemplateSet>(share / "www" / "install");
  state->Runner = std::make_unique<Platform::Web::PageRunner>(
      Platform::Web::PageRunner::Settings{state->Options.Secret, state->Templates.get(), {}});
  state->Stylesheet = ReadWhole(share / "www" / "console" / "console.css");
  state->ConsoleScript = ReadWhole(share / "www" / "console" / "console.js");
  state->InstallStylesheet = ReadWhole(share / "www" / "install" / "install.css");
  state->InstallScript = ReadWhole(share / "www" / "install" / "install.js");

  Platform::Web::Router& router = runtime.Router();
  router.Map(std::string(Path), [state](RequestContext& request, Response& response) {
    ServeInstaller(*state, request, response);
  });
  router.Map("/install", [state](RequestContext& request, Response& response) {
    if (!Answers(*state, request, false)) return Global::Application_Error(request, response);
    response.SetStatus(302);
    response.SetLocation(std::string(Path));
  });
  const std::pair<const char*, std::pair<const std::string*, const char*>> assets[] = {
      {"/install/console.css", {&state->Stylesheet, "text/css"}},
      {"/install/install.css", {&state->InstallStylesheet, "text/css"}},
      {"/install/console.js", {&state->ConsoleScript, "text/javascript"}},
      {"/install/install.js", {&state->InstallScript, "text/javascript"}},
  };
  for (const auto& [path, asset] : assets) {
    const std::string* body = asset.first;
    const char* type = asset.second;
    router.Map(path, [state, body, type](RequestContext& request, Response& response) {
      if (!Answers(*state, request, false)) return Global::Application_Error(request, response);
      Management::ServeAsset(response, *body, type);
    });
  }
  return std::make_shared<Install>(state);
}

bool Install::Installed() const { return state_->Installed.load(); }

void Install::SetListenPort(std::uint16_t port) { state_->Port.store(port); }

bool Install::Serves(std::string_view rawPath) {
  std::string lower(rawPath);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "/install" || lower.starts_with(Path);
}

void Install::AnswerNotInstalled(Response& response) { AnswerText(response, 503, kNotInstalled); }

}  // namespace Quon::Plenthor::Web
