#include "quon/common/log_util.hpp"

#include "quon/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace Quon::Plenthor::Common::Utilities {
namespace {

// Without Configure nothing is written: not to stderr, and not through a
// configuration the logging library might find in the working directory.
TEST(LogUtilQuietTest, UnconfiguredWritesNothing) {
  Testing::TempDir dir;
  const auto trap = dir.Path() / "trap.log";
  const std::string properties =
      "log4j.rootLogger=DEBUG, F\n"
      "log4j.appender.F=org.apache.log4j.FileAppender\n"
      "log4j.appender.F.File=" + trap.string() + "\n"
      "log4j.appender.F.layout=org.apache.log4j.SimpleLayout\n";
  dir.Write("log4cxx.properties", properties);
  dir.Write("log4j.properties", properties);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());

  ::testing::internal::CaptureStderr();
  LogUtil::Log("X", "m");
  LogUtil::Log("m");
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::filesystem::current_path(cwd);

  EXPECT_EQ(err, "");
  EXPECT_FALSE(std::filesystem::exists(trap));
}

}  // namespace
}  // namespace Quon::Plenthor::Common::Utilities
