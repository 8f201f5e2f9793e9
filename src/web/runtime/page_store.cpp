#include "quon/web/runtime/page_store.hpp"

#include "quon/platform/core/ascii.hpp"
#include "quon/platform/file/atomic_file.hpp"
#include "quon/common/md5.hpp"
#include "quon/platform/memcache/memcache_codec.hpp"
#include "quon/platform/memcache/memcache_store.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/web/fast_path.hpp"
#include "quon/platform/web/mime_map.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/hit_road.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"
#include "throttled_log.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Ascii::EqualsIgnoreCase;

using Platform::Text::TextUtil;
using Utilities::CommonHelper;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The media type of a content-type text: before any ";", trimmed, lower case.
std::string MediaType(std::string_view contentType) {
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front()))) type.remove_prefix(1);
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.remove_suffix(1);
  return Platform::Ascii::ToLower(type);
}

// The type a file name's extension gives when the file is served.
std::string ExtensionContentType(const std::string& fileName) {
  const std::string extension = std::filesystem::path(fileName).extension().string();
  if (EqualsIgnoreCase(extension, ".css")) return std::string(UnaccessibleHandler::CssContentType);
  if (EqualsIgnoreCase(extension, ".js")) return std::string(UnaccessibleHandler::JavascriptContentType);
  return std::string(Platform::Web::MimeMap::ForPath(fileName));
}

// Writes `first` and `bytes` to `path` through a temporary file in the same
// folder, synced and renamed into place, readable by all (as the server's
// umask allows). Throws Platform::File::FileError.
void WriteAtomically(const std::filesystem::path& path, std::string_view first, std::string_view bytes) {
  using std::filesystem::perms;
  Platform::File::AtomicFile file(
      path, {.Mode = perms::owner_read | perms::owner_write | perms::group_read | perms::others_read, .Sync = true});
  file.Append(first);
  file.Append(bytes);
  file.Commit();
}

// The bytes of the regular files below `folder`; 0 when it is missing.
std::uint64_t FolderBytes(const std::filesystem::path& folder) noexcept {
  std::uint64_t bytes = 0;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code sizeError;
    if (it->is_regular_file(sizeError)) {
      const std::uintmax_t size = it->file_size(sizeError);
      if (!sizeError) bytes += size;
    }
  }
  return bytes;
}

// The size of `path` when it is a regular file, else 0.
std::uint64_t FileBytes(const std::filesystem::path& path) noexcept {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

Internal::ThrottledLog& FullTreeLog() {
  static Internal::ThrottledLog log;
  return log;
}

}  // namespace

PageStore::PageStore(Platform::Memcache::MemcacheClient& memcache) : memcache_(memcache) {}

std::string PageStore::ContentCacheKey(std::int64_t siteId, const Platform::Uri::Uri& pageUrl) {
  return TextUtil::ReplaceAll(std::string(Constants::SITE_CONTENT_MEMCACHED_KEY), "{0}", std::to_string(siteId)) +
         Common::Crypto::MD5::EncryptString(pageUrl.Text());
}

std::vector<std::string> PageStore::EntryKeys(const std::string& key) {
  return {key, key + std::string(Constants::CONTENT_TYPE_MEMCACHED_KEY_SUFFIX),
          key + std::string(Constants::CONTENT_EXPIRE_MEMCACHED_KEY_SUFFIX), key + std::string(PartsSuffix)};
}

std::string PageStore::PartKey(const std::string& key, std::size_t index) {
  return index == 0 ? key : key + "_" + std::to_string(index);
}

std::optional<PageStore::Parts> PageStore::ParseParts(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  Parts parts;
  const auto number = [](std::string_view digits, std::size_t& value) {
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
  };
  if (!number(text.substr(0, space), parts.Count) || !number(text.substr(space + 1), parts.Bytes)) return std::nullopt;
  if (parts.Count < 2 || parts.Count > 4096) return std::nullopt;
  return parts;
}

