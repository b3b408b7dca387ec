// "ktm relsearch" and "ktm find" as whole processes over files of 16, 64 and 256 MiB of random bytes,
// each run followed by `cat FILE > /dev/null` of the same file (both started directly, no shell), so
// that the ratio compares the two under the same load; with each program's peak resident memory.
// KTM_BENCH_PROGRAM names another ktm to measure (an older build, for comparison).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int64_t kMiB = 1024 * 1024;

std::string g_dir;

std::string program()
{
    const char *other = std::getenv("KTM_BENCH_PROGRAM");
    return other && *other ? other : KTM_PROGRAM;
}

// A file of `mib` MiB of random bytes, made once per run.
std::string randomFile(int64_t mib)
{
    const std::string path = g_dir + "/r" + std::to_string(mib) + ".bin";
    if (access(path.c_str(), F_OK) == 0)
        return path;
    FILE *f = std::fopen(path.c_str(), "wb");
    std::mt19937_64 rng{static_cast<uint64_t>(mib)};
    std::vector<uint64_t> chunk(kMiB / 8);
    for (int64_t i = 0; i < mib; ++i) {
        for (auto &v : chunk)
            v = rng();
        std::fwrite(chunk.data(), 1, kMiB, f);
    }
    std::fclose(f);
    return path;
}

struct Run {
    double seconds = 0;
    long peakKiB = 0; // the child's largest resident set
    int status = -1;
};

// Runs argv with its output on /dev/null and waits for it.
Run spawn(const std::vector<std::string> &args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    Run run;
    pid_t pid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        struct rusage usage {};
        while (wait4(pid, &run.status, 0, &usage) < 0 && errno == EINTR) {
        }
        run.peakKiB = usage.ru_maxrss;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// range(0): 0 relsearch with an 8-letter text, 1 find with a 4-byte pattern that is rarely there;
// range(1): the file's size in MiB.
void BM_SearchCommandVersusCat(benchmark::State &state)
{
    const bool find = state.range(0) == 1;
    const int64_t mib = state.range(1);
    const std::string file = randomFile(mib);
    const std::vector<std::string> ktm = find ? std::vector<std::string>{program(), "find", file, "5EA2C4B1"}
                                              : std::vector<std::string>{program(), "relsearch", file, "dialogue"};
    const std::vector<std::string> cat{"cat", file};
    // Both once before measuring: the file in the page cache, the libraries loaded.
    const Run warm = spawn(ktm);
    if (!WIFEXITED(warm.status) || (WEXITSTATUS(warm.status) != 0 && WEXITSTATUS(warm.status) != 3)) {
        state.SkipWithError("ktm failed");
        return;
    }
    spawn(cat);
    std::vector<double> ktmTimes, catTimes, ratios;
    long ktmPeak = 0, catPeak = 0;
    for (auto _ : state) {
        const Run k = spawn(ktm);
        const Run c = spawn(cat);
        ktmTimes.push_back(k.seconds);
        catTimes.push_back(c.seconds);
        ratios.push_back(k.seconds / c.seconds);
        ktmPeak = std::max(ktmPeak, k.peakKiB);
        catPeak = std::max(catPeak, c.peakKiB);
        state.SetIterationTime(k.seconds);
    }
    state.SetLabel(std::string(find ? "find" : "relsearch") + ", " + std::to_string(mib) + " MiB");
    state.SetBytesProcessed(state.iterations() * mib * kMiB);
    state.counters["ktm_ms"] = median(ktmTimes) * 1e3;
    state.counters["cat_ms"] = median(catTimes) * 1e3;
    state.counters["ratio_to_cat"] = median(ratios); // the median of the paired runs' ratios
    state.counters["peak_MiB"] = double(ktmPeak) / 1024.0;
    state.counters["cat_peak_MiB"] = double(catPeak) / 1024.0;
}
BENCHMARK(BM_SearchCommandVersusCat)
    ->ArgsProduct({{0, 1}, {16, 64, 256}})
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    char dir[] = "/tmp/ktm-search-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_dir = dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int64_t mib : {16, 64, 256})
        std::remove((g_dir + "/r" + std::to_string(mib) + ".bin").c_str());
    rmdir(dir);
    return 0;
}
