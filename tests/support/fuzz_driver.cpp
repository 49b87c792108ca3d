// The driver side of a library's fuzz program: `--harness NAME` picks the harness that runs.
//
// Without libFuzzer it is a small mutation driver. It starts from the harness's seeds (or a few blank
// inputs), applies random edits (bit flips, interesting integers, inserted and deleted runs, truncation,
// splices between inputs) and keeps inputs that grew the corpus in size variety. It is deliberately
// simple: the sanitizers do the detecting.
//
// Each run takes a fresh random seed and prints it (`--seed N` repeats a run); the inputs kept in the
// harness's corpus folder (`--corpus DIR`) run first and join the seeds; the input that crashes, trips a
// sanitizer or fails an invariant is written into `--failure-dir` under a name the message gives.
//
// With libFuzzer (ZORVA_LIBFUZZER_BUILD) libFuzzer's own main runs: the harness flag is taken off the
// command line before libFuzzer reads it, and the entry point below hands each input to the harness.
#include "tests/support/fuzz.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#ifndef ZORVA_LIBFUZZER_BUILD
#include <fcntl.h>
#include <unistd.h>

#ifndef O_BINARY
#define O_BINARY 0
#endif

// Present when a sanitizer runtime is linked: lets the driver save the input before the report ends the
// process.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));
#endif

namespace {

const zsupport::FuzzHarness* g_harness = nullptr;

std::string program_name(const char* argv0) {
    std::string name = std::filesystem::path(argv0 ? argv0 : "").filename().string();
    return name.empty() ? "fuzz" : name;
}

// Picks the harness named `name` or ends the program with the names it has.
void select_harness(const char* argv0, const char* name) {
    if (name != nullptr) g_harness = zsupport::fuzz_find_harness(name);
    if (g_harness != nullptr) return;
    std::string program = program_name(argv0);
    if (name == nullptr)
        std::fprintf(stderr, "%s: name the harness to run with --harness NAME\n", program.c_str());
    else
        std::fprintf(stderr, "%s: no harness named \"%s\"\n", program.c_str(), name);
    std::fprintf(stderr, "harnesses:");
    for (const auto& h : zsupport::fuzz_harnesses()) std::fprintf(stderr, " %s", h.name);
    std::fprintf(stderr, "\n");
    std::exit(2);
}

} // namespace

#ifdef ZORVA_LIBFUZZER_BUILD

// libFuzzer calls this before it reads its flags and corpus folders. The harness flag goes (libFuzzer
// would take its value for a corpus folder) and is kept in the environment instead, for the processes
// that libFuzzer starts itself (-fork, -jobs, -merge) from the remaining command line. The harness's
// seeds are written into the first folder named on the command line, so they start the corpus as they
// start the in-repo driver's.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const char* name = nullptr;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp((*argv)[i], "--harness") != 0 || i + 1 >= *argc) continue;
        name = (*argv)[i + 1];
        for (int j = i; j + 2 <= *argc; ++j) (*argv)[j] = (*argv)[j + 2];
        *argc -= 2;
        break;
    }
    if (name != nullptr)
        setenv("ZORVA_FUZZ_HARNESS", name, 1);
    else
        name = std::getenv("ZORVA_FUZZ_HARNESS");
    select_harness((*argv)[0], name);

    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        std::error_code ec;
        if (arg[0] == '-' || !std::filesystem::is_directory(arg, ec)) continue;
        zsupport::FuzzInputs seeds = zsupport::fuzz_seed_inputs(g_harness->name);
        for (size_t n = 0; n < seeds.size(); ++n) {
            std::ofstream out(std::filesystem::path(arg) / ("seed-" + std::to_string(n)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seeds[n].data()),
                      static_cast<std::streamsize>(seeds[n].size()));
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return g_harness->entry(data, size);
}

#else

namespace {

constexpr size_t kMaxInput = 1 << 20;

// The harness's full name, <library>_<harness>: what its failure files and CTest runs are called.
std::string harness_full_name() {
    std::string library = g_harness->library;
    return library.empty() ? g_harness->name : library + "_" + g_harness->name;
}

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
            static const uint32_t values[] = {0,          1,          0xFF,    0x7F,       0x80,
                                              0xFFFF,     0x7FFF,     0x8000,  0x7FFFFFFF, 0x80000000,
                                              0xFFFFFFFF, 0xFFFFFFFE, 0x10000, 0x100,      0x40000000};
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
            if (!out.empty())
                out[pick(out.size())] = static_cast<uint8_t>(" \n\t\"{}()0123456789-.abcxyz/\\;"[rng() % 29]);
            break;
        }
    }
    if (out.size() > kMaxInput) out.resize(kMaxInput);
    return out;
}

