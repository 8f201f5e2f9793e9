#include "quon/common/gzip_util.hpp"

#include "quon/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace Quon::Plenthor::Common::Utilities {
namespace {

std::string RandomBytes(std::size_t n) {
  std::mt19937 engine(42);
  std::string bytes(n, '\0');
  for (auto& b : bytes) b = static_cast<char>(engine() & 0xFF);
  return bytes;
}

TEST(GZipUtilTest, RoundTrip) {
  for (const std::string& data : {std::string(), std::string("a"), std::string(100000, 'x'), RandomBytes(70000)}) {
    EXPECT_EQ(GZipUtil::Decompress(GZipUtil::Compress(data)), data) << data.size();
  }
}

TEST(GZipUtilTest, ReadsWhatGzipWrote) {
  Testing::TempDir dir;
  const std::string text = "Hello, gzip.\n" + std::string(5000, 'z');
  const auto file = dir.Write("in.txt", text);
  const std::string command = "gzip -n -9 '" + file.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(GZipUtil::Decompress(Testing::ReadFile(file.string() + ".gz")), text);
}

TEST(GZipUtilTest, DamagedInputThrows) {
  const std::string good = GZipUtil::Compress(std::string(20000, 'q') + RandomBytes(1000));
  std::string corrupt = good;
  corrupt[corrupt.size() / 2] ^= 0x55;
  std::string badCrc = good;
  badCrc[badCrc.size() - 6] ^= 0x01;
  const std::string cases[] = {
      "",                                  // no header at all
      "not gzip at all",                   // bad magic
      good.substr(0, good.size() / 2),     // truncated stream
      good.substr(0, good.size() - 1),     // truncated trailer
      corrupt,                             // corrupt stream
      badCrc,                              // CRC mismatch
      good + "trailing",                   // bytes after the member
  };
  for (const auto& data : cases) {
    EXPECT_THROW(GZipUtil::Decompress(data), std::runtime_error) << data.size();
  }
}

}  // namespace
}  // namespace Quon::Plenthor::Common::Utilities
