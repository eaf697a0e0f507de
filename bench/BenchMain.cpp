// The Google Benchmark programs' main: the game's types registered, then the benchmarks.

#include "app/GameRegistration.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    registerGame();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
