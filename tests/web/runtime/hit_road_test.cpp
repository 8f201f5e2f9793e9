// The page copies of the hit road over the runtime's in-process store and
// web cache: what a kept copy answers, and each change that must reach the
// very next request (a web-cache clear, a configuration write, another
// server's clearing token, a changed static file or sidecar).
#include "quon/web/runtime/hit_road.hpp"

#include "quon/data/model/records.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/fast_path.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"
#include "quon/web/runtime/cache_object.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/site_resolver.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace Quon::Plenthor::Web::Business {
namespace {

using namespace std::chrono_literals;
using Platform::Web::FastAnswer;
using Platform::Web::FastPath;

constexpr std::string_view kSiteEntry = "SiteUrl_http://www.one.test:80";
constexpr std::string_view kKey = "SiteContent_1_0123456789abcdef0123456789abcdef";
constexpr std::string_view kObjectKey = "SiteOnly_1_CacheObject_";

// A verdict target for the pending road (the in-process store never pends).
class Verdicts final : public Platform::Web::FastReplyTarget {
 public:
  void Complete(std::optional<FastAnswer> answer) override { answers.push_back(std::move(answer)); }
  std::vector<std::optional<FastAnswer>> answers;
};

Platform::Web::RawRequest Raw(const std::string& target) {
  Platform::Web::RawRequest raw;
  raw.Target = target;
  raw.Headers.emplace_back("Host", "www.one.test");
  return raw;
}

class HitRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = Testing::InstallRuntime();
    ASSERT_TRUE(runtime_->Memcache().IsInProcess());
    ASSERT_TRUE(runtime_->Memcache().Set(std::string(kSiteEntry), "1", 600s));
    ResetObject();
  }

  // A new cache object for site 1 in the web cache, as the road makes one.
  void ResetObject() {
    object_ = std::make_shared<const Entities::CacheObject>(1);
    runtime_->WebCache().Set(std::string(kObjectKey), object_);
  }

  SiteRequest RequestFor(Platform::Web::RequestContext& context) const {
    return SiteRequest{
        .SiteId = 1,
        .Cache = object_,
        .Setting = std::make_shared<const DataAccess::Model::SiteSetting>(),
        .Self = {},
        .Target = {},
        .Page = Platform::Uri::Uri::Parse("http://www.one.test" + context.RawTarget()),
        .ContentCacheKey = std::string(kKey),
        .WorkMode = 0,
        .FileType = "",
        .Refresh = false,
        .TargetUrl = {},
        .TargetUri = std::nullopt,
        .Proxy = std::nullopt,
        .Context = &context,
    };
  }

  // Keeps the memcached page of `target` (stored first) in the road.
  void KeepStored(const std::string& target, const std::string& body) {
    ASSERT_TRUE(runtime_->Memcache().Set(std::string(kKey) + "_ContentType", "text/html; charset=utf-8", 600s));
    ASSERT_TRUE(runtime_->Memcache().Set(std::string(kKey), body, 600s));
    Platform::Web::RequestContext context(Raw(target));
    Road().Remember(RequestFor(context));
  }

  void KeepFile(const std::string& target, const std::filesystem::path& file) {
    Platform::Web::RequestContext context(Raw(target));
    Road().RememberStatic(RequestFor(context), file.string());
  }

  // The body the road answers for a GET of `target`; nullopt when it sends
  // the request on to the workers.
  std::optional<std::string> Hit(const std::string& target, std::string* head = nullptr) {
    const auto raw = Raw(target);
    FastAnswer answer;
    const auto verdicts = std::make_shared<Verdicts>();
    const auto outcome = Road().TryServe(Platform::Web::FastRequest{raw, true, false, 0}, answer,
                                         Platform::Web::FastReply(verdicts));
    EXPECT_NE(outcome, FastPath::Outcome::Pending);
    if (outcome != FastPath::Outcome::Answered) return std::nullopt;
    EXPECT_NE(answer.Head, nullptr);
    EXPECT_NE(answer.Body, nullptr);
    if (answer.Head == nullptr || answer.Body == nullptr) return std::nullopt;
    if (head != nullptr) *head = *answer.Head;
    if (answer.File != nullptr) {
      EXPECT_EQ(answer.File->Read(), *answer.Body);
    }
    return *answer.Body;
  }

  HitRoad& Road() { return runtime_->Hits(); }

  std::unique_ptr<Runtime> runtime_;
  std::shared_ptr<const Entities::CacheObject> object_;
};

