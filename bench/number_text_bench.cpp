// The number rule and the text-field reader on the shapes of data that batch runs see.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "input/input_file.h"
#include "input/number_text.h"
#include "input/number_text_detail.h"

namespace tavrok {
namespace {

void BM_NumberFromText(benchmark::State& state, std::string_view text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(number_from_text(text));
    }
}
BENCHMARK_CAPTURE(BM_NumberFromText, latitude, std::string_view("5130.25"));
BENCHMARK_CAPTURE(BM_NumberFromText, longitude, std::string_view("00007.50"));
BENCHMARK_CAPTURE(BM_NumberFromText, control_point, std::string_view("16822.42"));
BENCHMARK_CAPTURE(BM_NumberFromText, with_blank, std::string_view("51 "));   // full rule
BENCHMARK_CAPTURE(BM_NumberFromText, exponent, std::string_view("1.5E-3"));  // full rule

void BM_NumberFastPath(benchmark::State& state, std::string_view text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        double value;
        benchmark::DoNotOptimize(number_from_text_fast(text, value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK_CAPTURE(BM_NumberFastPath, latitude, std::string_view("5130.25"));
BENCHMARK_CAPTURE(BM_NumberFastPath, longitude, std::string_view("00007.50"));

void BM_NumberExactPath(benchmark::State& state, std::string_view text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(number_from_text_exact(text));
    }
}
BENCHMARK_CAPTURE(BM_NumberExactPath, latitude, std::string_view("5130.25"));
BENCHMARK_CAPTURE(BM_NumberExactPath, longitude, std::string_view("00007.50"));
BENCHMARK_CAPTURE(BM_NumberExactPath, twenty_digits, std::string_view("12345678901234567899"));

std::string batch_file(int records) {
    std::string bytes;
    for (int i = 0; i < records; ++i)
        bytes += "N5130.25,W00007.50\r\n";
    return bytes;
}

// One text field per iteration (two per record), as the batch loop reads them.
void BM_ReadTextField(benchmark::State& state) {
    const std::string bytes = batch_file(100000);
    InputFile file = input_file_from_bytes(bytes);
    std::string field;
    for (auto _ : state) {
        if (at_end_of_file(file)) {
            state.PauseTiming();
            file = input_file_from_bytes(bytes);
            state.ResumeTiming();
        }
        read_text_field(file, field);
        benchmark::DoNotOptimize(field.data());
    }
    state.SetBytesProcessed(state.iterations() * 10);  // 20 bytes per two fields
}
BENCHMARK(BM_ReadTextField);

// One whole batch record per iteration: two fields and the two numbers after their first
// character, as batch records read them.
void BM_BatchRecord(benchmark::State& state) {
    const std::string bytes = batch_file(100000);
    InputFile file = input_file_from_bytes(bytes);
    std::string lat, lon;
    for (auto _ : state) {
        if (at_end_of_file(file)) {
            state.PauseTiming();
            file = input_file_from_bytes(bytes);
            state.ResumeTiming();
        }
        read_text_field(file, lat);
        read_text_field(file, lon);
        benchmark::DoNotOptimize(number_from_text(std::string_view(lat).substr(1)));
        benchmark::DoNotOptimize(number_from_text(std::string_view(lon).substr(1)));
    }
}
BENCHMARK(BM_BatchRecord);

// One numeric field per iteration, control-point style.
void BM_ReadNumberField(benchmark::State& state) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += "16822.42, 20995.62, 507000, 176000\r\n";
    InputFile file = input_file_from_bytes(bytes);
    for (auto _ : state) {
        if (at_end_of_file(file)) {
            state.PauseTiming();
            file = input_file_from_bytes(bytes);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(read_number_field(file));
    }
}
BENCHMARK(BM_ReadNumberField);

}  // namespace
}  // namespace tavrok
