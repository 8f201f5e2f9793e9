#include "quon/web/runtime/upload_files.hpp"

#include "quon/platform/uri/uri.hpp"
#include "quon/platform/web/fast_path.hpp"
#include "quon/platform/web/mime_map.hpp"
#include "quon/web/runtime/configurations.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Quon::Plenthor::Web::Business {
namespace {

std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

// RFC 3986 section 5.2.4 on an absolute path: "." and ".." segments go, a
// ".." taking the segment before it; a final "." or ".." leaves a "/".
std::string WithoutDotSegments(std::string_view path) {
  std::vector<std::string_view> out;
  const auto segments = Segments(path.substr(1));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string_view segment = segments[i];
    const bool last = i + 1 == segments.size();
    if (segment == "." || segment == "..") {
      if (segment == ".." && !out.empty()) out.pop_back();
      if (last) out.push_back("");
      continue;
    }
    out.push_back(segment);
  }
  std::string result;
  for (const auto segment : out) {
    result += '/';
    result += segment;
  }
  return result.empty() ? "/" : result;
}

void NotFound(Platform::Web::Response& response) {
  response.Clear();
  response.SetStatus(404);
  response.SetContentType("text/plain");
  response.SetCharset("utf-8");
  response.SetHeader("X-Content-Type-Options", "nosniff");
  response.Write("404 Not Found");
  response.End();
}

}  // namespace

std::filesystem::path UploadFiles::FolderOf(std::string_view uploadFolder) {
  std::filesystem::path folder = Configurations::DataFolder();
  for (const auto segment : Segments(uploadFolder)) {
    if (!segment.empty()) folder /= std::string(segment);
  }
  return folder;
}

UploadFiles::Lookup UploadFiles::Find(std::string_view rawPath, std::string_view uploadFolder) {
  Lookup lookup;
  if (uploadFolder.empty() || rawPath.empty() || rawPath.front() != '/') return lookup;
  const std::string path = WithoutDotSegments(rawPath);
  if (!path.starts_with(uploadFolder)) return lookup;
  lookup.Under = true;
  std::string relative;
  for (const auto segment : Segments(std::string_view(path).substr(uploadFolder.size()))) {
    const std::string name = Platform::Uri::Uri::UnescapeDataString(segment);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      return lookup;
    }
    relative += (relative.empty() ? "" : "/") + name;
  }
  lookup.RelativePath = std::move(relative);
  return lookup;
}

bool UploadFiles::Serve(const Platform::Web::RequestContext& context, Platform::Web::Response& response) {
  std::string uploadFolder;
  try {
    uploadFolder = Configurations::UploadFolder();
  } catch (const std::exception&) {
    return false;  // no usable folder: nothing is served from one
  }
  const Lookup lookup = Find(context.RawPath(), uploadFolder);
  if (!lookup.Under) return false;
  if (!lookup.RelativePath || (context.Method() != "GET")) {
    NotFound(response);
    return true;
  }
  const std::string_view type = Platform::Web::MimeMap::ForPath(*lookup.RelativePath);
  if (!type.starts_with("image/")) {
    NotFound(response);
    return true;
  }
  const std::filesystem::path file = FolderOf(uploadFolder) / *lookup.RelativePath;
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    NotFound(response);
    return true;
  }
  const auto opened = Platform::Web::FastFile::Open(file.string());
  if (!opened) {
    NotFound(response);
    return true;
  }
  response.Clear();
  response.SetContentType(std::string(type));
  response.SetHeader("X-Content-Type-Options", "nosniff");
  response.SetHeader("Content-Security-Policy", "sandbox");
  response.SetHeader("Cache-Control", "no-cache");
  response.WriteFile(opened);
  response.End();
  return true;
}

}  // namespace Quon::Plenthor::Web::Business
