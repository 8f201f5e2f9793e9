#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "quon/platform/web/response.hpp"

namespace Quon::Plenthor::Web::Business {
class Runtime;
}

namespace Quon::Plenthor::Web {

// What the installer is started with (the application's install mode).
struct InstallOptions {
  // The configuration file to write (absolute); the installer answers only
  // while it does not exist.
  std::filesystem::path ConfigFile;
  // The folders of the new installation (absolute): the SQLite databases,
  // sites.csv and the write check live in DataFolder.
  std::filesystem::path DataFolder;
  std::filesystem::path StaticFolder;
  // The folder holding db/ and www/; empty: SiteDataScript::ShareFolder().
  std::filesystem::path ShareFolder;
  // The installation secret written as InstallationSecret (64 hexadecimal
  // characters); it also signs the installer's page state.
  std::string Secret;
  // The pause after the database is made (5000 ms) and the write check's
  // (1000 ms) unless set; only the test-only server sets them to 0.
  std::chrono::milliseconds DatabasePause{5000};
  std::chrono::milliseconds WriteCheckPause{1000};
  // The connectivity check: the address fetched and the marker its page
  // must hold. Empty by default: the check is skipped.
  std::string CheckAddress;
  std::string CheckMarker;
  // Where failures are written in full; empty: nowhere.
  std::function<void(std::string_view message)> Log;
};

// The installer at /install/: the agreement, the environment check, the
// database step (DatabaseInfo, the sites and the first administrator kept in
// the web session), the process step whose script (install.js) posts the
// actions 0 to 6 in order, and the success and failure steps.
//
// It answers only while no configuration file exists (looked at on every
// request); action 5 writes that file and switches the process to normal
// serving without a restart (Installed()); from then on only the session
// that ran action 5 gets an answer, to its action 6, and every other
// request to /install/ goes to the mirror road. Thread-safe.
class Install {
 public:
  // The database information of the session that passed the database test.
  struct DatabaseInfo {
    std::string Server;    // SQLite: a folder; PostgreSQL: host[:port] or a socket folder
    std::string Database;  // [A-Za-z0-9_]{1,63}
    std::string UserName;
    std::string Password;
    int ServerType = 0;  // 0 SQLite, 1 PostgreSQL (the position in ddlServerType)
  };

  static constexpr std::string_view Path = "/install/";

  // Mounts the installer's pages and assets on `runtime`'s router (which the
  // runtime and the console share) and reads its templates and assets.
  // Throws std::runtime_error when they cannot be read. The runtime must
  // outlive the routes.
  static std::shared_ptr<Install> Mount(Business::Runtime& runtime, InstallOptions options);

  // True once action 5 has written the configuration and attached the database.
  bool Installed() const;
  // The port the server listens on, written into the configuration's Listen.
  void SetListenPort(std::uint16_t port);
  // True for the paths the installer answers before it is done (/install,
  // /install/ and its assets).
  static bool Serves(std::string_view rawPath);
  // The answer to every other request before the installation is done:
  // 503 with a fixed text naming the installer's address.
  static void AnswerNotInstalled(Platform::Web::Response& response);

  struct State;
  explicit Install(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

}  // namespace Quon::Plenthor::Web
