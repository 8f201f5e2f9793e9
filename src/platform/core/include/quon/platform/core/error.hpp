#pragma once

#include <stdexcept>
#include <string>

namespace Quon::Plenthor::Platform {

// The base of every exception this project throws for its own failures
// (DatabaseError, HtmlException, HttpException, ConfigError, ...), so that a
// caller can catch the project's failures without catching the standard
// library's (std::bad_alloc, std::out_of_range from a bug, ...) and the
// standard library's without the project's. Derived types say what failed;
// catch the narrowest one a step can legitimately fail with.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Quon::Plenthor::Platform
