#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "quon/common/verification_code_util.hpp"
#include "quon/web/console/console.hpp"
#include "quon/web/console/install.hpp"

namespace Quon::Plenthor::Web::Business {
class Runtime;
}

namespace Quon::Plenthor::App {

// Start-up hooks for a test build of the server; main() leaves them unset.
struct StartupHooks {
  // Runs once the database is prepared, before the routes are mounted (in
  // install mode before the runtime has a database).
  std::function<void(Web::Business::Runtime&)> AfterDatabase;
  // The console's options (the write check's wait).
  Web::Management::ConsoleOptions Console;
  // The random source of the verification-code pictures.
  std::function<std::unique_ptr<Common::Utilities::RandomSource>()> CodeRandom;
  // Install mode: the port the installer listens on (8080; 0 picks a free
  // one) and the installer's options (pauses, connectivity check). The
  // paths, the secret and the log are set by Run.
  std::uint16_t InstallPort = 8080;
  Web::InstallOptions Install;
};

// Exit statuses of the server.
inline constexpr int kExitStopped = 0;      // stopped by SIGTERM or SIGINT
inline constexpr int kExitFailed = 1;       // a listener could not be bound, or start-up failed otherwise
inline constexpr int kExitBadConfig = 2;    // bad options or configuration; the message names the key

// The server: `quon-plenthor [--config FILE]` (default etc/quon.json).
// Start-up: reads the configuration, applies the logging configuration,
// the HTTP client settings and the outside settings, installs the tables on
// an empty database, copies the default search template into
// <DataFolder>/Search when missing, mounts the routes and starts every
// listener, printing
// "listening on <scheme>://<address>:<port>" for each on standard output.
// Then waits for SIGTERM or SIGINT and stops: no new connections, requests
// in flight get 10 s, background work still queued is dropped and logged.
// Errors go to standard error. Call from main before any other thread runs
// (it blocks SIGTERM and SIGINT for the whole process). With a database
// the console is mounted under /manage/.
//
// Install mode: when no file exists at the configuration path, the server
// starts the installer instead (Web::Install) on 127.0.0.1:8080, with the
// default DataFolder and StaticFolder beside that path, the in-process
// memcache store and the logging configuration "log.properties" beside the
// path when there is one, and prints
// "open http://127.0.0.1:<port>/install/ to install" after its listening
// line. Every route is mounted at start; until the installer has written the
// configuration, requests outside /install/ get 503 with a fixed text. Then
// the process serves normally without a restart.
int Run(int argc, char** argv, const StartupHooks& hooks = {});

}  // namespace Quon::Plenthor::App
