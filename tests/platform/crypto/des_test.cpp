#include "quon/platform/crypto/des.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "quon/platform/crypto/crypto_error.hpp"

namespace Quon::Plenthor::Platform::Crypto {
namespace {

// Expected ciphertexts were made once with the OpenSSL command line, e.g. for
// the key text "key" (MD5 3c6e0b8a9c15224a8228b9a98ca1531d, so K = IV = the
// ASCII bytes "3c6e0b8a"):
//   printf '%s' 'abc' | openssl enc -des-cbc -K 3363366530623861 -iv 3363366530623861 -provider legacy -provider default | xxd -p -u
// and for "Quon" (MD5 663e094c...) with K = IV = 3636336530393463.
struct HexCase {
  std::string_view plain, key, cipher;
};
constexpr HexCase kHexCases[] = {
    {"abc", "key", "5C3F7DD130538FD7"},
    {"\xE4\xB8\xAD\xE6\x96\x87", "key", "08AEB4DDE28986B9"},  // "中文" in UTF-8
    {"", "key", "C19CE34A42818079"},
    {"12345678", "key", "DEBF9FD4CC6FA12378A971CB3D5F3B43"},  // a whole block gains a padding block
    {"The quick brown fox jumps over the lazy dog", "key",
     "F98D809C57B6AF7D0F8650D1E88C7FF50DF3F8C8B3DBBFEB59D7EE5CFAF8055076E22028CF8E08AF54E954156353309F"},
    {"abc", "Quon", "71F07BAC2954B4AA"},
    {"\xE4\xB8\xAD\xE6\x96\x87", "Quon", "A0CD9F4AA675BEFD"},
    {"The quick brown fox jumps over the lazy dog", "Quon",
     "5D99B6B2518D5EF5D7F49C66892FDC6221BBB7C0A4E86FDBC8F29D72AF16EDC92EA18C1760DF4560CEFA694B09772701"},
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

TEST(DesTest, HexTextMatchesOpenSslCommandLine) {
  for (const auto& c : kHexCases) {
    EXPECT_EQ(Des::EncryptHexText(c.plain, c.key), c.cipher) << c.plain << " / " << c.key;
    EXPECT_EQ(Des::DecryptHexText(c.cipher, c.key), c.plain) << c.cipher;
    EXPECT_EQ(Des::DecryptHexText(Lower(c.cipher), c.key), c.plain) << "lower-case " << c.cipher;
  }
}

TEST(DesTest, CbcWithExplicitKeyAndIv) {
  // The same vector through the raw interface, and a round trip over every
  // length around the block size.
  EXPECT_EQ(Des::EncryptCbc("3c6e0b8a", "3c6e0b8a", "abc"), std::string("\x5C\x3F\x7D\xD1\x30\x53\x8F\xD7", 8));
  std::string plain;
  for (int length = 0; length <= 17; ++length) {
    const std::string cipher = Des::EncryptCbc("8bytekey", "initvect", plain);
    EXPECT_EQ(cipher.size(), (plain.size() / 8 + 1) * 8);
    EXPECT_EQ(Des::DecryptCbc("8bytekey", "initvect", cipher), plain);
    plain += static_cast<char>(length * 37);
  }
}

TEST(DesTest, KeyParityBitsAreIgnoredButTheIvIsTakenWhole) {
  // "2" (0x32) and "3" (0x33) differ only in the bit DES drops.
  EXPECT_EQ(Des::EncryptCbc("2c6e0b8a", "3c6e0b8a", "abc"), Des::EncryptCbc("3c6e0b8a", "3c6e0b8a", "abc"));
  EXPECT_NE(Des::EncryptCbc("3c6e0b8a", "2c6e0b8a", "abc"), Des::EncryptCbc("3c6e0b8a", "3c6e0b8a", "abc"));
}

TEST(DesTest, BadKeyAndIvLengthsAreRefused) {
  for (std::string_view key : {"", "1234567", "123456789"}) {
    EXPECT_THROW(Des::EncryptCbc(key, "12345678", "x"), std::invalid_argument) << key;
    EXPECT_THROW(Des::DecryptCbc("12345678", key, "12345678"), std::invalid_argument) << key;
  }
}

TEST(DesTest, MalformedHexTextIsAFormatError) {
  for (std::string_view text : {"ABC", "5C3F7DD130538FDG", "5C3F7DD1 0538FD7", "0x3F7DD130538FD7"}) {
    EXPECT_THROW(Des::DecryptHexText(text, "key"), CipherTextFormatError) << text;
  }
}

TEST(DesTest, CiphertextThatDoesNotDecryptIsACryptoError) {
  // Empty, a partial block, a wrong key (bad padding) and a damaged last block.
  for (std::string_view text : {"", "5C3F7DD1", "F98D809C57B6AF7D0F8650D1E88C7FF5"}) {
    EXPECT_THROW(Des::DecryptHexText(text, "key"), CryptoError) << text;
  }
  EXPECT_THROW(Des::DecryptHexText("C19CE34A42818079", "other key"), CryptoError);
  try {
    Des::DecryptHexText("5C3F7DD1", "key");
  } catch (const CipherTextFormatError&) {
    ADD_FAILURE() << "a well-formed text must not be called malformed";
  } catch (const CryptoError&) {
  }
}

TEST(DesTest, TheProcessDefaultContextStaysWithoutDes) {
  ASSERT_EQ(Des::EncryptHexText("abc", "key"), "5C3F7DD130538FD7");
  // The legacy provider lives only in the cipher's own library context.
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
  EXPECT_EQ(cipher, nullptr);
  EVP_CIPHER_free(cipher);
  ERR_clear_error();
}

TEST(DesTest, ConcurrentUseIsSafe) {
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 200; ++i) {
        const auto& c = kHexCases[(t + i) % std::size(kHexCases)];
        if (Des::EncryptHexText(c.plain, c.key) != c.cipher || Des::DecryptHexText(c.cipher, c.key) != c.plain) {
          ++failures[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Crypto
