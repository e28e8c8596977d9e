#include "tests/volumes/VolumeFiles.h"

#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace volume_files {
namespace {

void Put(Bytes& out, std::uint64_t value, int bytes, bool big_endian) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = 8 * (big_endian ? bytes - 1 - i : i);
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

Bytes Deflated(const Bytes& data, int window_bits) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void PutAt(Bytes& out, std::size_t at, std::uint64_t value, int bytes, bool big_endian) {
  Bytes field;
  Put(field, value, bytes, big_endian);
  std::copy(field.begin(), field.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

void PutFloatAt(Bytes& out, std::size_t at, float value, bool big_endian) {
  PutAt(out, at, std::bit_cast<std::uint32_t>(value), 4, big_endian);
}

}  // namespace

Bytes Samples(const SampleType& type, bool z_fastest) {
  Bytes out;
  const auto put = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    Put(out, static_cast<std::uint64_t>(Label(x, y, z) * type.scale), type.bytes, type.big_endian);
  };
  for (std::int64_t a = 0; a < (z_fastest ? kWidth : kDepth); ++a)
    for (std::int64_t y = 0; y < kHeight; ++y)
      for (std::int64_t b = 0; b < (z_fastest ? kDepth : kWidth); ++b)
        z_fastest ? put(a, y, b) : put(b, y, a);
  return out;
}

std::int64_t RgbValue(std::int64_t label) { return label | (2 * label) << 8 | (255 - label) << 16; }

Bytes RgbSamples() {
  Bytes out;
  for (std::int64_t z = 0; z < kDepth; ++z)
    for (std::int64_t y = 0; y < kHeight; ++y)
      for (std::int64_t x = 0; x < kWidth; ++x) {
        const std::int64_t label = Label(x, y, z);
        out.insert(out.end(),
                   {static_cast<std::uint8_t>(label), static_cast<std::uint8_t>(2 * label),
                    static_cast<std::uint8_t>(255 - label)});
      }
  return out;
}

Bytes Gzip(const Bytes& data) { return Deflated(data, 15 + 16); }
Bytes Zlib(const Bytes& data) { return Deflated(data, 15); }

Bytes Join(const std::string& text, const Bytes& data) {
  Bytes out(text.begin(), text.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Npy(const std::string& descr, bool fortran, const std::string& shape, int version,
          const Bytes& data) {
  std::string dict = "{'descr': '" + descr + "', 'fortran_order': " + (fortran ? "True" : "False") +
                     ", 'shape': " + shape + ", }";
  const std::size_t prefix = version == 1 ? 10 : 12;
  dict += std::string(63 - (prefix + dict.size()) % 64, ' ') + "\n";
  Bytes out = {0x93, 'N', 'U', 'M', 'P', 'Y', static_cast<std::uint8_t>(version), 0};
  Put(out, dict.size(), version == 1 ? 2 : 4, false);
  return Join(std::string(out.begin(), out.end()) + dict, data);
}

Bytes Nifti(const NiftiFields& f, const Bytes& data) {
  Bytes header(352, 0);
  const bool be = f.big_endian;
  PutAt(header, 0, 348, 4, be);
  for (int i = 0; i < 8; ++i)
    PutAt(header, 40 + 2 * i, static_cast<std::uint16_t>(f.dim[i]), 2, be);
  PutAt(header, 70, static_cast<std::uint16_t>(f.datatype), 2, be);
  PutAt(header, 72, static_cast<std::uint16_t>(f.bitpix), 2, be);
  PutFloatAt(header, 76, 1, be);  // qfac
  for (int i = 0; i < 3; ++i) PutFloatAt(header, 80 + 4 * i, static_cast<float>(f.spacing[i]), be);
  PutFloatAt(header, 108, 352, be);  // vox_offset
  PutAt(header, 252, 1, 2, be);      // qform_code: scanner coordinates
  for (int i = 0; i < 3; ++i) PutFloatAt(header, 268 + 4 * i, static_cast<float>(f.origin[i]), be);
  std::memcpy(header.data() + 344, f.magic, 4);
  header.insert(header.end(), data.begin(), data.end());
  return header;
}

void WriteTiff(const std::string& path, const TiffPages& p, const Bytes& data) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) throw std::runtime_error("TIFFOpen " + path);
  std::size_t at = 0;
  for (int page = 0; page < p.pages; ++page) {
    const std::uint32_t width = page == p.pages - 1 && p.last_width != 0 ? p.last_width : p.width;
    const std::size_t row = static_cast<std::size_t>(width) * p.samples * (p.bits / 8);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT,
                 p.signed_samples ? SAMPLEFORMAT_INT : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 p.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, p.compression);
    if (p.tiled) {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
      Bytes tile(static_cast<std::size_t>(TIFFTileSize(tiff)), 0);
      for (std::uint32_t y = 0; y < p.height; ++y)
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at + y * row), row,
                    tile.begin() + static_cast<std::ptrdiff_t>(y * 16 * p.samples * (p.bits / 8)));
      TIFFWriteEncodedTile(tiff, 0, tile.data(), static_cast<tmsize_t>(tile.size()));
    } else {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 3);  // two strips, the last one short
      for (std::uint32_t y = 0; y < p.height; ++y) {
        Bytes line(data.begin() + static_cast<std::ptrdiff_t>(at + y * row),
                   data.begin() + static_cast<std::ptrdiff_t>(at + (y + 1) * row));
        TIFFWriteScanline(tiff, line.data(), y, 0);
      }
    }
    at += row * p.height;
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

}  // namespace volume_files
