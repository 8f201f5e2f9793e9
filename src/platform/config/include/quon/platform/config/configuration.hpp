#pragma once

#include "quon/platform/core/error.hpp"

#include "quon/platform/config/known_keys.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Platform::Config {

// The configuration file's default location, relative to the working folder.
inline constexpr std::string_view kDefaultFile = "etc/quon.json";

// A configuration that cannot be read, parsed or written, an unknown key, a
// value of the wrong type, or a read of a key that the table does not know.
// The message names the key and the file, never a value.
class ConfigError : public Platform::Error {
 public:
  using Platform::Error::Error;
};

// One parsed, checked state of the configuration file. Immutable; shared
// freely between threads. Every reader throws ConfigError when `key` is not
// in the known-key table or is of another type; a key that neither the file
// nor the table's default sets gives nothing.
class Snapshot {
 public:
  // Checks `values` (a JSON object) against the known-key table. Throws
  // ConfigError naming the first unknown key or badly typed value.
  Snapshot(nlohmann::json values, std::filesystem::path folder);

  std::optional<std::string> Text(std::string_view key) const;
  std::optional<std::int64_t> Integer(std::string_view key) const;
  std::optional<bool> Boolean(std::string_view key) const;
  // Absolute and lexically normal: a relative path is taken from Folder().
  std::optional<std::filesystem::path> Path(std::string_view key) const;
  std::optional<std::vector<std::string>> TextList(std::string_view key) const;
  // Any key's value as text: a text as it is, a whole number in decimal,
  // true and false as "True" and "False", anything else as compact JSON.
  std::optional<std::string> TextForm(std::string_view key) const;
  // A whole number, or a text that is one (optional "-" and decimal
  // digits, as written by hand: "3600"); nothing for any other value.
  std::optional<std::int64_t> WholeNumber(std::string_view key) const;
  // The value of an Object or ObjectList key (or any other), or nullptr.
  const nlohmann::json* Json(std::string_view key) const;

  // True when the file sets `key` (defaults aside).
  bool IsSet(std::string_view key) const;

  // The folder of the configuration file.
  const std::filesystem::path& Folder() const { return folder_; }
  // The keys the file sets, as written.
  const nlohmann::json& FileValues() const { return values_; }

 private:
  const nlohmann::json* Find(std::string_view key, KeyType type) const;

  nlohmann::json values_;
  nlohmann::json defaults_;
  std::filesystem::path folder_;
};

// The JSON configuration file, read through a cached snapshot. Current()
// looks at the file at most once a second and reloads it when its inode,
// size or modification time changed; a file that has become unreadable or
// broken keeps the last good snapshot and is reported once per change
// through the reporter. Thread-safe.
class Configuration {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Reads `file` now. Throws ConfigError when it cannot be read, is not a
  // JSON object of at most 1 MiB, or fails the key checks. `clock` paces the
  // once-a-second look at the file (tests pass their own).
  explicit Configuration(std::filesystem::path file, Clock clock = std::chrono::steady_clock::now);

  // The absolute path of the file.
  const std::filesystem::path& File() const { return file_; }

  // The current snapshot (see the class comment).
  std::shared_ptr<const Snapshot> Current();

  // Replaces the whole file with `values` (a JSON object), checked first:
  // written to a temporary file with mode 0600 beside it and renamed over
  // it, so that readers see the old or the new file, never a part. The new
  // snapshot is current when Write returns. Throws ConfigError; on failure
  // the file and the snapshot are unchanged.
  void Write(const nlohmann::json& values);

  // Sets one key (or, with a null `value`, removes it) and writes the file as
  // Write does, keeping every other key as the file holds it now. Throws
  // ConfigError, changing nothing, when the file is currently broken.
  void Set(std::string_view key, nlohmann::json value);

  // Makes the file `file`, which must not exist yet, holding `values` (a
  // JSON object, checked first as Write checks it): written to a temporary
  // file with mode 0600 in the same folder, synced, then linked into place,
  // so that readers never see a part and of two creators exactly one
  // succeeds. The folder must exist. Throws ConfigError naming the file (not
  // a value) when the values fail the key checks, the file exists already
  // or cannot be written; nothing is left behind then.
  static void Create(const std::filesystem::path& file, const nlohmann::json& values);

  // The process-wide configuration: installed once by the application at
  // start-up (or by tests); nullptr until then.
  static void Install(std::shared_ptr<Configuration> configuration);
  static std::shared_ptr<Configuration> Process();

  // Process()->Current(), or nullptr when none is installed: what every
  // settings reader of the system reads a value from, on each read, so a
  // changed file reaches them all within a second.
  static std::shared_ptr<const Snapshot> ProcessSnapshot();

  // A number that grows whenever any configuration's current snapshot is
  // replaced (a reload, Write, Set) or another configuration is installed,
  // after the new one is current. Lock-free; it does not look at the file
  // (Current does, once a second).
  static std::uint64_t Changes();

  // Receives one line for every reload that failed (the last good snapshot
  // stays) and for every changed key that takes effect only after a restart.
  // The application wires this to its log; until then nothing is reported.
  static void SetReporter(std::function<void(std::string_view message)> reporter);

 private:
  struct FileStamp {
    std::uintmax_t Inode = 0;
    std::uintmax_t Size = 0;
    std::int64_t ModifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
  };

  std::shared_ptr<const Snapshot> Load(FileStamp& stamp) const;
  void Refresh(std::vector<std::string>& reports);
  void WriteFile(const nlohmann::json& values);
  static void Report(const std::string& message);

  const std::filesystem::path file_;
  const Clock clock_;
  std::mutex writeMutex_;  // one Write or Set at a time
  std::mutex mutex_;       // the fields below
  std::shared_ptr<const Snapshot> current_;
  FileStamp loaded_;
  std::optional<FileStamp> failed_;  // the state last reported as broken
  std::chrono::steady_clock::time_point lastLook_;
};

}  // namespace Quon::Plenthor::Platform::Config
