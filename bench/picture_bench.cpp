// Numbers through a picture, as the results file and the reports write them.
// A session writes a few thousand; review's reports and tests far more.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "common/picture.hpp"
#include "common/plain_number.hpp"

namespace {

// Mean reaction times and the like: a spread of magnitudes and decimals.
template <class T>
std::array<T, 64> SampleValues() {
  std::array<T, 64> values{};
  double v = 0.37;
  for (T& value : values) {
    value = static_cast<T>(v);
    v = v * 7.31 + 0.113;
    if (v > 9999) v /= 9973;
  }
  return values;
}

template <class T>
void BM_NumberThroughPicture(benchmark::State& state) {
  const auto values = SampleValues<T>();
  size_t i = 0;
  for (auto _ : state) {
    std::string text = velkor::FormatPicture("####.##", {values[i++ & 63]});
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberThroughPicture<double>);
BENCHMARK(BM_NumberThroughPicture<float>);
BENCHMARK(BM_NumberThroughPicture<int32_t>);

// One reaction-time row of a results block: 40 times appended to one line.
void BM_ReactionTimeRow(benchmark::State& state) {
  const auto values = SampleValues<int32_t>();
  for (auto _ : state) {
    velkor::TextLine line;
    line.Picture("\\   \\ \\ \\ ## T#### #### ",
                 {std::string("ID001"), std::string("1"), int32_t{2}, int32_t{31}, int32_t{40}});
    for (int k = 0; k < 40; ++k) line.Picture(" ####", {values[k]});
    benchmark::DoNotOptimize(line.Text());
  }
  state.SetItemsProcessed(state.iterations() * 43);
}
BENCHMARK(BM_ReactionTimeRow);

void BM_PlainNumber(benchmark::State& state) {
  const auto values = SampleValues<float>();
  size_t i = 0;
  for (auto _ : state) {
    std::string text = velkor::PlainNumber(values[i++ & 63]);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainNumber);

}  // namespace

BENCHMARK_MAIN();
