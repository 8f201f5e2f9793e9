#pragma once

// One site in a SQLite database with the runtime installed over it and the
// page extensions mounted, a loopback server standing in for every outside
// source (kw.source.test, data.source.test), and page requests built by hand.
#include "quon/data/utility/pub_constant.hpp"
#include "quon/platform/html/html_document.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/testing/http_test_server.hpp"
#include "quon/testing/site_builder.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"
#include "quon/web/runtime/database_installer.hpp"
#include "quon/web/runtime/site_data_script.hpp"
#include "quon/web/runtime/site_page_extensions.hpp"
#include "quon/web/runtime/site_request.hpp"
#include "quon/web/runtime/site_resolver.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Quon::Plenthor::Web::Business {

class SiteFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    sources_.SetHandler([this](const Testing::HttpTestRequest& request) {
      const std::lock_guard lock(mutex_);
      const std::string host = request.Header("Host").value_or("");
      const std::string path = request.Target.substr(0, request.Target.find('?'));
      const auto it = answers_.find(host.substr(0, host.find(':')) + path);
      if (it == answers_.end()) return Testing::HttpTestResponse::Text(404, "none");
      return it->second(request);
    });
    connectionString_ = "sqlite:" + (dir_.Path() / "quon.db").string();
    const auto script = SiteDataScript::Load(SiteDataScript::PathOf(Platform::Sql::Dialect::Sqlite));
    ASSERT_TRUE(DatabaseInstaller::InstallIfEmpty(connectionString_, script));
  }

  // Adds sites 1 and 2 (www1 and www2.mirror.test:8080, both mirroring
  // www.target.test) and installs the runtime; rows the cache object reads
  // must be in by then.
  // `settings`: members added to the configuration file.
  void Start(int cacheExpireTime = 60, nlohmann::json settings = nlohmann::json::object()) {
    for (int site : {1, 2}) {
      Testing::SiteBuilder(connectionString_)
          .Id(site)
          .Port(8080)
          .ChildDomain("www" + std::to_string(site))
          .WorkMode(0)
          .CacheExpireTime(cacheExpireTime)
          .EnableBillboard(true)
          .Add();
    }
    const std::string port = std::to_string(sources_.Port());
    RuntimeOptions options;
    for (const char* host : {"kw.source.test", "data.source.test"}) {
      options.Http.ResolveOverrides[std::string(host) + ":" + port] = "127.0.0.1:" + port;
    }
    options.Extensions = std::make_shared<const SitePageExtensions>();
    settings["ConnectionString"] = connectionString_;
    runtime_ = Testing::InstallRuntime(dir_.Write("quon.json", settings.dump()), std::move(options));
    runtime_->MountRoutes();
  }

  void TearDown() override {
    runtime_.reset();
    DataAccess::Utility::PubConstant::Reset();
  }

  void Run(const std::string& sql) const { Platform::Sql::Open(connectionString_)->Execute(sql, {}); }

  // "http://<host>:<port>" of a source host on the loopback server.
  std::string Source(std::string_view host) const {
    return "http://" + std::string(host) + ":" + std::to_string(sources_.Port());
  }

  using Answer = std::function<Testing::HttpTestResponse(const Testing::HttpTestRequest&)>;
  // Answers requests for `hostAndPath` ("kw.source.test/hot.html", any query).
  void Serve(const std::string& hostAndPath, Answer answer) {
    const std::lock_guard lock(mutex_);
    answers_[hostAndPath] = std::move(answer);
  }
  void Serve(const std::string& hostAndPath, std::string html, int status = 200) {
    Serve(hostAndPath, [html = std::move(html), status](const Testing::HttpTestRequest&) {
      return Testing::HttpTestResponse::Text(status, html, "text/html; charset=utf-8");
    });
  }

  // The targets the source server was asked for on `hostAndPath`.
  std::vector<std::string> Asked(const std::string& hostAndPath) const {
    std::vector<std::string> targets;
    for (const auto& request : sources_.Requests()) {
      const std::string host = request.Header("Host").value_or("");
      if (host.substr(0, host.find(':')) + request.Target.substr(0, request.Target.find('?')) == hostAndPath) {
        targets.push_back(request.Target);
      }
    }
    return targets;
  }

  // A request of `site` for its page `path`, mapped to `targetUrl`.
  SiteRequest Request(const std::string& targetUrl = "http://www.target.test/", int site = 1,
                      const std::string& path = "/") {
    RawRequest raw;
    raw.Target = path;
    raw.Headers.emplace_back("Host", "www" + std::to_string(site) + ".mirror.test:8080");
    contexts_.push_back(std::make_unique<Platform::Web::RequestContext>(std::move(raw)));
    const std::string pageUrl = "http://www" + std::to_string(site) + ".mirror.test:8080" + path;
    contexts_.back()->Items()["URL"] = pageUrl;
    const auto cache = runtime_->Sites().CacheObjectOf(site);
    return SiteRequest{
        .SiteId = site,
        .Cache = cache,
        .Setting = cache->SiteSetting(),
        .Self = SiteResolver::SelfSiteOf(*cache),
        .Target = SiteResolver::TargetSiteOf(*cache),
        .Page = Platform::Uri::Uri::Parse(pageUrl),
        .ContentCacheKey = {},
        .WorkMode = 0,
        .FileType = "html",
        .Refresh = false,
        .TargetUrl = targetUrl,
        .TargetUri = Platform::Uri::Uri::Parse(targetUrl),
        .Proxy = std::nullopt,
        .Context = contexts_.back().get(),
    };
  }

  const PageExtensions& Extensions() const { return runtime_->Extensions(); }

  using RawRequest = Platform::Web::RawRequest;
  Testing::TempDir dir_;
  Testing::HttpTestServer sources_;
  std::string connectionString_;
  std::unique_ptr<Runtime> runtime_;
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::unique_ptr<Platform::Web::RequestContext>> contexts_;
};

}  // namespace Quon::Plenthor::Web::Business
