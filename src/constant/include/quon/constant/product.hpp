#pragma once

#include <string_view>

namespace Quon::Plenthor::Constant {

// The product's version and display texts, shown by the console frame, the
// login page and the installer.
struct Product {
  static constexpr std::string_view ProductVersion = "1.1";
  static constexpr std::string_view ProductIdentity = "Quon.Plenthor";
  static constexpr std::string_view ProductName = "Quon Plenthor Site Mirror";
  static constexpr std::string_view ProductNameAlias = "Plenthor";
  static constexpr std::string_view CompanyName = "Quon";
};

}  // namespace Quon::Plenthor::Constant
