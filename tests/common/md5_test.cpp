#include "quon/common/md5.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Common::Crypto {
namespace {

TEST(MD5Test, EncryptString) {
  // Digests from RFC 1321's test suite and `printf '中文' | md5sum`.
  struct {
    std::string_view text, hash;
  } const cases[] = {
      {"", ""},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "a7bac2239fcdcb3a067903d8077c4a07"},
  };
  for (const auto& c : cases) EXPECT_EQ(MD5::EncryptString(c.text), c.hash) << c.text;
}

}  // namespace
}  // namespace Quon::Plenthor::Common::Crypto
