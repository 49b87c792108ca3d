// Renders a script of mixer events offline into a 16-bit stereo WAV file, through the same mixer the
// game plays with. One command a line; '#' starts a comment. Times are seconds from the start.
//
//   rate HZ                              output rate (default 48000), before anything else
//   wav NAME FILE                        a WAV file (relative to the script) as sound NAME
//   sine NAME HZ SECONDS [AMPLITUDE]     a generated mono 16-bit sine as sound NAME (amplitude 0..1)
//   at SECONDS EVENT ...                 the event is sent when the mix reaches that time:
//     start ENTITY CHANNEL X Y Z VOLUME ATTENUATION NAME
//     static X Y Z VOLUME ATTENUATION NAME
//     local NAME
//     stop ENTITY CHANNEL | stopall | cleardynamic | clearstatics
//     listener X Y Z [UNDERWATER]        facing +x, right -y, up +z; view entity 0
//     volume V | musicvolume V | gains A W M O | water 0|1 | hrtf 0|1 | occlusion 0|1
//     reverb ROOM DAMPING WET ENABLED
//     music FILE [loop] | musicstop | crossfade SECONDS | musicpause 0|1
//   end SECONDS                          the length of the output (default 1)
//
//   zsound_render <script> <out.wav>
#include "zsound/audio_shared.h"
#include "zsound/mixer.h"
#include "zsound/sound.h"

#include "zcore/path.h"
#include "zformats/wav.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zsound;

struct Timed {
    double at = 0;
    std::vector<std::string> words;
};

std::optional<std::vector<uint8_t>> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

float num(const std::vector<std::string>& w, size_t i, float fallback = 0) {
    return i < w.size() ? std::strtof(w[i].c_str(), nullptr) : fallback;
}

struct Renderer {
    fs::path dir;
    uint32_t rate = 48000;
    std::map<std::string, SfxRef> sounds;
    std::string error;

    SfxRef sound(const std::string& name) {
        auto it = sounds.find(name);
        if (it == sounds.end()) {
            error = "unknown sound " + name;
            return nullptr;
        }
        return it->second;
    }

    // The event of one `at` line, or nothing after an error.
    std::optional<MixerEvent> event(const std::vector<std::string>& w) {
        const std::string& k = w.empty() ? std::string() : w[0];
        if (k == "start" && w.size() >= 9) {
            auto s = sound(w[8]);
            if (!s) return std::nullopt;
            return ChannelOp{Start{static_cast<int32_t>(num(w, 1)),
                                   static_cast<int32_t>(num(w, 2)),
                                   {num(w, 3), num(w, 4), num(w, 5)},
                                   num(w, 6),
                                   num(w, 7),
                                   s}};
        }
        if (k == "static" && w.size() >= 7) {
            auto s = sound(w[6]);
            if (!s) return std::nullopt;
            return ChannelOp{Static{{num(w, 1), num(w, 2), num(w, 3)}, num(w, 4), num(w, 5), s}};
        }
        if (k == "local" && w.size() >= 2) {
            auto s = sound(w[1]);
            if (!s) return std::nullopt;
            return ChannelOp{Local{s}};
        }
        if (k == "stop")
            return ChannelOp{Stop{static_cast<int32_t>(num(w, 1)), static_cast<int32_t>(num(w, 2))}};
        if (k == "stopall") return ChannelOp{StopAll{}};
        if (k == "cleardynamic") return ChannelOp{ClearDynamic{}};
        if (k == "clearstatics") return ChannelOp{ClearStatics{}};
        if (k == "listener") {
            ListenerState l;
            l.origin = {num(w, 1), num(w, 2), num(w, 3)};
            l.forward = {1, 0, 0};
            l.right = {0, -1, 0};
            l.up = {0, 0, 1};
            l.under_water = num(w, 4) != 0;
            return Listener{l};
        }
        if (k == "volume") return Volume{num(w, 1)};
        if (k == "musicvolume") return MusicVolume{num(w, 1)};
        if (k == "gains")
            return CategoryGains{sound_gains_clamp({num(w, 1), num(w, 2), num(w, 3), num(w, 4)})};
        if (k == "water") return WaterEffect{num(w, 1) != 0};
        if (k == "hrtf") return Hrtf{num(w, 1) != 0};
        if (k == "occlusion") return Occlusion{num(w, 1) != 0};
        if (k == "reverb")
            return Reverb{sound_reverb_clamp({num(w, 1), num(w, 2), num(w, 3), num(w, 4) != 0})};
        if (k == "crossfade") return MusicCrossfade{num(w, 1)};
        if (k == "musicpause") return MusicPause{num(w, 1) != 0};
        if (k == "musicstop") return Music{};
        if (k == "music" && w.size() >= 2) {
            auto bytes = read_file(dir / w[1]);
            if (!bytes) {
                error = "cannot read " + w[1];
                return std::nullopt;
            }
            const auto dot = w[1].rfind('.');
            auto stream =
                music_stream_open(std::move(*bytes), dot == std::string::npos ? "" : w[1].substr(dot + 1),
                                  w.size() >= 3 && w[2] == "loop", rate);
            if (!stream) {
                error = stream.error();
                return std::nullopt;
            }
            return Music{std::move(*stream)};
        }
        error = "unknown event: " + k;
        return std::nullopt;
    }
};

