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

# Boost.Beast and Asio are header-only in Boost 1.74; the server needs only the
# headers, Threads and (for https listeners) OpenSSL::SSL.
find_package(Boost 1.74 REQUIRED)
pkg_check_modules(LIBMEMCACHED REQUIRED IMPORTED_TARGET libmemcached)
