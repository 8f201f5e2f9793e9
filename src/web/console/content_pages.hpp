#pragma once

// The content pages (articles, article categories and templates, keyword
// boards, the title vocabulary) and the steps of theirs that the tests call
// directly. Private to the console library.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console_pages.hpp"
#include "quon/data/utility/parameter_array.hpp"

namespace Quon::Plenthor::Web::Management {

// A local time to the millisecond (what names a thumbnail).
struct LocalTime {
  int Year = 1, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  static LocalTime Now();
};

// The extension of a posted picture's file name as it is stored (lower
// case, the text after the last "."), or nothing when the picture is
// refused: a name without ".", an extension that is no picture type, and
// "svg" (a drawing that may hold script, served from the console's own
// hosts).
std::optional<std::string> ThumbnailExtension(std::string_view postedName);

// The thumbnail's folder text of `time`: "YYYYMMDD".
std::string ThumbnailDateText(const LocalTime& time);
// The thumbnail's file name: hour, minute, second and millisecond in
// decimal without leading zeros, run together, then "." and `extension`.
std::string ThumbnailFileName(const LocalTime& time, std::string_view extension);

// Stores `bytes` as the thumbnail of `time` with `extension` below the
// upload folder (DataFolder + UploadFolder + date text + "/"), the folder
// made when missing, a file of the same name replaced (written beside it,
// then renamed over it). Returns the picture's address (UploadFolder +
// date text + "/" + name). Throws std::runtime_error naming the key when
// UploadFolder is empty, Platform::Config::ConfigError when it is invalid,
// std::runtime_error when the file cannot be written.
std::string SaveThumbnail(std::string_view bytes, std::string_view extension, const LocalTime& time);

// The lines of a word file's text: a line ends at LF, CR or CR LF, the last
// needs no end; lines that are empty after trimming white space
// (TextUtil::Trim) are left out; the others are kept as they are.
std::vector<std::string> WordFileLines(std::string_view text);

// Bound integer parameters of a condition.
DataAccess::Utility::ParameterArray IntParameters(
    std::initializer_list<std::pair<std::string_view, std::int64_t>> values);

// The page state's object (made when the state is empty).
Json& StateObject(PageContext& page);
// An int member of the page state, or nothing.
std::optional<int> HeldInt(PageContext& page, std::string_view key);
void Hold(PageContext& page, std::string_view key, std::optional<int> value);

// A command argument as an id; a text that is none ends the request (400).
int ArgumentId(const std::string& argument);

// Rows per page of the paged grids.
inline constexpr int kGridPageSize = 20;
// The pager's data: {"pages": [{"number", "index", "current"}], "paged"}.
Json Pager(int pageIndex, int rowCount, std::string_view event);

void ServeArticle(Services& services, RequestContext& request, Platform::Web::Response& response);
void ServeArticleList(Services& services, RequestContext& request, Platform::Web::Response& response);
void ServeArticleCategories(Services& services, RequestContext& request, Platform::Web::Response& response);
void ServeArticleTemplates(Services& services, RequestContext& request, Platform::Web::Response& response);
void ServeBillboards(Services& services, RequestContext& request, Platform::Web::Response& response);
void ServeTitleVocabulary(Services& services, RequestContext& request, Platform::Web::Response& response);

}  // namespace Quon::Plenthor::Web::Management
