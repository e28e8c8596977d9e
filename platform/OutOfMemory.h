#pragma once

#include <new>
#include <string>

namespace quadmesh {

// Memory (or what memory backs: a thread's stack, a library's state) that the
// system refused, with what was being made when it did. A std::bad_alloc, so
// that any report of those says "Out of memory"; Reason() adds the why.
class OutOfMemory : public std::bad_alloc {
 public:
  explicit OutOfMemory(std::string reason) : reason_(std::move(reason)) {}
  const char* what() const noexcept override { return "Out of memory"; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

}  // namespace quadmesh
