/*
 * Checks how Configuration loads a JSON file into snapshots, notices changes to it, writes it back
 * and is shared across the process. Most calls go through Current(), which returns the present
 * snapshot and, at most once a second, looks at the file first. A ManualClock drives that interval
 * while the file changes are real. The change counter, the reporter and the installed instance are
 * static, so tests that alter the last two put them back and the counter is compared only for
 * growth.
 */
#include "quon/platform/config/configuration.hpp"

#include "quon/testing/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <thread>

namespace Quon::Plenthor::Platform::Config {
namespace {

using namespace std::chrono_literals;

// A clock that moves only when told to.
struct ManualClock {
  // Held through a shared pointer so that the function given to a Configuration and this struct
  // see the same moment, even when the struct is copied.
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>();
  Configuration::Clock Get() const {
    return [now = now] { return *now; };
  }
  void Advance(std::chrono::milliseconds by) const { *now += by; }
};

// Gives `path` a modification time `seconds` in the past, so that a rewrite
// of the same size still changes it.
void Age(const std::filesystem::path& path, int seconds) {
  // The first element is the access time, the second the modification time; both are moved back.
  timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Only a ConfigError is turned into text; other exceptions pass through to the test. "(no error)"
// contains none of the searched messages, so a call that wrongly succeeds fails the check.
std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ConfigError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(ConfigurationTest, ReadsValuesDefaultsAndPathsRelativeToItsFolder) {
  Testing::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "etc");
  const auto file = dir.Write("etc/quon.json", R"({"ConnectionString": "sqlite:quon.db"})");
  Configuration configuration(file);
  const auto snapshot = configuration.Current();
  EXPECT_EQ(snapshot->Text("ConnectionString"), "sqlite:quon.db");
  EXPECT_TRUE(snapshot->IsSet("ConnectionString"));
  EXPECT_FALSE(snapshot->IsSet("DataFolder"));
  // A relative path is resolved against the folder of the file: etc/../var becomes var beside etc.
  EXPECT_EQ(snapshot->Path("DataFolder"), (dir.Path() / "var").lexically_normal());  // default "../var"
  EXPECT_EQ(snapshot->Folder(), dir.Path() / "etc");
  Configuration absolute(dir.Write("abs.json", R"({"DataFolder": "/srv/quon/./data"})"));
  EXPECT_EQ(absolute.Current()->Path("DataFolder"), std::filesystem::path("/srv/quon/data"));
  Configuration empty(dir.Write("empty.json", "{}"));
  EXPECT_EQ(empty.Current()->Text("ConnectionString"), std::nullopt);  // no default: missing
}

TEST(ConfigurationTest, UnknownKeysAndWrongTypesAreErrorsNamingTheKey) {
  Testing::TempDir dir;
  struct {
    std::string_view json, message;
  } const cases[] = {
      {R"({"ConnectionStrng": "sqlite:x"})", "unknown configuration key \"ConnectionStrng\""},
      {R"({"DataFolder": 5})", "configuration key \"DataFolder\" must be a path text"},
      {R"({"ConnectionString": null})", "configuration key \"ConnectionString\" must be a text"},
      {R"(["ConnectionString"])", "must be a JSON object"},
      {R"({"ConnectionString": )", "is not valid JSON"},
  };
  for (const auto& c : cases) {
    const auto file = dir.Write("bad.json", std::string(c.json));
    // Building the object already reads and checks the file, so a bad file is an error at once. A
    // file that goes bad later is handled differently: the last good snapshot is kept.
    const std::string message = MessageOf([&] { Configuration{file}; });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  EXPECT_NE(MessageOf([&] { Configuration{dir.Path() / "missing.json"}; }).find("cannot read"), std::string::npos);
  Configuration good(dir.Write("good.json", "{}"));
  EXPECT_NE(MessageOf([&] { good.Current()->Text("Nope"); }).find("\"Nope\""), std::string::npos);
  // A known key read as the wrong type is an error too, even when the file does not set it.
  EXPECT_NE(MessageOf([&] { good.Current()->Integer("DataFolder"); }).find("\"DataFolder\""), std::string::npos);
}

TEST(ConfigurationTest, LooksAtTheFileAtMostOnceASecondAndReloadsOnChange) {
  Testing::TempDir dir;
  const auto file = dir.Write("quon.json", R"({"ConnectionString": "sqlite:a.db"})");
  // The loaded file looks ten seconds old, so the rewrite below, which has the same size, is sure
  // to get another modification time.
  Age(file, 10);
  ManualClock clock;
  Configuration configuration(file, clock.Get());
  const auto first = configuration.Current();
  dir.Write("quon.json", R"({"ConnectionString": "sqlite:b.db"})");  // same size, new mtime
  clock.Advance(999ms);
  EXPECT_EQ(configuration.Current(), first);  // not looked at yet
  // The look made while loading counts as the first. At 999 ms the file is left alone; at exactly
  // 1000 ms it is due again.
  clock.Advance(1ms);
  EXPECT_EQ(configuration.Current()->Text("ConnectionString"), "sqlite:b.db");
  // A new inode through rename, and a size change.
  const auto other = dir.Write("next.json", R"({"ConnectionString": "sqlite:longer.db"})");
  std::filesystem::rename(other, file);
  clock.Advance(1s);
  EXPECT_EQ(configuration.Current()->Text("ConnectionString"), "sqlite:longer.db");
  const auto unchanged = configuration.Current();
  clock.Advance(5s);
  EXPECT_EQ(configuration.Current(), unchanged);  // same file: same snapshot
}

// Changes counts each new snapshot of any configuration, and installs.
TEST(ConfigurationTest, ChangesGrowWithEachNewSnapshotAndInstall) {
  Testing::TempDir dir;
  const auto file = dir.Write("quon.json", R"({"ConnectionString": "sqlite:a.db"})");
  Age(file, 10);
  ManualClock clock;
  Configuration configuration(file, clock.Get());
  std::uint64_t last = Configuration::Changes();
  // Answers for the time since the previous call, because each call moves the mark.
  const auto grew = [&] {
    const std::uint64_t now = Configuration::Changes();
    const bool moved = now > last;
    last = now;
    return moved;
  };
  clock.Advance(2s);
  configuration.Current();
  EXPECT_FALSE(grew());  // looked at, unchanged
  dir.Write("quon.json", R"({"ConnectionString": "sqlite:b.db"})");
  EXPECT_FALSE(grew());  // not looked at yet
  // Three seconds have passed on the clock but only one since the last look, which is enough to
  // find the new content.
  clock.Advance(1s);
  EXPECT_EQ(configuration.Current()->Text("ConnectionString"), "sqlite:b.db");
  EXPECT_TRUE(grew());
  // Set makes its new snapshot at once, without waiting for the next look at the file.
  configuration.Set("ConnectionString", "sqlite:c.db");
  EXPECT_TRUE(grew());
  dir.Write("quon.json", "{ broken");
  clock.Advance(1s);
  configuration.Current();
  EXPECT_FALSE(grew());  // the last good snapshot stays

  const auto before = Configuration::Process();
  // Installing the same pointer again still counts as a change, and it leaves the process-wide
  // instance as it was.
  Configuration::Install(before);
  EXPECT_TRUE(grew());
}

TEST(ConfigurationTest, BrokenFileKeepsTheLastGoodSnapshotAndIsReportedOnce) {
  Testing::TempDir dir;
  const auto file = dir.Write("quon.json", R"({"DataFolder": "/a"})");
  ManualClock clock;
  std::vector<std::string> reports;
  // The reporter is process-wide and refers to the local vector, so it has to be reset before the
  // test ends.
  Configuration::SetReporter([&](std::string_view line) { reports.emplace_back(line); });
  Configuration configuration(file, clock.Get());
  dir.Write("quon.json", R"({"DataFolder": "/b", "Typo": 1})");
  clock.Advance(1s);
  EXPECT_EQ(configuration.Current()->Path("DataFolder"), std::filesystem::path("/a"));
  // The second look meets the same broken file and must stay silent, otherwise the message would
  // be repeated every second.
  clock.Advance(1s);
  configuration.Current();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("\"Typo\""), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("keeping the last good configuration"), std::string::npos) << reports[0];
  // A missing file is another failure than the typo, so it gets a report of its own while "/a"
  // stays in use.
  std::filesystem::remove(file);
  clock.Advance(1s);
  EXPECT_EQ(configuration.Current()->Path("DataFolder"), std::filesystem::path("/a"));
  EXPECT_EQ(reports.size(), 2u);
  dir.Write("quon.json", R"({"DataFolder": "/c"})");
  clock.Advance(1s);
  // The new value is visible in the snapshot right away, although the report says that it takes
  // effect later.
  EXPECT_EQ(configuration.Current()->Path("DataFolder"), std::filesystem::path("/c"));
  // DataFolder takes effect only after a restart: the change is reported.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_NE(reports[2].find("after a restart"), std::string::npos) << reports[2];
  Configuration::SetReporter(nullptr);
}

TEST(ConfigurationTest, WritesAtomicallyWithMode0600) {
  Testing::TempDir dir;
  const auto file = dir.Write("quon.json", R"({"DataFolder": "/a"})");
  // The file starts out readable for others, so mode 0600 afterwards shows that the write sets the
  // mode and does not take it over.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  Configuration configuration(file);
  configuration.Set("ConnectionString", "postgresql://u:pw@db/quon");
  EXPECT_EQ(configuration.Current()->Text("ConnectionString"), "postgresql://u:pw@db/quon");
  EXPECT_EQ(configuration.Current()->Path("DataFolder"), std::filesystem::path("/a"));  // kept
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // The mask removes the file type bits: 0100600 becomes 0600.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A second object reads the file itself, which shows that the value reached the disk and not
  // just the writer's snapshot.
  Configuration reread(file);
  EXPECT_EQ(reread.Current()->Text("ConnectionString"), "postgresql://u:pw@db/quon");
  // Null passed to Set takes the key out. Null inside the file is a type error instead.
  configuration.Set("DataFolder", nullptr);  // removed
  EXPECT_FALSE(configuration.Current()->IsSet("DataFolder"));
  // Refused writes change nothing.
  const std::string before = Testing::ReadFile(file);
  EXPECT_THROW(configuration.Write({{"Unknown", 1}}), ConfigError);
  EXPECT_THROW(configuration.Set("DataFolder", 5), ConfigError);
  EXPECT_THROW(configuration.Set("Unknown", "x"), ConfigError);
  EXPECT_EQ(Testing::ReadFile(file), before);
  // Looks for temporary files left by the writes, the refused ones included.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".quon.json."), std::string::npos) << entry.path();
  }
}

TEST(ConfigurationTest, ProcessWideInstance) {
  Testing::TempDir dir;
  // Holds only while nothing is installed, so a test that installs a configuration has to set it
  // back to null, as this one does at its end.
  EXPECT_EQ(Configuration::Process(), nullptr);
  auto configuration = std::make_shared<Configuration>(dir.Write("quon.json", "{}"));
  Configuration::Install(configuration);
  EXPECT_EQ(Configuration::Process(), configuration);
  Configuration::Install(nullptr);
}

TEST(KnownKeysTest, EveryDefaultIsValidJsonOfItsType) {
  Testing::TempDir dir;
  for (const KeyDefinition& key : KnownKeys()) {
    // The lookup returns one entry per name. If a name stood in the table twice, the address would
    // differ for one of the two.
    EXPECT_EQ(FindKnownKey(key.Name), &key) << key.Name;  // no name twice
    if (key.Default.empty()) continue;
    nlohmann::json values;
    // Defaults are stored as JSON text and need parsing first: a path default carries its own
    // quotes. Building a Snapshot then applies the type checks used for a real file.
    values[std::string(key.Name)] = nlohmann::json::parse(key.Default);
    EXPECT_NO_THROW(Snapshot(values, dir.Path())) << key.Name;
  }
  EXPECT_EQ(FindKnownKey("connectionstring"), nullptr);  // exact names
}

TEST(ConfigurationTest, ConcurrentReadersShareSnapshots) {
  Testing::TempDir dir;
  Configuration configuration(dir.Write("quon.json", R"({"ConnectionString": "sqlite:x"})"));
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // The comparison adds 1 or 0, so 4 threads with 200 reads each must reach 800.
      for (int i = 0; i < 200; ++i) good += configuration.Current()->Text("ConnectionString") == "sqlite:x";
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good, 800);
}


