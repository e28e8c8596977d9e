#pragma once

#include <stdexcept>
#include <string>

namespace forms {

// An error raised by a platform operation (opening a file, reading a picture,
// saving a text). It ends the running handler and reaches the application's
// standard error report, which shows what() to the user.
class EFormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A request for more memory than the machine can give (a surface or picture too large).
class EOutOfResources : public EFormError {
 public:
  using EFormError::EFormError;
};

}  // namespace forms
