/*
 * Checks RSACryption from key creation through encryption to signing. One key pair, made before
 * the first test, is shared as static strings that the tests read and leave unchanged: the public
 * key encrypts and verifies, the full pair decrypts and signs. The failure cases pin down which
 * calls throw and which just return false.
 */
#include "quon/data/common/dencrypt/rsa_cryption.hpp"

#include "quon/platform/crypto/crypto_error.hpp"
#include "quon/platform/uri/base64.hpp"
#include "quon/testing/temp_dir.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::DataAccess::Common::DEncrypt {
namespace {

using Platform::Crypto::CryptoError;

// One key pair for the suite: making 2048-bit keys takes a while under the sanitizers.
class RSACryptionTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so the keys must be static to outlive
  // one test.
  static void SetUpTestSuite() { RSACryption::RSAKey(keys_, publicKey_); }
  static std::string keys_, publicKey_;
};
std::string RSACryptionTest::keys_;
std::string RSACryptionTest::publicKey_;

TEST_F(RSACryptionTest, KeysAreXmlOf2048Bits) {
  EXPECT_TRUE(keys_.starts_with("<RSAKeyValue><Modulus>"));
  EXPECT_NE(keys_.find("<D>"), std::string::npos);
  EXPECT_EQ(publicKey_.find("<D>"), std::string::npos);
  // 9 is the length of "<Modulus>", so begin points at the first Base64 character.
  const std::size_t begin = publicKey_.find("<Modulus>") + 9;
  const std::string modulus =
      Platform::Uri::Base64::Decode(publicKey_.substr(begin, publicKey_.find("</Modulus>") - begin));
  // 2048 bits / 8 = 256 bytes, so no extra leading zero byte is stored.
  EXPECT_EQ(modulus.size(), 256u);
  EXPECT_NE(publicKey_.find("<Exponent>AQAB</Exponent>"), std::string::npos);
}

TEST_F(RSACryptionTest, EncryptsTextsAndBytes) {
  const std::string text = "中文 text \xf0\x9f\x98\x80";
  const std::string cipher = RSACryption::RSAEncrypt(publicKey_, text);
  EXPECT_NE(cipher, RSACryption::RSAEncrypt(publicKey_, text));  // PKCS #1 v1.5 padding is random
  EXPECT_EQ(RSACryption::RSADecrypt(keys_, cipher), text);
  // The length is given because the first byte is NUL, which would end a C string at once.
  const std::string bytes("\x00\x01\xff", 3);
  EXPECT_EQ(RSACryption::RSADecryptBytes(keys_, RSACryption::RSAEncryptBytes(publicKey_, bytes)), bytes);
  EXPECT_THROW(RSACryption::RSADecrypt(publicKey_, cipher), CryptoError);  // no private part
  // PKCS #1 v1.5 needs 11 of the 256 bytes for padding, which leaves 245; 300 bytes cannot fit.
  EXPECT_THROW(RSACryption::RSAEncryptBytes(publicKey_, std::string(300, 'x')), CryptoError);
  EXPECT_THROW(RSACryption::RSAEncrypt("<Key/>", "x"), CryptoError);
  std::string otherKeys, otherPublic;
  RSACryption::RSAKey(otherKeys, otherPublic);
  EXPECT_THROW(RSACryption::RSADecrypt(otherKeys, cipher), CryptoError);
}

TEST_F(RSACryptionTest, SignsAndVerifiesDigests) {
  const std::string hash = RSACryption::GetHash("message");
  EXPECT_EQ(RSACryption::GetHashBase64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");  // SHA-256 of "abc"
  const std::string signature = RSACryption::SignatureFormatter(keys_, hash);
  EXPECT_EQ(signature.size(), 256u);
  EXPECT_TRUE(RSACryption::SignatureDeformatter(publicKey_, hash, signature));
  // A digest that does not match gives false, not an exception.
  EXPECT_FALSE(RSACryption::SignatureDeformatter(publicKey_, RSACryption::GetHash("other"), signature));
  const std::string base64 = RSACryption::SignatureFormatterBase64(keys_, hash);
  // The Base64 signer still takes the raw digest; its verifier takes digest and signature both as
  // Base64.
  EXPECT_TRUE(RSACryption::SignatureDeformatterBase64(publicKey_, RSACryption::GetHashBase64("message"), base64));

  const Testing::TempDir folder;
  EXPECT_EQ(RSACryption::GetFileHash(folder.Write("f.txt", "message")), hash);
  EXPECT_THROW(RSACryption::GetFileHash(folder.Path() / "missing"), std::runtime_error);
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Common::DEncrypt
