// The ceiling for the simulator's speed: the same rules with nothing around them. A spin here is
// the outcome draw, five columns of random cells each shaped by the column stop, the free-spin
// symbol's expansion, and the settlement, on plain arrays: no scene, no clock, no routines, no
// store and no jackpot exchange. The simulator plays the real machine; this only says how fast
// the rules alone could go (compare SimSpinBench).
#include <benchmark/benchmark.h>

#include "BareRules.h"
#include "platform/base/Random.h"

using nl::bench::BM_BareRules;
BENCHMARK(BM_BareRules)->Arg(101)->Arg(-1);

BENCHMARK_MAIN();
