// Script speed against a plain memcpy of the same bytes in the same run: encoding 1 MB of text through
// a full table (all 65536 codes with a text of their own, 1 to 3 characters each, sharing prefixes),
// and extracting 1 MB of ROM bytes into the script layout in windows-1251.
#include "text/char_table.h"
#include "text/script.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>

using namespace ktm;

namespace {

constexpr int kSize = 1 << 20;

const TCharTable &fullTable()
{
    static const TCharTable t = [] {
        TCharTable t;
        // Codes 0..255: one letter each (Latin and Cyrillic); higher codes: two or three letters.
        QString letters;
        for (char16_t c = u'A'; c <= u'Z'; ++c) letters += QChar(c);
        for (char16_t c = u'a'; c <= u'z'; ++c) letters += QChar(c);
        for (char16_t c = 0x410; c < 0x450; ++c) letters += QChar(c);
        const int n = int(letters.size());
        for (int code = 0; code < 65536; ++code) {
            QString e;
            if (code < n) {
                e = letters[code];
            } else {
                int v = code;
                do {
                    e += letters[v % n];
                    v /= n;
                } while (v > 0);
                if (e.size() < 2) e += letters[0];
            }
            t.setEntry(code, e);
        }
        t.setNewLineCode(0xFE);
        t.setEndCode(0xFF);
        t.prepare();
        return t;
    }();
    return t;
}

QByteArray randomRom()
{
    std::mt19937 rng(5);
    QByteArray b(kSize, Qt::Uninitialized);
    for (char &c : b) c = char(rng());
    return b;
}

// 1 MB of characters: decoded pieces of the table's own texts, with line breaks.
QString randomText()
{
    std::mt19937 rng(9);
    const TCharTable &t = fullTable();
    QString text;
    text.reserve(kSize + 8);
    while (text.size() < kSize) {
        const int code = int(rng() % 65536);
        text += code == 0xFE || code == 0xFF ? QStringLiteral("\r\n") : t.entry(code);
    }
    text.truncate(kSize);
    return text;
}

void BM_EncodeScript(benchmark::State &state)
{
    const TCharTable &t = fullTable();
    const QString text = randomText();
    for (auto _ : state) {
        TEncodedScript e = encodeScript(text, t);
        benchmark::DoNotOptimize(e.bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_ExtractScript(benchmark::State &state)
{
    const TCharTable &t = fullTable();
    const QByteArray rom = randomRom();
    const QString cp = QStringLiteral("windows-1251");
    for (auto _ : state) {
        QByteArray out;
        extractScript(reinterpret_cast<const uint8_t *>(rom.constData()), 0, kSize - 1, t, cp, false, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_MemcpySameBytes(benchmark::State &state)
{
    const QByteArray rom = randomRom();
    QByteArray out(kSize, Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(out.data(), rom.constData(), kSize);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

} // namespace

BENCHMARK(BM_EncodeScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