void PageStore::JoinParts(Platform::Memcache::MemcacheClient& memcache, const std::string& key,
                          std::vector<std::optional<std::string>>& entries) {
  if (entries.size() < 4 || !entries[3]) return;
  const auto parts = ParseParts(*entries[3]);
  if (!parts || !entries[0]) {
    entries[0].reset();
    return;
  }
  std::vector<std::string> keys;
  for (std::size_t i = 1; i < parts->Count; ++i) keys.push_back(PartKey(key, i));
  auto rest = memcache.GetMany(keys);
  std::string body = std::move(*entries[0]);
  entries[0].reset();
  for (auto& part : rest) {
    if (!part) return;
    body += *part;
  }
  if (body.size() == parts->Bytes) entries[0] = std::move(body);
}

bool PageStore::ServeEntries(std::vector<std::optional<std::string>> entries,
                             std::optional<std::int64_t> cacheExpireTime, std::chrono::system_clock::time_point now,
                             Platform::Web::Response& response) {
  if (entries.size() < 3 || !entries[0] || !entries[1]) return false;
  response.Clear();
  if (!entries[1]->empty()) response.SetContentType(std::move(*entries[1]));
  std::optional<std::chrono::seconds> maxAge;
  if (cacheExpireTime) maxAge = std::chrono::seconds(*cacheExpireTime);
  if (entries[2]) {
    if (const auto expire = Platform::Memcache::MemcacheCodec::DecodeTime(*entries[2])) {
      const auto left = std::chrono::floor<std::chrono::seconds>(*expire - now);
      if (left.count() > 0) maxAge = left;
    }
  }
  response.SetMaxAge(maxAge);
  response.Write(std::move(*entries[0]));  // the read buffer becomes the body
  response.End();
  return true;
}

bool PageStore::ServeFromMemcached(Platform::Memcache::MemcacheClient& memcache, const std::string& key,
                                   std::optional<std::int64_t> cacheExpireTime,
                                   std::chrono::system_clock::time_point now, Platform::Web::Response& response) {
  auto entries = memcache.GetMany(EntryKeys(key));
  JoinParts(memcache, key, entries);
  return ServeEntries(std::move(entries), cacheExpireTime, now, response);
}

bool PageStore::StoreInMemcached(Platform::Memcache::MemcacheClient& memcache, const std::string& key,
                                 const FetchedPage& page, std::optional<std::int64_t> cacheExpireTime,
                                 std::chrono::seconds lifetime, std::chrono::system_clock::time_point now) {
  // memcached counts its item header against the item size: parts stay a
  // little under it.
  const std::size_t largest = memcache.MaxValueBytes();
  const std::size_t partBytes = largest >= Platform::Memcache::kMaxValueBytes && largest < 2 * Platform::Memcache::kMaxValueBytes
                                    ? largest - 64 * 1024
                                    : largest;
  const std::size_t partCount = page.Body.size() <= partBytes ? 1 : (page.Body.size() + partBytes - 1) / partBytes;
  if (partCount > 4096) {
    CommonHelper::LogError("a page of " + std::to_string(page.Body.size()) + " bytes has too many parts to keep (" + key + ")");
    return false;
  }
  const std::string charsetKey = key + std::string(Constants::CONTENT_CHARSET_MEMCACHED_KEY_SUFFIX);
  const std::string expireKey = key + std::string(Constants::CONTENT_EXPIRE_MEMCACHED_KEY_SUFFIX);
  bool companions = memcache.Set(key + std::string(Constants::CONTENT_TYPE_MEMCACHED_KEY_SUFFIX), page.ContentType,
                                 lifetime);
  if (companions && !page.Charset.empty()) {
    companions = memcache.Set(charsetKey, page.Charset, lifetime);
  } else if (companions) {
    memcache.Remove(charsetKey);
  }
  if (companions && cacheExpireTime) {
    const auto expire = std::chrono::floor<std::chrono::seconds>(now) + std::chrono::seconds(*cacheExpireTime);
    companions = memcache.SetTime(expireKey, expire, lifetime);
  } else if (companions) {
    memcache.Remove(expireKey);
  }
  if (!companions) {
    CommonHelper::LogError("the page entries of " + key + " were not kept: memcached refused a companion");
    return false;
  }
  const std::string partsKey = key + std::string(PartsSuffix);
  if (partCount == 1) {
    const bool stored = memcache.Set(key, page.Body, lifetime);
    memcache.Remove(partsKey);
    return stored;
  }
  const std::string_view body = page.Body;
  for (std::size_t i = 1; i < partCount; ++i) {
    if (!memcache.Set(PartKey(key, i), body.substr(i * partBytes, partBytes), lifetime)) {
      CommonHelper::LogError("the page entries of " + key + " were not kept: memcached refused a part");
      return false;
    }
  }
  if (!memcache.Set(key, body.substr(0, partBytes), lifetime)) return false;
  return memcache.Set(partsKey, std::to_string(partCount) + " " + std::to_string(body.size()), lifetime);
}

