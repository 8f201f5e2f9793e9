#include "quon/platform/config/known_keys.hpp"

namespace Quon::Plenthor::Platform::Config {
namespace {

// name, type, default as JSON text ("" = none), restart only
constexpr KeyDefinition kKnownKeys[] = {
    // The database: "sqlite:PATH" (relative to DataFolder) or "postgresql://...".
    {"ConnectionString", KeyType::Text, "", true},
    // The application's base folder (data, static files).
    {"DataFolder", KeyType::Path, R"("../var")", true},
    // Outbound HTTP: seconds to connect, seconds for a whole fetch (redirects
    // included), and the body cap in bytes, on received and on decoded bytes.
    {"HttpConnectTimeout", KeyType::Integer, "10", true},
    {"HttpTimeout", KeyType::Integer, "30", true},
    {"HttpMaxBodyBytes", KeyType::Integer, "16777216", true},
    // Outbound HTTP: {"host:port": "address:port"}, the address an IP literal
    // (IPv6 in brackets); connections for that host and port go there.
    {"ResolveOverrides", KeyType::Object, "{}", true},
    // Minutes a record read by GetModelByCache stays in the web cache; missing: 0 (read again every time).
    {"ModelCacheMinutes", KeyType::Integer, "", false},
    // The key texts of the legacy Triple DES (DEncrypt) and DES (DESEncrypt) utilities; no built-in keys.
    {"DEncryptKey", KeyType::Text, "", false},
    {"DESEncryptKey", KeyType::Text, "", false},
    // Optional connection strings of the database helper library's SqlHelper
    // (same forms as ConnectionString); read once.
    {"ConnectionStringLocalTransaction", KeyType::Text, "", true},
    {"ConnectionStringInventoryDistributedTransaction", KeyType::Text, "", true},
    {"ConnectionStringOrderDistributedTransaction", KeyType::Text, "", true},
    {"ConnectionStringProfile", KeyType::Text, "", true},
};

}  // namespace

std::span<const KeyDefinition> KnownKeys() { return kKnownKeys; }

const KeyDefinition* FindKnownKey(std::string_view name) {
  for (const KeyDefinition& key : kKnownKeys) {
    if (key.Name == name) return &key;
  }
  return nullptr;
}

}  // namespace Quon::Plenthor::Platform::Config
