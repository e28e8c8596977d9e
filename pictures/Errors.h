#pragma once

#include <stdexcept>
#include <string>

namespace quadmesh::pictures {

// An error raised by a platform operation (opening a file, reading a picture,
// saving a text). It ends the running handler and reaches the application's
// standard error report, which shows what() to the user. The system's reason,
// when there is one ("No space left on device"), travels beside it: the window
// shows its fixed text only, the command line adds the reason.
//
// A picture a decoding library refuses may carry that library's own words as
// the detail ("IHDR: CRC error"): the command line prints it on a line of its
// own below the message; the window leaves it out.
class EFormError : public std::runtime_error {
 public:
  explicit EFormError(const std::string& text, std::string reason = {}, std::string detail = {})
      : std::runtime_error(text), reason_(std::move(reason)), detail_(std::move(detail)) {}
  const std::string& Reason() const { return reason_; }
  const std::string& Detail() const { return detail_; }

 private:
  std::string reason_;
  std::string detail_;
};

// A request for more memory than the machine can give (a surface or picture too large).
class EOutOfResources : public EFormError {
 public:
  using EFormError::EFormError;
};

// A picture whose size the caller turned down (see DecodeLimits::accept_size);
// it was not decoded. The caller reports it in its own words.
class ESizeRefused : public EFormError {
 public:
  using EFormError::EFormError;
};

}  // namespace quadmesh::pictures