TEST_F(HitRoadTest, AWebCacheClearReachesTheNextRequest) {
  KeepStored("/a.html", "<p>a</p>");
  ASSERT_EQ(Hit("/a.html"), "<p>a</p>");
  // Entries that change nothing the page was decided by leave it answered.
  runtime_->WebCache().Set("Unrelated", std::make_shared<const int>(1));
  EXPECT_EQ(Hit("/a.html"), "<p>a</p>");
  EXPECT_TRUE(runtime_->WebCache().Remove("Unrelated"));
  EXPECT_EQ(Hit("/a.html"), "<p>a</p>");

  // The site's object dropped from the web cache.
  ASSERT_TRUE(runtime_->WebCache().Remove(std::string(kObjectKey)));
  EXPECT_EQ(Hit("/a.html"), std::nullopt);
  ResetObject();
  KeepStored("/a.html", "<p>a</p>");
  ASSERT_EQ(Hit("/a.html"), "<p>a</p>");

  // The console's clear of the request's site.
  Platform::Web::RequestContext context(Raw("/a.html"));
  Utilities::CommonHelper::ClearWebCache(context);
  EXPECT_EQ(Hit("/a.html"), std::nullopt);
  EXPECT_EQ(Road().Copies().Count(), 0u);

  // Kept again under a new object; then the console's clear of every site.
  ResetObject();
  KeepStored("/a.html", "<p>a</p>");
  ASSERT_EQ(Hit("/a.html"), "<p>a</p>");
  Utilities::CommonHelper::ClearWebCache(context, false);
  EXPECT_EQ(Hit("/a.html"), std::nullopt);
}

TEST_F(HitRoadTest, AConfigurationWriteReachesTheNextRequest) {
  const Testing::TempDir folder;
  const auto file = folder.Write("quon.json", "{}\n");
  const auto before = Platform::Config::Configuration::Process();
  auto configuration = std::make_shared<Platform::Config::Configuration>(file);
  Platform::Config::Configuration::Install(configuration);
  KeepStored("/c.html", "<p>c</p>");
  EXPECT_EQ(Hit("/c.html"), "<p>c</p>");
  EXPECT_EQ(Hit("/c.html"), "<p>c</p>");
  configuration->Set("ChildSiteLimit", 900);
  EXPECT_EQ(Hit("/c.html"), std::nullopt);

  KeepStored("/c.html", "<p>c</p>");
  EXPECT_EQ(Hit("/c.html"), "<p>c</p>");
  Platform::Config::Configuration::Install(before);  // another configuration altogether
  EXPECT_EQ(Hit("/c.html"), std::nullopt);
}

// Another server's clear leaves a new token under the site's key.
TEST_F(HitRoadTest, AnotherServersClearingTokenReachesTheNextRequest) {
  KeepStored("/t.html", "<p>t</p>");
  ASSERT_EQ(Hit("/t.html"), "<p>t</p>");
  ASSERT_TRUE(runtime_->Memcache().Set(SiteResolver::GenerationKey(1), "a token from elsewhere", 0s));
  EXPECT_EQ(Hit("/t.html"), std::nullopt);

  KeepStored("/t.html", "<p>t</p>");
  ASSERT_EQ(Hit("/t.html"), "<p>t</p>");
  ASSERT_TRUE(runtime_->Memcache().Set(SiteResolver::GenerationKey(1), "the next token", 0s));
  EXPECT_EQ(Hit("/t.html"), std::nullopt);
}

