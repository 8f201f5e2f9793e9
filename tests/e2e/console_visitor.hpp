#pragma once

#include "mirror_installation.hpp"

#include <string>
#include <utility>
#include <vector>

namespace Quon::Plenthor::Testing {

// The fields of a form, in the order they are posted.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// `fields` as an application/x-www-form-urlencoded body.
std::string FormBody(const FormFields& fields);

// The value of the hidden field `name` of a page ("" when it has none).
std::string Hidden(const std::string& html, const std::string& name);

// The path (and query) of a Location header, the scheme and host cut off.
std::string LocationPath(const HttpAnswer& answer, const std::string& origin);

// One browser at one site of the console, as raw HTTP requests: its session
// cookie is kept from the answers and sent with every request.
class ConsoleVisitor {
 public:
  ConsoleVisitor(const MirrorInstallation& server, std::string host) : server_(&server), host_(std::move(host)) {}

  std::string Origin() const { return "http://" + host_; }
  const std::string& Session() const { return session_; }
  void SetSession(std::string session) { session_ = std::move(session); }

  HttpAnswer Get(const std::string& target) { return Send("GET", target, "", ""); }

  // A postback of `page` (its form token and state) with `fields` added;
  // `headers` are further header lines, each ending in CRLF.
  HttpAnswer PostBack(const std::string& target, const HttpAnswer& page, FormFields fields, const std::string& headers = "");
  // A form post of exactly `fields`.
  HttpAnswer Post(const std::string& target, const FormFields& fields, const std::string& headers = "");
  HttpAnswer Send(const std::string& method, const std::string& target, const std::string& headers, const std::string& body);

  // The login form of `target` posted as a page that fetched its picture
  // (when `fetchPicture`) sends it: the answer of the postback (a redirect
  // once logged in).
  HttpAnswer TryLogIn(const std::string& name, const std::string& password, const std::string& code,
                      const std::string& target = "/manage/login", bool fetchPicture = true);
  // Logs in at /manage/login with the password "pw": a fatal failure unless
  // the picture is served and the login redirects.
  void LogIn(const std::string& code, const std::string& name = "admin");

 private:
  const MirrorInstallation* server_;
  std::string host_;
  std::string session_;
};

}  // namespace Quon::Plenthor::Testing
