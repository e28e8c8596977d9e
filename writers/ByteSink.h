#pragma once

#include <string>
#include <string_view>

namespace quadmesh::writers {

// Where a writer's bytes go, in order. The writers know nothing of files:
// replacing a file atomically, temporary names and signals are the business of
// whoever hands them a sink (the command, the window).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writers hand over pieces of any size, a line or a megabyte; a sink that
  // goes to a descriptor gathers them into large blocks itself.
  virtual void Write(std::string_view bytes) = 0;
};

// A sink on any output with a Write(std::string_view) (the command's and the
// window's output file): the writers stay free of the output's type.
template <class Output>
class BytesTo final : public ByteSink {
 public:
  explicit BytesTo(Output& output) : output_(output) {}
  void Write(std::string_view bytes) override { output_.Write(bytes); }

 private:
  Output& output_;
};

// The bytes kept in memory, for tests and small outputs.
class StringSink final : public ByteSink {
 public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace quadmesh::writers