// The input being run, kept so that a crash, a sanitizer report or a failed invariant can write it out
// for replay. Set before each run; read only by the failure handlers.
const uint8_t* g_input = nullptr;
size_t g_input_size = 0;
char g_failure_path[4096] = {};

void write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        auto n = ::write(fd, p, static_cast<unsigned>(std::min<size_t>(size, 1 << 20)));
        if (n <= 0) return;
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void say(const char* text) {
    write_all(2, text, std::strlen(text));
}

// Called on the way down (a signal, a sanitizer's death callback): only async-signal-safe calls here.
void save_failing_input() {
    static volatile int saved = 0;
    if (saved || g_failure_path[0] == 0) return;
    saved = 1;
    int fd = ::open(g_failure_path, O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0644);
    if (fd < 0) {
        say("fuzz: could not write the failing input\n");
        return;
    }
    if (g_input_size > 0) write_all(fd, g_input, g_input_size);
    ::close(fd);
    say("fuzz: failing input written to ");
    say(g_failure_path);
    say("\n");
}

extern "C" void on_fatal_signal(int sig) {
    save_failing_input();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install_failure_handlers() {
    for (int sig : {SIGABRT, SIGSEGV, SIGFPE, SIGILL}) std::signal(sig, on_fatal_signal);
    if (&__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(save_failing_input);
}

void run_one(const std::vector<uint8_t>& input) {
    g_input = input.data();
    g_input_size = input.size();
    g_harness->entry(input.data(), input.size());
}

std::vector<uint8_t> read_file(const std::filesystem::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok) return {};
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The kept inputs of a harness, in name order; a missing folder is an empty corpus.
zsupport::FuzzInputs read_corpus(const std::string& dir) {
    zsupport::FuzzInputs inputs;
    if (dir.empty()) return inputs;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        bool ok = false;
        auto data = read_file(f, ok);
        if (ok && data.size() <= kMaxInput) inputs.push_back(std::move(data));
    }
    return inputs;
}

int replay(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        std::vector<uint8_t> data = read_file(argv[i], ok);
        if (!ok) {
            std::fprintf(stderr, "cannot open %s\n", argv[i]);
            return 2;
        }
        run_one(data);
        std::printf("replayed %s (%zu bytes)\n", argv[i], data.size());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 2.0;
    long long iterations = -1;
    std::random_device entropy;
    uint64_t seed = (uint64_t{entropy()} << 32) ^ entropy() ^
                    static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string corpus_dir;
    std::string failure_dir = ".";
    const char* harness = nullptr;
    int first_file = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--harness" && i + 1 < argc)
            harness = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--iterations" && i + 1 < argc)
            iterations = std::atoll(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 0);
        else if (a == "--corpus" && i + 1 < argc)
            corpus_dir = argv[++i];
        else if (a == "--failure-dir" && i + 1 < argc)
            failure_dir = argv[++i];
        else {
            first_file = i;
            break;
        }
    }
    select_harness(argv[0], harness);
    install_failure_handlers();
    std::string name = harness_full_name();
    if (first_file > 0) {
        std::snprintf(g_failure_path, sizeof g_failure_path, "%s/%s-replay-failure.bin", failure_dir.c_str(),
                      name.c_str());
        return replay(argc - first_file + 1, argv + first_file - 1);
    }
    std::error_code ec;
    std::filesystem::create_directories(failure_dir, ec);
    std::snprintf(g_failure_path, sizeof g_failure_path, "%s/%s-seed-0x%llx.bin", failure_dir.c_str(),
                  name.c_str(), static_cast<unsigned long long>(seed));
    std::printf("fuzz: %s with seed 0x%llx (repeat with --seed 0x%llx)\n", name.c_str(),
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
    std::fflush(stdout);

    zsupport::FuzzInputs corpus = zsupport::fuzz_seed_inputs(g_harness->name);
    zsupport::FuzzInputs kept = read_corpus(corpus_dir);
    const size_t kept_count = kept.size();
    for (auto& input : kept) corpus.push_back(std::move(input));
    corpus.push_back({});
    corpus.push_back(std::vector<uint8_t>(64, 0));
    corpus.push_back(std::vector<uint8_t>(64, 0xFF));
    for (const auto& input : corpus) run_one(input);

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
        run_one(input);
        if (corpus.size() < seeds + 256 && rng() % 16 == 0) corpus.push_back(std::move(input));
        ++runs;
    }
    std::printf("fuzz: %lld runs from %zu starting inputs (%zu kept in the corpus), no failure\n", runs,
                seeds, kept_count);
    return 0;
}

#endif
