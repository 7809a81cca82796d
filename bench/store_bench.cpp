// Cost of the store's operations on a real file: a durable single write, a batch
// of two writes (a best score and the total points), and a read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/log.h"
#include "platform/store.h"
#include "progress/levels.h"

namespace {

namespace fs = std::filesystem;

// A store file in a fresh temporary directory, removed afterwards.
struct BenchStore {
  BenchStore() {
    std::string pattern = (fs::temp_directory_path() / "store_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
    store = rl::openFileStore(dir / "store.db", log);
  }
  ~BenchStore() {
    store.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  rl::Log log;
  std::unique_ptr<rl::Store> store;
};

void BM_DurableSetInt(benchmark::State& state) {
  BenchStore b;
  int32_t i = 0;
  for (auto _ : state) b.store->setInt("scorelevel3", ++i);
}
BENCHMARK(BM_DurableSetInt);

void BM_BatchOfTwo(benchmark::State& state) {
  BenchStore b;
  int32_t i = 0;
  for (auto _ : state) {
    ++i;
    b.store->batch([&] {
      b.store->setInt("scorelevel3", i);
      b.store->setInt("totalScore", i);
    });
  }
}
BENCHMARK(BM_BatchOfTwo);

void BM_GetInt(benchmark::State& state) {
  BenchStore b;
  for (int i = 1; i <= rl::kLevelCount; ++i) b.store->setInt("scorelevel" + std::to_string(i), i);
  for (auto _ : state) benchmark::DoNotOptimize(b.store->getInt("scorelevel17"));
}
BENCHMARK(BM_GetInt);

}  // namespace

BENCHMARK_MAIN();
