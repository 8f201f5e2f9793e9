#pragma once

// A site's analytics account (CNZZCredentials) as the console shows and
// takes it: the analytics site id and password joined by the credentials
// separator. Private to the console library.

#include <string>
#include <string_view>
#include <utility>

#include "quon/web/runtime/unaccessible_handler.hpp"

namespace Quon::Plenthor::Web::Management::SiteCredentials {

inline constexpr std::string_view Separator = Business::UnaccessibleHandler::CredentialsSeparator;
// What the console shows in place of the password.
inline constexpr std::string_view Mask = "********";

// Whether `value` splits at the separator into exactly two parts (either may
// be empty), as the runtime reads it.
inline bool WellFormed(std::string_view value) {
  const std::size_t at = value.find(Separator);
  return at != std::string_view::npos && value.find(Separator, at + Separator.size()) == std::string_view::npos;
}

// The stored account as shown: "" for none; the site id, the separator and
// the mask for a well-formed one; the mask alone for anything else. Never
// the password.
inline std::string Masked(std::string_view stored) {
  if (stored.empty()) return {};
  if (!WellFormed(stored)) return std::string(Mask);
  return std::string(stored.substr(0, stored.find(Separator))) + std::string(Separator) + std::string(Mask);
}

// The account a save stores: the stored one when `posted` is its masked form,
// else what was posted.
inline std::string Posted(const std::string& posted, const std::string& stored) {
  return !posted.empty() && posted == Masked(stored) ? stored : posted;
}

// The two parts of a well-formed account.
inline std::pair<std::string, std::string> Parts(std::string_view value) {
  const std::size_t at = value.find(Separator);
  return {std::string(value.substr(0, at)), std::string(value.substr(at + Separator.size()))};
}

}  // namespace Quon::Plenthor::Web::Management::SiteCredentials