std::string PageStore::StaticFileContentType(const std::string& fileName) {
  const std::string sidecar = CommonHelper::GetDescriptionFileName(fileName);
  std::error_code error;
  if (!std::filesystem::exists(sidecar, error)) {
    if (error) throw std::runtime_error("cannot read the sidecar " + sidecar + ": " + error.message());
    return ExtensionContentType(fileName);
  }
  std::ifstream file(sidecar, std::ios::binary);
  std::string type((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) throw std::runtime_error("cannot read the sidecar " + sidecar);
  if (type.starts_with(kByteOrderMark)) type.erase(0, kByteOrderMark.size());
  return type;
}

bool PageStore::ServeFromStaticFile(std::string_view pageUrl, std::string_view fileType,
                                    Platform::Web::Response& response) {
  const std::string fileName = CommonHelper::GetFullFileName(pageUrl, fileType);
  if (fileName.empty()) return false;
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) return false;
  std::string contentType = StaticFileContentType(fileName);
  // The open file is the body: the server sends it without reading it in.
  auto file = Platform::Web::FastFile::Open(fileName);
  if (file == nullptr) throw std::runtime_error("cannot read the static file " + fileName);
  response.Clear();
  response.SetContentType(std::move(contentType));
  response.WriteFile(std::move(file));
  response.End();
  return true;
}

bool PageStore::WriteStaticFile(std::string_view pageUrl, std::string_view body, std::string_view fileType,
                                std::string_view contentType) {
  const std::string fileName = CommonHelper::GetFullFileName(pageUrl, fileType);
  if (fileName.empty()) return false;
  const std::filesystem::path path(fileName);
  const std::string folder = path.parent_path().filename().string();
  const bool needsSidecar = folder == Constants::DYNAMIC_FOLDER || folder == Constants::LONG_FOLDER ||
                            MediaType(contentType) != MediaType(ExtensionContentType(fileName));
  const std::string sidecar = CommonHelper::GetDescriptionFileName(fileName);
  try {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) throw std::runtime_error("cannot create " + path.parent_path().string() + ": " + error.message());
    if (needsSidecar) WriteAtomically(sidecar, kByteOrderMark, contentType);
    WriteAtomically(path, {}, body);
    if (!needsSidecar) std::filesystem::remove(sidecar, error);
    return true;
  } catch (const std::exception& failure) {
    CommonHelper::LogError(std::string("the static copy was not kept: ") + failure.what());
    return false;
  }
}

bool PageStore::Serve(const SiteRequest& request, std::optional<std::vector<std::optional<std::string>>> readAhead,
                      Platform::Web::Response& response) const {
  if (!request.Refresh) {
    std::optional<std::int64_t> cacheExpireTime;
    if (request.Setting->CacheExpireTime) cacheExpireTime = *request.Setting->CacheExpireTime;
    const auto now = std::chrono::system_clock::now();
    bool hit = false;
    if (readAhead) {
      JoinParts(memcache_, request.ContentCacheKey, *readAhead);
      hit = ServeEntries(std::move(*readAhead), cacheExpireTime, now, response);
    } else {
      hit = ServeFromMemcached(memcache_, request.ContentCacheKey, cacheExpireTime, now, response);
    }
    if (hit) {
      if (hits_ != nullptr) hits_->Remember(request);
      return true;
    }
  }
  // A refresh renews the static copy as well, so it serves neither copy.
  if (request.Refresh) return false;
  const std::string pageUrl = request.Page.AbsoluteUri();
  if (!ServeFromStaticFile(pageUrl, request.FileType, response)) return false;
  if (hits_ != nullptr) hits_->RememberStatic(request, CommonHelper::GetFullFileName(pageUrl, request.FileType));
  return true;
}

