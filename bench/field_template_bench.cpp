// Output templates: the listing line as the batch path fills it, and single digit fields through
// the fast path and through the exact rule.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "output/field_template.h"
#include "output/field_template_detail.h"

namespace tavrok {
namespace {

constexpr std::string_view listing =
    "##\xF8##.##'N  #\xF8##.##'!  #####.##N,  #####.##E  ######E,#######N  ##.#\xF8! of True";

// Realistic positions over Great Britain: minutes, FS grid values, OS grid metres, small angles.
struct Line {
    std::array<FieldValue, 11> values;
};

std::vector<Line> realistic_lines(std::size_t count) {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> minutes(0, 60);
    std::uniform_real_distribution<double> fs(-5000, 40000);
    std::uniform_real_distribution<double> easting(100000, 650000);
    std::uniform_real_distribution<double> northing(10000, 1200000);
    std::uniform_real_distribution<double> angle(0, 5);
    std::vector<Line> lines(count);
    for (Line& l : lines) {
        l.values = {number_value(static_cast<double>(50 + rng() % 9)),
                    number_value(minutes(rng)),
                    number_value(static_cast<double>(rng() % 6)),
                    number_value(minutes(rng)),
                    text_value(rng() % 2 != 0 ? "W" : "E"),
                    number_value(fs(rng)),
                    number_value(fs(rng)),
                    number_value(easting(rng)),
                    number_value(northing(rng)),
                    number_value(angle(rng)),
                    text_value(rng() % 2 != 0 ? "W" : "E")};
    }
    return lines;
}

void BM_ListingLine(benchmark::State& state) {
    const FieldTemplate tmpl = make_template(listing);
    const std::vector<Line> lines = realistic_lines(1024);
    std::string out;
    out.reserve(256);
    std::size_t i = 0;
    for (auto _ : state) {
        out.clear();
        format_with_template(tmpl, lines[i++ % lines.size()].values, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ListingLine);

// The same through the convenience overload, reading the template on every call.
void BM_ListingLineFromText(benchmark::State& state) {
    const std::vector<Line> lines = realistic_lines(1024);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_with_template(listing, lines[i++ % lines.size()].values));
    }
}
BENCHMARK(BM_ListingLineFromText);

// FS values in a "#####.##" field (P 5, D 2) and OS metres in "#######" (P 7, D 0).
std::vector<double> field_values(double low, double high) {
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> d(low, high);
    std::vector<double> v(1024);
    for (double& x : v) {
        x = d(rng);
    }
    return v;
}

template <typename Append>
void run_field(benchmark::State& state, int places, int decimals, const std::vector<double>& v,
               Append append) {
    std::string out;
    out.reserve(64);
    std::size_t i = 0;
    for (auto _ : state) {
        out.clear();
        append(v[i++ % v.size()], places, decimals, decimals > 0, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_DigitFieldFast_5_2(benchmark::State& state) {
    run_field(state, 5, 2, field_values(-5000, 40000),
              [](double x, int p, int d, bool pt, std::string& out) {
                  append_digit_field_fast(x, p, d, pt, out);
              });
}
BENCHMARK(BM_DigitFieldFast_5_2);

void BM_DigitFieldExact_5_2(benchmark::State& state) {
    run_field(state, 5, 2, field_values(-5000, 40000), append_digit_field_exact);
}
BENCHMARK(BM_DigitFieldExact_5_2);

void BM_DigitFieldFast_7_0(benchmark::State& state) {
    run_field(state, 7, 0, field_values(10000, 1200000),
              [](double x, int p, int d, bool pt, std::string& out) {
                  append_digit_field_fast(x, p, d, pt, out);
              });
}
BENCHMARK(BM_DigitFieldFast_7_0);

void BM_DigitFieldExact_7_0(benchmark::State& state) {
    run_field(state, 7, 0, field_values(10000, 1200000), append_digit_field_exact);
}
BENCHMARK(BM_DigitFieldExact_7_0);

}  // namespace
}  // namespace tavrok
