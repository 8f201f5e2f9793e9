#include "quon/common/log_util.hpp"

#include "quon/testing/temp_dir.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Common::Utilities {
namespace {

// A properties configuration with one file appender at DEBUG for `logger`.
std::string FileAppenderFor(const std::string& logger, const std::string& file) {
  return "log4j.logger." + logger + "=DEBUG, F\n"
         "log4j.appender.F=org.apache.log4j.FileAppender\n"
         "log4j.appender.F.File=" + file + "\n"
         "log4j.appender.F.layout=org.apache.log4j.PatternLayout\n"
         "log4j.appender.F.layout.ConversionPattern=%p %c %m%n\n";
}

TEST(LogUtilTest, NamedLoggerReceivesDebugMessage) {
  Testing::TempDir dir;
  const auto file = dir.Path() / "x.log";
  LogUtil::Configure(dir.Write("log.properties", FileAppenderFor("X", file.string())));
  LogUtil::Log("X", "m");
  LogUtil::Log("Y", "not for X");
  EXPECT_EQ(Testing::ReadFile(file), "DEBUG X m\n");
}

TEST(LogUtilTest, ShortFormUsesTheClassLogger) {
  Testing::TempDir dir;
  const auto file = dir.Path() / "own.log";
  LogUtil::Configure(dir.Write("log.properties",
                               FileAppenderFor("Quon.Plenthor.Common.Utilities.LogUtil", file.string())));
  LogUtil::Log("m");
  EXPECT_EQ(Testing::ReadFile(file), "DEBUG Quon.Plenthor.Common.Utilities.LogUtil m\n");
}

TEST(LogUtilTest, XmlConfiguration) {
  Testing::TempDir dir;
  const auto file = dir.Path() / "xml.log";
  const std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<log4j:configuration xmlns:log4j=\"http://jakarta.apache.org/log4j/\">\n"
      "  <appender name=\"F\" class=\"org.apache.log4j.FileAppender\">\n"
      "    <param name=\"File\" value=\"" + file.string() + "\"/>\n"
      "    <layout class=\"org.apache.log4j.PatternLayout\"><param name=\"ConversionPattern\" value=\"%m%n\"/></layout>\n"
      "  </appender>\n"
      "  <logger name=\"Z\"><level value=\"DEBUG\"/><appender-ref ref=\"F\"/></logger>\n"
      "</log4j:configuration>\n";
  LogUtil::Configure(dir.Write("log.xml", xml));
  LogUtil::Log("Z", "from xml");
  EXPECT_EQ(Testing::ReadFile(file), "from xml\n");
}

TEST(LogUtilTest, MissingConfigurationThrows) {
  EXPECT_THROW(LogUtil::Configure("/nonexistent/quon/log.properties"), std::runtime_error);
}

}  // namespace
}  // namespace Quon::Plenthor::Common::Utilities
