#include "quon/platform/file/atomic_file.hpp"

#include "quon/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace Quon::Plenthor::Platform::File {
namespace {

using Testing::ReadFile;
using Testing::TempDir;

unsigned ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The names in `folder`, sorted.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A pid that no running process has: a child that has exited and been reaped.
pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(AtomicFileTest, WritesOwnerOnlyUnlessToldAndWhateverTheUmask) {
  const TempDir folder;
  const mode_t old = ::umask(0);  // a permissive umask must not widen the default
  AtomicFile::Write(folder.Path() / "quon.json", "{}\n");
  AtomicFile::Write(folder.Path() / "page.html", "<p>x</p>",
                    {.Mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                             std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                     .Sync = false});
  ::umask(077);  // and a strict one must not narrow a mode asked for
  AtomicFile::Write(folder.Path() / "other.html", "y",
                    {.Mode = std::filesystem::perms::owner_all | std::filesystem::perms::group_read});
  ::umask(old);
  EXPECT_EQ(ModeOf(folder.Path() / "quon.json"), 0600u);
  EXPECT_EQ(ModeOf(folder.Path() / "page.html"), 0644u);
  EXPECT_EQ(ModeOf(folder.Path() / "other.html"), 0740u);
  EXPECT_EQ(ReadFile(folder.Path() / "quon.json"), "{}\n");
  EXPECT_EQ(ReadFile(folder.Path() / "page.html"), "<p>x</p>");
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"other.html", "page.html", "quon.json"}));
}

TEST(AtomicFileTest, ReplacesOnlyOnCommitAndLeavesNoTemporaryFile) {
  const TempDir folder;
  const auto path = folder.Write("a.txt", "old");
  {
    AtomicFile file(path);
    file.Append("new ");
    file.Append("text");
    EXPECT_TRUE(AtomicFile::IsTemporaryName(file.TemporaryPath().filename().string()));
    EXPECT_EQ(file.TemporaryPath().parent_path(), folder.Path());
    EXPECT_EQ(ReadFile(path), "old");  // readers see the old file until the rename
    file.Commit();
  }
  EXPECT_EQ(ReadFile(path), "new text");
  {
    AtomicFile dropped(path);
    dropped.Append("never kept");
  }
  EXPECT_EQ(ReadFile(path), "new text");
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"a.txt"});
}

TEST(AtomicFileTest, AFailureThrowsLeavesTheDestinationAndRemovesTheTemporaryFile) {
  const TempDir folder;
  // The rename fails: the destination is a folder that is not empty.
  std::filesystem::create_directories(folder.Path() / "taken" / "inside");
  EXPECT_THROW(AtomicFile::Write(folder.Path() / "taken", "bytes"), FileError);
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "taken" / "inside"));
  // The temporary file cannot be made: the folder does not exist.
  EXPECT_THROW(AtomicFile::Write(folder.Path() / "missing" / "b.txt", "bytes"), FileError);
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"taken"});

  // The message names the path, never the content.
  try {
    AtomicFile::Write(folder.Path() / "taken", "secret bytes");
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find((folder.Path() / "taken").string()), std::string::npos) << what;
    EXPECT_EQ(what.find("secret"), std::string::npos) << what;
  }
}

TEST(AtomicFileTest, TemporaryNamesAreRecognisedAndNeverAPageName) {
  struct {
    const char* name;
    bool temporary;
  } const cases[] = {
      {".quon tmp 123-0 index.html", true},
      {".quon tmp 123-45 ", true},  // a destination name cut to nothing
      {".quon tmp 123-45 a b", true},
      {"index.html", false},
      {".quon tmp", false},
      {".quon tmp 123 index.html", false},   // no counter
      {".quon tmp x-1 index.html", false},   // no pid
      {".quon tmp 0-1 index.html", false},   // no process has pid 0
      {".quon tmp 12-3index.html", false},   // no space before the name
      {".quon.json.abc123", false},          // the configuration writer's old form
      {"quon tmp 123-0 index.html", false},  // no leading dot
  };
  for (const auto& c : cases) EXPECT_EQ(AtomicFile::IsTemporaryName(c.name), c.temporary) << c.name;
}

TEST(AtomicFileTest, RemoveLeftoversTakesOnlyDeadWritersFilesInTheWholeTree) {
  const TempDir folder;
  const std::string dead = std::to_string(DeadPid());
  const std::string self = std::to_string(::getpid());
  const auto leftover = folder.Write(".quon tmp " + dead + "-0 index.html", "half");
  const auto nested = folder.Write("http_www.example.net_80/news/.quon tmp " + dead + "-7 a.css", "half");
  const auto live = folder.Write(".quon tmp " + self + "-3 b.html", "being written");
  const auto page = folder.Write("http_www.example.net_80/news/a.css", "kept");
  const auto spaced = folder.Write("notes with spaces.txt", "kept");

  EXPECT_EQ(AtomicFile::RemoveLeftovers(folder.Path()), 2u);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_FALSE(std::filesystem::exists(nested));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(page));
  EXPECT_TRUE(std::filesystem::exists(spaced));
  EXPECT_EQ(AtomicFile::RemoveLeftovers(folder.Path()), 0u);
  EXPECT_EQ(AtomicFile::RemoveLeftovers(folder.Path() / "missing"), 0u);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::File
