// Document buffer costs: the Modified check (idle, after a one-byte edit, full recompute) and opening
// a large file compared with `cat FILE > /dev/null` in the same run (cat started directly, without a
// shell), with resident memory.
#include "session/session.h"
#include "core/bit_stream.h"
#include "core/file_io.h"
#include "core/crc32.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace ktm;

namespace {

constexpr int64_t kMiB = 1024 * 1024;

void layOut(TBitStream &s, int64_t size)
{
    auto block = TBitStream::allocateBlock(size + 0x10000);
    std::mt19937 rng(1);
    auto *p = reinterpret_cast<uint32_t *>(block.get());
    for (int64_t i = 0; i < size / 4; ++i)
        p[i] = rng();
    s.adoptBlock(std::move(block), size + 0x10000);
    s.setRomSize(size);
    s.markSaved();
}

TBitStream &document512()
{
    static TBitStream s;
    static bool ready = false;
    if (!ready) {
        layOut(s, 512 * kMiB);
        ready = true;
    }
    return s;
}

void BM_ModifiedIdle(benchmark::State &state)
{
    TBitStream &s = document512();
    (void)s.Modified();
    for (auto _ : state) {
        (void)s.constBytes(); // views read without asking for a check
        benchmark::DoNotOptimize(s.Modified());
    }
}
BENCHMARK(BM_ModifiedIdle);

void BM_ModifiedAfterOneByteEdit(benchmark::State &state)
{
    TBitStream &s = document512();
    std::mt19937_64 rng(2);
    for (auto _ : state) {
        const int64_t at = int64_t(rng() % uint64_t(512 * kMiB));
        s.bytesForWrite(at, 1)[0] ^= 0x01;
        s.setModified(false); // the flag is sticky; clear it so that every round really checks
        benchmark::DoNotOptimize(s.Modified());
    }
    state.SetLabel("512 MiB document");
}
BENCHMARK(BM_ModifiedAfterOneByteEdit)->Unit(benchmark::kMicrosecond);

void BM_ModifiedFullRecompute(benchmark::State &state)
{
    TBitStream &s = document512();
    for (auto _ : state) {
        s.ByteStream()[0] ^= 1; // a write of unknown extent: the whole file part is checked again
        s.setModified(false);
        benchmark::DoNotOptimize(s.Modified());
    }
    state.SetBytesProcessed(state.iterations() * 512 * kMiB);
    state.SetLabel("512 MiB document");
}
BENCHMARK(BM_ModifiedFullRecompute)->Unit(benchmark::kMillisecond);

// --- opening a 256 MiB file ---

// The 256 MiB file of random bytes, made on first use in a folder that main() owns and removes
// before the application object ends.
QTemporaryDir *g_bigDir = nullptr;
QString g_bigFile;

const QString &bigFile()
{
    if (!g_bigFile.isEmpty())
        return g_bigFile;
    g_bigFile = g_bigDir->filePath(QStringLiteral("big.bin"));
    QFile f(g_bigFile);
    f.open(QIODevice::WriteOnly);
    std::vector<char> chunk(kMiB);
    std::mt19937 rng(3);
    for (int i = 0; i < 256; ++i) {
        for (auto &c : chunk)
            c = char(rng());
        f.write(chunk.data(), qint64(chunk.size()));
    }
    return g_bigFile;
}

long residentKiB()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            in >> kib;
            return kib;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

// Runs `cat FILE` with its output on /dev/null, started directly (no shell in between); returns its
// exit status.
int runCat(const std::string &file)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char *const argv[] = {const_cast<char *>("cat"), const_cast<char *>(file.c_str()), nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) == 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

void BM_CatToDevNull(benchmark::State &state)
{
    const std::string file = bigFile().toStdString();
    if (runCat(file) != 0) { // also warms the page cache
        state.SkipWithError("cat failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(runCat(file));
    state.SetBytesProcessed(state.iterations() * 256 * kMiB);
}
BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening through the session (read, checksums, first sheet) with huge pages offered (1) or not (0),
// each round followed by `cat` of the same file, so that the ratio compares the two under the same
// conditions.
void BM_OpenDocument(benchmark::State &state)
{
    const QString path = bigFile();
    const std::string file = path.toStdString();
    TBitStream::setHugePages(state.range(0) != 0);
    QTemporaryDir settingsDir;
    long peakDelta = 0, peakTotal = 0;
    QTemporaryDir warm;
    TSession(warm.filePath(QStringLiteral("w.ini"))); // load what a session needs before measuring
    runCat(file);                                      // the file in the page cache
    const long before = residentKiB();
    double openTime = 0, catTime = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<TSession>(settingsDir.filePath(QStringLiteral("k.ini")));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        session->DragOpenFile(path);
        const auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        peakDelta = std::max(peakDelta, residentKiB() - before);
        peakTotal = std::max(peakTotal, residentKiB());
        session.reset(); // releasing the document is not part of opening it
        const auto t2 = std::chrono::steady_clock::now();
        runCat(file);
        const auto t3 = std::chrono::steady_clock::now();
        state.ResumeTiming();
        openTime += std::chrono::duration<double>(t1 - t0).count();
        catTime += std::chrono::duration<double>(t3 - t2).count();
    }
    TBitStream::setHugePages(true);
    const double n = double(state.iterations());
    state.SetBytesProcessed(state.iterations() * 256 * kMiB);
    state.SetLabel(state.range(0) ? "huge pages" : "ordinary pages");
    state.counters["open_ms"] = openTime / n * 1e3;
    state.counters["cat_ms"] = catTime / n * 1e3;
    state.counters["ratio_to_cat"] = catTime > 0 ? openTime / catTime : 0;
    state.counters["rss_delta_MiB"] = double(peakDelta) / 1024.0;
    state.counters["rss_total_MiB"] = double(peakTotal) / 1024.0;
    state.counters["rss_limit_MiB"] = 1.1 * 256 + 80;
}
BENCHMARK(BM_OpenDocument)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Saving 256 MiB the way F2 does (checked pieces with progress, flushed to the disk, renamed over the
// file), each round followed by `cp` of the same bytes and by `cp` plus an fsync of the copy: the save
// makes its data durable before the rename, which plain `cp` does not.
int runCp(const std::string &from, const std::string &to)
{
    char *const argv[] = {const_cast<char *>("cp"), const_cast<char *>(from.c_str()), const_cast<char *>(to.c_str()),
                          nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) == 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    return status;
}

void BM_SaveDocument(benchmark::State &state)
{
    const QString path = bigFile();
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("saved.bin"));
    const std::string copy = out.filePath(QStringLiteral("copy.bin")).toStdString();
    auto block = TBitStream::allocateBlock(256 * kMiB);
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    in.read(reinterpret_cast<char *>(block.get()), 256 * kMiB);
    double saveTime = 0, cpTime = 0, cpSyncTime = 0;
    int steps = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        writeWholeFile(target, block.get(), 256 * kMiB, [&](int64_t) { return ++steps > 0; });
        const auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        const auto t2 = std::chrono::steady_clock::now();
        runCp(path.toStdString(), copy);
        const auto t3 = std::chrono::steady_clock::now();
        const int fd = ::open(copy.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
        const auto t4 = std::chrono::steady_clock::now();
        ::unlink(copy.c_str());
        state.ResumeTiming();
        saveTime += std::chrono::duration<double>(t1 - t0).count();
        cpTime += std::chrono::duration<double>(t3 - t2).count();
        cpSyncTime += std::chrono::duration<double>(t4 - t2).count();
    }
    const double n = double(state.iterations());
    state.SetBytesProcessed(state.iterations() * 256 * kMiB);
    state.counters["save_ms"] = saveTime / n * 1e3;
    state.counters["cp_ms"] = cpTime / n * 1e3;
    state.counters["ratio_to_cp"] = cpTime > 0 ? saveTime / cpTime : 0;
    state.counters["ratio_to_cp_fsync"] = cpSyncTime > 0 ? saveTime / cpSyncTime : 0;
    state.counters["progress_steps"] = steps / n;
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        QTemporaryDir dir; // removed before the application object ends
        g_bigDir = &dir;
        benchmark::RunSpecifiedBenchmarks();
        g_bigDir = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
