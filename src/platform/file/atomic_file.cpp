/*
 * Replaces a whole file in one step: a writer fills a temporary file beside the destination, then
 * renames it over the destination. The constructor creates that file, Append adds to it, and
 * Commit or Discard ends the writer by setting done_, after which Append and Commit throw. When
 * writing, syncing, closing or renaming fails, the temporary file is removed before the exception
 * is thrown. The temporary name carries the writer's pid, by which RemoveLeftovers tells files of
 * ended processes from those in use.
 */
#include "quon/platform/file/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

namespace Quon::Plenthor::Platform::File {
namespace {

constexpr std::string_view kPrefix = ".quon tmp ";
constexpr std::size_t kNameBytes = 100;

std::string Reason(int error) { return std::strerror(error); }

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int error) {
  throw FileError("cannot " + what + " " + path.string() + ": " + Reason(error));
}

// The writer's pid in a temporary name, or 0 when the name is not one.
pid_t WriterOf(std::string_view name) {
  if (!name.starts_with(kPrefix)) return 0;
  name.remove_prefix(kPrefix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // The end is tested before *end is read, since the name is a view without a terminator. ".quon
  // tmp 41-7 a.txt" passes with pid 41, and the counter 7 is checked next.
  if (error != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '-') return 0;
  name.remove_prefix(static_cast<std::size_t>(end - name.data()) + 1);
  unsigned long counter = 0;
  const auto [end2, error2] = std::from_chars(name.data(), name.data() + name.size(), counter);
  if (error2 != std::errc() || end2 == name.data() || end2 == name.data() + name.size() || *end2 != ' ') return 0;
  return pid;
}

// Signal 0 only tests whether the process exists. An error other than ESRCH, such as EPERM for
// another user's process, counts as running, so its file is kept.
bool IsRunning(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH; }

void SyncFolder(const std::filesystem::path& folder) noexcept {
  // A destination without a folder part has an empty parent path, which means the current folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path destination, AtomicFileOptions options)
    : destination_(std::move(destination)), options_(options) {
  static std::atomic<unsigned long> counter{0};
  // Cutting the name leaves room for the prefix, pid and counter within the usual limit of 255
  // bytes for a file name.
  const std::string name = destination_.filename().string().substr(0, kNameBytes);
  const auto mode = static_cast<mode_t>(options_.Mode & std::filesystem::perms::mask);
  while (true) {
    temporary_ = destination_.parent_path() / (std::string(kPrefix) + std::to_string(::getpid()) + "-" +
                                                std::to_string(counter.fetch_add(1)) + " " + name);
    // O_EXCL makes an existing file an error (EEXIST) instead of opening it, so two writers never
    // share a temporary file.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) break;
    if (errno != EEXIST) Fail("create a temporary file for", destination_, errno);
    // A leftover of an earlier process with this pid: take the next number.
  }
  // open takes the umask's bits out of the mode; fchmod sets it exactly.
  if (::fchmod(fd_, mode) != 0) {
    // Saved because close and unlink may overwrite errno. Discard is called here since the
    // destructor does not run when a constructor throws.
    const int error = errno;
    Discard();
    Fail("set the mode of", temporary_, error);
  }
}

AtomicFile::~AtomicFile() {
  if (!done_) Discard();
}

void AtomicFile::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
  done_ = true;
}

void AtomicFile::Append(std::string_view bytes) {
  if (done_) throw FileError("cannot write " + destination_.string() + ": the file was already committed or dropped");
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO is reported for it.
      const int error = n < 0 ? errno : EIO;
      Discard();
      Fail("write", destination_, error);
    }
    // A write may take only part of the bytes: if 4 of 10 went out, the loop goes on with the
    // other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void AtomicFile::Commit() {
  if (done_) throw FileError("cannot replace " + destination_.string() + ": the file was already committed or dropped");
  if (options_.Sync && ::fsync(fd_) != 0) {
    const int error = errno;
    Discard();
    Fail("sync", destination_, error);
  }
  // Closed before the rename, because close can still report a failed write. fd_ is cleared even
  // on failure, so that Discard does not close the number again.
  const int closed = ::close(fd_);
  const int closeError = errno;
  fd_ = -1;
  if (closed != 0) {
    Discard();
    Fail("write", destination_, closeError);
  }
  if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
    const int error = errno;
    Discard();
    Fail("rename into", destination_, error);
  }
  // From here the destructor leaves the temporary name alone; it now belongs to the destination.
  done_ = true;
  if (options_.Sync) SyncFolder(destination_.parent_path());
}

void AtomicFile::Write(const std::filesystem::path& destination, std::string_view bytes, AtomicFileOptions options) {
  AtomicFile file(destination, options);
  file.Append(bytes);
  file.Commit();
}

bool AtomicFile::IsTemporaryName(std::string_view fileName) { return WriterOf(fileName) != 0; }

std::size_t AtomicFile::RemoveLeftovers(const std::filesystem::path& folder) noexcept {
  std::size_t removed = 0;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                   error);
  for (const std::filesystem::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    // An exception leaving this noexcept function would end the process, so each entry has its own
    // try block.
    try {
      const std::string name = it->path().filename().string();
      const pid_t writer = WriterOf(name);
      if (writer == 0 || IsRunning(writer)) continue;
      std::error_code ignored;
      if (it->is_regular_file(ignored) && std::filesystem::remove(it->path(), ignored)) ++removed;
    } catch (...) {
      // An entry that cannot be read (its name, its type) is skipped.
    }
  }
  return removed;
}

}  // namespace Quon::Plenthor::Platform::File
