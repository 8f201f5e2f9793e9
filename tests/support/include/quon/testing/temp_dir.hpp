#pragma once

#include <filesystem>
#include <string>

namespace Quon::Plenthor::Testing {

// A fresh folder under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Writes `content` to `name` inside the folder and returns its full path.
  std::filesystem::path Write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file; "" if it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace Quon::Plenthor::Testing
