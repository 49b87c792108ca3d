// Test doubles and builders for the host's user files.
//
//   RecordingMusicOutput          a MusicOutput that really decodes what it is given (zsound's
//   music_stream_open)
//       .starts                   every stream that opened: name, loop flag and the tag of its bytes
//       .rejected                 names whose bytes no decoder accepted
//   tagged_wav(tag)               a tiny mono WAV whose first sample is `tag`, so a test sees which file
//   played wav_tag(bytes)                that sample read back (-1 for anything else) EnvTable an environment
//   for the user-data lookups: names to values
#pragma once

#include "src/host/soundtrack.h"
#include "src/host/user_dir.h"

#include "zcore/result.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace zsupport {

struct MusicStart {
    std::string name;
    bool loop = false;
    int tag = -1;
};

class RecordingMusicOutput : public zorva::host::MusicOutput {
public:
    bool play_stream(std::vector<uint8_t> bytes, std::string_view name, bool loop) override;
    void stop() override { ++stops; }

    std::vector<MusicStart> starts;
    std::vector<std::string> rejected;
    int stops = 0;
};

std::vector<uint8_t> tagged_wav(int16_t tag);
int wav_tag(const std::vector<uint8_t>& bytes);

class EnvTable {
public:
    EnvTable() = default;
    explicit EnvTable(std::map<std::string, std::string> values) : values_(std::move(values)) {}
    EnvTable(std::initializer_list<std::pair<const std::string, std::string>> values) : values_(values) {}
    zorva::host::EnvLookup lookup() const;

private:
    std::map<std::string, std::string> values_;
};

zcore::Result<void> run_with_file_size_limit(uint64_t bytes, const std::function<zcore::Result<void>()>& fn);

} // namespace zsupport

// Tests that stand in for a full disk with a file-size limit run where the system has one (POSIX).
#ifdef _WIN32
#define ZSUPPORT_SKIP_WITHOUT_FILE_SIZE_LIMIT()                                                              \
    GTEST_SKIP() << "needs a per-process file-size limit to stand in for a full disk (POSIX only)"
#else
#define ZSUPPORT_SKIP_WITHOUT_FILE_SIZE_LIMIT()                                                              \
    do {                                                                                                     \
    } while (false)
#endif

namespace zsupport {} // namespace zsupport
