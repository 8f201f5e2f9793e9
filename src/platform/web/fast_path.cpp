#include "quon/platform/web/fast_path.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace Quon::Plenthor::Platform::Web {

std::shared_ptr<const FastFile> FastFile::Of(std::string_view bytes) {
  const int descriptor = ::memfd_create("quon-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (descriptor < 0) return nullptr;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(descriptor);
      return nullptr;
    }
    written += static_cast<std::size_t>(n);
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
    const ssize_t n = ::pread(descriptor_, bytes.data() + done, size_ - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("a body file could not be read");
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

FastFile::~FastFile() { ::close(descriptor_); }

}  // namespace Quon::Plenthor::Platform::Web
