#include "quon/web/console/upgrade.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "console_pages.hpp"
#include "quon/constant/product.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/platform/sql/transaction.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/site_data_script.hpp"

namespace Quon::Plenthor::Web::Upgrade {
namespace {

bool Blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string ReadScript(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    if (std::filesystem::file_size(path) == 0) return "";
    throw UpgradeError(path.filename().string() + ": cannot be read");
  }
  std::string content = std::move(text).str();
  if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
  return content;
}

}  // namespace

std::optional<std::int64_t> Index::VersionNumber(std::string_view version) {
  std::int64_t number = 0;
  int digits = 0;
  for (const char c : version) {
    if (c == '.') continue;
    if (c < '0' || c > '9' || ++digits > 18) return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (digits == 0) return std::nullopt;
  return number;
}

std::vector<std::filesystem::path> Index::Scripts(const std::filesystem::path& folder, std::string_view kind,
                                                  std::int64_t currentVersion) {
  static const Platform::Text::Regex kRest(R"(^[0-9]+(\.[0-9]+)*\.[A-Za-z]+$)");
  const std::string prefix = std::string(kind) + std::string(Infix);
  std::map<std::int64_t, std::filesystem::path> collected;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return {};
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string rest = name.substr(prefix.size());
    if (!kRest.IsMatch(rest)) throw UpgradeError(name + ": the name is not " + prefix + "<version>.<extension>");
    const auto number = VersionNumber(rest.substr(0, rest.rfind('.')));
    if (!number) throw UpgradeError(name + ": the version is too long");
    if (*number <= currentVersion) continue;
    const auto [at, added] = collected.emplace(*number, entry.path());
    if (!added) {
      throw UpgradeError(name + " and " + at->second.filename().string() + " have the same version number");
    }
  }
  std::vector<std::filesystem::path> scripts;
  for (auto& [number, path] : collected) scripts.push_back(std::move(path));
  return scripts;
}

void Index::RunScripts(const std::string& connectionString, const std::vector<std::filesystem::path>& scripts) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& path : scripts) texts.emplace_back(path.filename().string(), ReadScript(path));
  auto connection = Platform::Sql::Open(connectionString);
  Platform::Sql::Transaction transaction(*connection);
  for (const auto& [name, text] : texts) {
    const std::string_view separator = Business::SiteDataScript::DataStatementSeparator;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find(separator, start);
      if (end == std::string::npos) end = text.size();
      const std::string_view statement = std::string_view(text).substr(start, end - start);
      if (!Blank(statement)) {
        try {
          connection->Execute(statement, {});
        } catch (const std::exception& e) {
          throw UpgradeError(name + ": " + e.what());
        }
      }
      start = end + separator.size();
    }
  }
  try {
    transaction.Commit();
  } catch (const std::exception& e) {
    throw UpgradeError(std::string("the upgrade could not be committed: ") + e.what());
  }
}

