#include "quon/constant/addresses.hpp"

#include "quon/constant/settings.hpp"

namespace Quon::Plenthor::Constant {
namespace {

std::string OnBase(const std::string& base, const char* pathAndQuery) {
  return base.empty() ? std::string{} : base + pathAndQuery;
}

}  // namespace

std::string Addresses::NEWS_ADDRESS() { return Settings::Current()->NewsAddress; }
std::string Addresses::BUGS_ADDRESS() { return Settings::Current()->BugsAddress; }
std::string Addresses::HELP_ADDRESS() { return Settings::Current()->HelpAddress; }
std::string Addresses::NOTICE_ADDRESS() { return Settings::Current()->NoticeAddress; }

std::string Addresses::CNZZ_INITIALIZATION_URL() {
  return OnBase(Settings::Current()->CnzzCompanionAddress, "/user/companion/vordel.php?domain={0}&key={1}");
}

std::string Addresses::CNZZ_LOGIN_URL() {
  return OnBase(Settings::Current()->CnzzCompanionAddress,
                "/user/companion/vordel_login.php?site_id={0}&password={1}");
}

std::string Addresses::CNZZ_KEY() { return Settings::Current()->CnzzKey; }

}  // namespace Quon::Plenthor::Constant
