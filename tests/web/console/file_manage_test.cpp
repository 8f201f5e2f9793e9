// The cached-page editor (FileManage) and its frame (FileManageReal) on a
// SQLite site http://www.mirror.test (id 1) and a second site (id 2), over
// the in-process store with a clock of the test's, a memcached that stops,
// and the shared memcached for a page kept in parts.
#include "tools_page_fixture.hpp"

#include <chrono>
#include <memory>

#include "quon/platform/memcache/in_process_store.hpp"
#include "quon/platform/memcache/libmemcached_store.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/testing/private_memcached.hpp"
#include "quon/testing/services.hpp"
#include "quon/web/runtime/error.hpp"
#include "quon/web/runtime/page_store.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

namespace Quon::Plenthor::Web::Management::Testing {
namespace {

using namespace std::chrono_literals;
using Business::PageStore;
using Business::UnaccessibleHandler;
using Platform::Memcache::MemcacheClient;

// GBK (code page 936): 中 is D6 D0, 文 is CE C4 (the GB 2312 table).
const std::string kZhong = "\xD6\xD0", kWen = "\xCE\xC4";
const std::string kZhongUtf8 = "\xE4\xB8\xAD", kWenUtf8 = "\xE6\x96\x87";
// A page whose text would close the editor's text area and run a script.
const std::string kHostile = "</textarea><script>window.x=1</script>";

std::string Key(std::int64_t siteId, const std::string& address) {
  return UnaccessibleHandler::ContentCacheKey(siteId, Platform::Uri::Uri::Parse(address));
}
std::vector<std::string> FourKeys(const std::string& key) {
  return {key, key + "_ContentType", key + "_Charset", key + "_Expire"};
}

class FileManageTest : public ConsolePageFixture {
 protected:
  void SetUp() override {
    ConsolePageFixture::SetUp();
    if (HasFatalFailure()) return;
    Quon::Plenthor::Testing::SiteBuilder(connectionString_).Id(1).Add();
    Quon::Plenthor::Testing::SiteBuilder(connectionString_).Id(2).ChildDomain("www2").Add();
  }

  // The in-process store on the test's clock; MemcachedExpireTime 500 s.
  void StartInProcess(std::size_t maxBytes = 64 * 1024 * 1024) {
    auto clock = [this] { return now_; };
    Start(std::make_shared<MemcacheClient>(
              std::make_unique<Platform::Memcache::InProcessStore>(Platform::Memcache::InProcessStoreSettings{maxBytes, clock}),
              MemcacheClient::LogHook{}, clock),
          {{"MemcachedExpireTime", 500}});
    LogIn(1);
  }

  // Keeps a page as the mirror road does: its companions and body for
  // `lifetime`, K_Expire 60 s ahead.
  void Keep(const std::string& key, const std::string& body, const std::string& charset = "gb2312",
            std::chrono::seconds lifetime = 100s) {
    Business::FetchedPage page;
    page.ContentType = "text/html";
    page.Charset = charset;
    page.Body = body;
    ASSERT_TRUE(PageStore::StoreInMemcached(Memcache(), key, page, 60, lifetime, now_));
  }

  // The editor after the operation `type` (0 edit, 1 delete) on `typed`.
  Answer Operate(const std::string& typed, const std::string& type = "0") {
    const Answer page = Get(std::string(Routes::FileManage));
    EXPECT_EQ(page.Status, 200) << page.Body;
    return PostBack(std::string(Routes::FileManage), page,
                    {{"tbUrl", typed}, {"ddlOperationType", type}, {"__event", "lbOperate_Click"}});
  }

