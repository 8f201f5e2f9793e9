// The server as the console's browser and end-to-end tests run it: the
// application with a fixed login picture, no waits, and the rows of the
// file named by QUON_TEST_SEED_SQL (statements ending in ";" at a line's
// end) added once the database is prepared. Prints
// "verification answer: N" before anything else. POST /test/posted
// answers what the server read of the request's form: one line per form
// pair ("field <name> <value>") and per posted file ("file <field> <file
// name> <content type> <bytes as hex>"). GET /test/query?sql=… answers
// the rows of one SELECT, a line each, values as text joined by "|".
// Without a configuration file it starts the installer on a free port with
// no pauses; QUON_TEST_INSTALL_CHECK_ADDRESS and QUON_TEST_INSTALL_CHECK_MARKER
// set its connectivity check (loopback fetches allowed), and
// QUON_TEST_SHARE_FOLDER the folder its scripts and templates come from.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "quon/app/application.hpp"
#include "quon/common/verification_code_util.hpp"
#include "quon/platform/crypto/digest.hpp"
#include "quon/network/http.hpp"
#include "quon/platform/web/router.hpp"
#include "quon/web/runtime/runtime.hpp"

namespace {

using Quon::Plenthor::Common::Utilities::RandomSource;

// Always the smallest value: every picture shows the same expression.
class FixedRandom : public RandomSource {
 public:
  int Next(int minValue, int) override { return minValue; }
};

}  // namespace

int main(int argc, char** argv) {
  FixedRandom probe;
  const auto code = Quon::Plenthor::Common::Utilities::VerificationCodeUtil::Generate(probe);
  std::cout << "verification answer: " << code.Answer << std::endl;

  Quon::Plenthor::App::StartupHooks hooks;
  hooks.CodeRandom = [] { return std::make_unique<FixedRandom>(); };
  hooks.Console.WriteCheckWait = std::chrono::milliseconds(0);
  hooks.InstallPort = 0;
  hooks.Install.DatabasePause = std::chrono::milliseconds(0);
  hooks.Install.WriteCheckPause = std::chrono::milliseconds(0);
  if (const char* address = std::getenv("QUON_TEST_INSTALL_CHECK_ADDRESS")) hooks.Install.CheckAddress = address;
  if (const char* marker = std::getenv("QUON_TEST_INSTALL_CHECK_MARKER")) hooks.Install.CheckMarker = marker;
  if (const char* share = std::getenv("QUON_TEST_SHARE_FOLDER"); share != nullptr && *share != '\0') {
    hooks.Console.ShareFolder = share;
  }
  hooks.AfterDatabase = [](Quon::Plenthor::Web::Business::Runtime& runtime) {
    if (std::getenv("QUON_TEST_INSTALL_CHECK_ADDRESS") != nullptr) {
      auto http = *Quon::Plenthor::Network::Http::Settings();
      http.AllowPrivateTargets = true;
      Quon::Plenthor::Network::Http::Configure(http);
    }
    runtime.Router().Map("/test/posted", [](auto& request, auto& response) {
      std::string text;
      for (const auto& [name, value] : request.FormPairs()) text += "field " + name + " " + value + "\n";
      for (const auto& file : request.Files()) {
        text += "file " + file.FieldName + " " + file.FileName + " " + file.ContentType + " " +
                Quon::Plenthor::Platform::Crypto::ToHex(file.Content) + "\n";
      }
      response.SetContentType("text/plain");
      response.Write(text);
    });
    runtime.Router().Map("/test/query", [&runtime](auto& request, auto& response) {
      std::string text;
      const auto set = runtime.Database().Query(std::string(request.Query("sql").value_or("")));
      for (const auto& row : set.Tables.at(0).Rows()) {
        for (std::size_t i = 0; i < row.Count(); ++i) {
          text += (i == 0 ? "" : "|") + (row[i].IsNull() ? std::string() : row[i].ToText());
        }
        text += "\n";
      }
      response.SetContentType("text/plain");
      response.Write(text);
    });
    const char* file = std::getenv("QUON_TEST_SEED_SQL");
    if (file == nullptr || *file == '\0') return;
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string sql = text.str();
    std::size_t start = 0;
    while (start < sql.size()) {
      std::size_t end = sql.find(";\n", start);
      if (end == std::string::npos) end = sql.size();
      const std::string statement = sql.substr(start, end - start);
      if (statement.find_first_not_of(" \t\r\n") != std::string::npos) runtime.Database().ExecuteSql(statement);
      start = end + 2;
    }
  };
  return Quon::Plenthor::App::Run(argc, argv, hooks);
}
