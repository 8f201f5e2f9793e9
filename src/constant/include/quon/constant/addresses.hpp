#pragma once

#include <string>

namespace Quon::Plenthor::Constant {

// Addresses of outside services, built from the installed outside settings.
// Each is "" while the setting it rests on is empty; callers then link or
// fetch nothing.
struct Addresses {
  static std::string NEWS_ADDRESS();
  static std::string BUGS_ADDRESS();
  static std::string HELP_ADDRESS();
  // The dashboard's version notice.
  static std::string NOTICE_ADDRESS();

  // Account opening: companion base + "/user/companion/vordel.php?domain={0}&key={1}",
  // {0} the site's host, {1} the opening key.
  static std::string CNZZ_INITIALIZATION_URL();

  // Statistics viewer: companion base + "/user/companion/vordel_login.php?site_id={0}&password={1}".
  static std::string CNZZ_LOGIN_URL();

  // The partner key of the account opening.
  static std::string CNZZ_KEY();
};

}  // namespace Quon::Plenthor::Constant
