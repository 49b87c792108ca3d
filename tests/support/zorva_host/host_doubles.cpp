/*
 * Carries a test's tag inside the sound data itself, so a recorded start can be traced to the
 * bytes that were played: tagged_wav fills the samples with it, and play_stream reads it back
 * through wav_tag. The rest feeds the host a fixed environment and runs a callback under a
 * file-size limit.
 */
#include "tests/support/zorva_host/host_doubles.h"

#include "tests/support/format_builders.h"
#include "zsound/music.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zsupport {

bool RecordingMusicOutput::play_stream(std::vector<uint8_t> bytes, std::string_view name, bool loop) {
    // Read before the bytes are moved into the decoder, as the vector may be empty afterwards.
    const int tag = wav_tag(bytes);
    const auto dot = name.rfind('.');
    auto stream = zsound::music_stream_open(
        std::move(bytes), dot == std::string_view::npos ? "" : name.substr(dot + 1), loop, 48000);
    if (!stream) {
        rejected.emplace_back(name);
        return false;
    }
    starts.push_back({std::string(name), loop, tag});
    return true;
}

std::vector<uint8_t> tagged_wav(int16_t tag) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<uint16_t>(tag);
        samples.push_back(static_cast<uint8_t>(v & 0xFF));
        samples.push_back(static_cast<uint8_t>(v >> 8));
    }
    return build_wav_pcm(1, 11025, 16, samples);
}

int wav_tag(const std::vector<uint8_t>& bytes) {
    // The builder writes RIFF, fmt (16 bytes) and data: the first sample sits at byte 44.
    if (bytes.size() < 46 || bytes[0] != 'R' || bytes[36] != 'd') return -1;
    // The casts bring the sign back: bytes FE FF make 0xFFFE, which is -2.
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[44] | (bytes[45] << 8)));
}

// The lambda owns a copy of the map, so it stays usable after the table is gone.
zorva::host::EnvLookup EnvTable::lookup() const {
    return [values = values_](std::string_view name) -> std::optional<std::string> {
        auto it = values.find(std::string(name));
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

// On POSIX a forked child sets the limit on itself, leaving the parent's writes unlimited.
// Whatever fn changes in memory is lost with the child; its files stay, and the exit code tells
// success (0) from a failed fn (3).
zcore::Result<void> run_with_file_size_limit(uint64_t bytes, const std::function<zcore::Result<void>()>& fn) {
#ifdef _WIN32
    (void)bytes;
    return fn();
#else
    const pid_t pid = fork();
    if (pid < 0) return zcore::Error{"fork failed"};
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG instead of killing the child
        rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(fn() ? 0 : 3);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return zcore::Error{"child did not finish"};
    if (WEXITSTATUS(status) == 0) return zcore::ok();
    if (WEXITSTATUS(status) == 3) return zcore::Error{"write failed"};
    return zcore::Error{"child failed"};
#endif
}

} // namespace zsupport
