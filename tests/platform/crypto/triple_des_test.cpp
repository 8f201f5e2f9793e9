#include "quon/platform/crypto/triple_des.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "quon/platform/crypto/crypto_error.hpp"

namespace Quon::Plenthor::Platform::Crypto {
namespace {

// Expected ciphertexts were made once with the OpenSSL command line; the key
// is the MD5 digest of the key text (two-key Triple DES, ECB), e.g.
//   printf '%s' 'abc' | openssl enc -des-ede -K 3c6e0b8a9c15224a8228b9a98ca1531d | base64 -w0
// with K = `printf key | md5sum`, and 663e094ca2b33fe038c4c68badb542f0 for "Quon".
struct Base64Case {
  std::string_view plain, key, cipher;
};
constexpr Base64Case kCases[] = {
    {"abc", "key", "cq1tdE1LBak="},
    {"\xE4\xB8\xAD\xE6\x96\x87", "key", "UsTUdYCEdzQ="},  // "中文" in UTF-8
    {"", "key", "zANdepJNrVw="},
    {"12345678", "key", "l39PoH0KBP7MA116kk2tXA=="},
    {"The quick brown fox jumps over the lazy dog", "key",
     "ZyP41BpILbYOCm+86gQIHLgbt7LO+el7jGiFkxwjNjNTUBfccs+DF7r3Zz1L/AKA"},
    {"abc", "Quon", "+QtZCE3phwQ="},
    {"\xE4\xB8\xAD\xE6\x96\x87", "Quon", "Bjc3npEPJBg="},
    {"The quick brown fox jumps over the lazy dog", "Quon",
     "delqqfUtG8ibj0s8vRQYI3++u8ur2mJUH7oXgPUrjdbhKqTfKngM7/9fa/S1yCrJ"},
};

TEST(TripleDesTest, Base64TextMatchesOpenSslCommandLine) {
  for (const auto& c : kCases) {
    EXPECT_EQ(TripleDes::EncryptBase64Text(c.plain, c.key), c.cipher) << c.plain << " / " << c.key;
    EXPECT_EQ(TripleDes::DecryptBase64Text(c.cipher, c.key), c.plain) << c.cipher;
  }
}

TEST(TripleDesTest, TwoKeyEqualsThreeKeyWithFirstKeyRepeated) {
  const std::string k1 = "ABCDEFGH", k2 = "abcdefgh";
  const std::string plain = "same block same block";
  EXPECT_EQ(TripleDes::EncryptEcb(k1 + k2, plain), TripleDes::EncryptEcb(k1 + k2 + k1, plain));
  const std::string three = TripleDes::EncryptEcb(k1 + k2 + "01234567", plain);
  EXPECT_NE(three, TripleDes::EncryptEcb(k1 + k2, plain));
  EXPECT_EQ(TripleDes::DecryptEcb(k1 + k2 + "01234567", three), plain);
  // ECB: equal input blocks give equal output blocks.
  const std::string blocks = TripleDes::EncryptEcb(k1 + k2, "12345678123456781");
  EXPECT_EQ(blocks.substr(0, 8), blocks.substr(8, 8));
}

TEST(TripleDesTest, BadKeyLengthsAreRefused) {
  for (std::string_view key : {"", "12345678", "123456781234567", "1234567812345678123456781"}) {
    EXPECT_THROW(TripleDes::EncryptEcb(key, "x"), std::invalid_argument) << key.size();
    EXPECT_THROW(TripleDes::DecryptEcb(key, "12345678"), std::invalid_argument) << key.size();
  }
}

TEST(TripleDesTest, MalformedBase64IsAFormatError) {
  for (std::string_view text : {"cq1tdE1LBak", "cq1tdE1LBa=k", "cq1t dE1LBak=", "cq1tdE1LBak*", "=q1tdE1LBak=",
                                "cq1tdE1LB===", "cq1tdE1LBak=\n"}) {
    EXPECT_THROW(TripleDes::DecryptBase64Text(text, "key"), CipherTextFormatError) << text;
  }
}

TEST(TripleDesTest, CiphertextThatDoesNotDecryptIsACryptoError) {
  EXPECT_THROW(TripleDes::DecryptBase64Text("", "key"), CryptoError);
  EXPECT_THROW(TripleDes::DecryptBase64Text("cq1t", "key"), CryptoError);  // 3 bytes: a partial block
  EXPECT_THROW(TripleDes::DecryptBase64Text("zANdepJNrVw=", "other key"), CryptoError);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Crypto
