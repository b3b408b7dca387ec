// Runs a fuzz target without libFuzzer: every seed file in the given folder, each seed cut at many
// lengths and with bytes flipped, then random inputs of many sizes. A fixed random seed keeps runs
// repeatable; a crash or a sanitizer report fails the test.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    std::vector<std::vector<uint8_t>> seeds;
    if (argc > 1 && std::filesystem::is_directory(argv[1])) {
        for (const auto &entry : std::filesystem::directory_iterator(argv[1])) {
            std::ifstream in(entry.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    std::mt19937 rng(20261212);
    size_t runs = 0;
    auto run = [&runs](const std::vector<uint8_t> &v) {
        LLVMFuzzerTestOneInput(v.data(), v.size());
        ++runs;
    };
    for (const auto &seed : seeds) {
        run(seed);
        for (int i = 0; i < 200; ++i) {
            std::vector<uint8_t> v(seed.begin(), seed.begin() + (seed.empty() ? 0 : rng() % (seed.size() + 1)));
            run(v);
            v = seed;
            for (int k = 0, n = 1 + int(rng() % 8); k < n && !v.empty(); ++k)
                v[rng() % v.size()] = uint8_t(rng());
            if (rng() % 4 == 0)
                v.resize(v.size() + rng() % 4096, uint8_t(rng()));
            run(v);
        }
    }
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> v(i < 64 ? size_t(i) : size_t(rng() % 8192));
        for (auto &b : v)
            b = uint8_t(rng());
        run(v);
    }
    std::printf("%zu inputs replayed\n", runs);
    return 0;
}
