/*
 * Keeps a body in a file descriptor of known size, to be read back whole or handed to the kernel
 * for sending. Of fills a new unnamed file, on disk if it can and in memory otherwise, while Open
 * takes an existing one. The FastFile owns its descriptor until destroyed.
 */
#include "quon/platform/web/fast_path.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace Quon::Plenthor::Platform::Web {

namespace {

// Writes all of `bytes` to `descriptor`; false on failure.
bool WriteAll(int descriptor, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take only part: if 4 of 10 bytes go, the next round starts at byte 4 with 6
    // left.
    const ssize_t n = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// An unnamed regular file in the temporary folder ($TMPDIR, else /tmp), or
// -1. The kernel sends a disk file's pages in large batches where an
// in-memory file goes page by page.
int UnnamedFile() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  int descriptor = -1;
  do {
    descriptor = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace

std::shared_ptr<const FastFile> FastFile::Of(std::string_view bytes) {
  if (const int descriptor = UnnamedFile(); descriptor >= 0) {
    if (WriteAll(descriptor, bytes)) return std::shared_ptr<const FastFile>(new FastFile(descriptor, bytes.size()));
    ::close(descriptor);  // a full disk, say: memory instead
  }
  // MFD_ALLOW_SEALING lets the seals below be added; they follow the writing, which F_SEAL_WRITE
  // would refuse.
  const int descriptor = ::memfd_create("quon-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (descriptor < 0) return nullptr;
  if (!WriteAll(descriptor, bytes)) {
    ::close(descriptor);
    return nullptr;
  }
  ::fcntl(descriptor, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return std::shared_ptr<const FastFile>(new FastFile(descriptor, bytes.size()));
}

std::shared_ptr<const FastFile> FastFile::Open(const std::string& path) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  // Asking the descriptor, not the path, ties type and size to the file just opened. A directory
  // also opens read-only and is refused here.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return nullptr;
  }
  return std::shared_ptr<const FastFile>(new FastFile(descriptor, static_cast<std::size_t>(status.st_size)));
}

std::string FastFile::Read() const {
  std::string bytes(size_, '\0');
  std::size_t done = 0;
  while (done < size_) {
    // pread takes its own offset, so the descriptor's shared position stays put.
    const ssize_t n = ::pread(descriptor_, bytes.data() + done, size_ - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file now ends before size_, the length noted at creation.
    if (n <= 0) throw std::runtime_error("a body file could not be read");
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

FastFile::~FastFile() { ::close(descriptor_); }

}  // namespace Quon::Plenthor::Platform::Web