  static std::string FrameAddress(const Answer& editor) {
    std::string src = Find(editor.Body, "<iframe id=\"editorFrame\"[^>]* src=\"([^\"]*)\"");
    for (std::size_t at = src.find("&amp;"); at != std::string::npos; at = src.find("&amp;")) src.replace(at, 5, "&");
    return src;
  }

  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

// Another spelling of the address finds the entry; the frame shows the page
// decoded from its charset, escaped; the save stores the text in that
// charset for MemcachedExpireTime and leaves the companions as they were.
TEST_F(FileManageTest, EditFindsTheEntryOfAnySpellingAndSavesInItsCharset) {
  StartInProcess();
  const std::string key = Key(1, "http://www.mirror.test/x.html");
  Keep(key, "<p>" + kZhong + "</p>" + kHostile);
  const auto companions = Memcache().GetMany({key + "_ContentType", key + "_Charset", key + "_Expire"});

  const std::string typed = "HTTP://WWW.MIRROR.TEST:80/a/../x.html";
  const Answer editor = Operate(typed);
  ASSERT_EQ(editor.Status, 200) << editor.Body;
  EXPECT_EQ(Message(editor.Body, "errorInfo"), "");
  EXPECT_EQ(FrameAddress(editor), std::string(Routes::FileManageReal) + "?url=" + Encode(typed));
  EXPECT_TRUE(Contains(editor.Body, "id=\"lbSave\""));
  EXPECT_TRUE(Contains(editor.Body, "id=\"lbCancel\""));
  EXPECT_TRUE(Contains(editor.Body, "value=\"lbOperate_Click\" disabled"));

  const Answer frame = Get(FrameAddress(editor));
  ASSERT_EQ(frame.Status, 200) << frame.Body;
  EXPECT_EQ(Area(frame.Body, "tbContent"), Escaped("<p>" + kZhongUtf8 + "</p>" + kHostile));
  EXPECT_FALSE(Contains(frame.Body, "<script>window.x")) << frame.Body;

  now_ += 10s;
  const Answer saved = PostBack(std::string(Routes::FileManage), editor,
                                {{"tbContent", "<p>" + kZhongUtf8 + kWenUtf8 + "</p>"}, {"__event", "lbSave_Click"}});
  ASSERT_EQ(saved.Status, 200) << saved.Body;
  EXPECT_TRUE(Contains(Message(saved.Body, "errorInfo"), "Saved")) << saved.Body;
  EXPECT_EQ(Memcache().Get(key), "<p>" + kZhong + kWen + "</p>");
  EXPECT_EQ(Memcache().GetMany({key + "_ContentType", key + "_Charset", key + "_Expire"}), companions);
  // Idle again: the kept address in the box, no frame, no save button.
  EXPECT_EQ(Box(saved.Body, "tbUrl"), Escaped(typed));
  EXPECT_EQ(FrameAddress(saved), "");
  EXPECT_FALSE(Contains(saved.Body, "id=\"lbSave\""));
  EXPECT_FALSE(Contains(saved.Body, "value=\"lbOperate_Click\" disabled"));
  // A second save of the same state is not offered.
  EXPECT_EQ(PostBack(std::string(Routes::FileManage), saved, {{"tbContent", "x"}, {"__event", "lbSave_Click"}}).Status, 400);

  // The body lives MemcachedExpireTime (500 s) from the save; the
  // companions keep their own 100 s.
  now_ += 95s;  // 105 s after the page was kept
  EXPECT_FALSE(Memcache().Get(key + "_ContentType"));
  EXPECT_TRUE(Memcache().Get(key));
  now_ += 400s;  // 495 s after the save
  EXPECT_TRUE(Memcache().Get(key));
  now_ += 10s;
  EXPECT_FALSE(Memcache().Get(key));
}

TEST_F(FileManageTest, EditingSurvivesFrameActionsAndCancelOrAPostWithoutTheTextStoresNothing) {
  StartInProcess();
  const std::string key = Key(1, "http://www.mirror.test/x.html");
  Keep(key, "old");
  const Answer opened = Operate("http://www.mirror.test/x.html");
  // A frame action while editing keeps the editor open.
  const Answer editor = PostBack(std::string(Routes::FileManage), opened, {{"__event", "lbClearCache"}});
  ASSERT_EQ(editor.Status, 200) << editor.Body;
  EXPECT_EQ(FrameAddress(editor), FrameAddress(opened));
  EXPECT_TRUE(Contains(editor.Body, "id=\"lbSave\""));
  EXPECT_TRUE(Contains(editor.Body, "value=\"lbOperate_Click\" disabled"));
  EXPECT_EQ(PostBack(std::string(Routes::FileManage), editor, {{"tbUrl", "http://www.mirror.test/x.html"}, {"__event", "lbOperate_Click"}}).Status, 400);
  const Answer bare = PostBack(std::string(Routes::FileManage), editor, {{"__event", "lbSave_Click"}});
  EXPECT_EQ(bare.Status, 200);
  EXPECT_TRUE(Contains(Message(bare.Body, "errorInfo"), "nothing was saved")) << bare.Body;
  const Answer cancelled = PostBack(std::string(Routes::FileManage), editor, {{"tbContent", "new"}, {"__event", "lbCancel_Click"}});
  EXPECT_EQ(cancelled.Status, 200);
  EXPECT_EQ(Memcache().Get(key), "old");
  EXPECT_EQ(Box(cancelled.Body, "tbUrl"), "http://www.mirror.test/x.html");
  EXPECT_FALSE(Contains(cancelled.Body, "id=\"lbSave\""));
  EXPECT_FALSE(Contains(cancelled.Body, "editorFrame"));
}

TEST_F(FileManageTest, DeleteRemovesTheFourEntriesOfThatPageOnly) {
  StartInProcess();
  const std::string key = Key(1, "http://www.mirror.test/x.html");
  const std::string other = Key(1, "http://www.mirror.test/y.html");
  Keep(key, "x");
  Keep(other, "y");
  const Answer deleted = Operate("http://www.mirror.test/x.html", "1");
  ASSERT_EQ(deleted.Status, 200) << deleted.Body;
  EXPECT_TRUE(Contains(Message(deleted.Body, "errorInfo"), "deleted")) << deleted.Body;
  for (const auto& entry : FourKeys(key)) EXPECT_FALSE(Memcache().Get(entry)) << entry;
  for (const auto& entry : FourKeys(other)) EXPECT_TRUE(Memcache().Get(entry)) << entry;
  EXPECT_TRUE(Contains(Message(Operate("http://www.mirror.test/x.html", "1").Body, "errorInfo"), "not cached"));
}

// Only the host is compared; the entry must be the current site's own.
TEST_F(FileManageTest, AddressesOfThisHostAreLookedUpUnderThisSitesKeysOnly) {
  StartInProcess();
  Keep(Key(2, "http://www.mirror.test/x.html"), "site 2's entry for the address");
  Keep(Key(1, "http://www.mirror.test/x.html"), "x");
  struct {
    std::string typed;
    std::string message;
  } const cases[] = {
      {"http://www.mirror.test:8080/x.html", "not cached"},  // another port: accepted, its own key
      {"https://www.mirror.test/x.html", "not cached"},      // another scheme
      {"http://www.mirror.test/static.html", "not cached"},  // never in memcached (a static file, say)
      {"http://www.mirror.test/x.html?a=1", "not cached"},
      {"http://www.other.test/x.html", "not an address of this site"},
      {"http://www2.mirror.test/x.html", "not an address of this site"},
      {"x.html", "not an absolute address"},
      {"", "not an absolute address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    for (const std::string type : {"0", "1"}) {
      const Answer answer = Operate(c.typed, type);
      ASSERT_EQ(answer.Status, 200) << answer.Body;
      EXPECT_TRUE(Contains(Message(answer.Body, "errorInfo"), c.message)) << answer.Body;
      EXPECT_EQ(FrameAddress(answer), "");
    }
  }
  EXPECT_EQ(Memcache().Get(Key(2, "http://www.mirror.test/x.html")), "site 2's entry for the address");
  // The frame reads the current site's key: site 1's page, not site 2's.
  const Answer frame = Get(std::string(Routes::FileManageReal) + "?url=" + Encode("http://www.mirror.test/x.html"));
  EXPECT_EQ(Area(frame.Body, "tbContent"), "x");
}

TEST_F(FileManageTest, TheFrameAsksForTheLoginAndEndsOnTheErrorPageForAPageGone) {
  StartInProcess();
  const std::string binary = Key(1, "http://www.mirror.test/p.png");
  Keep(binary, "\x89PNG", "");  // a binary page: no charset entry
  struct {
    std::string address;
  } const cases[] = {{"http://www.mirror.test/gone.html"}, {"http://www.mirror.test/p.png"}};
  for (const auto& c : cases) {
    const Answer frame = Get(std::string(Routes::FileManageReal) + "?url=" + Encode(c.address));
    EXPECT_EQ(frame.Status, 409) << c.address;
    EXPECT_TRUE(Contains(frame.Body, "gone")) << frame.Body;
  }
  const Answer empty = Get(std::string(Routes::FileManageReal));
  EXPECT_EQ(empty.Status, 200);
  EXPECT_EQ(Area(empty.Body, "tbContent"), "");

  session_.clear();
  const std::string target = std::string(Routes::FileManageReal) + "?url=" + Encode("http://www.mirror.test/x.html");
  const Answer guarded = Get(target);
  EXPECT_EQ(guarded.Status, 302);
  EXPECT_EQ(guarded.Location, std::string(Routes::Login) + "?ReturnUrl=" + Encode("http://www.mirror.test" + target));
  LogIn(2);  // a login of another site admits nothing here
  EXPECT_EQ(Get(target).Status, 302);
}

// Saving a page that is gone meanwhile, or a text over the store's largest
// value, ends on the error page; nothing is reported saved.
TEST_F(FileManageTest, ASaveThatCannotBeKeptEndsOnTheErrorPage) {
  StartInProcess(64 * 1024);
  const std::string key = Key(1, "http://www.mirror.test/x.html");
  Keep(key, "old");
  const Answer editor = Operate("http://www.mirror.test/x.html");
  const Answer tooLarge =
      PostBack(std::string(Routes::FileManage), editor, {{"tbContent", std::string(70 * 1024, 'a')}, {"__event", "lbSave_Click"}});
  EXPECT_EQ(tooLarge.Status, 500);
  EXPECT_TRUE(Contains(tooLarge.Body, Web::Error::GenericMessage)) << tooLarge.Body;
  EXPECT_FALSE(Contains(tooLarge.Body, "Saved"));
  EXPECT_EQ(Memcache().Get(key), "old");

  Memcache().Remove(key + "_Charset");
  const Answer noCharset = PostBack(std::string(Routes::FileManage), editor, {{"tbContent", "new"}, {"__event", "lbSave_Click"}});
  EXPECT_EQ(noCharset.Status, 409);
  Memcache().Remove(key);
  const Answer gone = PostBack(std::string(Routes::FileManage), editor, {{"tbContent", "new"}, {"__event", "lbSave_Click"}});
  EXPECT_EQ(gone.Status, 409);
  EXPECT_FALSE(Memcache().Get(key));
}

// A memcached that stops under the editor: operate, the frame, save and
// delete each end on the error page, never on "not cached" or "saved".
TEST_F(FileManageTest, AStoppedMemcachedEndsEveryStepOnTheErrorPage) {
  Quon::Plenthor::Testing::PrivateMemcached server;
  ASSERT_TRUE(server.Start());
  Start(MemcacheClient::Create({.Servers = {server.Address()}, .PoolSize = 2, .Timeout = 500ms}));
  LogIn(1);
  const std::string key = Key(1, "http://www.mirror.test/x.html");
  Keep(key, "old", "utf-8");
  const Answer editor = Operate("http://www.mirror.test/x.html");
  ASSERT_EQ(FrameAddress(editor), std::string(Routes::FileManageReal) + "?url=" + Encode("http://www.mirror.test/x.html"));
  server.Stop();
  const std::vector<std::pair<std::string, std::function<Answer()>>> steps{
      {"save", [&] { return PostBack(std::string(Routes::FileManage), editor, {{"tbContent", "new"}, {"__event", "lbSave_Click"}}); }},
      {"frame", [&] { return Get(FrameAddress(editor)); }},
      {"edit", [&] { return Operate("http://www.mirror.test/x.html", "0"); }},
      {"delete", [&] { return Operate("http://www.mirror.test/x.html", "1"); }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    const Answer answer = step();
    EXPECT_EQ(answer.Status, 500);
    EXPECT_TRUE(Contains(answer.Body, Web::Error::GenericMessage)) << answer.Body;
    EXPECT_FALSE(Contains(answer.Body, "not cached"));
    EXPECT_FALSE(Contains(answer.Body, "Saved"));
    EXPECT_FALSE(Contains(answer.Body, "deleted"));
  }
}

// A page over memcached's item size is kept in parts: the frame shows all of
// it; a save that fits replaces the parts; the whole text unchanged is over
// the item size and ends on the error page with the page as it was.
TEST_F(FileManageTest, APageKeptInPartsIsEditedWhole) {
  std::string address;
  QUON_REQUIRE_SERVICE(Quon::Plenthor::Testing::FindMemcached(), address);
  // A host of this test alone: the shared memcached keeps host-to-site entries.
  std::string root = Quon::Plenthor::Testing::UniqueName("parts");
  for (char& c : root) c = c == '_' ? '-' : c;
  Quon::Plenthor::Testing::SiteBuilder(connectionString_).Id(3).RootDomain(root + ".test").Add();
  host_ = "www." + root + ".test";
  Start(MemcacheClient::Create({.Servers = {address}}));
  LogIn(3);
  const std::string page = "http://" + host_ + "/page.html";
  const std::string key = Key(3, page);
  std::string body;
  while (body.size() < 1536 * 1024) body += "<p>line " + std::to_string(body.size()) + "</p>\n";
  Keep(key, body, "utf-8", 600s);
  ASSERT_TRUE(Memcache().Get(key + std::string(PageStore::PartsSuffix)));

  const Answer editor = Operate(page);
  const Answer frame = Get(FrameAddress(editor));
  ASSERT_EQ(frame.Status, 200);
  EXPECT_EQ(Area(frame.Body, "tbContent"), Escaped(body));

  const Answer whole = PostBack(std::string(Routes::FileManage), editor, {{"tbContent", body}, {"__event", "lbSave_Click"}});
  EXPECT_EQ(whole.Status, 500);
  EXPECT_TRUE(Memcache().Get(key + std::string(PageStore::PartsSuffix)));

  const Answer saved = PostBack(std::string(Routes::FileManage), editor, {{"tbContent", "<p>short</p>"}, {"__event", "lbSave_Click"}});
  ASSERT_EQ(saved.Status, 200) << saved.Body;
  EXPECT_EQ(Memcache().Get(key), "<p>short</p>");
  EXPECT_FALSE(Memcache().Get(key + std::string(PageStore::PartsSuffix)));
  Platform::Web::Response served;
  EXPECT_TRUE(PageStore::ServeFromMemcached(Memcache(), key, std::nullopt, std::chrono::system_clock::now(), served));
  EXPECT_EQ(served.Body(), "<p>short</p>");
  for (const auto& entry : FourKeys(key)) Memcache().Remove(entry);
  Memcache().Remove("SiteUrl_http://" + host_);
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Management::Testing
