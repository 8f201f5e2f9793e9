#pragma once

#include <functional>
#include <memory>

#include "quon/common/verification_code_util.hpp"
#include "quon/web/console/console.hpp"

namespace Quon::Plenthor::Web::Business {
class Runtime;
}

namespace Quon::Plenthor::App {

// Start-up hooks for a test build of the server; main() leaves them unset.
struct StartupHooks {
  // Runs once the database is prepared, before the routes are mounted.
  std::function<void(Web::Business::Runtime&)> AfterDatabase;
  // The console's options (the write check's wait).
  Web::Management::ConsoleOptions Console;
  // The random source of the verification-code pictures.
  std::function<std::unique_ptr<Common::Utilities::RandomSource>()> CodeRandom;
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
int Run(int argc, char** argv, const StartupHooks& hooks = {});

}  // namespace Quon::Plenthor::App
