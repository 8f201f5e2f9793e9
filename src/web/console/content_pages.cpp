#include "content_pages.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include "quon/platform/crypto/digest.hpp"
#include "quon/platform/crypto/random_bytes.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/rules/constants.hpp"
#include "quon/web/runtime/configurations.hpp"
#include "quon/web/runtime/upload_files.hpp"

namespace Quon::Plenthor::Web::Management {

using Platform::Sql::DbType;
using Platform::Sql::Parameter;
using Platform::Sql::ParameterDirection;

LocalTime LocalTime::Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm parts{};
  ::localtime_r(&seconds, &parts);
  const auto millisecond =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
          static_cast<int>(millisecond < 0 ? millisecond + 1000 : millisecond)};
}

std::optional<std::string> ThumbnailExtension(std::string_view postedName) {
  const std::size_t dot = postedName.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension(postedName.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto& types = RulesEngine::Constants::ImageTypes;
  if (extension == "svg" || std::find(types.begin(), types.end(), extension) == types.end()) return std::nullopt;
  return extension;
}

std::string ThumbnailDateText(const LocalTime& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", time.Year, time.Month, time.Day);
  return text;
}

std::string ThumbnailFileName(const LocalTime& time, std::string_view extension) {
  return std::to_string(time.Hour) + std::to_string(time.Minute) + std::to_string(time.Second) +
         std::to_string(time.Millisecond) + "." + std::string(extension);
}

std::string SaveThumbnail(std::string_view bytes, std::string_view extension, const LocalTime& time) {
  const std::string uploadFolder = Business::Configurations::UploadFolder();
  if (uploadFolder.empty()) {
    throw std::runtime_error("configuration key \"" + std::string(Business::Configurations::UploadFolderKey) +
                             "\" is empty: thumbnails cannot be saved");
  }
  const std::string date = ThumbnailDateText(time);
  const std::string name = ThumbnailFileName(time, extension);
  const std::filesystem::path folder = Business::UploadFiles::FolderOf(uploadFolder) / date;
  std::filesystem::create_directories(folder);
  // Written beside the target, then renamed over it: a reader sees the old
  // picture or the new one, never a part.
  const std::filesystem::path target = folder / name;
  const std::filesystem::path temporary =
      folder / ("." + name + "." + Platform::Crypto::ToHex(Platform::Crypto::RandomBytes(8)) + ".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write the thumbnail " + temporary.string());
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool closed = ::close(fd) == 0;
  if (written != bytes.size() || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw std::runtime_error("cannot write the thumbnail " + target.string());
  }
  return uploadFolder + date + "/" + name;
}

std::vector<std::string> WordFileLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!Platform::Text::TextUtil::Trim(line).empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

DataAccess::Utility::ParameterArray IntParameters(
    std::initializer_list<std::pair<std::string_view, std::int64_t>> values) {
  DataAccess::Utility::ParameterArray parameters;
  for (const auto& [name, value] : values) {
    parameters.push_back(Parameter{std::string(name), DbType::Int, 0, ParameterDirection::Input, value});
  }
  return parameters;
}

Json& StateObject(PageContext& page) {
  Json& state = page.View().State();
  if (!state.is_object()) state = Json::object();
  return state;
}

std::optional<int> HeldInt(PageContext& page, std::string_view key) {
  const Json& state = StateObject(page);
  const auto found = state.find(std::string(key));
  if (found == state.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<int>();
}

void Hold(PageContext& page, std::string_view key, std::optional<int> value) {
  Json& state = StateObject(page);
  if (value) state[std::string(key)] = *value;
  else state.erase(std::string(key));
}

int ArgumentId(const std::string& argument) {
  const auto id = ParseInt32(argument);
  if (!id) throw Platform::Web::HttpError(400, "400 Bad Request", "an event argument that is no integer");
  return *id;
}

Json Pager(int pageIndex, int rowCount, std::string_view event) {
  const int pages = (rowCount + kGridPageSize - 1) / kGridPageSize;
  Json list = Json::array();
  for (int i = 0; i < pages; ++i) {
    list.push_back(Json{{"number", i + 1}, {"event", std::string(event) + ":" + std::to_string(i)}, {"current", i == pageIndex}});
  }
  return Json{{"pages", std::move(list)}, {"paged", pages > 1}};
}

void MountContentPages(Services& services, Platform::Web::Router& router) {
  const auto map = [&](std::string_view route, void (*serve)(Services&, RequestContext&, Platform::Web::Response&)) {
    router.Map(std::string(route), [&services, serve](RequestContext& request, Platform::Web::Response& response) {
      serve(services, request, response);
    });
  };
  map(Routes::Article, &ServeArticle);
  map(Routes::ArticleList, &ServeArticleList);
  map(Routes::ArticleCategories, &ServeArticleCategories);
  map(Routes::ArticleTemplates, &ServeArticleTemplates);
  map(Routes::Billboards, &ServeBillboards);
  map(Routes::TitleVocabulary, &ServeTitleVocabulary);
}

}  // namespace Quon::Plenthor::Web::Management
