/*
 * Lets a test drive the console's pages without a network. SetUp only builds the database; a test
 * calls Start, with settings of its own if needed, before its first request. Send turns a request
 * into an Answer, and Post reads the form out of an earlier Answer, applies the test's changes,
 * names the event and has PostBack encode it. Tests therefore pass each answered page on to the
 * next Post. Run, Text and Count open the same database file past the console, to plant rows and
 * to see what was stored.
 */
#pragma once

// The console mounted on a runtime over a real SQLite file and the
// in-process memcache store, with sites 1, 2 and 3 (www1, www2 and
// www3.mirror.test:8080) and an administrator logged in to each through the
// session store; requests are dispatched through the runtime's router as the
// server would, and postbacks carry the form token and page state taken
// from the answered page, as a browser does.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console_pages.hpp"
#include "quon/data/business/tables.hpp"
#include "quon/data/utility/pub_constant.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/platform/uri/form_url_encoding.hpp"
#include "quon/platform/web/session.hpp"
#include "quon/testing/site_builder.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"
#include "quon/web/console/console.hpp"
#include "quon/web/runtime/database_installer.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/site_data_script.hpp"
#include "quon/web/runtime/site_page_extensions.hpp"

namespace Quon::Plenthor::Web::Management {

// What a test looks at after a dispatch, copied out of the response, which ends with Send.
struct Answer {
  int Status = 0;
  std::string Body;
  std::string Location;
  Platform::Web::Response::HeaderList Headers;
  std::string ContentType;
  // Finds a header whatever its case and returns the first match, or no value when there is none.
  std::optional<std::string> Header(std::string_view name) const {
    for (const auto& [key, value] : Headers) {
      // The sizes are compared first because this form of std::equal reads as many characters of
      // the second text as the first one has.
      if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
            // tolower is undefined for negative values, which a plain char can have.
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        return value;
      }
    }
    return std::nullopt;
  }
};

// A file part of a postback.
struct FilePart {
  std::string Field, FileName, Bytes;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// The value="…" of the element with id `id`, HTML entities of the template
// engine decoded ("" when there is none).
inline std::string Unescape(std::string text) {
  // "&amp;" comes last: "&amp;lt;" has to become "&lt;", and decoding the ampersand first would
  // turn it into "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&#x27;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    // The search goes on behind the replacement, so a decoded "&" is not read again: "&amp;amp;"
    // gives "&amp;".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + std::strlen(to))) {
      text.replace(at, std::strlen(from), to);
    }
  }
  return text;
}
inline std::string InputValue(const std::string& html, const std::string& id) {
  const std::size_t at = html.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const std::size_t end = html.find('>', at);
  const std::size_t value = html.find("value=\"", at);
  // The search for the value can run on into a later element, so a hit beyond this tag's end
  // counts as none. The value has to follow the id within the tag.
  if (value == std::string::npos || value > end) return "";
  return Unescape(html.substr(value + 7, html.find('"', value + 7) - value - 7));
}
inline std::string HiddenValue(const std::string& html, const std::string& name) {
  const std::size_t at = html.find("name=\"" + name + "\" value=\"");
  if (at == std::string::npos) return "";
  // The 15 characters are name=" (6) and " value=" (9) around the name. Both attributes must stand
  // next to each other in this order, and the value is returned without decoding.
  const std::size_t start = at + name.size() + 15;
  return html.substr(start, html.find('"', start) - start);
}
inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

class ContentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    connectionString_ = "sqlite:" + (dir_.Path() / "quon.db").string();
    const auto script = Business::SiteDataScript::Load(Business::SiteDataScript::PathOf(Platform::Sql::Dialect::Sqlite));
    ASSERT_TRUE(Business::DatabaseInstaller::InstallIfEmpty(connectionString_, script));
    // Only site 1 gets an administrator; Start logs this one user in to all three sites.
    const auto built = Testing::SiteBuilder(connectionString_).Id(1).Port(8080).ChildDomain("www1").Administrator().Add();
    userId_ = static_cast<int>(built.UserIds.at(0));
    for (int site : {2, 3}) Testing::SiteBuilder(connectionString_).Id(site).Port(8080).ChildDomain("www" + std::to_string(site)).Add();
  }

  // Installs the runtime and mounts the console; `settings` are added to the
  // configuration file (UploadFolder "/quon_upload/" unless it sets one).
  void Start(nlohmann::json settings = nlohmann::json::object()) {
    settings["ConnectionString"] = connectionString_;
    settings["DataFolder"] = dir_.Path().string();
    // Tests for presence and not for emptiness, so a test can set an empty folder on purpose.
    if (!settings.contains("UploadFolder")) settings["UploadFolder"] = "/quon_upload/";
    Business::RuntimeOptions options;
    options.Extensions = std::make_shared<const Business::SitePageExtensions>();
    // The callback writes to the fixture's log_, so the fixture must outlive the runtime; TearDown
    // destroys the runtime first.
    options.Log = [this](std::string_view message) { log_ += std::string(message) + "\n"; };
    runtime_ = Testing::InstallRuntime(dir_.Write("quon.json", settings.dump()), std::move(options));
    runtime_->MountRoutes();
    ConsoleOptions console;
    console.Secret = "content-pages-test-secret";
    Mount(*runtime_, console);
    const auto user = DataAccess::Business::SiteUser{}.GetModel(userId_);
    ASSERT_TRUE(user.has_value());
    // Each site has a session of its own, with the user stored under that site's key, so the site
    // given to Send decides which login a request carries.
    for (int site : {1, 2, 3}) {
      sessions_[site] = store_->Create();
      store_->Set(sessions_[site], LoginSessionKey(site), *user);
    }
  }

  void TearDown() override {
    // The runtime goes while its database and configuration files still exist; the folder is
    // removed later, with the members.
    runtime_.reset();
    DataAccess::Utility::PubConstant::Reset();
  }

  static std::string Host(int site) { return "www" + std::to_string(site) + ".mirror.test:8080"; }

  Answer Send(const std::string& method, const std::string& target, int site, std::string body = "",
              std::string contentType = "", const std::string& host = "") {
    Platform::Web::RawRequest raw;
    raw.Method = method;
    raw.Target = target;
    // A given host replaces only the header; the session is still that of site. Sites other than 1
    // to 3 have no session from Start.
    raw.Headers.emplace_back("Host", host.empty() ? Host(site) : host);
    if (!contentType.empty()) raw.Headers.emplace_back("Content-Type", contentType);
    raw.Body = std::move(body);
    Platform::Web::RequestContext context(std::move(raw), Platform::Web::SessionHandle(store_, sessions_[site]));
    Platform::Web::Response response;
    runtime_->Router().Dispatch(context, response);
    Answer answer{response.Status(), response.Body(), response.Location(), response.Headers(), response.ContentTypeHeader()};
    return answer;
  }

  Answer Get(const std::string& target, int site = 1) { return Send("GET", target, site); }

  // A postback of `page` with `fields` (and files: a multipart body).
  Answer PostBack(const std::string& target, const Answer& page, Fields fields, const std::vector<FilePart>& files = {},
                  int site = 1) {
    // FormOf leaves out names that begin with "__", so the token and the state are not sent twice.
    // A page without them sends empty ones.
    fields.insert(fields.begin(), {{"__csrf", HiddenValue(page.Body, "__csrf")}, {"__state", HiddenValue(page.Body, "__state")}});
    if (files.empty()) {
      std::string body;
      for (const auto& [name, value] : fields) {
        body += (body.empty() ? "" : "&") + Platform::Uri::FormUrlEncoding::Encode(name) + "=" +
                Platform::Uri::FormUrlEncoding::Encode(value);
      }
      return Send("POST", target, site, body, "application/x-www-form-urlencoded");
    }
    // Must not occur in a field or a file, as the parts are split at it.
    const std::string boundary = "----quon-test-boundary-7MA4YWxkTrZu0gW";
    std::string body;
    for (const auto& [name, value] : fields) {
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    for (const auto& file : files) {
      // Field and file names go in as they are, so a quote in one would end it early.
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + file.Field + "\"; filename=\"" +
              file.FileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + file.Bytes + "\r\n";
    }
    // The two dashes after the boundary mark the end of the last part.
    body += "--" + boundary + "--\r\n";
    return Send("POST", target, site, body, "multipart/form-data; boundary=" + boundary);
  }

  // Every posted control of a page as it shows them: its text boxes (value
  // attributes and text areas), checked boxes and selected entries, so that
  // a postback sends what a browser would; `changes` replace or add values
  // (an empty value for a check box removes it).
  static Fields FormOf(const std::string& html, const Fields& changes = {}) {
    Fields fields;
    auto attribute = [&](std::size_t tagStart, std::size_t tagEnd, const std::string& name) -> std::optional<std::string> {
      // The leading space keeps "name" from matching the end of a longer attribute such as
      // data-name. A hit behind the tag's end belongs to another element.
      const std::size_t at = html.find(" " + name + "=\"", tagStart);
      if (at == std::string::npos || at > tagEnd) return std::nullopt;
      const std::size_t start = at + name.size() + 3;
      return Unescape(html.substr(start, html.find('"', start) - start));
    };
    auto has = [&](std::size_t tagStart, std::size_t tagEnd, const std::string& word) {
      // Looks for a bare word because attributes such as checked need no value.
      const std::size_t at = html.find(" " + word, tagStart);
      return at != std::string::npos && at < tagEnd;
    };
    std::string select;
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
      const std::size_t end = html.find('>', at);
      // The tag name runs to the first space or ">", so an end tag appears with its slash, as
      // "/select" below.
      const std::string tag = html.substr(at + 1, html.find_first_of(" >", at) - at - 1);
      if (tag == "input") {
        const auto name = attribute(at, end, "name");
        const std::string type = attribute(at, end, "type").value_or("text");
        // File inputs are left out, as files are passed separately as FilePart.
        if (!name || name->starts_with("__") || type == "file") continue;
        if (type == "checkbox" || type == "radio") {
          // An unchecked box sends nothing, and a checked one without a value sends "on".
          if (has(at, end, "checked")) fields.emplace_back(*name, attribute(at, end, "value").value_or("on"));
        } else {
          fields.emplace_back(*name, attribute(at, end, "value").value_or(""));
        }
      } else if (tag == "textarea") {
        const auto name = attribute(at, end, "name");
        const std::size_t close = html.find("</textarea>", end);
        if (name) fields.emplace_back(*name, Unescape(html.substr(end + 1, close - end - 1)));
      } else if (tag == "select") {
        // Options do not carry the list's name, so it is kept until the end tag. A list with no
        // option marked selected adds no field.
        select = attribute(at, end, "name").value_or("");
      } else if (tag == "option" && !select.empty() && has(at, end, "selected")) {
        fields.emplace_back(select, attribute(at, end, "value").value_or(""));
      } else if (tag == "/select") {
        select.clear();
      }
    }
    for (const auto& [name, value] : changes) {
      std::erase_if(fields, [&](const auto& field) { return field.first == name; });
      // Text boxes are known by the prefix "tb" and may be sent empty: {"tbName", ""} posts an
      // empty name, while {"cbIsShareAllSite", ""} only removes the field, like an unchecked box.
      if (!value.empty() || name.starts_with("tb")) fields.emplace_back(name, value);
    }
    return fields;
  }

  // Posts the page's form with `changes` and the event `event`.
  Answer Post(const std::string& target, const Answer& page, const std::string& event, const Fields& changes = {},
              const std::vector<FilePart>& files = {}, int site = 1) {
    Fields fields = FormOf(page.Body, changes);
    fields.emplace_back("__event", event);
    return PostBack(target, page, fields, files, site);
  }

  void Run(const std::string& sql) const { Platform::Sql::Open(connectionString_)->Execute(sql, {}); }
  std::string Text(const std::string& sql) const {
    const auto result = Platform::Sql::Open(connectionString_)->Execute(sql, {});
    if (result.Rows->Rows().empty()) return "<none>";
    const auto& value = result.Rows->Rows().at(0)[0];
    return value.IsNull() ? "<null>" : value.ToText();
  }
  int Count(const std::string& sql) const { return std::stoi(Text(sql)); }

  // Declared first and so destroyed last, after the members that may still use its files.
  Testing::TempDir dir_;
  std::string connectionString_;
  // Null until Start, so requests and the cache helpers need Start first.
  std::unique_ptr<Business::Runtime> runtime_;
  std::shared_ptr<Platform::Web::SessionStore> store_ = std::make_shared<Platform::Web::SessionStore>();
  std::map<int, std::string> sessions_;
  int userId_ = 0;
  std::string log_;
};

}  // namespace Quon::Plenthor::Web::Management