TEST_F(HitRoadTest, AStaticCopyFollowsItsFileAndSidecarAtOnce) {
  const Testing::TempDir folder;
  const auto file = folder.Write("page.css", "p{color:red}");
  const auto sidecar = std::filesystem::path(file.string() + ".des");
  KeepFile("/page.css", file);
  std::string head;
  ASSERT_EQ(Hit("/page.css", &head), "p{color:red}");
  EXPECT_NE(head.find("Content-Type: text/css"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Length: 12\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("max-age"), std::string::npos) << head;
  EXPECT_EQ(Hit("/page.css"), "p{color:red}");

  // Replaced by a rename, as the road writes it.
  folder.Write("next.css", "p{color:blue}");
  std::filesystem::rename(folder.Path() / "next.css", file);
  EXPECT_EQ(Hit("/page.css"), std::nullopt);
  KeepFile("/page.css", file);
  EXPECT_EQ(Hit("/page.css"), "p{color:blue}");

  // Changed where it lies.
  {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << "b{}";
  }
  EXPECT_EQ(Hit("/page.css"), std::nullopt);
  KeepFile("/page.css", file);
  EXPECT_EQ(Hit("/page.css"), "p{color:blue}b{}");

  // A sidecar that appears, changes and goes.
  folder.Write("page.css.des", "\xEF\xBB\xBFtext/plain");
  EXPECT_EQ(Hit("/page.css"), std::nullopt);
  KeepFile("/page.css", file);
  ASSERT_EQ(Hit("/page.css", &head), "p{color:blue}b{}");
  EXPECT_NE(head.find("Content-Type: text/plain"), std::string::npos) << head;
  folder.Write("page.css.next", "\xEF\xBB\xBFtext/x-other");
  std::filesystem::rename(folder.Path() / "page.css.next", sidecar);
  EXPECT_EQ(Hit("/page.css"), std::nullopt);
  KeepFile("/page.css", file);
  ASSERT_EQ(Hit("/page.css", &head), "p{color:blue}b{}");
  EXPECT_NE(head.find("Content-Type: text/x-other"), std::string::npos) << head;
  std::filesystem::remove(sidecar);
  EXPECT_EQ(Hit("/page.css"), std::nullopt);

  // Removed.
  KeepFile("/page.css", file);
  ASSERT_EQ(Hit("/page.css"), "p{color:blue}b{}");
  std::filesystem::remove(file);
  EXPECT_EQ(Hit("/page.css"), std::nullopt);
}

// A memcached copy of the page comes before its file.
TEST_F(HitRoadTest, AStaticCopyGivesWayToAStoredPage) {
  const Testing::TempDir folder;
  const auto file = folder.Write("s.html", "<p>file</p>");
  KeepFile("/s.html", file);
  ASSERT_EQ(Hit("/s.html"), "<p>file</p>");
  ASSERT_TRUE(runtime_->Memcache().Set(std::string(kKey), "<p>stored</p>", 600s));
  EXPECT_EQ(Hit("/s.html"), std::nullopt);

  // Nothing is kept while the page has a stored body.
  KeepFile("/s.html", file);
  EXPECT_EQ(Hit("/s.html"), std::nullopt);
  ASSERT_TRUE(runtime_->Memcache().Remove(std::string(kKey)));
  KeepFile("/s.html", file);
  ASSERT_EQ(Hit("/s.html"), "<p>file</p>");
  // The address's site entry and the site's token are checked as well.
  ASSERT_TRUE(runtime_->Memcache().Set(SiteResolver::GenerationKey(1), "cleared elsewhere", 0s));
  EXPECT_EQ(Hit("/s.html"), std::nullopt);
  KeepFile("/s.html", file);
  ASSERT_EQ(Hit("/s.html"), "<p>file</p>");
  ASSERT_TRUE(runtime_->Memcache().Set(std::string(kSiteEntry), "1", 600s));
  EXPECT_EQ(Hit("/s.html"), std::nullopt);
}

// The bound drops the copy used longest ago; a find counts as a use.
TEST(HotCopyTest, TheLeastRecentlyUsedCopyGoesFirst) {
  const auto page = [](const std::string& address) {
    auto made = std::make_shared<HotPage>();
    made->Address = address;
    made->Body = std::make_shared<const std::string>(1000, 'x');
    return made;
  };
  const std::size_t each = page("http://a.test:80/1")->Bytes();
  HotCopy copies(2 * each);
  copies.Put(page("http://a.test:80/1"));
  copies.Put(page("http://a.test:80/2"));
  ASSERT_NE(copies.Find("http://a.test:80/1"), nullptr);
  copies.Put(page("http://a.test:80/3"));
  EXPECT_NE(copies.Find("http://a.test:80/1"), nullptr);
  EXPECT_EQ(copies.Find("http://a.test:80/2"), nullptr);
  EXPECT_NE(copies.Find("http://a.test:80/3"), nullptr);
  EXPECT_EQ(copies.Count(), 2u);
  EXPECT_EQ(copies.Bytes(), 2 * each);

  // A page alone over the bound is not kept; Drop spares a newer copy.
  HotCopy small(each - 1);
  small.Put(page("http://a.test:80/1"));
  EXPECT_EQ(small.Count(), 0u);
  const auto older = copies.Find("http://a.test:80/3");
  copies.Put(page("http://a.test:80/3"));
  copies.Drop("http://a.test:80/3", older.get());
  EXPECT_NE(copies.Find("http://a.test:80/3"), nullptr);
  copies.Drop("http://a.test:80/3", copies.Find("http://a.test:80/3").get());
  EXPECT_EQ(copies.Find("http://a.test:80/3"), nullptr);
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
