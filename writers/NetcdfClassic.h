#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "writers/ByteSink.h"

namespace quadmesh::writers {

// A netCDF file in the 64-bit offset ("classic", CDF-2) format, streamed: the
// dimensions, attributes and variables are declared first, the header is
// written with every variable's place worked out from their sizes, then each
// fixed-size variable's data in the order they were declared, big-endian,
// each padded to four bytes. A record variable (on the unlimited dimension)
// gets no records. The format's limits: a dimension of 1..2^31 - 1 (none of
// length 0: that is the unlimited one), a fixed variable of at most
// 2^32 - 4 bytes; beyond them Header() throws std::length_error naming the
// variable.
class NetcdfClassic {
 public:
  enum class Type : std::int32_t { kChar = 2, kInt = 4, kFloat = 5, kDouble = 6 };

  // The dimension's place; length 0 declares the unlimited one.
  int AddDimension(std::string name, std::int64_t length);
  // The variable's place; `dimensions` by their places, the slowest first.
  int AddVariable(std::string name, Type type, std::vector<int> dimensions);
  // Attributes of the file (variable -1) or of a variable.
  void AddText(int variable, std::string name, std::string_view text);
  void AddInt(int variable, std::string name, std::int32_t value);
  void AddFloat(int variable, std::string name, float value);

  // The header, with every variable's place in the file.
  std::string Header() const;
  // A fixed variable's data in bytes, without its padding.
  std::uint64_t DataBytes(int variable) const;
  // The zeros after a variable's data of `bytes` bytes.
  static std::string_view PaddingAfter(std::uint64_t bytes);

 private:
  struct Attribute {
    std::string name;
    Type type;
    std::int32_t count;
    std::string values;  // big-endian, unpadded
  };
  struct Dimension {
    std::string name;
    std::int64_t length;
  };
  struct Variable {
    std::string name;
    Type type;
    std::vector<int> dimensions;
    std::vector<Attribute> attributes;
  };
  bool IsRecord(const Variable& variable) const;
  std::vector<Attribute>& AttributesOf(int variable);

  std::vector<Dimension> dimensions_;
  std::vector<Attribute> attributes_;
  std::vector<Variable> variables_;
};

// Big-endian numbers, as netCDF's data holds them.
void AppendBigEndian(std::string& out, std::int32_t value);
void AppendBigEndian(std::string& out, double value);
// Writes the double's eight bytes at `out`, big-endian.
void PutBigEndian(char* out, double value);

}  // namespace quadmesh::writers
