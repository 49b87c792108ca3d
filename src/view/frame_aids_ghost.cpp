/*
 * Finds the player's best demo of the current map, turns it into a time-ordered list of player
 * samples and adds a translucent player at the matching moment of the live game. ghost_frame
 * drives the rest: it searches and parses only when folder, map, skill or category changes, then
 * poses the stored track at the client's time. The track and its key live in the caller's
 * GhostState, while parsing uses a client state of its own, so the live client is only read. A
 * step that cannot finish yields no ghost rather than an error.
 */
#include "src/view/frame_aids_ghost.h"

#include "src/demo/names.h"
#include "src/demo/zw.h"

#include "zclient/parse.h"
#include "zclient/receive.h"
#include "zcore/ascii.h"
#include "zcore/fs.h"
#include "zcore/path.h"
#include "zcore/platform_fs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace zorva::view {

namespace fs = std::filesystem;

namespace {

// Indexed by the category code, where bit 0 stands for nohit and bit 1 for 100, so 3 names both.
constexpr std::string_view kCategoryNames[] = {"any", "nohit", "100", "100-nohit"};
// Indexed by skill; ghost_search refuses numbers outside 0 to 3 before it gets here.
constexpr std::string_view kSkillNames[] = {"easy", "normal", "hard", "nightmare"};

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// Two characters: two digits, or "+" and one digit.
std::optional<uint32_t> two_field(std::string_view f) {
    if (f.size() != 2) return std::nullopt;
    // "+7" and "07" both give 7, while a lone "7" has already been refused for its length.
    if (f[0] == '+' && digit(f[1])) return static_cast<uint32_t>(f[1] - '0');
    if (digit(f[0]) && digit(f[1])) return static_cast<uint32_t>((f[0] - '0') * 10 + (f[1] - '0'));
    return std::nullopt;
}

// Lower case, because ghost_search lowers the file names it compares this with.
std::string stem_of(std::string_view map) {
    return zcore::ascii_lower(zclient::map_name_sanitize(map));
}

// Builds the number from four little-endian bytes, highest first, so the host's byte order does
// not matter. The copy at the end keeps the bit pattern, which lets a negative length show up as
// negative. The caller must make sure four bytes are there.
int32_t read_i32(std::span<const uint8_t> b, std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    int32_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

// Takes the short way round between two angles: from 350 to 10 the difference is -340, which
// becomes 20. It corrects by one turn only, so a difference beyond 540 either way stays outside
// the half-turn range.
float wrap_delta(float d) {
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    return d;
}

} // namespace

std::optional<uint8_t> ghost_category(float value) {
    // NaN has to go first, since clamping would let it through to the integer cast; infinities are
    // clamped to 8 or -8 and end up as none. A value of 2.4 rounds to 2 and gives code 2.
    if (std::isnan(value)) return std::nullopt;
    switch (static_cast<int64_t>(std::clamp(std::round(value), -8.0f, 8.0f))) {
    case 1:
        return 0;
    case 2:
        return 2;
    case 4:
        return 1;
    case 5:
        return 3;
    default:
        return std::nullopt;
    }
}

// Splits the text at its first 'm' and demands the exact form around it, so "1m05s30_2" loses its
// counter and yields 6530. None is returned for the first part that does not fit.
std::optional<uint64_t> ghost_name_time(std::string_view r) {
    // A trailing counter ("_2") after a run of digits is not part of the time.
    if (const std::size_t u = r.find('_'); u != std::string_view::npos) {
        const std::string_view tail = r.substr(u + 1);
        if (!tail.empty() && std::all_of(tail.begin(), tail.end(), digit)) r = r.substr(0, u);
    }
    const std::size_t m = r.find('m');
    if (m == std::string_view::npos || m == 0) return std::nullopt;
    std::string_view minutes = r.substr(0, m);
    // A plus sign may lead the minutes as well, but "+m" leaves nothing to read and is refused.
    if (minutes[0] == '+') minutes.remove_prefix(1);
    if (minutes.empty()) return std::nullopt;
    uint64_t min = 0;
    for (char c : minutes) {
        if (!digit(c)) return std::nullopt;
        // Tested before the multiplication, so that ten times the count plus a digit up to 9 still
        // fits.
        if (min > (std::numeric_limits<uint64_t>::max() - 9) / 10) return std::nullopt;
        min = min * 10 + static_cast<uint64_t>(c - '0');
    }
    // The hundredths must fit too: a minute count this large is no real run.
    if (min > (std::numeric_limits<uint64_t>::max() - 5999) / 6000) return std::nullopt;
    const std::string_view after = r.substr(m + 1);
    const std::size_t s = after.find('s');
    // What follows the 'm' must be two characters, an 's' and two more, five in all.
    if (s != 2 || after.size() != 5) return std::nullopt;
    const auto sec = two_field(after.substr(0, 2));
    const auto hun = two_field(after.substr(3, 2));
    if (!sec || !hun || *sec > 59) return std::nullopt;
    // For "1m05s30" this is 6000 + 500 + 30 = 6530. Seconds stop at 59 and hundredths at 99, which
    // is the 5999 that the limit on minutes leaves room for.
    return min * 6000 + *sec * 100 + *hun;
}

// Prefers the exact ghost file and otherwise scans the folder, without its subfolders, for the
// lowest time in a matching name. An unreadable folder or no match gives none.
std::optional<fs::path> ghost_search(const fs::path& user_folder, std::string_view map, int32_t skill,
                                     uint8_t code) {
    if (skill < 0 || skill > 3 || map.empty()) return std::nullopt;
    const fs::path exact = demo::ghost_demo_path(user_folder, map, code, skill);
    if (zcore::disk_path_exists(exact)) return exact;
    const std::string stem = stem_of(map);
    const std::string_view sk = kSkillNames[skill];
    // Map e1m1 with code 1 and skill 2 looks for names that start with "e1m1_pb_nohit_hard_".
    std::vector<std::string> prefixes = {stem + "_pb_" + std::string(kCategoryNames[code & 3]) + "_" +
                                         std::string(sk) + "_"};
    // Codes 0 and 2, those without nohit, also accept runs labelled any-100; the quickest file
    // under either prefix wins.
    if ((code & 1) == 0) prefixes.push_back(stem + "_pb_any-100_" + std::string(sk) + "_");
    auto items = zcore::list_dir(user_folder);
    if (!items) return std::nullopt;
    std::optional<fs::path> best;
    uint64_t best_time = 0;
    for (const zcore::DirItem& item : *items) {
        if (item.is_dir) continue;
        if (zcore::ascii_lower(zcore::path_text(item.path.extension())) != ".dem") continue;
        const std::string name = zcore::ascii_lower(zcore::path_text(item.path.stem()));
        for (const std::string& p : prefixes) {
            if (!name.starts_with(p)) continue;
            const auto t = ghost_name_time(std::string_view(name).substr(p.size()));
            if (!t) continue;
            // Equal times are settled by the smaller path, so the choice does not depend on the
            // order in which the folder is listed.
            if (!best || *t < best_time || (*t == best_time && item.path < *best)) {
                best = item.path;
                best_time = *t;
            }
            break;
        }
    }
    return best;
}

// Replays the demo's messages through a fresh client state and records the view entity after each.
// A demo that does not open gives an empty track, and one that breaks off keeps the samples
// gathered before the break. Sample times only rise, which the binary search in ghost_pose_at
// relies on.
GhostTrack ghost_track_build(std::span<const uint8_t> bytes, std::string_view map) {
    GhostTrack track;
    const demo::DemoOpen open = demo::demo_playback_open(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (!open.bytes) return track;
    const std::span<const uint8_t> b(*open.bytes);
    std::size_t at = open.first_block;
    zclient::ClientState cs = zclient::client_state_new();
    bool sampling = false;
    // Each block starts with 16 bytes, of which only the length in the first four is used. Testing
    // `at` against the size first keeps the unsigned subtraction from wrapping.
    while (at <= b.size() && b.size() - at >= 16 && track.samples.size() < kGhostMaxSamples) {
        const int32_t len = read_i32(b, at);
        if (len < 0 || len > kGhostMaxBlock || b.size() - at - 16 < static_cast<std::size_t>(len)) break;
        const std::span<const uint8_t> msg = b.subspan(at + 16, static_cast<std::size_t>(len));
        at += 16 + static_cast<std::size_t>(len);
        if (!zclient::CL_ParseServerMessage(cs, msg)) break; // what was gathered so far stays
        bool stop = false, last = false;
        for (const zclient::ClientEvent& e : cs.events) {
            if (std::holds_alternative<zclient::ev::NewLevel>(e)) {
                // A level change after the first sample ends the track, so it covers one unbroken
                // stretch of the wanted map. Before that, another map merely leaves sampling off.
                if (!track.samples.empty()) stop = true;
                sampling = zcore::ascii_lower(cs.map_name) == zcore::ascii_lower(map);
            } else if (std::holds_alternative<zclient::ev::Disconnect>(e)) {
                // The rest of this message is still sampled; the loop ends after it.
                last = true;
            }
        }
        // Emptied here so that no event of this message is acted on again with the next.
        cs.events.clear();
        if (stop) break;
        if (sampling && cs.signon == 4) {
            // The track ends where the intermission begins, before a sample of it is taken.
            if (cs.intermission != 0) break;
            const uint64_t v = cs.view_entity;
            // The entity must have a model and have been updated by the newest message; otherwise
            // an old position would be recorded under a new time.
            if (v < cs.entities.size() && cs.entities[v].model != 0 &&
                cs.entities[v].msg_time == cs.mtime[0]) {
                const zclient::ClientEntity& ent = cs.entities[v];
                std::string name = ent.model < cs.model_precache.size() ? cs.model_precache[ent.model] : "";
                if (name.empty()) name = "progs/player.mdl";
                auto it = std::find(track.models.begin(), track.models.end(), name);
                // Taken before the push, which may invalidate the iterator. For a new name it
                // equals the list's size, which is the place the name is about to get.
                std::size_t index = static_cast<std::size_t>(it - track.models.begin());
                if (it == track.models.end()) {
                    // The list stops at 65535 names, so index 65535 never refers to one and
                    // ghost_frame falls back to the standard player model for it.
                    if (track.models.size() >= 65535)
                        index = 65535;
                    else
                        track.models.push_back(std::move(name));
                }
                GhostSample s;
                s.time = cs.mtime[0];
                s.origin = ent.msg_origins[0];
                s.angles = ent.msg_angles[0];
                s.model = static_cast<uint16_t>(std::min<std::size_t>(index, 65535));
                // Colormaps count from 1, so 1 reads scoreboard entry 0; 0 or a number past the
                // end leaves the sample without colours.
                if (ent.colormap >= 1 && static_cast<uint64_t>(ent.colormap) <= cs.scoreboard.size()) {
                    const int32_t c = cs.scoreboard[static_cast<std::size_t>(ent.colormap - 1)].colors;
                    // Moves the high four bits to the low byte and the low four to the high byte:
                    // 0x4D becomes 4 + 13 * 256 = 3332. to_render_entity takes them apart as top
                    // and bottom colour.
                    s.colours = static_cast<uint16_t>(((c >> 4) & 15) | (c & 15) << 8);
                    s.has_colours = 1;
                }
                s.frame = std::max(0, ent.frame);
                s.skin = std::max(0, ent.skin);
                // Records when the current frame began and which one it replaced. With frames 5,
                // 5, 6 at 1.0, 1.1 and 1.2 seconds, the third sample gets old frame 5 and frame
                // time 1.2; later samples of frame 6 carry both on.
                if (!track.samples.empty() && track.samples.back().model == s.model) {
                    const GhostSample& prev = track.samples.back();
                    if (s.frame == prev.frame) {
                        s.old_frame = prev.old_frame;
                        s.frame_time = prev.frame_time;
                    } else {
                        s.old_frame = prev.frame;
                        s.frame_time = s.time;
                    }
                } else {
                    // Frame numbers of another model cannot be blended with this one. Setting the
                    // start a second back makes the 0.1 second blend count as finished.
                    s.old_frame = s.frame;
                    s.frame_time = s.time - 1;
                }
                // A second sample at the same time replaces the first, and one that runs backwards
                // in time is dropped.
                if (!track.samples.empty() && std::fabs(s.time - track.samples.back().time) <= 1e-9)
                    track.samples.back() = s;
                else if (track.samples.empty() || s.time > track.samples.back().time)
                    track.samples.push_back(s);
            }
        }
        if (last) break;
    }
    return track;
}

std::optional<GhostPose> ghost_pose_at(const GhostTrack& track, double t, bool lerp_models) {
    const auto& s = track.samples;
    if (s.empty() || !std::isfinite(t)) return std::nullopt;
    const double t0 = s.front().time, tn = s.back().time;
    // The ghost is gone once its run is over, and waits on its first sample for at most half a
    // second before the run starts.
    if (t > tn || t < t0 - 0.5) return std::nullopt;
    GhostPose pose;
    if (t < t0) {
        pose.sample = s.front();
        pose.sample.old_frame = pose.sample.frame;
        pose.frame_blend = 1;
        return pose;
    }
    // Finds the first sample later than t. Since t is not before the first sample, there is a
    // sample in front of the one found; the end is reached only when t equals the last time.
    const auto after =
        std::upper_bound(s.begin(), s.end(), t, [](double v, const GhostSample& g) { return v < g.time; });
    const GhostSample& a = *(after - 1);
    if (after == s.end()) {
        pose.sample = a;
    } else {
        const GhostSample& b = *after;
        const double gap = b.time - a.time;
        // Between samples at 10.0 and 10.1, a time of 10.025 gives 0.25. A gap near zero takes the
        // later sample instead of dividing by it.
        const float f = gap > 1e-6 ? static_cast<float>(std::clamp((t - a.time) / gap, 0.0, 1.0)) : 1.0f;
        const bool jump = std::fabs(b.origin.x - a.origin.x) > 100 ||
                          std::fabs(b.origin.y - a.origin.y) > 100 ||
                          std::fabs(b.origin.z - a.origin.z) > 100;
        if (jump) {
            pose.sample = f >= 0.5f ? b : a; // a teleport snaps half-way instead of sliding
        } else {
            // Model, frame, skin and colours come from the earlier sample; only place and angles
            // are blended.
            pose.sample = a;
            pose.sample.origin = {a.origin.x + (b.origin.x - a.origin.x) * f,
                                  a.origin.y + (b.origin.y - a.origin.y) * f,
                                  a.origin.z + (b.origin.z - a.origin.z) * f};
            pose.sample.angles = {a.angles.x + wrap_delta(b.angles.x - a.angles.x) * f,
                                  a.angles.y + wrap_delta(b.angles.y - a.angles.y) * f,
                                  a.angles.z + wrap_delta(b.angles.z - a.angles.z) * f};
        }
    }
    // A frame that began at 5.00 is blended 0.3 at 5.03 and complete from 5.10. Clamping at 0 also
    // covers the later sample of a jump, whose frame may begin after t.
    pose.frame_blend =
        lerp_models ? static_cast<float>(std::clamp((t - pose.sample.frame_time) / 0.1, 0.0, 1.0)) : 1.0f;
    return pose;
}

float ghost_alpha(float distance) {
    // At 42 units the result is 22 / 44 * 0.45 = 0.225.
    if (!std::isfinite(distance)) return 0;
    return std::clamp((distance - 20) / 44, 0.0f, 1.0f) * 0.45f;
}

void ghost_frame(GhostState& st, const GhostInputs& in, std::vector<EntityInstance>& instances) {
    // Switching the ghost off forgets the key too, so switching it on again searches anew. The
    // unmet conditions further down leave the stored track alone, and the ghost resumes without
    // reading the file again.
    if (!in.code) {
        st.key.reset();
        st.track.reset();
        return;
    }
    const zclient::ClientState* cl = in.client;
    if (!cl || !in.skill || !in.local_single || cl->map_name.empty() || in.split || cl->signon != 4 ||
        cl->intermission != 0 || !in.user_folder)
        return;
    GhostKey key{*in.user_folder, cl->map_name, static_cast<uint64_t>(std::max(*in.skill, 0)), *in.code};
    if (!st.key || !(*st.key == key)) {
        st.key = key;
        // The old track goes before the search, so a failure cannot leave the ghost of another map
        // or category in place.
        st.track.reset();
        // A failed search is not repeated until the key changes.
        if (auto file = ghost_search(key.folder, key.map, *in.skill, key.code)) {
            std::error_code ec;
            // The size is checked before the whole file is read into memory.
            const uint64_t size = fs::file_size(*file, ec);
            if (!ec && size <= kGhostMaxFileBytes)
                if (auto bytes = zcore::read_whole_file(*file)) {
                    GhostTrack t = ghost_track_build(*bytes, key.map);
                    // A stored track therefore has at least one sample.
                    if (!t.samples.empty()) st.track = std::move(t);
                }
        }
    }
    if (!st.track) return;
    const auto pose = ghost_pose_at(*st.track, cl->time, in.lerp_models);
    if (!pose) return;
    const GhostSample& s = pose->sample;
    const zcore::Vec3 d{s.origin.x - in.view_origin.x, s.origin.y - in.view_origin.y,
                        s.origin.z - in.view_origin.z};
    const float alpha = ghost_alpha(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    // The limit is passed at about 21 units, so a ghost closer than that is not added at all.
    if (alpha <= 0.01f || !in.model) return;
    const std::string_view name = s.model < st.track->models.size()
                                      ? std::string_view(st.track->models[s.model])
                                      : std::string_view("progs/player.mdl");
    // A recorded model that does not load is replaced by the standard player model; if that fails
    // too, there is no ghost this frame.
    std::optional<zframe::ModelId> model = in.model(name);
    if (!model) model = in.model("progs/player.mdl");
    if (!model) return;
    EntityInstance e;
    e.kind = 0;
    e.model = *model;
    e.origin = s.origin;
    e.angles = s.angles;
    e.frame = s.frame;
    e.old_frame = s.old_frame;
    e.frame_blend = pose->frame_blend;
    e.skin = s.skin;
    e.alpha = alpha;
    e.has_colours = s.has_colours;
    e.colours = s.colours;
    e.highlight = 1;
    e.is_player = 1;
    instances.push_back(e);
}

} // namespace zorva::view
