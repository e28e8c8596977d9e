/*
 * Gathers a netCDF file's dimensions, attributes and variables in vectors, then turns them into a
 * big-endian header whose data offsets come from the variables' padded sizes. The Add calls only
 * record declarations and return places that later calls refer to. Header() and DataBytes() only
 * read those vectors, so every declaration must come before Header(). The caller then writes each
 * fixed variable's data after the header, in declaration order, sizing it with DataBytes and
 * padding it with PaddingAfter.
 */
#include "writers/NetcdfClassic.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace quadmesh::writers {

namespace {

constexpr std::int32_t kDimensionList = 0x0A;
constexpr std::int32_t kVariableList = 0x0B;
constexpr std::int32_t kAttributeList = 0x0C;
// The largest padded size that the 32-bit size field can hold while staying a multiple of four:
// 2^32 - 4 = 4294967292.
constexpr std::uint64_t kLargestFixedVariable = (std::uint64_t{1} << 32) - 4;

void AppendUnsigned32(std::string& out, std::uint32_t value) {
  // Most significant byte first: 0x01020304 appends the bytes 01, 02, 03, 04.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void AppendUnsigned64(std::string& out, std::uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8, 0 stays 0.
std::uint64_t Padded(std::uint64_t bytes) { return (bytes + 3) / 4 * 4; }

// A name: its length, then its bytes padded to four.
void AppendName(std::string& out, std::string_view name) {
  AppendUnsigned32(out, static_cast<std::uint32_t>(name.size()));
  out += name;
  out += NetcdfClassic::PaddingAfter(name.size());
}

std::uint64_t SizeOf(NetcdfClassic::Type type) {
  switch (type) {
    case NetcdfClassic::Type::kChar:
      return 1;
    case NetcdfClassic::Type::kInt:
    case NetcdfClassic::Type::kFloat:
      return 4;
    case NetcdfClassic::Type::kDouble:
      return 8;
  }
  // Reached only for a value outside the four enumerators; the zero size then makes DataBytes give
  // 0.
  return 0;
}

}  // namespace

void AppendBigEndian(std::string& out, std::int32_t value) {
  AppendUnsigned32(out, static_cast<std::uint32_t>(value));
}

void PutBigEndian(char* out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
}

void AppendBigEndian(std::string& out, double value) {
  AppendUnsigned64(out, std::bit_cast<std::uint64_t>(value));
}

std::string_view NetcdfClassic::PaddingAfter(std::uint64_t bytes) {
  // Takes 0 to 3 zero bytes: 5 bytes pad to 8, so three zeros; 8 bytes need none. The explicit
  // length 3 keeps the embedded zeros, where a plain literal would stop at the first one.
  return std::string_view("\0\0\0", 3).substr(0, static_cast<std::size_t>(Padded(bytes) - bytes));
}

int NetcdfClassic::AddDimension(std::string name, std::int64_t length) {
  // Length 0 passes this check and later marks the dimension as the unlimited one (see IsRecord).
  if (length < 0 || length > std::numeric_limits<std::int32_t>::max())
    throw std::length_error("a netCDF dimension of " + std::to_string(length) + " (" + name +
                            ") passes the format's 2147483647");
  dimensions_.push_back({std::move(name), length});
  // The place is the index in dimensions_, which AddVariable's dimension lists refer to.
  return static_cast<int>(dimensions_.size()) - 1;
}

int NetcdfClassic::AddVariable(std::string name, Type type, std::vector<int> dimensions) {
  variables_.push_back({std::move(name), type, std::move(dimensions), {}});
  return static_cast<int>(variables_.size()) - 1;
}

std::vector<NetcdfClassic::Attribute>& NetcdfClassic::AttributesOf(int variable) {
  // A negative place selects the file's own attributes; any other value indexes variables_ without
  // a bounds check.
  return variable < 0 ? attributes_ : variables_[static_cast<std::size_t>(variable)].attributes;
}

void NetcdfClassic::AddText(int variable, std::string name, std::string_view text) {
  // A text attribute's count is its byte length; its bytes are stored unpadded and are padded only
  // when Header writes them.
  AttributesOf(variable).push_back(
      {std::move(name), Type::kChar, static_cast<std::int32_t>(text.size()), std::string(text)});
}

void NetcdfClassic::AddInt(int variable, std::string name, std::int32_t value) {
  std::string bytes;
  AppendBigEndian(bytes, value);
  AttributesOf(variable).push_back({std::move(name), Type::kInt, 1, bytes});
}

void NetcdfClassic::AddFloat(int variable, std::string name, float value) {
  std::string bytes;
  // The float's bit pattern is written as a 32-bit big-endian integer.
  AppendUnsigned32(bytes, std::bit_cast<std::uint32_t>(value));
  AttributesOf(variable).push_back({std::move(name), Type::kFloat, 1, bytes});
}

bool NetcdfClassic::IsRecord(const Variable& variable) const {
  // A variable is a record one when its first (slowest) dimension has length 0.
  return !variable.dimensions.empty() &&
         dimensions_[static_cast<std::size_t>(variable.dimensions.front())].length == 0;
}

std::uint64_t NetcdfClassic::DataBytes(int variable) const {
  const Variable& v = variables_[static_cast<std::size_t>(variable)];
  std::uint64_t bytes = SizeOf(v.type);
  for (const int d : v.dimensions) {
    const std::int64_t length = dimensions_[static_cast<std::size_t>(d)].length;
    // The unlimited dimension's zero length is skipped rather than multiplied, so a record
    // variable's size is one record's: doubles on dimensions of lengths 0 and 10 give 8 * 10 = 80
    // bytes.
    if (length > 0) bytes *= static_cast<std::uint64_t>(length);
  }
  return bytes;
}

std::string NetcdfClassic::Header() const {
  const auto attribute_list = [](std::string& out, const std::vector<Attribute>& attributes) {
    if (attributes.empty()) {
      // An empty list is written as eight zero bytes: a zero tag and a zero count.
      AppendUnsigned64(out, 0);
      return;
    }
    AppendUnsigned32(out, kAttributeList);
    AppendUnsigned32(out, static_cast<std::uint32_t>(attributes.size()));
    for (const Attribute& a : attributes) {
      AppendName(out, a.name);
      AppendUnsigned32(out, static_cast<std::uint32_t>(a.type));
      AppendUnsigned32(out, static_cast<std::uint32_t>(a.count));
      out += a.values;
      // Each attribute's values are padded to four bytes, so the next name starts on a four-byte
      // boundary.
      out += PaddingAfter(a.values.size());
    }
  };
  // The header's size does not depend on the places it gives (each is eight
  // bytes), so it is written twice: once to measure it, once with them.
  const auto write = [&](std::uint64_t data_begin) {
    std::string out("CDF\x02", 4);
    AppendUnsigned32(out, 0);  // no records
    if (dimensions_.empty()) {
      AppendUnsigned64(out, 0);
    } else {
      AppendUnsigned32(out, kDimensionList);
      AppendUnsigned32(out, static_cast<std::uint32_t>(dimensions_.size()));
      for (const Dimension& d : dimensions_) {
        AppendName(out, d.name);
        AppendUnsigned32(out, static_cast<std::uint32_t>(d.length));
      }
    }
    attribute_list(out, attributes_);
    if (variables_.empty()) {
      AppendUnsigned64(out, 0);
      return out;
    }
    AppendUnsigned32(out, kVariableList);
    AppendUnsigned32(out, static_cast<std::uint32_t>(variables_.size()));
    std::uint64_t begin = data_begin;
    // Record data begins after every fixed variable's padded data, so all record variables share
    // this one offset.
    std::uint64_t records_begin = data_begin;
    for (std::size_t i = 0; i < variables_.size(); ++i)
      if (!IsRecord(variables_[i])) records_begin += Padded(DataBytes(static_cast<int>(i)));
    for (std::size_t i = 0; i < variables_.size(); ++i) {
      const Variable& v = variables_[i];
      AppendName(out, v.name);
      AppendUnsigned32(out, static_cast<std::uint32_t>(v.dimensions.size()));
      for (const int d : v.dimensions) AppendUnsigned32(out, static_cast<std::uint32_t>(d));
      attribute_list(out, v.attributes);
      AppendUnsigned32(out, static_cast<std::uint32_t>(v.type));
      const std::uint64_t size = Padded(DataBytes(static_cast<int>(i)));
      // The check is on the padded size and covers every variable: 2^32 - 3 bytes pads to 2^32 and
      // throws.
      if (size > kLargestFixedVariable)
        throw std::length_error("the netCDF variable " + v.name + " would hold " +
                                std::to_string(size) +
                                " bytes, past the 64-bit offset format's 4 GiB");
      AppendUnsigned32(out, static_cast<std::uint32_t>(size));
      if (IsRecord(v)) {
        AppendUnsigned64(out, records_begin);
      } else {
        AppendUnsigned64(out, begin);
        // Fixed variables lie back to back in declaration order, each at the previous one's offset
        // plus that one's padded size.
        begin += size;
      }
    }
    return out;
  };
  // If the first pass yields 200 bytes, the second pass places the first fixed variable at offset
  // 200.
  return write(write(0).size());
}

}  // namespace quadmesh::writers
