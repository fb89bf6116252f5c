/*
 * Turns pixels into the bytes of a PNG file. EncodeRgbPng and EncodeIndexedPng both go through
 * Encode, which puts a filter byte before each row, compresses the rows into one IDAT and wraps
 * each chunk with its length and checksum. ZlibCompress looks for repeated bytes through hash
 * chains and passes literals and matches to BitWriter, whose Finish must come before the
 * byte-aligned trailer.
 */
#include "platform/png_writer.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace velkor {
namespace {

// Deflate's bits go out least significant first; its codes most significant
// first, so a code is reversed before it is put.
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  // At most 7 bits wait between calls. The value must fit in count bits, or the excess would mix
  // into the next field. Put(1, 1) and then Put(1, 2) leave binary 011 waiting.
  void Put(uint32_t value, int count) {
    bits_ |= static_cast<uint64_t>(value) << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<char>(bits_ & 0xFF));
      bits_ >>= 8;
      filled_ -= 8;
    }
  }
  void PutCode(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
    Put(reversed, length);
  }
  // Fills up the last byte with zero bits, so that what the caller appends next starts on a whole
  // byte.
  void Finish() {
    if (filled_ > 0) out_.push_back(static_cast<char>(bits_ & 0xFF));
    bits_ = 0;
    filled_ = 0;
  }

 private:
  std::string& out_;
  uint64_t bits_ = 0;
  int filled_ = 0;
};

// Entry l belongs to symbol 257 + l, and the extra bits hold the length above the base. Length 20
// is base 19, symbol 269, with the value 1 in two extra bits.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The fixed literal/length codes.
void PutSymbol(BitWriter& bits, int symbol) {
  if (symbol < 144) bits.PutCode(0x30 + symbol, 8);
  else if (symbol < 256) bits.PutCode(0x190 + (symbol - 144), 9);
  else if (symbol < 280) bits.PutCode(symbol - 256, 7);
  else bits.PutCode(0xC0 + (symbol - 280), 8);
}

// Needs a length of 3 to 258 and a distance of 1 to 32768: below the first base the searches would
// run off the front of the tables. Searching from the top gives 258 its own entry, without extra
// bits.
void PutMatch(BitWriter& bits, int length, int distance) {
  int l = 28;
  while (kLengthBase[l] > length) --l;
  PutSymbol(bits, 257 + l);
  bits.Put(length - kLengthBase[l], kLengthExtra[l]);
  int d = 29;
  while (kDistanceBase[d] > distance) --d;
  bits.PutCode(d, 5);
  bits.Put(distance - kDistanceBase[d], kDistanceExtra[d]);
}

constexpr int kWindow = 32768;
constexpr int kMaxMatch = 258;
constexpr int kHashBits = 15;
constexpr int kChainLimit = 48;

// Reads three bytes, so callers first check that they exist. Different bytes may share a hash; the
// byte comparison in ZlibCompress sorts that out.
uint32_t Hash3(const uint8_t* p) {
  return ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) & ((1u << kHashBits) - 1);
}

uint32_t Adler32(std::string_view bytes) {
  uint32_t a = 1, b = 0;
  for (unsigned char c : bytes) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void PutBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutChunk(std::string& png, const char* type, std::string_view data) {
  PutBigEndian(png, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body.append(data);
  png.append(body);
  PutBigEndian(png, Crc32(body));
}

std::string Encode(int width, int height, int colour_type, int bytes_per_pixel, std::string_view pixels,
                   const std::vector<PngColour>* palette) {
  // The sign tests come first, since conversion to size_t would turn a negative size into a huge
  // one.
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<size_t>(width) * height * bytes_per_pixel)
    throw std::invalid_argument("PNG pixels do not fill the picture");
  const size_t row_bytes = static_cast<size_t>(width) * bytes_per_pixel;
  std::string raw;
  raw.reserve((row_bytes + 1) * height);
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');  // no filter: the matches find the row above by themselves
    raw.append(pixels.substr(y * row_bytes, row_bytes));
  }
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  PutBigEndian(header, static_cast<uint32_t>(width));
  PutBigEndian(header, static_cast<uint32_t>(height));
  header += static_cast<char>(8);
  header += static_cast<char>(colour_type);
  header.append(3, '\0');  // deflate, adaptive filtering, no interlace
  PutChunk(png, "IHDR", header);
  if (palette) {
    std::string entries;
    for (const PngColour& colour : *palette) {
      entries += static_cast<char>(colour.r);
      entries += static_cast<char>(colour.g);
      entries += static_cast<char>(colour.b);
    }
    PutChunk(png, "PLTE", entries);
  }
  PutChunk(png, "IDAT", ZlibCompress(raw));
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace

// An earlier result passed as crc carries the sum on, because the first inversion undoes the last:
// Crc32(b, Crc32(a)) equals the checksum of a followed by b.
uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (unsigned char c : bytes) crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::string ZlibCompress(std::string_view bytes) {
  std::string out = "\x78\x01";  // deflate, 32 KiB window, no dictionary
  BitWriter bits(out);
  bits.Put(1, 1);  // the one and last block,
  bits.Put(1, 2);  // with the fixed codes
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  // head holds the latest position of each hash, and previous links a position, taken modulo the
  // window, to the one before it with the same hash; -1 ends a chain.
  std::vector<int> head(1u << kHashBits, -1);
  std::vector<int> previous(kWindow, -1);
  auto insert = [&](int at) {
    if (at + 3 > size) return;
    const uint32_t h = Hash3(data + at);
    previous[at % kWindow] = head[h];
    head[h] = at;
  };
  int at = 0;
  while (at < size) {
    int best_length = 0, best_distance = 0;
    if (at + 3 <= size) {
      const int limit = std::min(kMaxMatch, size - at);
      int candidate = head[Hash3(data + at)];
      for (int chain = 0; candidate >= 0 && chain < kChainLimit && at - candidate <= kWindow; ++chain) {
        // The candidate may run into the bytes being matched: in a long run of zeros, one literal
        // is followed by matches at distance 1.
        int length = 0;
        while (length < limit && data[candidate + length] == data[at + length]) ++length;
        // Nearer candidates come first, so a tie keeps the shorter distance, which never needs
        // more extra bits.
        if (length > best_length) {
          best_length = length;
          best_distance = at - candidate;
          if (length == limit) break;
        }
        const int next = previous[candidate % kWindow];
        if (next >= candidate) break;  // the slot was reused by a later position
        candidate = next;
      }
    }
    if (best_length >= 3) {
      PutMatch(bits, best_length, best_distance);
      // Positions inside the match are entered too, so that later matches can start there.
      // Entering them after the search keeps a position from finding itself.
      for (int i = 0; i < best_length; ++i) insert(at + i);
      at += best_length;
    } else {
      PutSymbol(bits, data[at]);
      insert(at);
      ++at;
    }
  }
  // Symbol 256 ends the block. Empty input gives the bytes 78 01 03 00 and then the Adler-32 value
  // 1 in four bytes.
  PutSymbol(bits, 256);
  bits.Finish();
  PutBigEndian(out, Adler32(bytes));
  return out;
}

std::string EncodeRgbPng(int width, int height, std::string_view rgb_bytes) {
  return Encode(width, height, 2, 3, rgb_bytes, nullptr);
}

std::string EncodeIndexedPng(int width, int height, std::string_view indices,
                             const std::vector<PngColour>& palette) {
  if (palette.empty() || palette.size() > 256) throw std::invalid_argument("PNG palette size");
  return Encode(width, height, 3, 1, indices, &palette);
}

}  // namespace velkor
