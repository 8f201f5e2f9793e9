#include "quon/platform/web/fast_path.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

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

FastFile::~FastFile() { ::close(descriptor_); }

}  // namespace Quon::Plenthor::Platform::Web
