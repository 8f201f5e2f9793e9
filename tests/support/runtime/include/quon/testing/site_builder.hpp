#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quon::Plenthor::Testing {

// The ids of what SiteBuilder::Add wrote.
struct BuiltSite {
  std::int64_t SiteId = 0;
  std::int64_t SettingId = 0;  // the active profile
  std::vector<std::int64_t> UserIds;  // the administrators, in the order asked for
};

// Adds one site, its active setting profile and, when asked, administrators
// to the database of a connection string ("sqlite:PATH" or a PostgreSQL URI)
// whose tables are installed. Every value is sent as a bound parameter.
//
//   const auto site = SiteBuilder(connectionString).Port(8080).TargetPort(q)
//                         .StaticExtension("html").HeadCode("<meta name=\"h\">").Add();
//
// Defaults: the site http://www.mirror.test (port 80) mirroring
// http://www.target.test (port 80), open (SiteStatus 1), no name and no
// CNZZ credentials; the profile "Default", active, charset "utf-8". A
// profile field that is not set is not written, so the table's default
// applies (WorkMode 1, StaticExtension "html", CollectImage and
// EnableStatisticalCode on, every other flag off, no cache time, no codes).
// The database picks the ids unless Id names the site's.
class SiteBuilder {
 public:
  explicit SiteBuilder(std::string connectionString);

  // The site's own address.
  SiteBuilder& Id(std::int64_t siteId);  // SQLite only: PostgreSQL's identity column refuses one
  SiteBuilder& Name(std::string name);
  SiteBuilder& Protocol(std::string protocol);
  SiteBuilder& Port(int port);
  SiteBuilder& ChildDomain(std::string label);
  SiteBuilder& RootDomain(std::string domain);
  // The target end.
  SiteBuilder& TargetProtocol(std::string protocol);
  SiteBuilder& TargetPort(int port);
  SiteBuilder& TargetChildDomain(std::string label);
  SiteBuilder& TargetRootDomain(std::string domain);
  SiteBuilder& Status(bool open);
  SiteBuilder& CnzzCredentials(std::string credentials);

  // The active profile.
  SiteBuilder& ProfileName(std::string name);
  SiteBuilder& Charset(std::string charset);
  SiteBuilder& StaticExtension(std::string extension);
  SiteBuilder& CacheExpireTime(int minutes);
  SiteBuilder& WorkMode(int mode);
  SiteBuilder& ForbiddenFileType(std::string types);
  SiteBuilder& CollectImage(bool on);
  SiteBuilder& HeadCode(std::string code);
  SiteBuilder& BodyCode(std::string code);
  SiteBuilder& EnableStatisticalCode(bool on);
  SiteBuilder& SupportPandomain(bool on);
  SiteBuilder& ConvertToRedirectLink(bool on);
  SiteBuilder& SynchronizeIECookie(bool on);
  SiteBuilder& CookieString(std::string cookies);
  SiteBuilder& EnableErrorLog(bool on);
  SiteBuilder& EnableBillboard(bool on);

  // An administrator (SiteUser, user type 0) stored with the MD5 of
  // `password`; the users are global, not tied to this site.
  SiteBuilder& Administrator(std::string userName = "admin", std::string password = "admin", bool active = true);

  // Writes the administrators, the site and its profile, in that order.
  // Throws the database's error; what was written before it stays.
  BuiltSite Add() const;

 private:
  struct ProfileField {
    std::string Column;
    std::optional<std::string> Text;
    std::optional<std::int64_t> Number;
  };
  struct User {
    std::string UserName;
    std::string Password;
    bool Active = true;
  };
  SiteBuilder& SetProfile(std::string column, std::optional<std::string> text, std::optional<std::int64_t> number);

  std::string connectionString_;
  std::optional<std::int64_t> id_;
  std::optional<std::string> name_;
  std::string protocol_ = "http";
  int port_ = 80;
  std::string childDomain_ = "www";
  std::string rootDomain_ = "mirror.test";
  std::string targetProtocol_ = "http";
  int targetPort_ = 80;
  std::string targetChildDomain_ = "www";
  std::string targetRootDomain_ = "target.test";
  bool status_ = true;
  std::optional<std::string> cnzzCredentials_;
  std::string profileName_ = "Default";
  std::vector<ProfileField> profile_{{"Charset", std::string("utf-8"), std::nullopt}};
  std::vector<User> users_;
};

}  // namespace Quon::Plenthor::Testing