void Index::Finish(Platform::Config::Configuration& configuration, const std::filesystem::path& folder) {
  configuration.Set("Version", std::string(Constant::Product::ProductVersion));
  const std::pair<const char*, const char*> defaults[] = {
      {"UploadFolder", "/quon_upload/"}, {"ArticleLinkExpression", "/article/{0}_{1}.html"}, {"BaiduSiteKey", ""}};
  for (const auto& [key, value] : defaults) {
    const auto snapshot = configuration.Current();
    const auto* current = snapshot->FileValues().contains(key) ? &snapshot->FileValues()[key] : nullptr;
    if (current == nullptr || (current->is_string() && current->get<std::string>().empty())) {
      if (current == nullptr || *value != '\0') configuration.Set(key, std::string(value));
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace Quon::Plenthor::Web::Upgrade

namespace Quon::Plenthor::Web::Management {
namespace {

using Upgrade::Index;

constexpr std::string_view kNoVersionText = "not recorded";
constexpr std::string_view kBadVersionText = "not readable";
constexpr std::string_view kUpToDateText = "The installation is up to date.";
constexpr std::string_view kNewerText = "The installed version is newer than this program.";
constexpr std::string_view kDoneText = "The upgrade is done.";

// The upgrade page: the installed and the running version, the database
// kind of the scripts, and the upgrade button.
class UpgradePage : public FramedPage {
 public:
  explicit UpgradePage(Services& services) : FramedPage(services, std::string(Routes::Upgrade)) {}
  std::string TemplateName() const override { return "upgrade"; }

  void Load(PageContext& page, bool isPostBack) override {
    ViewModel& view = page.View();
    view.Set("lbError", "");
    view.Set("lbErrorOk", false);
    view.SetEntries("ddlDatabase", {{"sqlite", "SQLite"}, {"postgresql", "PostgreSQL"}});
    if (!isPostBack) {
      const auto dialect = Platform::Sql::DialectOf(services_.Runtime.Database().connectionString());
      view.SetChoice("ddlDatabase", dialect == Platform::Sql::Dialect::PostgreSql ? "postgresql" : "sqlite");
    }
  }

 protected:
  EventMap PageEvents() override {
    return {{"btnUpgrade_Click", [this](PageContext& page, const std::string&) { Run(page); }}};
  }

  void PreRenderPage(PageContext& page) override {
    ViewModel& view = page.View();
    view.Set("title", "Upgrade");
    const auto [current, currentText] = CurrentVersion();
    const std::int64_t update = *Index::VersionNumber(Constant::Product::ProductVersion);
    view.Set("lbCurrentVersion", currentText);
    view.Set("lblUpdateVersion", std::string(Constant::Product::ProductVersion));
    view.Set("upgradeFolder", (Business::Configurations::DataFolder() / Index::Folder).string());
    bool enabled = true;
    if (current == update) {
      if (view.Get("lbError").get<std::string>().empty()) {
        view.Set("lbError", std::string(kUpToDateText));
        view.Set("lbErrorOk", true);
      }
      enabled = false;
    } else if (current > update) {
      view.Set("lbError", std::string(kNewerText));
      enabled = false;
    }
    view.Set("btnUpgradeEnabled", enabled);
  }

 private:
  static std::pair<std::int64_t, std::string> CurrentVersion() {
    const auto snapshot = Platform::Config::Configuration::ProcessSnapshot();
    const auto text = snapshot ? snapshot->Text("Version") : std::nullopt;
    if (!text || text->empty()) return {0, std::string(kNoVersionText)};
    const auto number = Index::VersionNumber(*text);
    if (!number) return {0, std::string(kBadVersionText)};
    return {*number, *text};
  }

  void Run(PageContext& page) {
    ViewModel& view = page.View();
    const auto [current, text] = CurrentVersion();
    if (current >= *Index::VersionNumber(Constant::Product::ProductVersion)) return;
    const std::filesystem::path folder = Business::Configurations::DataFolder() / Index::Folder;
    try {
      const auto scripts = Index::Scripts(folder, view.Choice("ddlDatabase"), current);
      Index::RunScripts(services_.Runtime.Database().connectionString(), scripts);
      Index::Finish(*Platform::Config::Configuration::Process(), folder);
      services_.Runtime.Log("upgraded to version " + std::string(Constant::Product::ProductVersion) + " with " +
                            std::to_string(scripts.size()) + " scripts");
      view.Set("lbError", std::string(kDoneText));
      view.Set("lbErrorOk", true);
    } catch (const std::exception& e) {
      services_.Runtime.Log(std::string("the upgrade failed: ") + e.what());
      view.Set("lbError", std::string(e.what()));
    }
  }
};

}  // namespace

void ServeUpgrade(Services& services, RequestContext& request, Platform::Web::Response& response) {
  UpgradePage page(services);
  RunPage(services, page, request, response);
}

}  // namespace Quon::Plenthor::Web::Management