void PageStore::Keep(const SiteRequest& request, FetchedPage& page) const {
  const Entities::CacheObject& cacheObject = *request.Cache;
  if (UnaccessibleHandler::IsNonStaticUrl(*cacheObject.NonStaticUrls(), *request.TargetUri)) return;
  if (UnaccessibleHandler::IsStaticType(*cacheObject.StaticTypes(), page.ContentType)) {
    page.Stored = KeepStaticFile(request, page);
    return;
  }
  std::optional<std::int64_t> cacheExpireTime;
  if (request.Setting->CacheExpireTime) cacheExpireTime = *request.Setting->CacheExpireTime;
  page.Stored = StoreInMemcached(memcache_, request.ContentCacheKey, page, cacheExpireTime,
                                 std::chrono::seconds(Configurations::MemcachedExpireTime()),
                                 std::chrono::system_clock::now());
}

}  // namespace Quon::Plenthor::Web::Business

namespace Quon::Plenthor::Web::Business {

void PageStore::MeasureStaticTree(const std::filesystem::path& staticFolder) const {
  if (staticFolder.empty()) return;
  Platform::File::AtomicFile::RemoveLeftovers(staticFolder);
  std::error_code error;
  const std::lock_guard lock(mutex_);
  for (std::filesystem::directory_iterator it(staticFolder, error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) treeBytes_[it->path().lexically_normal().string()] = FolderBytes(it->path());
  }
}

std::uint64_t& PageStore::CountOf(const std::filesystem::path& siteFolder) const {
  const std::string key = siteFolder.lexically_normal().string();
  const auto found = treeBytes_.find(key);
  if (found != treeBytes_.end()) return found->second;
  return treeBytes_[key] = FolderBytes(siteFolder);
}

std::uint64_t PageStore::StaticTreeBytes(const std::filesystem::path& siteFolder) const {
  const std::lock_guard lock(mutex_);
  return CountOf(siteFolder);
}

bool PageStore::KeepStaticFile(const SiteRequest& request, const FetchedPage& page) const {
  const std::string pageUrl = request.Page.AbsoluteUri();
  const std::string fileName = CommonHelper::GetFullFileName(pageUrl, request.FileType);
  if (fileName.empty()) return false;
  const std::filesystem::path siteFolder = CommonHelper::GetSiteStaticFolder(pageUrl);
  const std::string sidecar = CommonHelper::GetDescriptionFileName(fileName);
  // What the copy adds: its bytes and a sidecar's, less the files it replaces.
  const std::uint64_t before = FileBytes(fileName) + FileBytes(sidecar);
  const std::uint64_t adds = page.Body.size() + kByteOrderMark.size() + page.ContentType.size();
  const std::uint64_t limit = Configurations::StaticFolderMaxBytes();
  {
    const std::lock_guard lock(mutex_);
    const std::uint64_t held = CountOf(siteFolder);
    if (limit != 0 && adds > before && held + (adds - before) > limit) {
      FullTreeLog().Log("the static tree " + siteFolder.string() + " holds " + std::to_string(held) +
                        " bytes and would pass StaticFolderMaxBytes (" + std::to_string(limit) +
                        "): pages are answered, not kept");
      return false;
    }
  }
  const bool kept = WriteStaticFile(pageUrl, page.Body, request.FileType, page.ContentType);
  const std::uint64_t after = FileBytes(fileName) + FileBytes(sidecar);
  const std::lock_guard lock(mutex_);
  std::uint64_t& held = CountOf(siteFolder);
  held = held + after >= before ? held + after - before : 0;
  return kept;
}

}  // namespace Quon::Plenthor::Web::Business
