// The tool pages as a browser meets them: the address converters, the
// expression bench, the placeholder help and the markup pages, on a SQLite
// site (http://www.mirror.test mirroring http://www.target.test, work mode 2:
// paths unchanged) with one cache server and one sister site.
#include "tools_page_fixture.hpp"

#include "quon/web/runtime/error.hpp"

namespace Quon::Plenthor::Web::Management::Testing {
namespace {

class ToolsPagesTest : public ConsolePageFixture {
 protected:
  void SetUp() override {
    ConsolePageFixture::SetUp();
    if (HasFatalFailure()) return;
    Quon::Plenthor::Testing::SiteBuilder(connectionString_).Id(1).WorkMode(2).Add();
    Run("INSERT INTO CacheServer (SiteId, ServerName, IsEnable, CreatedOn) VALUES (1, 'img.cdn.test', 1, '2027-01-01 00:00:00')");
    Run("INSERT INTO MultiSite (SiteId, SiteName, RootDomain, IsEnable, CreatedOn) "
        "VALUES (1, 'Sister', 'sister.test', 1, '2027-01-01 00:00:00')");
    Start();
    LogIn(1);
  }

  // A postback of the tools page with `box` = `text` and `event`.
  Answer Tools(const Fields& fields) {
    const Answer page = Get(std::string(Routes::Tools));
    EXPECT_EQ(page.Status, 200) << page.Body;
    return PostBack(std::string(Routes::Tools), page, fields);
  }
};

TEST_F(ToolsPagesTest, SiteToTargetTakesOnlyTheSitesSchemeHostAndPort) {
  struct {
    std::string typed;
    std::string message;  // a part of errorInfoUrl; "" when converted
    std::string raw;
  } const cases[] = {
      {"", "Type an address", ""},
      {"   ", "Type an address", ""},
      {"news/a.html", "not an absolute address", ""},
      {"http://www.mirror.test:8080/news/a.html", "not an address of this site", ""},  // another port
      {"https://www.mirror.test/news/a.html", "not an address of this site", ""},      // another scheme
      {"http://www.other.test/news/a.html", "not an address of this site", ""},
      {"http://mirror.test/news/a.html", "not an address of this site", ""},           // another host of the root
      {"HTTP://WWW.Mirror.TEST:80/news/a.html?id=1", "", "http://www.target.test/news/a.html?id=1"},
      {"http://www.mirror.test/", "", "http://www.target.test/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const Answer answer = Tools({{"tbSiteUrl", c.typed}, {"__event", "lbConvert_Click"}});
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    const std::string message = Message(answer.Body, "errorInfoUrl");
    if (c.message.empty()) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(Box(answer.Body, "tbRawUrl"), Escaped(c.raw));
    } else {
      EXPECT_TRUE(Contains(message, c.message)) << message;
      EXPECT_EQ(Box(answer.Body, "tbRawUrl"), "");
    }
    EXPECT_EQ(Box(answer.Body, "tbSiteUrl"), Escaped(c.typed));  // the box keeps what was typed
  }
}

TEST_F(ToolsPagesTest, TargetToSiteTakesTheRootDomainItsCacheServersAndSisterSites) {
  struct {
    std::string typed;
    bool mirrored;
    std::string site;  // the expected address; "" for any address on the site
  } const cases[] = {
      {"http://www.target.test/news/a.html", true, "http://www.mirror.test/news/a.html"},
      {"http://img.cdn.test/p.png", true, ""},       // a cache server
      {"http://www.sister.test/a.html", true, ""},   // a sister site
      {"http://www.elsewhere.test/a.html", false, ""},
      {"http://eviltarget.test/a.html", false, ""},  // not under target.test: no label boundary
      {"http://cdn.test/p.png", false, ""},          // the cache server's parent domain
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const Answer answer = Tools({{"tbRawUrlEncryption", c.typed}, {"__event", "lbEncrypt_Click"}});
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    const std::string message = Message(answer.Body, "errorInfoEncryption");
    const std::string site = Box(answer.Body, "tbEncryptedUrl");
    if (c.mirrored) {
      EXPECT_EQ(message, "");
      if (c.site.empty()) {
        EXPECT_TRUE(site.starts_with("http://www.mirror.test/")) << site;
      } else {
        EXPECT_EQ(site, c.site);
      }
    } else {
      EXPECT_TRUE(Contains(message, "does not mirror")) << message;
      EXPECT_EQ(site, "");
    }
  }
  const Answer blank = Tools({{"tbRawUrlEncryption", " "}, {"__event", "lbEncrypt_Click"}});
  EXPECT_TRUE(Contains(Message(blank.Body, "errorInfoEncryption"), "Type an address")) << blank.Body;
  // This converter has no message for a text that is no address.
  const Answer bad = Tools({{"tbRawUrlEncryption", "no address"}, {"__event", "lbEncrypt_Click"}});
  EXPECT_EQ(bad.Status, 500);
  EXPECT_TRUE(Contains(bad.Body, Web::Error::GenericMessage)) << bad.Body;
}

// .NET's Regex.Replace with RegexOptions.Multiline (and IgnoreCase when the
// box is checked): "^" and "$" at every line, $n group references.
TEST_F(ToolsPagesTest, TheBenchReplacesByLineAndIgnoresCaseOnlyWhenChecked) {
  const std::string runaway = std::string(30, 'a') + "!";
  struct {
    std::string pattern, replacement, content;
    bool ignoreCase;
    std::string result;   // expected tbReplacedContent when there is no message
    std::string message;  // a part of errorInfoRegex
  } const cases[] = {
      {"^a", "b", "a\nA", false, "b\nA", ""},
      {"^a", "b", "a\nA", true, "b\nb", ""},
      {"x$", "y", "ax\nbx", false, "ay\nby", ""},
      {"(\\w+)@(\\w+)", "$2 at $1", "me@host, you@there", false, "host at me, there at you", ""},
      {"(?<word>b+)", "[${word}]", "abba", false, "a[bb]a", ""},
      {"A", "<&>", "a\"a", true, "<&>\"<&>", ""},
      {"(", "b", "a", false, "", "not valid"},
      {"(a+)+$", "b", runaway, false, "", "too long"},
      {"", "b", "a", false, "", "Type a regular expression"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + (c.ignoreCase ? " (ignore case)" : ""));
    Fields fields{{"tbRegex", c.pattern}, {"tbReplacement", c.replacement}, {"tbContent", c.content}};
    if (c.ignoreCase) fields.push_back({"cbExactMatch", "on"});
    fields.push_back({"__event", "lbReplace_Click"});
    const Answer answer = Tools(fields);
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    const std::string message = Message(answer.Body, "errorInfoRegex");
    if (c.message.empty()) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(Area(answer.Body, "tbReplacedContent"), Escaped(c.result));
    } else {
      EXPECT_TRUE(Contains(message, c.message)) << message;
      EXPECT_EQ(Area(answer.Body, "tbReplacedContent"), "");
    }
    EXPECT_EQ(Area(answer.Body, "tbContent"), Escaped(c.content));
    EXPECT_EQ(Contains(answer.Body, "id=\"cbExactMatch\" name=\"cbExactMatch\" value=\"on\" checked"), c.ignoreCase);
  }
}

// Text from a request is shown escaped in every box, and the tools page's
// form carries no enctype.
TEST_F(ToolsPagesTest, BoxesShowMarkupAsTextAndTheFormHasNoEnctype) {
  const std::string markup = "</textarea><script>window.x=1</script>\"'&";
  const Answer answer = Tools({{"tbRegex", "x"}, {"tbContent", markup}, {"tbSiteUrl", markup}, {"__event", "lbReplace_Click"}});
  ASSERT_EQ(answer.Status, 200);
  EXPECT_FALSE(Contains(answer.Body, "<script>window.x")) << answer.Body;
  EXPECT_EQ(Area(answer.Body, "tbContent"), Escaped(markup));
  EXPECT_EQ(Box(answer.Body, "tbSiteUrl"), Escaped(markup));
  const std::string form = Find(answer.Body, "(<form [^>]*id=\"masterForm\"[^>]*>)");
  ASSERT_FALSE(form.empty());
  EXPECT_FALSE(Contains(form, "enctype")) << form;
}

TEST_F(ToolsPagesTest, PlaceholdersAndMarkupPagesAreFramedAndGuarded) {
  const Answer codes = Get(std::string(Routes::SystemCodes));
  ASSERT_EQ(codes.Status, 200);
  for (const auto& [id, text] : std::vector<std::pair<std::string, std::string>>{
           {"lblSiteDomain", "[*SiteDomain*]"},
           {"lblSiteUrl", "[*SiteUrl*]"},
           {"lblTargetUrl", "[*TargetSiteUrl*]"},
           {"lblCurrentUrl", "[*CurrentUrl*]"},
           {"lblRawUrl", "[*RAW_URL*]"}}) {
    EXPECT_EQ(Message(codes.Body, id), text) << id;
  }
  for (const std::string_view route : {Routes::Tools, Routes::FileManage, Routes::SystemCodes, Routes::Original,
                                       Routes::Service, Routes::BackupDB, Routes::Cloud}) {
    SCOPED_TRACE(std::string(route));
    const Answer page = Get(std::string(route));
    EXPECT_EQ(page.Status, 200);
    EXPECT_TRUE(Contains(page.Body, "id=\"masterForm\""));
    EXPECT_TRUE(Contains(page.Body, "<h1>")) << page.Body;
    EXPECT_TRUE(Contains(page.Body, "aria-current=\"page\""));  // its menu entry
  }
  session_.clear();
  for (const std::string_view route : {Routes::Tools, Routes::SystemCodes, Routes::Cloud}) {
    const Answer page = Get(std::string(route));
    EXPECT_EQ(page.Status, 302);
    EXPECT_EQ(page.Location, std::string(Routes::Login) + "?ReturnUrl=" + Encode("http://www.mirror.test" + std::string(route)));
  }
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Management::Testing
