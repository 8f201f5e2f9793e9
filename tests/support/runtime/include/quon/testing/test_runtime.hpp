#pragma once

#include "quon/web/runtime/runtime.hpp"

#include <filesystem>
#include <memory>

namespace Quon::Plenthor::Testing {

// A runtime built from `options` and installed as the process's: the
// published static names (CurrentSite, DbHelperSQL, ObjectCache::Instance,
// ...) read its parts until it is destroyed, which uninstalls it. With no
// memcache client in `options` it gets an in-process store of its own.
std::unique_ptr<Web::Business::Runtime> InstallRuntime(Web::Business::RuntimeOptions options = {});

// The same on the configuration file `configFile`; the database is the one
// its ConnectionString names (resolved as the application does), unless
// `options` names one or the file has none the system database accepts.
std::unique_ptr<Web::Business::Runtime> InstallRuntime(const std::filesystem::path& configFile,
                                                       Web::Business::RuntimeOptions options = {});

}  // namespace Quon::Plenthor::Testing
