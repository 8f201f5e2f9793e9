/*
 * Checks HMAC-SHA-256 against published vectors, and the byte comparison, random bytes and
 * password hashes by their behaviour. Random bytes and salted hashes differ from call to call, so
 * those tests compare two calls or pass a hash back through Verify instead of expecting fixed
 * text. Input holding a NUL is built with an explicit length.
 */
#include "quon/platform/crypto/hmac.hpp"

#include <gtest/gtest.h>

#include <string>

#include "quon/platform/crypto/crypto_error.hpp"
#include "quon/platform/crypto/digest.hpp"
#include "quon/platform/crypto/password_hash.hpp"
#include "quon/platform/crypto/random_bytes.hpp"

namespace Quon::Plenthor::Platform::Crypto {
namespace {

// RFC 4231 test cases 1, 2, 6 and 7 (HMAC-SHA-256 column).
TEST(HmacSha256Test, Rfc4231Vectors) {
  // The 131-byte keys exceed SHA-256's 64-byte block, so HMAC hashes them to 32 bytes first; the
  // 20-byte and 4-byte keys are padded as they are.
  struct {
    std::string key, data, hex;
  } const cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToHex(HmacSha256(c.key, c.data)), c.hex) << c.data;
}

TEST(HmacSha256Test, ConstantTimeEqualsComparesBytesAndLengths) {
  EXPECT_TRUE(ConstantTimeEquals("", ""));
  EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
  // The length argument keeps the byte after the NUL. Without it both strings would be just "a"
  // and compare equal.
  EXPECT_FALSE(ConstantTimeEquals(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(RandomBytesTest, GivesTheCountAskedForAndDiffers) {
  EXPECT_EQ(RandomBytes(0), "");
  const std::string a = RandomBytes(32), b = RandomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

TEST(PasswordHashTest, YescryptRoundTripWithFreshSalts) {
  const std::string first = PasswordHash::Hash("correct horse");
  // A fresh salt makes the two texts differ for one password, yet each must verify by itself.
  const std::string second = PasswordHash::Hash("correct horse");
  EXPECT_TRUE(first.starts_with("$y$")) << first;
  EXPECT_NE(first, second);
  EXPECT_TRUE(PasswordHash::Verify("correct horse", first));
  EXPECT_TRUE(PasswordHash::Verify("correct horse", second));
  EXPECT_FALSE(PasswordHash::Verify("correct horse ", first));
  EXPECT_FALSE(PasswordHash::Verify("Correct horse", first));
  EXPECT_FALSE(PasswordHash::NeedsRehash(first));
}

TEST(PasswordHashTest, LegacyMd5AndRefusedForms) {
  // md5sum of "pw".
  const std::string md5 = "8fe4c11451281c094a6578e6ddbf5eed";
  EXPECT_TRUE(PasswordHash::Verify("pw", md5));
  EXPECT_TRUE(PasswordHash::Verify("pw", "8FB7591891E4D63C893B163D8876640A"));
  EXPECT_FALSE(PasswordHash::Verify("pw2", md5));
  EXPECT_TRUE(PasswordHash::NeedsRehash(md5));
  // Verify must answer false for each row, since a throw would fail the test. In the last row the
  // stored hash is that of "p", so a password cut at its NUL would match; Hash refuses such a
  // password with CryptoError.
  struct {
    std::string password, stored;
  } const refused[] = {
      {"", ""},
      {"", "d41d8cd98f00b204e9800998ecf8427e"},  // md5sum of the empty text
      {"pw", ""},
      {"pw", "8fe4c11451281c094a6578e6ddbf5ee"},  // 31 digits
      {"pw", "$y$broken"},
      {"pw", "*"},
      {"pw", "plain pw"},
      {std::string("p\0w", 3), PasswordHash::Hash("p")},
  };
  for (const auto& c : refused) EXPECT_FALSE(PasswordHash::Verify(c.password, c.stored)) << c.stored;
  EXPECT_THROW(PasswordHash::Hash(std::string("a\0b", 3)), CryptoError);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Crypto
