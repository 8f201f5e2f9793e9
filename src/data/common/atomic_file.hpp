#pragma once

// Whole-file writes that readers never see half done. Internal to this library.

#include <filesystem>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common::Internal {

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path`. Throws std::runtime_error naming the path when either step fails;
// the temporary file is then removed and `path` is unchanged.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace Quon::Plenthor::DataAccess::Common::Internal
