// The cached-page editor through the whole server: a GBK page of a fake
// target on 127.0.0.1 cached by one visit (and kept in the hit road's
// copies by a second), edited in the console by raw HTTP requests, then
// visited again; then deleted and fetched anew.
#include "console_visitor.hpp"
#include "mirror_installation.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/testing/http_test_server.hpp"
#include "quon/testing/services.hpp"
#include "quon/testing/site_builder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Quon::Plenthor {
namespace {

using Testing::HttpAnswer;
using Fields = Testing::FormFields;

// GBK (code page 936): 旧 is BE C9, 中 D6 D0, 文 CE C4 (the GB 2312 table).
const std::string kJiu = "\xBE\xC9", kZhong = "\xD6\xD0", kWen = "\xCE\xC4";
const std::string kJiuUtf8 = "\xE6\x97\xA7", kZhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string Find(const std::string& html, const std::string& pattern) {
  const auto found = Platform::Text::Regex(pattern).Match(html);
  return found.Success() ? found.Group(1).Value : std::string();
}

// The five escapes the console's templates write, undone.
std::string Unescaped(std::string text) {
  const std::pair<std::string, std::string> escapes[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : escapes) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

class ConsoleToolsHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUON_REQUIRE_SERVICE(Testing::FindMemcached(), memcached_);
    target_.SetHandler([](const Testing::HttpTestRequest& request) {
      if (request.Target != "/news/a.html") return Testing::HttpTestResponse::Text(404, "none");
      return Testing::HttpTestResponse::Text(200, "<html><head><title>T</title></head><body><p>" + kJiu + "</p></body></html>",
                                             "text/html; charset=gbk");
    });
    id_ = Testing::MirrorInstallation::UniqueSiteId();
    server_.SetBinary(QUON_CONSOLE_SERVER_BINARY);
    const std::string q = std::to_string(target_.Port());
    server_.Start(memcached_, [&](std::uint16_t) {
      return R"("InstallationSecret": "console tools e2e", "MemcachedExpireTime": 3000, "ResolveOverrides": {"www.target.test:)" +
             q + R"(": "127.0.0.1:)" + q + R"("})";
    });
    if (HasFatalFailure()) return;
    host_ = "www.mirror.test:" + std::to_string(server_.Port());
    memcache_ = Platform::Memcache::MemcacheClient::Create({.Servers = {memcached_}});
    visitor_.emplace(server_, host_);
    memcache_->Remove("SiteUrl_http://" + host_);
    Testing::SiteBuilder(server_.ConnectionString()).Id(id_).Port(server_.Port()).TargetPort(target_.Port()).WorkMode(2).Add();
    server_.Run("INSERT INTO SiteUser (UserName, Password, UserType, IsActive) VALUES "
                "('admin', '8fe4c11451281c094a6578e6ddbf5eed', 0, 1)");  // MD5("pw")
    answer_ = Find(server_.Output(), "verification answer: ([0-9]+)");
    ASSERT_FALSE(answer_.empty()) << server_.Output();
  }

  void TearDown() override {
    if (server_.Running()) server_.Stop();
  }

  // The console of the mirror as one browser.
  HttpAnswer Get(const std::string& target) { return visitor_->Get(target); }
  HttpAnswer PostBack(const std::string& target, const HttpAnswer& page, const Fields& fields) {
    return visitor_->PostBack(target, page, fields);
  }
  void LogIn() { visitor_->LogIn(answer_); }

  std::size_t Fetches() const { return target_.Requests().size(); }
  HttpAnswer Visit() const { return server_.Get(host_, "/news/a.html"); }

  std::string memcached_;
  int id_ = 0;
  Testing::HttpTestServer target_;
  Testing::MirrorInstallation server_;
  std::unique_ptr<Platform::Memcache::MemcacheClient> memcache_;
  std::string host_, answer_;
  std::optional<Testing::ConsoleVisitor> visitor_;
};

TEST_F(ConsoleToolsHttpTest, TheNextVisitServesTheEditedPageAndADeletedOneIsFetchedAgain) {
  const HttpAnswer first = Visit();
  ASSERT_EQ(first.Status, 200) << first.Body;
  ASSERT_TRUE(Contains(first.Body, "<p>" + kJiu + "</p>")) << first.Body;
  ASSERT_TRUE(Contains(Visit().Body, "<p>" + kJiu + "</p>"));  // a hit: kept in the server's copies
  ASSERT_EQ(Fetches(), 1u);

  LogIn();
  const std::string typed = "HTTP://WWW.MIRROR.TEST:" + std::to_string(server_.Port()) + "/x/../news/a.html";
  const HttpAnswer page = Get("/manage/file-manage");
  const HttpAnswer editor =
      PostBack("/manage/file-manage", page, {{"tbUrl", typed}, {"ddlOperationType", "0"}, {"__event", "lbOperate_Click"}});
  ASSERT_EQ(editor.Status, 200) << editor.Body;
  const std::string frameAddress = Find(editor.Body, "<iframe id=\"editorFrame\"[^>]* src=\"([^\"]*)\"");
  ASSERT_FALSE(frameAddress.empty()) << editor.Body;
  const HttpAnswer frame = Get(Unescaped(frameAddress));
  ASSERT_EQ(frame.Status, 200) << frame.Body;
  std::string text = Unescaped(Find(frame.Body, "<textarea id=\"tbContent\"[^>]*>([^<]*)</textarea>"));
  const std::size_t word = text.find(kJiuUtf8);
  ASSERT_NE(word, std::string::npos) << text;
  text.replace(word, kJiuUtf8.size(), kZhongWenUtf8);

  const HttpAnswer saved = PostBack("/manage/file-manage", editor, {{"tbContent", text}, {"__event", "lbSave_Click"}});
  ASSERT_EQ(saved.Status, 200) << saved.Body;
  ASSERT_TRUE(Contains(saved.Body, "Saved")) << saved.Body;

  const HttpAnswer edited = Visit();
  EXPECT_EQ(edited.Status, 200);
  EXPECT_TRUE(Contains(edited.Body, "<p>" + kZhong + kWen + "</p>")) << edited.Body;
  EXPECT_TRUE(Contains(edited.Header("Content-Type").value_or(""), "text/html"));
  EXPECT_EQ(Fetches(), 1u);

  const HttpAnswer again = Get("/manage/file-manage");
  const HttpAnswer deleted = PostBack("/manage/file-manage", again,
                                      {{"tbUrl", typed}, {"ddlOperationType", "1"}, {"__event", "lbOperate_Click"}});
  ASSERT_TRUE(Contains(deleted.Body, "deleted")) << deleted.Body;
  const HttpAnswer fetched = Visit();
  EXPECT_TRUE(Contains(fetched.Body, "<p>" + kJiu + "</p>")) << fetched.Body;
  EXPECT_EQ(Fetches(), 2u);
}

}  // namespace
}  // namespace Quon::Plenthor
