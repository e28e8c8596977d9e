#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "writers/SpoolFile.h"

namespace quadmesh::writers {

// Reads `count` fixed-size records of a spool from record `first` on, a piece
// of at most `piece_records` at a time, and hands each piece to
// on_piece(const Record* records, std::size_t n). Memory: one piece.
template <class Record, class OnPiece>
void ForEachSpooledPiece(SpoolFile& spool, std::int64_t first, std::int64_t count,
                         std::size_t piece_records, OnPiece&& on_piece) {
  std::vector<Record> piece(
      std::min(piece_records, static_cast<std::size_t>(std::max<std::int64_t>(count, 0))));
  while (count > 0) {
    const std::size_t want = std::min(piece.size(), static_cast<std::size_t>(count));
    const std::size_t bytes = want * sizeof(Record);
    std::size_t got = 0;
    while (got < bytes) {
      const std::size_t read =
          spool.ReadAt(static_cast<std::uint64_t>(first) * sizeof(Record) + got,
                       reinterpret_cast<char*>(piece.data()) + got, bytes - got);
      if (read == 0) throw std::logic_error("a spool ended early");
      got += read;
    }
    on_piece(piece.data(), want);
    first += static_cast<std::int64_t>(want);
    count -= static_cast<std::int64_t>(want);
  }
}

}  // namespace quadmesh::writers
