// The netCDF 64-bit offset header's limits: what the format cannot hold is
// refused before any data is written, naming what does not fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "writers/NetcdfClassic.h"

namespace {

using quadmesh::writers::NetcdfClassic;

struct LimitCase {
  const char* name;
  std::int64_t length;       // of the one dimension
  NetcdfClassic::Type type;  // of the one variable on it
  const char* refusal;       // a part of the message; empty: fits
};

TEST(NetcdfClassic, RefusesWhatTheFormatCannotHold) {
  const LimitCase cases[] = {
      {"LargestIntArray", (std::int64_t{1} << 30) - 1, NetcdfClassic::Type::kInt, ""},
      {"DoublesPast4GiB", std::int64_t{1} << 29, NetcdfClassic::Type::kDouble,
       "coordx would hold 4294967296 bytes"},
      {"DimensionPast31Bits", std::int64_t{1} << 31, NetcdfClassic::Type::kChar, "2147483648"},
  };
  for (const LimitCase& c : cases) {
    try {
      NetcdfClassic nc;
      const int dimension = nc.AddDimension("num_nodes", c.length);
      nc.AddVariable("coordx", c.type, {dimension});
      const std::string header = nc.Header();
      EXPECT_STREQ(c.refusal, "") << c.name << " was not refused";
      EXPECT_EQ(header.substr(0, 4), std::string("CDF\x02", 4)) << c.name;
    } catch (const std::length_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos)
          << c.name << ": " << error.what();
      EXPECT_STRNE(c.refusal, "") << c.name << ": " << error.what();
    }
  }
}

// A variable's data is padded to four bytes; the places the header gives
// follow one another with the padding counted.
TEST(NetcdfClassic, PadsEachVariableToFourBytes) {
  for (std::uint64_t bytes = 0; bytes < 9; ++bytes)
    EXPECT_EQ((bytes + NetcdfClassic::PaddingAfter(bytes).size()) % 4, 0u) << bytes;
  NetcdfClassic nc;
  const int three = nc.AddDimension("three", 3);
  nc.AddVariable("a", NetcdfClassic::Type::kChar, {three});
  nc.AddVariable("b", NetcdfClassic::Type::kInt, {three});
  const std::string header = nc.Header();
  // Each variable's begin is the header's last eight bytes of its entry:
  // a's right after the header, b's four bytes on (three chars, one pad).
  const auto begin_at = [&](std::size_t end) {
    std::uint64_t value = 0;
    for (std::size_t i = end - 8; i < end; ++i)
      value = value << 8 | static_cast<unsigned char>(header[i]);
    return value;
  };
  const std::size_t b_entry_end = header.size();
  const std::size_t a_entry_end = header.find(std::string("\0\0\0\x01"
                                                          "b",
                                                          5)) +
                                  0;
  ASSERT_NE(a_entry_end, std::string::npos);
  EXPECT_EQ(begin_at(a_entry_end), header.size());
  EXPECT_EQ(begin_at(b_entry_end), header.size() + 4);
}

}  // namespace
