#include <benchmark/benchmark.h>

#include "geodesy/projection.h"

namespace tavrok {
namespace {

void BM_ProjectToGrid(benchmark::State& state) {
    set_up_projection();
    double lat = 50.0, lon = -5.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(project_to_grid(lat, lon));
        lat += 1e-7;
        lon += 1e-7;
    }
}
BENCHMARK(BM_ProjectToGrid);

}  // namespace
}  // namespace tavrok
