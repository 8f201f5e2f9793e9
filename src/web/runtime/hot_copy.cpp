#include "quon/web/runtime/hot_copy.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace Quon::Plenthor::Web::Business {

std::optional<std::int64_t> HotPage::MaxAge(std::chrono::system_clock::time_point now) const {
  std::optional<std::int64_t> maxAge = CacheExpireTime;
  if (Expire) {
    const auto left = std::chrono::floor<std::chrono::seconds>(*Expire - now).count();
    if (left > 0) maxAge = left;
  }
  if (maxAge && *maxAge < 0) maxAge = 0;
  return maxAge;
}

namespace {

HotPage::FileStamp StampOf(const struct stat& status, const std::string& path) {
  HotPage::FileStamp stamp;
  stamp.Path = path;
  stamp.Exists = true;
  stamp.Device = static_cast<std::uint64_t>(status.st_dev);
  stamp.Inode = static_cast<std::uint64_t>(status.st_ino);
  stamp.Size = static_cast<std::uint64_t>(status.st_size);
  stamp.ModifiedNs = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  stamp.ChangedNs = static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
  return stamp;
}

}  // namespace

HotPage::FileStamp HotPage::FileStamp::Of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    FileStamp failed;
    failed.Path = path;
    if (errno != ENOENT && errno != ENOTDIR) {
      // Neither there nor known to be gone: equal to no stamp taken of a file.
      failed.Exists = true;
      failed.Device = ~std::uint64_t{0};
    }
    return failed;
  }
  return StampOf(status, path);
}

HotPage::FileStamp HotPage::FileStamp::OfOpen(int descriptor, const std::string& path) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    FileStamp absent;
    absent.Path = path;
    return absent;
  }
  return StampOf(status, path);
}

bool HotPage::FileStamp::Holds() const { return Of(Path) == *this; }

bool HotPage::Fresh(std::chrono::system_clock::time_point now) const { return Expire && now < *Expire; }

std::string HotPage::BuildHead(unsigned version, bool keepAlive, std::chrono::system_clock::time_point now) const {
  // The fields and their order are those of the workers' answers.
  std::string head = version == 10 ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.1 200 OK\r\n";
  head += "Content-Type: ";
  head += ContentTypeHeader;
  head += "\r\n";
  if (const auto maxAge = MaxAge(now)) {
    head += "Cache-Control: max-age=";
    head += std::to_string(*maxAge);
    head += "\r\n";
  }
  head += "Content-Length: ";
  head += std::to_string(Body ? Body->size() : 0);
  head += "\r\n";
  if (version == 10 && keepAlive) head += "Connection: keep-alive\r\n";
  if (version != 10 && !keepAlive) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

std::shared_ptr<const std::string> HotPage::Head(unsigned version, bool keepAlive,
                                                 std::chrono::system_clock::time_point now) const {
  if (version == 10 || !keepAlive) return std::make_shared<const std::string>(BuildHead(version, keepAlive, now));
  const std::int64_t second = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  const std::lock_guard lock(headMutex_);
  if (second != headSecond_ || head_ == nullptr) {
    head_ = std::make_shared<const std::string>(BuildHead(version, keepAlive, now));
    headSecond_ = second;
  }
  return head_;
}

HotCopy::HotCopy(std::size_t maxBytes) : maxBytes_(maxBytes) {}

std::shared_ptr<const HotPage> HotCopy::Find(const std::string& address) {
  const std::int64_t second =
      std::chrono::floor<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  {
    const std::shared_lock lock(mutex_);
    const auto found = index_.find(address);
    if (found == index_.end()) return nullptr;
    if ((*found->second)->UsedSecond.load(std::memory_order_relaxed) == second) return *found->second;
  }
  const std::lock_guard lock(mutex_);
  const auto found = index_.find(address);
  if (found == index_.end()) return nullptr;
  if (found->second != pages_.begin()) pages_.splice(pages_.begin(), pages_, found->second);
  (*found->second)->UsedSecond.store(second, std::memory_order_relaxed);
  return *found->second;
}

void HotCopy::EraseLocked(List::iterator item) {
  bytes_ -= (*item)->Bytes();
  index_.erase((*item)->Address);
  pages_.erase(item);
}

void HotCopy::Put(std::shared_ptr<const HotPage> page) {
  if (page == nullptr || page->Bytes() > maxBytes_) return;
  const std::lock_guard lock(mutex_);
  if (const auto found = index_.find(page->Address); found != index_.end()) EraseLocked(found->second);
  bytes_ += page->Bytes();
  pages_.push_front(std::move(page));
  index_.emplace(pages_.front()->Address, pages_.begin());
  while (bytes_ > maxBytes_ && !pages_.empty()) EraseLocked(std::prev(pages_.end()));
}

void HotCopy::Drop(const std::string& address, const HotPage* page) {
  const std::lock_guard lock(mutex_);
  const auto found = index_.find(address);
  if (found != index_.end() && found->second->get() == page) EraseLocked(found->second);
}

void HotCopy::Clear() {
  const std::lock_guard lock(mutex_);
  pages_.clear();
  index_.clear();
  bytes_ = 0;
}

std::size_t HotCopy::Bytes() const {
  const std::shared_lock lock(mutex_);
  return bytes_;
}

std::size_t HotCopy::Count() const {
  const std::shared_lock lock(mutex_);
  return index_.size();
}

}  // namespace Quon::Plenthor::Web::Business
