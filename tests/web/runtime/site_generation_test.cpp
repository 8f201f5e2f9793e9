// Two servers of one installation, each with its own web cache, over one
// memcached: a clear on one leaves a token that makes the other drop its
// copy of the site's records once. The site entries are set by hand, so the
// resolvers never need the database.
#include "quon/web/runtime/site_resolver.hpp"

#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/memcache/in_process_store.hpp"
#include "quon/platform/memcache/memcache_client.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/testing/test_runtime.hpp"
#include "quon/web/runtime/common_helper.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace Quon::Plenthor::Web::Business {
namespace {

using namespace std::chrono_literals;

Platform::Web::RequestContext Request(const std::string& host) {
  Platform::Web::RawRequest request;
  request.Headers.emplace_back("Host", host);
  return Platform::Web::RequestContext(std::move(request));
}

class SiteGenerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memcache_.Set("SiteUrl_http://www.one.test:80", "1", 60s);
    memcache_.Set("SiteUrl_http://www.two.test:80", "2", 60s);
  }

  // The cache object `resolver` gives for the site of `host` after resolving
  // it the way the page road does (the address entry read with companions).
  std::shared_ptr<const Entities::CacheObject> Visit(SiteResolver& resolver, const std::string& host) {
    const auto context = Request(host);
    const auto found = resolver.SiteIdAlong(context, {"companion"});
    const std::int64_t id = found ? found->SiteId : resolver.SiteId(context);
    return resolver.CacheObjectOf(id);
  }

  Platform::Memcache::MemcacheClient memcache_{std::make_unique<Platform::Memcache::InProcessStore>()};
  Platform::Cache::ObjectCache cacheA_, cacheB_;
  SiteResolver a_{memcache_, cacheA_}, b_{memcache_, cacheB_};
};

TEST_F(SiteGenerationTest, AClearElsewhereDropsTheSitesRecordsOnce) {
  const auto held = Visit(b_, "www.one.test");
  EXPECT_EQ(Visit(b_, "www.one.test"), held);
  EXPECT_EQ(Visit(b_, "www.one.test"), held);
  const auto other = Visit(b_, "www.two.test");
  cacheB_.Set("RedirectRules", std::make_shared<const int>(1));

  a_.PublishClear({1});
  EXPECT_EQ(Visit(b_, "www.two.test"), other);  // another site's token did not change
  EXPECT_NE(cacheB_.Get<int>("RedirectRules"), nullptr);
  const auto renewed = Visit(b_, "www.one.test");
  EXPECT_NE(renewed, held);
  EXPECT_EQ(cacheB_.Get<int>("RedirectRules"), nullptr);  // the global entries go with a site clear
  EXPECT_EQ(Visit(b_, "www.one.test"), renewed);          // once
  EXPECT_EQ(Visit(b_, "www.one.test"), renewed);

  // A gone token is a change too; the publishing server keeps its own.
  const auto own = Visit(a_, "www.one.test");
  EXPECT_EQ(Visit(a_, "www.one.test"), own);
  ASSERT_TRUE(memcache_.Remove(SiteResolver::GenerationKey(1)));
  const auto afterGone = Visit(b_, "www.one.test");
  EXPECT_NE(afterGone, renewed);
  EXPECT_EQ(Visit(b_, "www.one.test"), afterGone);
}

// SiteId (the console's and the other handlers' read) carries the token too.
TEST_F(SiteGenerationTest, TheAddressReadOfSiteIdCarriesTheToken) {
  const auto context = Request("www.one.test");
  ASSERT_EQ(b_.SiteId(context), 1);
  const auto held = b_.CacheObjectOf(1);
  ASSERT_EQ(b_.SiteId(context), 1);
  EXPECT_EQ(b_.CacheObjectOf(1), held);
  a_.PublishClear({1});
  ASSERT_EQ(b_.SiteId(context), 1);
  EXPECT_NE(b_.CacheObjectOf(1), held);
}

// With memcached unreachable nothing is resolved from it and nothing cleared.
// A site's first object holds the token that was there before it.
TEST_F(SiteGenerationTest, TheFirstObjectHoldsTheTokenOfItsTime) {
  a_.PublishClear({1});
  const auto held = Visit(b_, "www.one.test");
  EXPECT_EQ(Visit(b_, "www.one.test"), held);
  a_.PublishClear({1});
  EXPECT_NE(Visit(b_, "www.one.test"), held);
}

TEST_F(SiteGenerationTest, AnOutageClearsNothing) {
  const auto held = Visit(b_, "www.one.test");
  auto down = Platform::Memcache::MemcacheClient::Create({.Servers = {"127.0.0.1:1"}, .Timeout = 200ms});
  SiteResolver cut(*down, cacheB_);
  EXPECT_EQ(cut.SiteIdAlong(Request("www.one.test"), {"companion"}), std::nullopt);
  EXPECT_EQ(cacheB_.Get<Entities::CacheObject>("SiteOnly_1_CacheObject_"), held);
}

// ClearWebCache tells the other servers: a site clear the request's site,
// with a fresh token each time.
TEST(SiteGenerationClearTest, ASiteClearPublishesAFreshToken) {
  const auto runtime = Testing::InstallRuntime();
  runtime->Memcache().Set("SiteUrl_http://www.mirror.test:80", "7", 60s);
  auto context = Request("www.mirror.test");
  Utilities::CommonHelper::ClearWebCache(context);
  const auto first = runtime->Memcache().Get("SiteOnly_7_Generation");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), 32u);
  Utilities::CommonHelper::ClearWebCache(context);
  const auto second = runtime->Memcache().Get("SiteOnly_7_Generation");
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, *first);
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
