#include "quon/web/console/console.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "console_pages.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/crypto/random_bytes.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/site_data_script.hpp"
#include "quon/web/runtime/verification_code_handler.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

using Platform::Web::Response;

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

void ServeAsset(Response& response, const std::string& body, const char* type) {
  response.SetContentType(type);
  response.SetCharset("utf-8");
  response.SetHeader("Cache-Control", "no-cache");
  response.SetHeader("X-Content-Type-Options", "nosniff");
  response.Write(body);
}

// ---- the installation secret

std::string InstallationSecret::Load() {
  if (const auto snapshot = Platform::Config::Configuration::ProcessSnapshot()) {
    if (const auto text = snapshot->Text("InstallationSecret"); text && !text->empty()) return *text;
  }
  const std::filesystem::path folder = Business::Configurations::DataFolder();
  if (folder.empty()) throw std::runtime_error("no installation secret: no data folder configured");
  return LoadFrom(folder);
}

std::string InstallationSecret::LoadFrom(const std::filesystem::path& dataFolder) {
  const std::filesystem::path file = dataFolder / "installation.key";
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (key.size() != 32) throw std::runtime_error(file.string() + " does not hold 32 bytes");
      return key;
    }
    // Made once: written to a temporary file, then linked into place, so a
    // second process either finds the whole key or makes none of its own.
    const std::string key = Platform::Crypto::RandomBytes(32);
    std::filesystem::create_directories(dataFolder);
    const std::filesystem::path temporary = dataFolder / ("installation.key." + std::to_string(::getpid()) + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + temporary.string());
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = written && ::link(temporary.c_str(), file.c_str()) == 0;
    ::unlink(temporary.c_str());
    if (linked) return key;
    if (!written) throw std::runtime_error("cannot write " + temporary.string());
  }
  throw std::runtime_error("cannot read or make " + file.string());
}

// ---- ParseInt32

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t begin = 0, end = text.size();
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  if (begin == end) return std::nullopt;
  bool negative = false;
  if (text[begin] == '+' || text[begin] == '-') {
    negative = text[begin] == '-';
    ++begin;
  }
  if (begin == end) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// ---- shared helpers

std::string CodeSessionKey() {
  return std::string(kCodeName) + std::string(Business::VerificationCodeHandler::SessionKeySuffix);
}

std::string Trimmed(std::string_view text) {
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t begin = 0, end = text.size();
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}
bool IsBlank(std::string_view text) { return Trimmed(text).empty(); }
std::string Value(const std::optional<std::string>& text) { return text.value_or(""); }

std::string ActiveStaticExtension(RequestContext& request) {
  const auto setting = Business::CurrentSite::SiteSetting(request);
  if (!setting) throw std::runtime_error("the site has no active setting profile");
  return Value(setting->StaticExtension);
}

void RunPage(Services& services, Platform::Web::Page& page, RequestContext& request, Response& response) {
  const std::int64_t siteId = Business::CurrentSite::SiteId(request);
  services.Runner->Run(page, request, response, std::to_string(siteId));
}

// ---- Mount

void Mount(Business::Runtime& runtime, ConsoleOptions options) {
  const std::filesystem::path share =
      options.ShareFolder.empty() ? Business::SiteDataScript::ShareFolder() : options.ShareFolder;
  const std::filesystem::path folder = share / "www" / "console";
  auto services = std::shared_ptr<Services>(new Services{runtime, options, {}, {}, {}, {}, {}});
  services->Secret = options.Secret.empty() ? InstallationSecret::Load() : options.Secret;
  services->Templates = std::make_unique<Platform::Web::TemplateSet>(folder);
  services->Runner = std::make_unique<Platform::Web::PageRunner>(
      Platform::Web::PageRunner::Settings{services->Secret, services->Templates.get(), AnalyticsScriptHosts()});
  services->Stylesheet = ReadWhole(folder / "console.css");
  services->Script = ReadWhole(folder / "console.js");

  Platform::Web::Router& router = runtime.Router();
  router.Map(std::string(Routes::Stylesheet), [services](RequestContext&, Response& response) {
    ServeAsset(response, services->Stylesheet, "text/css");
  });
  router.Map(std::string(Routes::Script), [services](RequestContext&, Response& response) {
    ServeAsset(response, services->Script, "text/javascript");
  });
  router.Map(std::string(Routes::Default), [](RequestContext& request, Response& response) {
    const std::int64_t siteId = Business::CurrentSite::SiteId(request);
    response.SetHeader("Cache-Control", "no-store");
    response.SetStatus(302);
    response.SetLocation(std::string(LoggedInUser(request, siteId) ? Routes::Main : Routes::Login));
  });
  router.Map(std::string(Routes::Login), [services](RequestContext& request, Response& response) {
    ServeLogin(*services, request, response);
  });
  router.Map(std::string(Routes::Main), [services](RequestContext& request, Response& response) {
    ServeMain(*services, request, response);
  });
  router.Map(std::string(Routes::Administrators), [services](RequestContext& request, Response& response) {
    ServeAdministrators(*services, request, response);
  });
  MountListPages(*services, router);
  MountToolPages(*services, router);
  router.Map(std::string(Routes::SiteInfo), [services](RequestContext& request, Response& response) {
    ServeSiteInfo(*services, request, response);
  });
  router.Map(std::string(Routes::CnzzView), [services](RequestContext& request, Response& response) {
    ServeCnzzView(*services, request, response);
  });
  MountContentPages(*services, router);
  router.Map(std::string(Routes::Upgrade), [services](RequestContext& request, Response& response) {
    ServeUpgrade(*services, request, response);
  });
}

}  // namespace Quon::Plenthor::Web::Management
