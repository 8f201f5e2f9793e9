#include "quon/platform/config/configuration.hpp"

#include "quon/platform/file/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Quon::Plenthor::Platform::Config {
namespace {

// A configuration file larger than this is refused: 1 MiB.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

std::string Quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

std::string_view TypeName(KeyType type) {
  switch (type) {
    case KeyType::Text:
      return "a text";
    case KeyType::Integer:
      return "a whole number";
    case KeyType::Boolean:
      return "true or false";
    case KeyType::Path:
      return "a path text";
    case KeyType::TextList:
      return "a list of texts";
    case KeyType::Object:
      return "an object";
    case KeyType::ObjectList:
      return "a list of objects";
    case KeyType::Any:
      return "a value";
  }
  return "a value";
}

bool HasType(const nlohmann::json& value, KeyType type) {
  auto all = [&](auto test) {
    if (!value.is_array()) return false;
    for (const auto& item : value) {
      if (!test(item)) return false;
    }
    return true;
  };
  switch (type) {
    case KeyType::Text:
    case KeyType::Path:
      return value.is_string();
    case KeyType::Integer:
      return value.is_number_integer();
    case KeyType::Boolean:
      return value.is_boolean();
    case KeyType::TextList:
      return all([](const nlohmann::json& item) { return item.is_string(); });
    case KeyType::Object:
      return value.is_object();
    case KeyType::ObjectList:
      return all([](const nlohmann::json& item) { return item.is_object(); });
    case KeyType::Any:
      return true;
  }
  return false;
}

std::atomic<std::uint64_t>& ChangeCount() {
  static std::atomic<std::uint64_t> count{0};
  return count;
}

std::mutex& ProcessMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<Configuration>& ProcessSlot() {
  static std::shared_ptr<Configuration> slot;
  return slot;
}

std::function<void(std::string_view)>& ReporterSlot() {
  static std::function<void(std::string_view)> reporter;
  return reporter;
}

}  // namespace

Snapshot::Snapshot(nlohmann::json values, std::filesystem::path folder)
    : values_(std::move(values)), defaults_(nlohmann::json::object()), folder_(std::move(folder)) {
  if (!values_.is_object()) throw ConfigError("the configuration must be a JSON object");
  for (const auto& [name, value] : values_.items()) {
    const KeyDefinition* key = FindKnownKey(name);
    if (key == nullptr) throw ConfigError("unknown configuration key " + Quoted(name));
    if (!HasType(value, key->Type)) {
      throw ConfigError("configuration key " + Quoted(name) + " must be " + std::string(TypeName(key->Type)));
    }
  }
  for (const KeyDefinition& key : KnownKeys()) {
    if (!key.Default.empty()) defaults_[std::string(key.Name)] = nlohmann::json::parse(key.Default);
  }
}

const nlohmann::json* Snapshot::Find(std::string_view name, KeyType type) const {
  const KeyDefinition* key = FindKnownKey(name);
  if (key == nullptr) throw ConfigError("unknown configuration key " + Quoted(name));
  if (key->Type != type) {
    throw ConfigError("configuration key " + Quoted(name) + " is " + std::string(TypeName(key->Type)));
  }
  return Json(name);
}

const nlohmann::json* Snapshot::Json(std::string_view name) const {
  if (FindKnownKey(name) == nullptr) throw ConfigError("unknown configuration key " + Quoted(name));
  const std::string key(name);
  if (const auto it = values_.find(key); it != values_.end()) return &*it;
  if (const auto it = defaults_.find(key); it != defaults_.end()) return &*it;
  return nullptr;
}

bool Snapshot::IsSet(std::string_view key) const {
  if (FindKnownKey(key) == nullptr) throw ConfigError("unknown configuration key " + Quoted(key));
  return values_.contains(std::string(key));
}

std::optional<std::string> Snapshot::Text(std::string_view key) const {
  if (const auto* value = Find(key, KeyType::Text)) return value->get<std::string>();
  return std::nullopt;
}

