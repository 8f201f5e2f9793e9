#pragma once

#include "quon/platform/core/error.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::File {

// A file that could not be written, synced or renamed into place. The
// message names the path and the system's reason, never the content.
class FileError : public Platform::Error {
 public:
  using Platform::Error::Error;
};

struct AtomicFileOptions {
  // Permission bits of the new file, set exactly (the umask does not apply).
  // Owner read and write (0600) unless set.
  std::filesystem::perms Mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  // fsync of the file before the rename and of its folder after it, so that
  // after a crash the path holds the old or the new bytes, never a part or
  // an empty file. On unless set; callers whose files can be made again may
  // skip it.
  bool Sync = true;
};

// A whole-file write that readers never see half done: the bytes go to a
// temporary file in the destination's folder, which Commit renames over the
// destination. Until then the destination is unchanged; a writer that is
// dropped without Commit (or whose Commit fails) removes its temporary file.
//
// Temporary files are named ".quon tmp <pid>-<n> <name>" (<name> the
// destination's name cut to 100 bytes): the space never occurs in a file
// name the system stores (addresses escape it, configuration names have
// none), so a temporary file never collides with a real one and a killed
// writer's leftovers are recognised (RemoveLeftovers).
//
// One object belongs to one thread; any number of writers may run at once,
// also on the same destination (the last rename wins).
class AtomicFile {
 public:
  // Creates the temporary file beside `destination`. Throws FileError when
  // it cannot be created (the folder must exist).
  explicit AtomicFile(std::filesystem::path destination, AtomicFileOptions options = {});
  // Removes the temporary file unless Commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends `bytes` to the temporary file. Throws FileError (a full disk);
  // the destination is unchanged.
  void Append(std::string_view bytes);

  // Syncs (see AtomicFileOptions::Sync) and renames the temporary file over
  // the destination. Throws FileError, with the temporary file removed and
  // the destination unchanged, when the sync or the rename fails. Once the
  // rename is done, a failing fsync of the folder is not reported: the new
  // file is in place.
  void Commit();

  const std::filesystem::path& Destination() const { return destination_; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }

  // Writes `bytes` as the whole new content of `destination` (one writer,
  // Append, Commit). Throws FileError; the destination is then unchanged
  // and no temporary file is left.
  static void Write(const std::filesystem::path& destination, std::string_view bytes, AtomicFileOptions options = {});

  // True for a name of the temporary-file form above.
  static bool IsTemporaryName(std::string_view fileName);

  // Removes the temporary files that writers of processes no longer running
  // left in `folder` and every folder below it (a killed writer's); files of
  // running processes (this one included) stay. Returns how many were
  // removed. Entries that cannot be read or removed are skipped; a missing
  // folder holds none. Never throws.
  static std::size_t RemoveLeftovers(const std::filesystem::path& folder) noexcept;

 private:
  void Discard() noexcept;

  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  AtomicFileOptions options_;
  int fd_ = -1;
  bool done_ = false;
};

}  // namespace Quon::Plenthor::Platform::File
