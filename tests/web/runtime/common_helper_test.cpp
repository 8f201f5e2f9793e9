#include "quon/web/runtime/common_helper.hpp"

#include "quon/testing/test_runtime.hpp"

#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/web/request_context.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/web/runtime/web_services.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace Quon::Plenthor::Web::Business::Utilities {
namespace {

using Map = std::map<std::string, std::string>;

TEST(CommonHelperTest, GetQueryStringCollection) {
  struct {
    const char* url;
    Map expected;
  } const cases[] = {
      {"http://a.test/p?x=1&&y=2", {{"x", "1"}, {"y", "2"}}},                 // a doubled "&" gives both
      {"http://a.test/p?x=1&y=2&x=3&z=4", {{"x", "1"}, {"y", "2"}}},          // the repeat ends the walk
      {"http://a.test/p?flag&a=b=c&k=v", {{"k", "v"}}},                       // no "=" or two: skipped
      {"http://a.test/p?", {}},                                               // only the "?"
      {"http://a.test/p", {}},
      {"http://a.test/p?n=%41+b&N=x", {{"n", "%41+b"}, {"N", "x"}}},           // as written, with case
      {"not a url?x=1", {}},
      {"http://a.test/p?=v&e=", {{"", "v"}, {"e", ""}}},
      {"http://a.test/p#frag?x=1", {}},                                       // a "?" in the fragment starts no query
      {"http://a.test/p?a=1#f?b=2&c=3", {{"a", "1"}}},                        // the fragment is no part of it
  };
  for (const auto& c : cases) EXPECT_EQ(CommonHelper::GetQueryStringCollection(c.url), c.expected) << c.url;
}

TEST(CommonHelperTest, ClearWebCacheOfOneSiteUsesAPlainPrefix) {
  const auto runtime = Testing::InstallRuntime();
  auto& cache = Platform::Cache::ObjectCache::Instance();
  ASSERT_EQ(&cache, &runtime->WebCache());
  auto value = std::make_shared<const int>(0);
  for (const int site : {1, 2, 5, 9, 10, 15, 19, 100}) cache.Set("SiteOnly_" + std::to_string(site) + "_CacheObject_", value);
  for (const char* key : {"RedirectRules", "Billboard_http://b.test/", "SearchTemplate_2"}) cache.Set(key, value);

  runtime->Memcache().Set("SiteUrl_http://www.mirror.test:80", "1", std::chrono::seconds(60));
  Platform::Web::RawRequest request;
  request.Headers.emplace_back("Host", "www.mirror.test");
  Platform::Web::RequestContext context(std::move(request));
  CommonHelper::ClearWebCache(context, true);
  std::vector<std::string> keys = cache.Keys();
  std::ranges::sort(keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"SiteOnly_2_CacheObject_", "SiteOnly_5_CacheObject_",
                                            "SiteOnly_9_CacheObject_"}));
  CommonHelper::ClearWebCache(context, false);
  EXPECT_TRUE(cache.Keys().empty());
}

std::vector<std::vector<std::string>> Rows(const Platform::Sql::DataSet& set) {
  std::vector<std::vector<std::string>> rows;
  const auto& table = set.Tables.at(0);
  std::vector<std::string> header;
  for (const auto& column : table.Columns()) header.push_back(column.ColumnName);
  rows.push_back(header);
  for (const auto& row : table.Rows()) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < row.Count(); ++i) values.push_back(row[i].AsText());
    rows.push_back(values);
  }
  return rows;
}

TEST(CommonHelperTest, ReadCsvReadsQuotedFieldsAsText) {
  Testing::TempDir dir;
  using Table = std::vector<std::vector<std::string>>;
  struct {
    const char* content;
    Table expected;
  } const cases[] = {
      {"SiteName,SitePort\r\nMirror,8080\r\n", {{"SiteName", "SitePort"}, {"Mirror", "8080"}}},
      {"\xEF\xBB\xBF" "a,b\n\"x, \"\"y\"\"\",\"line\nbreak\"\n", {{"a", "b"}, {"x, \"y\"", "line\nbreak"}}},
      {"a,b,c\n1\n\n2,,3", {{"a", "b", "c"}, {"1", "", ""}, {"2", "", "3"}}},
      {"only\n", {{"only"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Rows(CommonHelper::ReadCSV(dir.Write("sites.csv", c.content))), c.expected) << c.content;
  EXPECT_EQ(CommonHelper::ReadCSV(dir.Write("sites.csv", "a\n")).Tables.at(0).TableName, "sites");

  for (const char* broken : {"", "a,a\n", "a\n\"open\n", "a\n1,2\n", ",b\n"}) {
    EXPECT_THROW(CommonHelper::ReadCSV(dir.Write("bad.csv", broken)), std::runtime_error) << broken;
  }
  EXPECT_THROW(CommonHelper::ReadCSV(dir.Path() / "missing.csv"), std::runtime_error);
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business::Utilities
