#include "console_visitor.hpp"

#include "quon/platform/text/regex.hpp"
#include "quon/platform/uri/form_url_encoding.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Testing {

std::string FormBody(const FormFields& fields) {
  using Platform::Uri::FormUrlEncoding;
  std::string body;
  for (const auto& [name, value] : fields) {
    body += (body.empty() ? "" : "&") + FormUrlEncoding::Encode(name) + "=" + FormUrlEncoding::Encode(value);
  }
  return body;
}

std::string Hidden(const std::string& html, const std::string& name) {
  const auto found =
      Platform::Text::Regex("name=\"" + Platform::Text::Regex::Escape(name) + "\" value=\"([^\"]*)\"").Match(html);
  return found.Success() ? found.Group(1).Value : "";
}

std::string LocationPath(const HttpAnswer& answer, const std::string& origin) {
  std::string location = answer.Header("Location").value_or("");
  if (location.starts_with(origin)) location.erase(0, origin.size());
  return location;
}

HttpAnswer ConsoleVisitor::PostBack(const std::string& target, const HttpAnswer& page, FormFields fields,
                                    const std::string& headers) {
  fields.insert(fields.begin(), {{"__csrf", Hidden(page.Body, "__csrf")}, {"__state", Hidden(page.Body, "__state")}});
  return Post(target, fields, headers);
}

HttpAnswer ConsoleVisitor::Post(const std::string& target, const FormFields& fields, const std::string& headers) {
  return Send("POST", target, headers + "Content-Type: application/x-www-form-urlencoded\r\n", FormBody(fields));
}

HttpAnswer ConsoleVisitor::Send(const std::string& method, const std::string& target, const std::string& headers,
                                const std::string& body) {
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: " + host_ + "\r\n" + headers;
  if (!session_.empty()) request += "Cookie: QuonSession=" + session_ + "\r\n";
  if (method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "Connection: close\r\n\r\n" + body;
  HttpAnswer answer = ParseHttpAnswer(HttpExchange(server_->Port(), request));
  if (const auto cookie = answer.Header("Set-Cookie"); cookie && cookie->starts_with("QuonSession=")) {
    session_ = cookie->substr(12, cookie->find(';') - 12);
  }
  return answer;
}

namespace {

FormFields LoginFields(const std::string& name, const std::string& password, const std::string& code) {
  return {{"username", name}, {"password", password}, {"verificationCode", code}, {"__event", "ImgBtnLoginClick"}};
}

}  // namespace

HttpAnswer ConsoleVisitor::TryLogIn(const std::string& name, const std::string& password, const std::string& code,
                                    const std::string& target, bool fetchPicture) {
  const HttpAnswer page = Get(target);
  if (fetchPicture) {
    EXPECT_EQ(Get("/quon-code?name=login").Status, 200);
  }
  return PostBack(target, page, LoginFields(name, password, code));
}

void ConsoleVisitor::LogIn(const std::string& code, const std::string& name) {
  const HttpAnswer page = Get("/manage/login");
  ASSERT_EQ(Get("/quon-code?name=login").Status, 200);
  const HttpAnswer answer = PostBack("/manage/login", page, LoginFields(name, "pw", code));
  ASSERT_EQ(answer.Status, 302) << answer.Body;
}

}  // namespace Quon::Plenthor::Testing
