/*
 * Checks the integer parser against a table of texts, and the installation secret against a real
 * folder, where the first load makes the key file and later loads read it back.
 */
#include "quon/web/console/console.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "quon/testing/temp_dir.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

// Expected values follow the decimal Int32 grammar: optional sign, digits,
// white space (space, \t to \r) around, within -2^31 .. 2^31 - 1.
TEST(ParseInt32Test, AcceptsSignedDecimalsWithinRange) {
  struct {
    const char* text;
    // No value means the text is refused. The lowest value is written as a difference because
    // 2147483648 alone does not fit a 32-bit int.
    std::optional<std::int32_t> value;
  } const cases[] = {
      {" 5 ", 5},          {"+5", 5},           {"-5", -5},       {"\t\n42\r\v\f", 42},
      {"2147483647", 2147483647},               {"-2147483648", -2147483647 - 1},
      {"007", 7},          {"5.0", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
      {"2147483648", std::nullopt},             {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},   {"+", std::nullopt}, {"+-5", std::nullopt},
      {"5 5", std::nullopt},  {"0x10", std::nullopt}, {"١", std::nullopt},  // Arabic-Indic one
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt32(c.text), c.value) << '"' << c.text << '"';
}

TEST(InstallationSecretTest, MadeOnceWithModeSixHundredThenRead) {
  Testing::TempDir dir;
  const std::string first = InstallationSecret::LoadFrom(dir.Path());
  EXPECT_EQ(first.size(), 32u);
  struct stat info {};
  ASSERT_EQ(::stat((dir.Path() / "installation.key").c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(InstallationSecret::LoadFrom(dir.Path()), first);
  // Five bytes instead of 32: a key file of the wrong length makes the load throw. The temporary
  // stream closes with this statement, so the next load sees the text.
  std::ofstream(dir.Path() / "installation.key", std::ios::trunc) << "short";
  EXPECT_THROW(InstallationSecret::LoadFrom(dir.Path()), std::runtime_error);
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Management
