#include "quon/platform/config/known_keys.hpp"

namespace Quon::Plenthor::Platform::Config {
namespace {

// name, type, default as JSON text ("" = none), restart only
constexpr KeyDefinition kKnownKeys[] = {
    // The database: "sqlite:PATH" (relative to DataFolder) or "postgresql://...".
    {"ConnectionString", KeyType::Text, "", true},
    // The application's base folder (data, static files).
    {"DataFolder", KeyType::Path, R"("../var")", true},
    // The folder of mirrored static files; missing: "<DataFolder>/static".
    {"StaticFolder", KeyType::Path, "", true},
    // The secret that signs console page state and single-sign-on links; the
    // same on every node. Missing: the key file "installation.key" in DataFolder.
    {"InstallationSecret", KeyType::Text, "", true},
    // Where the server listens: a list of {"Address", "Port", "Scheme",
    // "Certificate", "PrivateKey"} objects (port 0 picks a free port; https
    // needs both PEM files).
    {"Listen", KeyType::ObjectList, R"([{"Address": "127.0.0.1", "Port": 8080, "Scheme": "http"}])", true},
    // HTTP server limits: threads, the request queue, request sizes in bytes
    // and timeouts in seconds.
    {"ServerIoThreads", KeyType::Integer, "2", true},
    {"ServerWorkerThreads", KeyType::Integer, "16", true},
    {"ServerQueueCapacity", KeyType::Integer, "256", true},
    {"ServerMaxTargetBytes", KeyType::Integer, "8192", true},
    {"ServerMaxHeaderBytes", KeyType::Integer, "16384", true},
    {"ServerMaxBodyBytes", KeyType::Integer, "8388608", true},
    {"ServerHeaderReadTimeout", KeyType::Integer, "30", true},
    {"ServerBodyReadTimeout", KeyType::Integer, "30", true},
    {"ServerIdleTimeout", KeyType::Integer, "60", true},
    {"ServerWriteTimeout", KeyType::Integer, "30", true},
    // Bytes of request bodies buffered at once over all connections; past
    // it a request with a body gets 503.
    {"ServerBodyBudgetBytes", KeyType::Integer, "67108864", true},
    // Web sessions: minutes without use before one is dropped, and how many are kept.
    {"SessionIdleMinutes", KeyType::Integer, "20", true},
    {"SessionMaxCount", KeyType::Integer, "100000", true},
    // Background work (page refreshes): threads and waiting tasks.
    {"BackgroundThreads", KeyType::Integer, "2", true},
    {"BackgroundQueueCapacity", KeyType::Integer, "256", true},
    // Threads that fetch and rewrite missed pages, apart from the request workers.
    {"FetchThreads", KeyType::Integer, "16", true},
    // memcached: "host:port" of each server (empty: the in-process store),
    // and the in-process store's byte cap.
    {"MemcachedServers", KeyType::TextList, "[]", true},
    {"MemcachedInProcessMaxBytes", KeyType::Integer, "67108864", true},
    {"HotCopyBytes", KeyType::Integer, "268435456", true},
    // Lifetime in seconds of site and page entries in memcached; 0 never
    // expires; a value that is not a whole number reads 0.
    {"MemcachedExpireTime", KeyType::Any, "86400", false},
    // Folder below DataFolder for uploaded article thumbnails, and the address
    // path they are served under: "/", then segments of [A-Za-z0-9_-], each
    // ending in "/" ("/quon_upload/"); the reader checks the form.
    {"UploadFolder", KeyType::Text, "", false},
    // Article link format: {0} the article id, {1} the template id.
    {"ArticleLinkExpression", KeyType::Text, R"("/article/{0}_{1}.html")", false},
    // The installed version ("1.1"), read by upgrades.
    {"Version", KeyType::Text, "", false},
    // The logging configuration file (log4cxx, ".xml" or properties);
    // missing: nothing is logged.
    {"LogConfig", KeyType::Path, "", true},
    // Outside endpoints and account ids; empty: the feature stays off.
    {"CnzzCompanionAddress", KeyType::Text, "", true},
    {"CnzzCounterAddress", KeyType::Text, "", true},
    {"CnzzKey", KeyType::Text, "", true},
    {"CnzzAccountId", KeyType::Text, "", true},
    {"BaiduSiteKey", KeyType::Text, "", true},
    {"NewsAddress", KeyType::Text, "", true},
    {"BugsAddress", KeyType::Text, "", true},
    {"HelpAddress", KeyType::Text, "", true},
    {"NoticeAddress", KeyType::Text, "", true},
    // Outbound HTTP: seconds to connect, seconds for a whole fetch (redirects
    // included), and the body cap in bytes, on received and on decoded bytes.
    {"HttpConnectTimeout", KeyType::Integer, "10", true},
    {"HttpTimeout", KeyType::Integer, "30", true},
    {"HttpMaxBodyBytes", KeyType::Integer, "16777216", true},
    // Outbound HTTP: {"host:port": "address:port"}, the address an IP literal
    // (IPv6 in brackets); connections for that host and port go there.
    {"ResolveOverrides", KeyType::Object, "{}", true},
    // Outbound HTTP: whether fetches may connect to loopback, private,
    // link-local and unspecified addresses (hosts named in ResolveOverrides
    // always may).
    {"AllowPrivateTargets", KeyType::Boolean, "false", true},
    // Automatic child sites one parent site may get (0: none are created).
    {"ChildSiteLimit", KeyType::Integer, "1000", false},
    // Bytes one site's static tree may hold (0: no limit); past it pages are
    // answered, not kept.
    {"StaticFolderMaxBytes", KeyType::Integer, "4294967296", false},
    // The largest text page (as fetched) that is rewritten; a larger one is
    // answered 502.
    {"RewriteMaxBytes", KeyType::Integer, "8388608", false},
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