std::optional<std::int64_t> Snapshot::Integer(std::string_view key) const {
  if (const auto* value = Find(key, KeyType::Integer)) return value->get<std::int64_t>();
  return std::nullopt;
}

std::optional<bool> Snapshot::Boolean(std::string_view key) const {
  if (const auto* value = Find(key, KeyType::Boolean)) return value->get<bool>();
  return std::nullopt;
}

std::optional<std::filesystem::path> Snapshot::Path(std::string_view key) const {
  const auto* value = Find(key, KeyType::Path);
  if (value == nullptr) return std::nullopt;
  const std::filesystem::path path(value->get<std::string>());
  return (path.is_absolute() ? path : folder_ / path).lexically_normal();
}

std::optional<std::vector<std::string>> Snapshot::TextList(std::string_view key) const {
  if (const auto* value = Find(key, KeyType::TextList)) return value->get<std::vector<std::string>>();
  return std::nullopt;
}

std::optional<std::string> Snapshot::TextForm(std::string_view key) const {
  const nlohmann::json* value = Json(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>() ? "True" : "False";
  return value->dump();
}

std::optional<std::int64_t> Snapshot::WholeNumber(std::string_view key) const {
  const nlohmann::json* value = Json(key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_integer()) {
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
      return std::nullopt;
    }
    return value->get<std::int64_t>();
  }
  if (!value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

Configuration::Configuration(std::filesystem::path file, Clock clock)
    : file_(std::filesystem::absolute(file).lexically_normal()), clock_(std::move(clock)) {
  current_ = Load(loaded_);
  lastLook_ = clock_();
}

std::shared_ptr<const Snapshot> Configuration::Load(FileStamp& stamp) const {
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ConfigError("cannot read configuration file " + file_.string() + ": " + std::strerror(errno));
  struct stat info {};
  std::string text;
  bool ok = ::fstat(fd, &info) == 0 && static_cast<std::uintmax_t>(info.st_size) <= kMaxFileBytes;
  if (ok) {
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (ok && done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  if (!ok) throw ConfigError("cannot read configuration file " + file_.string() + " (at most 1 MiB)");
  stamp = FileStamp{static_cast<std::uintmax_t>(info.st_ino), static_cast<std::uintmax_t>(info.st_size),
                    static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
  nlohmann::json values = nlohmann::json::parse(text, nullptr, false);
  if (values.is_discarded()) throw ConfigError("configuration file " + file_.string() + " is not valid JSON");
  try {
    return std::make_shared<const Snapshot>(std::move(values), file_.parent_path());
  } catch (const ConfigError& e) {
    throw ConfigError(std::string(e.what()) + " in " + file_.string());
  }
}

void Configuration::Refresh(std::vector<std::string>& reports) {
  struct stat info {};
  std::optional<FileStamp> now;
  if (::stat(file_.c_str(), &info) == 0) {
    now = FileStamp{static_cast<std::uintmax_t>(info.st_ino), static_cast<std::uintmax_t>(info.st_size),
                    static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    if (*now == loaded_) return;
  }
  if (failed_ && now == failed_) return;  // already reported
  try {
    FileStamp stamp;
    std::shared_ptr<const Snapshot> next = Load(stamp);
    for (const KeyDefinition& key : KnownKeys()) {
      const auto* before = current_->Json(key.Name);
      const auto* after = next->Json(key.Name);
      const bool changed = (before == nullptr) != (after == nullptr) || (before != nullptr && *before != *after);
      if (key.RestartOnly && changed) {
        reports.push_back("configuration key " + Quoted(key.Name) + " changed in " + file_.string() +
                          "; it takes effect after a restart");
      }
    }
    current_ = std::move(next);
    loaded_ = stamp;
    failed_.reset();
    ChangeCount().fetch_add(1, std::memory_order_acq_rel);
  } catch (const std::exception& e) {
    failed_ = now.value_or(FileStamp{});
    reports.push_back(std::string(e.what()) + "; keeping the last good configuration");
  }
}

std::shared_ptr<const Snapshot> Configuration::Current() {
  std::vector<std::string> reports;
  std::shared_ptr<const Snapshot> current;
  {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    if (now - lastLook_ >= std::chrono::seconds(1)) {
      lastLook_ = now;
      Refresh(reports);
    }
    current = current_;
  }
  for (const std::string& report : reports) Report(report);  // outside the lock
  return current;
}

void Configuration::Write(const nlohmann::json& values) {
  std::lock_guard lock(writeMutex_);
  WriteFile(values);
}

void Configuration::WriteFile(const nlohmann::json& values) {
  // Check before touching the disk.
  const Snapshot checked(values, file_.parent_path());
  const std::string text = values.dump(2) + "\n";
  std::lock_guard lock(mutex_);
  try {
    // Mode 0600, file and folder synced.
    File::AtomicFile::Write(file_, text);
  } catch (const File::FileError& e) {
    throw ConfigError(std::string("configuration file not written: ") + e.what());
  }
  FileStamp stamp;
  current_ = Load(stamp);
  loaded_ = stamp;
  failed_.reset();
  lastLook_ = clock_();
  ChangeCount().fetch_add(1, std::memory_order_acq_rel);
}

void Configuration::Set(std::string_view key, nlohmann::json value) {
  if (FindKnownKey(key) == nullptr) throw ConfigError("unknown configuration key " + Quoted(key));
  std::lock_guard lock(writeMutex_);
  // The file as it is now, not the snapshot, which may be up to a second old;
  // a broken file is not overwritten.
  FileStamp stamp;
  nlohmann::json values = Load(stamp)->FileValues();
  if (value.is_null()) {
    values.erase(std::string(key));
  } else {
    values[std::string(key)] = std::move(value);
  }
  WriteFile(values);
}

void Configuration::Create(const std::filesystem::path& file, const nlohmann::json& values) {
  const std::filesystem::path path = std::filesystem::absolute(file).lexically_normal();
  const Snapshot checked(values, path.parent_path());
  const std::string text = values.dump(2) + "\n";
  const std::filesystem::path temporary =
      path.parent_path() / (".quon tmp " + std::to_string(::getpid()) + " " + path.filename().string());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw ConfigError("configuration file " + path.string() + " not created: " + std::strerror(errno));
  }
  bool written = ::fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  written = written && ::fsync(fd) == 0;
  ::close(fd);
  // link() never replaces: a file made meanwhile by someone else stays.
  const int linked = written ? ::link(temporary.c_str(), path.c_str()) : -1;
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (!written) throw ConfigError("configuration file " + path.string() + " not created: cannot write");
  if (linked != 0) {
    throw ConfigError("configuration file " + path.string() +
                      (linkError == EEXIST ? " exists already" : " not created: " + std::string(std::strerror(linkError))));
  }
  const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

void Configuration::Install(std::shared_ptr<Configuration> configuration) {
  std::lock_guard lock(ProcessMutex());
  ProcessSlot() = std::move(configuration);
  ChangeCount().fetch_add(1, std::memory_order_acq_rel);
}

std::shared_ptr<Configuration> Configuration::Process() {
  std::lock_guard lock(ProcessMutex());
  return ProcessSlot();
}

std::shared_ptr<const Snapshot> Configuration::ProcessSnapshot() {
  const std::shared_ptr<Configuration> configuration = Process();
  return configuration != nullptr ? configuration->Current() : nullptr;
}

std::uint64_t Configuration::Changes() { return ChangeCount().load(std::memory_order_acquire); }

void Configuration::SetReporter(std::function<void(std::string_view)> reporter) {
  std::lock_guard lock(ProcessMutex());
  ReporterSlot() = std::move(reporter);
}

void Configuration::Report(const std::string& message) {
  std::function<void(std::string_view)> reporter;
  {
    std::lock_guard lock(ProcessMutex());
    reporter = ReporterSlot();
  }
  if (reporter) reporter(message);
}

}  // namespace Quon::Plenthor::Platform::Config
