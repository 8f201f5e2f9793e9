#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common {

// A profile (INI) file: "[Section]" lines, then "Key=Value" lines. Section
// and key names are compared ignoring ASCII case; blanks around names and
// values are ignored; lines starting with ";" and other lines are kept as
// they are. Every write reads the file, changes it and replaces it
// atomically (temporary file + fsync + rename, mode 0600), so a reader sees the old or the new
// file. Calls on one file from several threads or processes at once may
// lose one of two concurrent writes; the file is never left half-written.
class INIFile {
 public:
  // Values are read up to this many bytes, cut at a character boundary.
  static constexpr std::size_t MaxValueLength = 255;

  explicit INIFile(std::filesystem::path INIPath);

  const std::filesystem::path& Path() const { return path_; }

  // Sets Key in Section (adding either at the end when missing); creates
  // the file. Throws std::runtime_error when it cannot be written.
  void IniWriteValue(std::string_view Section, std::string_view Key, std::string_view Value) const;
  // The value, "" when the file, section or key is missing.
  std::string IniReadValue(std::string_view Section, std::string_view Key) const;
  // Raw bytes: with a key, its value (as IniReadValue); with an empty key,
  // the section's key names; with an empty section, the section names; names
  // each followed by a NUL byte. At most MaxValueLength bytes.
  std::string IniReadValues(std::string_view section, std::string_view key) const;
  // Removes every section (the file becomes empty).
  void ClearAllSection() const;
  // Removes Section and its keys.
  void ClearSection(std::string_view Section) const;

 private:
  std::filesystem::path path_;
};

}  // namespace Quon::Plenthor::DataAccess::Common
