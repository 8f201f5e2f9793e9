#pragma once

#include <memory>
#include <string>

namespace Quon::Plenthor::Constant {

// Outside endpoints and account identifiers. None is built in: every value is
// empty until the operator configures it, and a snippet or address built from
// an empty value is itself empty, so no third-party script reaches a page or
// the console until configured.
struct OutsideSettings {
  // Base address of the analytics companion interface, "scheme://host[:port]".
  std::string CnzzCompanionAddress;
  // Base address of the analytics counter, "scheme://host[:port]".
  std::string CnzzCounterAddress;
  // Partner key of the account opening: exactly 8 letters and digits.
  std::string CnzzKey;
  // Fixed analytics account of the fallback statistics snippet: letters and digits.
  std::string CnzzAccountId;
  // Site key of the console's analytics snippet: letters and digits.
  std::string BaiduSiteKey;
  // The dashboard's three feeds: absolute http(s) addresses.
  std::string NewsAddress;
  std::string BugsAddress;
  std::string HelpAddress;
  // The dashboard's version notice: an absolute http(s) address of a text
  // that names the marker when a newer version is out.
  std::string NoticeAddress;
};

// The process's outside settings. Install once at start, before serving;
// readers get the snapshot current when they ask. Thread-safe.
class Settings {
 public:
  // Validates every value and makes the set current. Throws
  // std::invalid_argument naming the first bad setting (for example
  // "CnzzKey must be exactly 8 letters or digits"); the current set is then
  // unchanged. Values are never echoed in the message.
  static void Install(OutsideSettings settings);

  // The current set; all values empty before the first Install.
  static std::shared_ptr<const OutsideSettings> Current();
};

}  // namespace Quon::Plenthor::Constant
