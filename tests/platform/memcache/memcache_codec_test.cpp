/*
 * Pins down the text forms that cross the memcached boundary: keys, numbers, times, text and
 * expirations. The tests call static functions with tables of inputs and expected results, so they
 * need no running server and share no state. A failing row prints its input, which identifies the
 * case.
 */
#include "quon/platform/memcache/memcache_codec.hpp"

#include <gtest/gtest.h>

#include "quon/platform/memcache/memcache_expiration.hpp"
#include "quon/platform/memcache/memcache_key.hpp"

namespace Quon::Plenthor::Platform::Memcache {
namespace {

using namespace std::chrono_literals;

TEST(MemcacheKeyTest, Normalize) {
  // Digests from `printf '%s' KEY | md5sum`.
  const std::string k250(250, 'k');
  // The key limit is 250 bytes: 250 letters pass through unchanged, while 251 become the prefix
  // plus an MD5 digest. A space also forces the digest.
  struct {
    std::string key, stored;
  } const cases[] = {
      {"SiteUrl_http://www.mirror.test:80", "SiteUrl_http://www.mirror.test:80"},
      {"~!", "~!"},
      {k250, k250},
      {k250 + "k", "QuonMd5_f0506ef804c48c4c4a9816dcef0b6091"},
      {"a b", "QuonMd5_0cc9cd4dd26c5137b675a0d819cb9ab0"},
      {"", "QuonMd5_d41d8cd98f00b204e9800998ecf8427e"},
  };
  for (const auto& c : cases) EXPECT_EQ(MemcacheKey::Normalize(c.key), c.stored) << c.key;
  // Control bytes, DEL, line ends and bytes above ASCII cannot stand in a key; only the prefix is
  // checked here.
  for (const char* bad : {"a\x01", "a\x7f", "a\r\n", "\xE4\xB8\xAD"}) {
    EXPECT_TRUE(MemcacheKey::Normalize(bad).starts_with("QuonMd5_")) << bad;
  }
}

TEST(MemcacheCodecTest, Numbers) {
  // Decoding takes the whole text or nothing, so a sign "+", a blank or a fraction gives nullopt.
  // 9223372036854775808 is one above INT64_MAX and is refused rather than wrapped.
  struct {
    std::string_view text;
    std::optional<std::int64_t> number;
  } const cases[] = {
      {"0", 0}, {"42", 42}, {"-7", -7}, {"9223372036854775807", INT64_MAX},
      {"", std::nullopt}, {"+1", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
      {"1.5", std::nullopt}, {"9223372036854775808", std::nullopt}, {"abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MemcacheCodec::DecodeNumber(c.text), c.number) << c.text;
  EXPECT_EQ(MemcacheCodec::EncodeNumber(-12), "-12");
  EXPECT_EQ(MemcacheCodec::EncodeTime(std::chrono::sys_seconds{86400s}), "86400");
  EXPECT_EQ(MemcacheCodec::DecodeTime("86400"), std::chrono::sys_seconds{86400s});
}

TEST(MemcacheCodecTest, TextMustBeUtf8) {
  // The refused rows cover a lead byte without its continuation, an overlong form, a surrogate, a
  // cut-off sequence and bytes beyond the Unicode range.
  struct {
    std::string bytes;
    bool valid;
  } const cases[] = {
      {"", true},         {"plain", true},      {"\xE4\xB8\xAD\xE6\x96\x87", true}, {"\xF0\x9F\x98\x80", true},
      {"\xC3\x28", false}, {"\xC0\xAF", false}, {"\xED\xA0\x80", false},            {"\xE4\xB8", false},
      {"\xF5\x80\x80\x80", false}, {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MemcacheCodec::DecodeText(c.bytes).has_value(), c.valid) << c.bytes;
}

TEST(MemcacheExpirationTest, FromLifetime) {
  const std::chrono::system_clock::time_point now{1'767'225'600s};
  // Memcached reads an expiration above 30 days (2,592,000 s) as an absolute Unix time. One second
  // more therefore becomes now + 2,592,001 = 1,769,817,601. A negative lifetime gives 0, as zero
  // does.
  struct {
    std::chrono::seconds ttl;
    std::int64_t expiration;
  } const cases[] = {
      {0s, 0}, {-1s, 0}, {1s, 1}, {2'592'000s, 2'592'000}, {2'592'001s, 1'767'225'600 + 2'592'001},
  };
  for (const auto& c : cases) EXPECT_EQ(MemcacheExpiration::FromLifetime(c.ttl, now), c.expiration) << c.ttl.count();
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Memcache
