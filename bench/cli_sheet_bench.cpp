// "ktm sheet" on a 3 GiB sparse file against the same command on a 64 KiB file in the same run: the
// time per sheet and the growth of resident memory must not depend on the file's size.
#include "cli/sheet_command.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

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

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A file of `size` bytes, sparse apart from 64 KiB of pattern at its start.
QString sparseFile(int64_t size)
{
    const QString path = workDir().filePath(QStringLiteral("f%1.bin").arg(size));
    if (!QFile::exists(path)) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.resize(size);
        QByteArray head(64 * 1024, Qt::Uninitialized);
        for (int i = 0; i < head.size(); ++i)
            head[i] = char(i * 37 + (i >> 8));
        f.write(head);
    }
    return path;
}

void BM_SheetCommand(benchmark::State &state)
{
    const int64_t size = state.range(0);
    const QString file = sparseFile(size), out = workDir().filePath(QStringLiteral("s.png"));
    const QStringList args{file, QStringLiteral("--format"), QStringLiteral("gba"), QStringLiteral("--slots"),
                           QStringLiteral("2048"), QStringLiteral("--out"), out};
    QString sink;
    QTextStream o(&sink), e(&sink);
    const long before = residentKiB();
    long peakDelta = 0;
    for (auto _ : state) {
        if (ktm::runSheetCommand(args, o, e) != 0)
            state.SkipWithError("ktm sheet failed");
        peakDelta = std::max(peakDelta, residentKiB() - before);
        sink.clear();
    }
    state.counters["rss_delta_MiB"] = double(peakDelta) / 1024.0;
    state.SetLabel(size >= (int64_t(1) << 30) ? "3 GiB sparse file" : "64 KiB file");
}
BENCHMARK(BM_SheetCommand)->Arg(int64_t(64) * 1024)->Arg(int64_t(3) << 30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