int fail(const std::string& text) {
    std::fprintf(stderr, "zsound_render: %s\n", text.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: zsound_render <script> <out.wav>");
    std::ifstream in(argv[1]);
    if (!in) return fail(std::string("cannot read ") + argv[1]);
    Renderer r;
    r.dir = fs::path(argv[1]).parent_path();
    std::vector<Timed> timed;
    double end = 1.0;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (w[0] == "rate" && w.size() == 2) {
            const float v = num(w, 1);
            if (!(v >= 8000 && v <= 192000)) return fail(where + "rate must be 8000..192000");
            r.rate = static_cast<uint32_t>(v);
        } else if (w[0] == "wav" && w.size() == 3) {
            auto bytes = read_file(r.dir / w[2]);
            if (!bytes) return fail(where + "cannot read " + w[2]);
            auto wav = zformats::wav_read(*bytes);
            if (!wav) return fail(where + w[2] + ": " + fmt::format("{}", wav.error()));
            r.sounds[w[1]] = std::make_shared<const Sfx>(sfx_load(w[1], *wav, r.rate));
        } else if (w[0] == "sine" && w.size() >= 4) {
            const double hz = num(w, 2), seconds = num(w, 3), amp = num(w, 4, 1);
            if (!(seconds >= 0 && seconds <= 600)) return fail(where + "sine length must be 0..600 s");
            auto s = std::make_shared<Sfx>();
            s->name = w[1];
            s->samples.resize(static_cast<size_t>(seconds * r.rate));
            for (size_t i = 0; i < s->samples.size(); ++i)
                s->samples[i] = static_cast<int16_t>(
                    std::lround(std::clamp(amp, 0.0, 1.0) * 32767.0 *
                                std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / r.rate)));
            r.sounds[w[1]] = std::move(s);
        } else if (w[0] == "at" && w.size() >= 3) {
            timed.push_back({num(w, 1), std::vector<std::string>(w.begin() + 2, w.end())});
        } else if (w[0] == "end" && w.size() == 2) {
            end = num(w, 1);
            if (!(end >= 0 && end <= 3600)) return fail(where + "end must be 0..3600 s");
        } else {
            return fail(where + "unknown command " + w[0]);
        }
    }
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });

    auto handle_queue = std::make_shared<EventQueue>();
    auto shared = audio_shared_new(mixer_new(r.rate, handle_queue, {}));
    const auto total = static_cast<uint64_t>(end * r.rate);
    std::vector<int16_t> out;
    out.reserve(total * 2);
    size_t next = 0;
    constexpr uint64_t kBlock = 512;
    for (uint64_t done = 0; done < total;) {
        // Events of this moment go in before the block that starts at it.
        while (next < timed.size() && timed[next].at * r.rate <= static_cast<double>(done)) {
            auto ev = r.event(timed[next].words);
            if (!ev) return fail(r.error);
            mixer_send(*handle_queue, std::move(*ev));
            ++next;
        }
        uint64_t n = std::min(kBlock, total - done);
        if (next < timed.size()) {
            const auto until = static_cast<uint64_t>(std::max(0.0, std::ceil(timed[next].at * r.rate)));
            if (until > done) n = std::min(n, until - done);
        }
        auto block = sound_capture_paint(*shared, static_cast<size_t>(n));
        out.insert(out.end(), block.begin(), block.end());
        done += n;
    }

    SF_INFO info{};
    info.samplerate = static_cast<int>(r.rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(argv[2], SFM_WRITE, &info);
    if (!f) return fail(std::string("cannot write ") + argv[2] + ": " + sf_strerror(nullptr));
    const sf_count_t frames = static_cast<sf_count_t>(out.size() / 2);
    const bool ok = sf_writef_short(f, out.data(), frames) == frames;
    sf_close(f);
    return ok ? 0 : fail(std::string("cannot write ") + argv[2]);
}
