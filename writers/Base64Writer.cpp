/*
 * Encodes bytes into base64 in rounds of 48 KiB through one reused text buffer, keeping up to two
 * trailing bytes of a piece in waiting_ until more arrive. Write first completes the waiting
 * triplet, then encodes the piece's whole triplets, then keeps what remains; Finish pads it.
 */
#include "writers/Base64Writer.h"

#include <algorithm>

namespace quadmesh::writers {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Triplets encoded a round: 48 KiB in, 64 KiB of text out.
constexpr std::size_t kTripletsPerRound = 16384;

char* EncodeTriplet(char* out, unsigned a, unsigned b, unsigned c) {
  // Three bytes form a 24-bit word whose four 6-bit groups, high first, index the alphabet.
  const unsigned word = a << 16 | b << 8 | c;
  out[0] = kAlphabet[word >> 18];
  out[1] = kAlphabet[word >> 12 & 63];
  out[2] = kAlphabet[word >> 6 & 63];
  out[3] = kAlphabet[word & 63];
  return out + 4;
}

}  // namespace

void Base64Writer::EncodeWhole(const unsigned char* bytes, std::size_t triplets) {
  while (triplets > 0) {
    const std::size_t round = std::min(triplets, kTripletsPerRound);
    // The buffer is reused across rounds, so it never grows past 64 KiB.
    text_.resize(4 * round);
    char* out = text_.data();
    for (std::size_t i = 0; i < round; ++i, bytes += 3)
      out = EncodeTriplet(out, bytes[0], bytes[1], bytes[2]);
    output_.Write(text_);
    triplets -= round;
  }
}

void Base64Writer::Write(std::string_view piece) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  std::size_t size = piece.size();
  // Complete the triplet left over from the last piece first.
  while (waiting_size_ > 0 && size > 0) {
    // Example: one byte waiting and a piece of 5: two bytes complete the triplet, three encode
    // whole, none wait.
    if (waiting_size_ == 2) {
      char out[4];
      EncodeTriplet(out, waiting_[0], waiting_[1], bytes[0]);
      output_.Write(std::string_view(out, 4));
      waiting_size_ = 0;
    } else {
      waiting_[waiting_size_++] = bytes[0];
    }
    ++bytes;
    --size;
  }
  EncodeWhole(bytes, size / 3);
  bytes += size / 3 * 3;
  // The loop above leaves waiting_size_ at 0 whenever any byte is left, so this holds at most two.
  for (std::size_t i = 0; i < size % 3; ++i) waiting_[waiting_size_++] = bytes[i];
}

void Base64Writer::Finish() {
  if (waiting_size_ == 0) return;
  char out[4];
  // One byte waiting gives two characters and "==", two give three characters and "=".
  EncodeTriplet(out, waiting_[0], waiting_size_ == 2 ? waiting_[1] : 0, 0);
  out[3] = '=';
  if (waiting_size_ == 1) out[2] = '=';
  output_.Write(std::string_view(out, 4));
  waiting_size_ = 0;
}

}  // namespace quadmesh::writers
