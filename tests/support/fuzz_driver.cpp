// A small mutation driver for fuzz harnesses when libFuzzer is not in use. It starts from the
// harness's seeds (or a few blank inputs), applies random edits (bit flips, interesting integers,
// inserted and deleted runs, truncation, splices between inputs) and keeps inputs that grew the corpus
// in size variety. It is deliberately simple: the sanitizers do the detecting.
#include "tests/support/fuzz.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

constexpr size_t kMaxInput = 1 << 20;

std::vector<uint8_t> mutate(const std::vector<uint8_t>& base, const zsupport::FuzzInputs& corpus,
                            std::mt19937_64& rng) {
    std::vector<uint8_t> out = base;
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
    int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 10) {
        case 0: // flip a bit
            if (!out.empty()) out[pick(out.size())] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1: // random byte
            if (!out.empty()) out[pick(out.size())] = static_cast<uint8_t>(rng());
            break;
        case 2: { // interesting 32-bit value
            static const uint32_t values[] = {0,          1,          0xFF,       0x7F,       0x80,
                                              0xFFFF,     0x7FFF,     0x8000,     0x7FFFFFFF, 0x80000000,
                                              0xFFFFFFFF, 0xFFFFFFFE, 0x10000,    0x100,      0x40000000};
            if (out.size() >= 4) {
                uint32_t v = values[rng() % std::size(values)];
                size_t at = pick(out.size() - 3);
                std::memcpy(&out[at], &v, 4);
            }
            break;
        }
        case 3: { // interesting 16-bit value
            static const uint16_t values[] = {0, 1, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x100};
            if (out.size() >= 2) {
                uint16_t v = values[rng() % std::size(values)];
                size_t at = pick(out.size() - 1);
                std::memcpy(&out[at], &v, 2);
            }
            break;
        }
        case 4: // truncate
            if (!out.empty()) out.resize(pick(out.size()));
            break;
        case 5: { // delete a run
            if (out.empty()) break;
            size_t at = pick(out.size());
            size_t n = 1 + pick(std::min<size_t>(64, out.size() - at));
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(at),
                      out.begin() + static_cast<std::ptrdiff_t>(std::min(out.size(), at + n)));
            break;
        }
        case 6: { // insert random bytes
            size_t at = pick(out.size() + 1);
            size_t n = 1 + pick(32);
            std::vector<uint8_t> ins(n);
            for (auto& b : ins) b = static_cast<uint8_t>(rng());
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), ins.begin(), ins.end());
            break;
        }
        case 7: { // duplicate a run
            if (out.empty()) break;
            size_t at = pick(out.size());
            size_t n = 1 + pick(std::min<size_t>(256, out.size() - at));
            std::vector<uint8_t> run(out.begin() + static_cast<std::ptrdiff_t>(at),
                                     out.begin() + static_cast<std::ptrdiff_t>(at + n));
            size_t to = pick(out.size() + 1);
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(to), run.begin(), run.end());
            break;
        }
        case 8: { // splice with another input
            if (corpus.empty()) break;
            const auto& other = corpus[pick(corpus.size())];
            if (other.empty()) break;
            size_t cut = pick(out.size() + 1);
            size_t from = pick(other.size());
            out.resize(cut);
            out.insert(out.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
            break;
        }
        default: // printable byte, for text formats
            if (!out.empty()) out[pick(out.size())] = static_cast<uint8_t>(" \n\t\"{}()0123456789-.abcxyz/\\;"[rng() % 29]);
            break;
        }
    }
    if (out.size() > kMaxInput) out.resize(kMaxInput);
    return out;
}

int replay(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot open %s\n", argv[i]);
            return 2;
        }
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(data.data(), data.size());
        std::printf("replayed %s (%zu bytes)\n", argv[i], data.size());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 2.0;
    long long iterations = -1;
    uint64_t seed = 0x5eed;
    int first_file = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--iterations" && i + 1 < argc) iterations = std::atoll(argv[++i]);
        else if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 0);
        else {
            first_file = i;
            break;
        }
    }
    if (first_file > 0) return replay(argc - first_file + 1, argv + first_file - 1);

    zsupport::FuzzInputs corpus = zsupport::fuzz_seed_inputs();
    corpus.push_back({});
    corpus.push_back(std::vector<uint8_t>(64, 0));
    corpus.push_back(std::vector<uint8_t>(64, 0xFF));
    for (const auto& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());

    std::mt19937_64 rng(seed);
    auto start = std::chrono::steady_clock::now();
    long long runs = 0;
    const size_t seeds = corpus.size();
    while (true) {
        if (iterations >= 0 && runs >= iterations) break;
        if (iterations < 0 && (runs & 63) == 0) {
            std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            if (elapsed.count() >= seconds) break;
        }
        // Mostly mutate the seeds; sometimes build on an earlier mutant kept for variety.
        const auto& base = corpus[static_cast<size_t>(rng() % corpus.size())];
        std::vector<uint8_t> input = mutate(base, corpus, rng);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        if (corpus.size() < seeds + 256 && rng() % 16 == 0) corpus.push_back(std::move(input));
        ++runs;
    }
    std::printf("fuzz: %lld runs from %zu seeds, no failure\n", runs, seeds);
    return 0;
}
