#include "quon/testing/site_builder.hpp"

#include "quon/common/md5.hpp"
#include "quon/platform/sql/connection.hpp"

#include <stdexcept>
#include <utility>

namespace Quon::Plenthor::Testing {
namespace {

using Platform::Sql::DbType;
using Platform::Sql::Parameter;

// The columns, placeholders and parameters of one INSERT, built one value at a time.
class Insert {
 public:
  explicit Insert(std::string table) : table_(std::move(table)) {}

  void Text(const std::string& column, const std::string& value) { Add(column, DbType::NVarChar, value); }
  void Number(const std::string& column, std::int64_t value) { Add(column, DbType::Int, value); }
  void Flag(const std::string& column, bool value) { Add(column, DbType::Bit, value ? 1 : 0); }

  // Runs the statement and answers the new row's `key`.
  std::int64_t Run(Platform::Sql::Connection& connection, const std::string& key) const {
    const std::string sql =
        "INSERT INTO " + table_ + " (" + columns_ + ") VALUES (" + placeholders_ + ") RETURNING " + key;
    const auto result = connection.Execute(sql, parameters_);
    if (!result.Rows || result.Rows->Rows().size() != 1) {
      throw std::runtime_error("INSERT INTO " + table_ + " returned no " + key);
    }
    return result.Rows->Rows()[0][0].AsInteger();
  }

 private:
  void Add(const std::string& column, DbType type, Platform::Sql::Value value) {
    if (!columns_.empty()) {
      columns_ += ", ";
      placeholders_ += ", ";
    }
    columns_ += column;
    placeholders_ += "@" + column;
    parameters_.push_back(Parameter{.Name = column, .Type = type, .Value = std::move(value)});
  }

