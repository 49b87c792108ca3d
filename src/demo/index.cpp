/*
 * Supports seeking in demos in two ways. demo_index_build parses a whole demo once and notes where
 * each level starts and which times it spans, laid end to end on one timeline. The rest manages
 * client snapshots taken during playback: seek_points_add inserts them in level and time order,
 * and demo_snapshots_thin relies on that order to space them out and hold memory near a budget.
 */
#include "src/demo/index.h"

#include "src/demo/file.h"
#include "zclient/parse.h"

#include <algorithm>
#include <cmath>

namespace zorva::demo {

DemoIndex demo_index_build(std::span<const uint8_t> bytes) {
    DemoIndex index;
    zclient::ClientState cs = zclient::client_state_new();
    cs.demo_playback = true;
    // A plain record and a flag rather than an optional: GCC 12 at -O2 takes the optional's string for
    // uninitialised when it is moved out.
    DemoSegment open;
    bool is_open = false, open_has_times = false;
    uint32_t levels = 0;
    // A level that never got a valid time is left out, yet it has used up its number, so level
    // numbers can have gaps.
    auto close = [&] {
        if (is_open && open_has_times) {
            open.offset = index.total;
            index.total += open.end - open.start;
            index.segments.push_back(std::move(open));
        }
        open = DemoSegment{};
        is_open = false;
    };
    size_t pos = demo_first_block_offset(bytes);
    while (auto block = demo_read_block(bytes, pos)) {
        const size_t at = pos;
        pos = block->next;
        const bool parsed = static_cast<bool>(zclient::CL_ParseServerMessage(cs, block->message));
        bool new_level = false, disconnect = false;
        for (const auto& e : cs.events) {
            new_level = new_level || std::holds_alternative<zclient::ev::NewLevel>(e);
            disconnect = disconnect || std::holds_alternative<zclient::ev::Disconnect>(e);
        }
        if (new_level) {
            close();
            // at is the start of the block that announced the level, so playback from there sees
            // the server info.
            open = DemoSegment{cs.map_name, at, levels++, 0, 0, 0};
            is_open = true;
            open_has_times = false;
        }
        if (parsed && is_open && cs.signon == 4) {
            const double t = cs.mtime[0];
            if (!open_has_times) {
                if (std::isfinite(t)) {
                    open.start = open.end = t;
                    open_has_times = true;
                }
            } else if (!std::isnan(t)) {
                // Taking the maximum keeps the end from moving back when a time runs backwards.
                open.end = std::max(open.end, t);
            }
        }
        cs.events.clear();
        zclient::client_clear_transients(cs);
        cs.reliable.clear();
        cs.stufftext_pending.clear();
        // Tested last, so what this block brought is kept, and close() below still adds the open
        // level.
        if (!parsed || disconnect) break;
    }
    close();
    return index;
}

// Searches by number since a level need not sit at its own index.
std::optional<size_t> demo_index_segment(const DemoIndex& index, uint32_t level) {
    for (size_t i = 0; i < index.segments.size(); ++i)
        if (index.segments[i].level == level) return i;
    return std::nullopt;
}

// An estimate from list and text lengths, not measured memory.
uint64_t demo_snapshot_size(const zclient::ClientState& cs) {
    uint64_t size = 6088 + 264 * (cs.entities.size() + cs.static_entities.size());
    for (const auto* list : {&cs.model_precache, &cs.sound_precache})
        for (const auto& s : *list) size += s.size() + 24;
    for (const auto& s : cs.light_styles) size += s.size() + 24;
    return size;
}

uint64_t demo_snapshots_thin(SeekPoints& sp, uint32_t level, double t, double spacing) {
    uint64_t freed = 0;
    std::vector<DemoSeekPoint> kept;
    kept.reserve(sp.points.size());
    for (auto& p : sp.points) {
        const DemoSeekPoint* last = kept.empty() ? nullptr : &kept.back();
        // Keeps points within 12 seconds of t in this level, the first point of each level, and
        // those at least spacing after the last one kept. Far from t with spacing 5, times 0, 3
        // and 6 leave 0 and 6.
        const bool keep = (p.level == level && std::fabs(p.time - t) <= 12) || !last ||
                          p.level != last->level || p.time >= last->time + spacing;
        if (keep) {
            kept.push_back(std::move(p));
        } else {
            freed += p.size;
            // The minimum keeps the unsigned total from wrapping below zero.
            sp.bytes -= std::min(sp.bytes, p.size);
        }
    }
    sp.points = std::move(kept);
    return freed;
}

bool seek_points_add(SeekPoints& sp, const zclient::ClientState& cs, uint32_t level, uint64_t file_position,
                     uint64_t budget) {
    const double t = cs.mtime[0];
    // A point less than half a second away already serves this moment.
    for (const auto& p : sp.points)
        if (p.level == level && std::fabs(p.time - t) < 0.5) return false;
    DemoSeekPoint point{zclient::client_snapshot_take(cs), level, t, file_position, demo_snapshot_size(cs)};
    auto at = std::find_if(sp.points.begin(), sp.points.end(), [&](const DemoSeekPoint& p) {
        return p.level > level || (p.level == level && !(p.time < t));
    });
    sp.bytes += point.size;
    sp.points.insert(at, std::move(point));
    double spacing = 5;
    demo_snapshots_thin(sp, level, t, spacing);
    // Spacing doubles from 5 up to at most 5120. The points near t and the first of each level
    // survive every pass, so the total may still exceed the budget.
    while (sp.bytes > budget && spacing < 3600) {
        spacing *= 2;
        demo_snapshots_thin(sp, level, t, spacing);
    }
    return true;
}

} // namespace zorva::demo
