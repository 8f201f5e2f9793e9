# Third-party libraries, found once for the whole tree. Imported targets keep
# their include folders SYSTEM, so their headers raise no project warnings.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)

pkg_check_modules(GD REQUIRED IMPORTED_TARGET gdlib)
pkg_check_modules(LOG4CXX REQUIRED IMPORTED_TARGET liblog4cxx)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
# HTTP client transfers (libcurl with OpenSSL).
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

# HTML documents: pugixml holds the tree and runs XPath. Linked statically
# where the package has the archive (Debian's does): every walk of a page
# calls its node accessors, and a call through the shared library's table
# costs each of them an indirect jump.
find_package(pugixml REQUIRED)
if(TARGET pugixml::static)
  set(QUON_PUGIXML_TARGET pugixml::static)
elseif(TARGET pugixml::pugixml)
  set(QUON_PUGIXML_TARGET pugixml::pugixml)
else()
  set(QUON_PUGIXML_TARGET pugixml)
endif()
# The HTML benchmark races libxml2's HTML parser with Google Benchmark.
find_package(LibXml2 REQUIRED)
find_package(benchmark REQUIRED)
# The MySQL protocol client (MariaDB Connector/C), for the MySQL helper only.
pkg_check_modules(LIBMARIADB REQUIRED IMPORTED_TARGET libmariadb)
# Text encodings, Unicode properties and IDNA (ICU); regular expressions (PCRE2, 8-bit, JIT).
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

# Boost.Beast and Asio are header-only in Boost 1.74; the server needs only the
# headers, Threads and (for https listeners) OpenSSL::SSL.
find_package(Boost 1.74 REQUIRED)
pkg_check_modules(LIBMEMCACHED REQUIRED IMPORTED_TARGET libmemcached)
# Administrator password hashes (yescrypt through libxcrypt).
pkg_check_modules(LIBXCRYPT REQUIRED IMPORTED_TARGET libxcrypt)
# Console templates: kainjow mustache, one header.
find_path(QUON_MUSTACHE_INCLUDE_DIR kainjow/mustache.hpp REQUIRED)
add_library(Quon::Mustache INTERFACE IMPORTED)
set_target_properties(Quon::Mustache PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${QUON_MUSTACHE_INCLUDE_DIR}"
                                                INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${QUON_MUSTACHE_INCLUDE_DIR}")