TEST(ConfigurationTest, CreateMakesANewFileOnceWithModeSixHundred) {
  Testing::TempDir dir;
  const auto file = dir.Path() / "quon.json";
  Configuration::Create(file, {{"ConnectionString", "sqlite:a.db"}});
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(Configuration(file).Current()->Text("ConnectionString"), "sqlite:a.db");

  // A second creator fails and leaves the first file; so do values that fail the key table.
  try {
    Configuration::Create(file, {{"ConnectionString", "sqlite:b.db"}});
    ADD_FAILURE() << "created twice";
  } catch (const ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("exists already"), std::string::npos) << e.what();
  }
  // The values are checked against the key table before a file appears, and a missing folder is an
  // error and is not created.
  EXPECT_THROW(Configuration::Create(dir.Path() / "other.json", {{"Typo", 1}}), ConfigError);
  EXPECT_THROW(Configuration::Create(dir.Path() / "missing" / "quon.json", nlohmann::json::object()), ConfigError);
  EXPECT_EQ(Configuration(file).Current()->Text("ConnectionString"), "sqlite:a.db");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
  // A single name shows both that other.json was not made and that the failed second creation left
  // nothing behind.
  EXPECT_EQ(names, std::vector<std::string>{"quon.json"});  // no temporary file stays
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Config
