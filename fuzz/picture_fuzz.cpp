// The picture formatter with any picture and any values. The first line is
// the picture; each further line one value, by its first letter: i int16,
// l int32, f float, d double, anything else a text (the rest of the line).
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/errors.hpp"
#include "common/picture.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace velkor;

namespace {

template <typename Int>
Int ClampedInteger(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value < std::numeric_limits<Int>::min()) return std::numeric_limits<Int>::min();
  if (value > std::numeric_limits<Int>::max()) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  size_t cut = input.find('\n');
  const std::string_view picture = input.substr(0, cut);
  std::vector<PictureValue> values;
  while (cut != std::string_view::npos && values.size() < 64) {
    const size_t start = cut + 1;
    cut = input.find('\n', start);
    const std::string line(input.substr(start, cut == std::string_view::npos ? cut : cut - start));
    const std::string rest = line.empty() ? std::string() : line.substr(1);
    switch (line.empty() ? 's' : line[0]) {
      case 'i': values.emplace_back(ClampedInteger<int16_t>(rest)); break;
      case 'l': values.emplace_back(ClampedInteger<int32_t>(rest)); break;
      case 'f': values.emplace_back(std::strtof(rest.c_str(), nullptr)); break;
      case 'd': values.emplace_back(std::strtod(rest.c_str(), nullptr)); break;
      default: values.emplace_back(rest); break;
    }
  }
  try {
    FormatPicture(picture, values);
  } catch (const std::invalid_argument&) {
  } catch (const FatalError&) {
    // "Overflow": an infinite or undefined number, as the old arithmetic.
  }
  return 0;
}