  std::string table_;
  std::string columns_;
  std::string placeholders_;
  std::vector<Parameter> parameters_;
};

}  // namespace

SiteBuilder::SiteBuilder(std::string connectionString) : connectionString_(std::move(connectionString)) {}

SiteBuilder& SiteBuilder::Id(std::int64_t siteId) {
  id_ = siteId;
  return *this;
}
SiteBuilder& SiteBuilder::Name(std::string name) {
  name_ = std::move(name);
  return *this;
}
SiteBuilder& SiteBuilder::Protocol(std::string protocol) {
  protocol_ = std::move(protocol);
  return *this;
}
SiteBuilder& SiteBuilder::Port(int port) {
  port_ = port;
  return *this;
}
SiteBuilder& SiteBuilder::ChildDomain(std::string label) {
  childDomain_ = std::move(label);
  return *this;
}
SiteBuilder& SiteBuilder::RootDomain(std::string domain) {
  rootDomain_ = std::move(domain);
  return *this;
}
SiteBuilder& SiteBuilder::TargetProtocol(std::string protocol) {
  targetProtocol_ = std::move(protocol);
  return *this;
}
SiteBuilder& SiteBuilder::TargetPort(int port) {
  targetPort_ = port;
  return *this;
}
SiteBuilder& SiteBuilder::TargetChildDomain(std::string label) {
  targetChildDomain_ = std::move(label);
  return *this;
}
SiteBuilder& SiteBuilder::TargetRootDomain(std::string domain) {
  targetRootDomain_ = std::move(domain);
  return *this;
}
SiteBuilder& SiteBuilder::Status(bool open) {
  status_ = open;
  return *this;
}
SiteBuilder& SiteBuilder::CnzzCredentials(std::string credentials) {
  cnzzCredentials_ = std::move(credentials);
  return *this;
}

SiteBuilder& SiteBuilder::ProfileName(std::string name) {
  profileName_ = std::move(name);
  return *this;
}
SiteBuilder& SiteBuilder::SetProfile(std::string column, std::optional<std::string> text,
                                     std::optional<std::int64_t> number) {
  for (ProfileField& field : profile_) {
    if (field.Column == column) {
      field.Text = std::move(text);
      field.Number = number;
      return *this;
    }
  }
  profile_.push_back(ProfileField{std::move(column), std::move(text), number});
  return *this;
}
SiteBuilder& SiteBuilder::Charset(std::string charset) { return SetProfile("Charset", std::move(charset), {}); }
SiteBuilder& SiteBuilder::StaticExtension(std::string extension) {
  return SetProfile("StaticExtension", std::move(extension), {});
}
SiteBuilder& SiteBuilder::CacheExpireTime(int minutes) { return SetProfile("CacheExpireTime", {}, minutes); }
SiteBuilder& SiteBuilder::WorkMode(int mode) { return SetProfile("WorkMode", {}, mode); }
SiteBuilder& SiteBuilder::ForbiddenFileType(std::string types) {
  return SetProfile("ForbiddenFileType", std::move(types), {});
}
SiteBuilder& SiteBuilder::CollectImage(bool on) { return SetProfile("CollectImage", {}, on ? 1 : 0); }
SiteBuilder& SiteBuilder::HeadCode(std::string code) { return SetProfile("HeadCode", std::move(code), {}); }
SiteBuilder& SiteBuilder::BodyCode(std::string code) { return SetProfile("BodyCode", std::move(code), {}); }
SiteBuilder& SiteBuilder::EnableStatisticalCode(bool on) {
  return SetProfile("EnableStatisticalCode", {}, on ? 1 : 0);
}
SiteBuilder& SiteBuilder::SupportPandomain(bool on) { return SetProfile("SupportPandomain", {}, on ? 1 : 0); }
SiteBuilder& SiteBuilder::ConvertToRedirectLink(bool on) {
  return SetProfile("ConvertToRedirectLink", {}, on ? 1 : 0);
}
SiteBuilder& SiteBuilder::SynchronizeIECookie(bool on) { return SetProfile("SynchronizeIECookie", {}, on ? 1 : 0); }
SiteBuilder& SiteBuilder::CookieString(std::string cookies) {
  return SetProfile("CookieString", std::move(cookies), {});
}
SiteBuilder& SiteBuilder::EnableErrorLog(bool on) { return SetProfile("EnableErrorLog", {}, on ? 1 : 0); }
SiteBuilder& SiteBuilder::EnableBillboard(bool on) { return SetProfile("EnableBillboard", {}, on ? 1 : 0); }

SiteBuilder& SiteBuilder::Administrator(std::string userName, std::string password, bool active) {
  users_.push_back(User{std::move(userName), std::move(password), active});
  return *this;
}

BuiltSite SiteBuilder::Add() const {
  const auto connection = Platform::Sql::Open(connectionString_);
  BuiltSite built;
  for (const User& user : users_) {
    Insert insert("SiteUser");
    insert.Text("UserName", user.UserName);
    insert.Text("Password", Common::Crypto::MD5::EncryptString(user.Password));
    insert.Number("UserType", 0);
    insert.Flag("IsActive", user.Active);
    built.UserIds.push_back(insert.Run(*connection, "UserId"));
  }

  Insert site("Site");
  if (id_) site.Number("SiteId", *id_);
  if (name_) site.Text("SiteName", *name_);
  site.Text("SiteProtoco", protocol_);
  site.Number("SitePort", port_);
  site.Text("SiteChildDomain", childDomain_);
  site.Text("SiteRootDomain", rootDomain_);
  site.Text("TargetSiteProtoco", targetProtocol_);
  site.Number("TargetSitePort", targetPort_);
  site.Text("TargetSiteChildDomain", targetChildDomain_);
  site.Text("TargetSiteRootDomain", targetRootDomain_);
  site.Flag("SiteStatus", status_);
  if (cnzzCredentials_) site.Text("CNZZCredentials", *cnzzCredentials_);
  built.SiteId = site.Run(*connection, "SiteId");

  Insert profile("SiteSetting");
  profile.Number("SiteId", built.SiteId);
  profile.Text("Name", profileName_);
  profile.Flag("IsActive", true);
  for (const ProfileField& field : profile_) {
    if (field.Text) profile.Text(field.Column, *field.Text);
    if (field.Number) profile.Number(field.Column, *field.Number);
  }
  built.SettingId = profile.Run(*connection, "SettingId");
  return built;
}

}  // namespace Quon::Plenthor::Testing
