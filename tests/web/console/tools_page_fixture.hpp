#pragma once

// The console mounted on a runtime over a real SQLite file and the
// in-process memcache store (or a client the test gives), with requests
// built by hand and one browser's session: pages fetched, their form token
// and state posted back as a browser posts them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quon/data/model/records.hpp"
#include "quon/data/utility/pub_constant.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/platform/uri/form_url_encoding.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"
#include "quon/platform/web/session.hpp"
#include "quon/testing/site_builder.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"
#include "quon/web/console/console.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/database_installer.hpp"
#include "quon/web/runtime/site_data_script.hpp"
#include "quon/web/runtime/site_page_extensions.hpp"

namespace Quon::Plenthor::Web::Management::Testing {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The first group of `pattern` in `html`; "" when it does not match.
inline std::string Find(const std::string& html, const std::string& pattern) {
  const auto found = Platform::Text::Regex(pattern).Match(html);
  return found.Success() ? found.Group(1).Value : std::string();
}

// `text` as the templates write it into HTML (& < > " ' escaped).
inline std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// One answer of the console.
struct Answer {
  int Status = 0;
  std::string Location;
  std::string Body;
};

class ConsolePageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    connectionString_ = "sqlite:" + (dir_.Path() / "quon.db").string();
    const auto script = Business::SiteDataScript::Load(Business::SiteDataScript::PathOf(Platform::Sql::Dialect::Sqlite));
    ASSERT_TRUE(Business::DatabaseInstaller::InstallIfEmpty(connectionString_, script));
  }

  void TearDown() override {
    runtime_.reset();
    DataAccess::Utility::PubConstant::Reset();
  }

  // Installs the runtime (the rows the cache object reads must be in by
  // then) over `memcache` (nullptr: the in-process store) and mounts the
  // console; then logs this browser in on `siteId` (with `host`).
  // `settings`: members added to the configuration file.
  void Start(std::shared_ptr<Platform::Memcache::MemcacheClient> memcache = nullptr,
             nlohmann::json settings = nlohmann::json::object()) {
    Business::RuntimeOptions options;
    options.Memcache = std::move(memcache);
    options.Extensions = std::make_shared<const Business::SitePageExtensions>();
    settings["ConnectionString"] = connectionString_;
    settings["DataFolder"] = ".";
    runtime_ = Quon::Plenthor::Testing::InstallRuntime(dir_.Write("quon.json", settings.dump()), std::move(options));
    runtime_->MountRoutes();
    ConsoleOptions console;
    console.ShareFolder = QUON_SOURCE_DIR;
    console.Secret = "console page tests";
    Mount(*runtime_, console);
  }

  void LogIn(std::int64_t siteId) {
    if (session_.empty()) session_ = sessions_->Create();
    DataAccess::Model::SiteUser user;
    user.UserId = 1;
    user.UserName = "admin";
    user.UserType = 0;
    sessions_->Set(session_, std::string(Business::Constants::LOGIN_USER_SESSION_KEY) + std::to_string(siteId), user);
  }

  void Run(const std::string& sql) const { Platform::Sql::Open(connectionString_)->Execute(sql, {}); }

  Answer Send(const std::string& method, const std::string& target, const std::string& body = "") {
    Platform::Web::RawRequest raw;
    raw.Method = method;
    raw.Target = target;
    raw.Headers.emplace_back("Host", host_);
    if (!session_.empty()) raw.Headers.emplace_back("Cookie", "QuonSession=" + session_);
    if (method == "POST") raw.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    raw.Body = body;
    Platform::Web::RequestContext context(std::move(raw), Platform::Web::SessionHandle(sessions_, session_));
    Platform::Web::Response response;
    runtime_->Router().Dispatch(context, response);
    if (!context.Session().Id().empty()) session_ = context.Session().Id();
    return {response.Status(), std::string(response.Location()), std::string(response.Body())};
  }

  Answer Get(const std::string& target) { return Send("GET", target); }

  // A postback of `page` with `fields`: the hidden form token and state of
  // the page, then the fields in order.
  Answer PostBack(const std::string& target, const Answer& page, const Fields& fields) {
    std::string body = "__csrf=" + Encode(Hidden(page.Body, "__csrf")) + "&__state=" + Encode(Hidden(page.Body, "__state"));
    for (const auto& [name, value] : fields) body += "&" + Encode(name) + "=" + Encode(value);
    return Send("POST", target, body);
  }

  static std::string Encode(std::string_view text) { return Platform::Uri::FormUrlEncoding::Encode(text); }
  static std::string Hidden(const std::string& html, const std::string& name) {
    return Find(html, "name=\"" + Platform::Text::Regex::Escape(name) + "\" value=\"([^\"]*)\"");
  }
  // The value attribute of the text box `id`, as written into the page.
  static std::string Box(const std::string& html, const std::string& id) {
    return Find(html, "id=\"" + id + "\" name=\"" + id + "\" value=\"([^\"]*)\"");
  }
  // The text of the element with id `id` (messages), as written.
  static std::string Message(const std::string& html, const std::string& id) {
    return Find(html, "id=\"" + id + "\"[^>]*>([^<]*)<");
  }
  // The text of the text area `id`, as written.
  static std::string Area(const std::string& html, const std::string& id) {
    return Find(html, "<textarea id=\"" + id + "\"[^>]*>([^<]*)</textarea>");
  }

  Platform::Memcache::MemcacheClient& Memcache() { return runtime_->Memcache(); }

  Quon::Plenthor::Testing::TempDir dir_;
  std::string connectionString_;
  std::unique_ptr<Business::Runtime> runtime_;
  std::shared_ptr<Platform::Web::SessionStore> sessions_ = std::make_shared<Platform::Web::SessionStore>();
  std::string session_;
  std::string host_ = "www.mirror.test";
};

}  // namespace Quon::Plenthor::Web::Management::Testing
