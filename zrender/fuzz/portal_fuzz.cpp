// Portal records with any float bits, link lengths, kinds and flags: the view records, the portals in
// view of any eye, nested records and the portal quads. A record is finite or refused, quads index only
// their own vertices, and every draw stays inside the merged index list.
#include "zrender/portal_views.h"

#include "tests/support/fuzz.h"

#include <bit>
#include <cmath>

namespace {

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        {2, 1,    1,    0, 0, 0x48, 0x43, 0,    0, 0x80, 0xbf, 0,
         0, 0x80, 0x3f, 9, 0, 0,    0x89, 0x44, 0, 0,    0x80, 0x3f},
        {3, 1, 0xff, 0xc0, 0x7f, 0, 0, 0x80, 0x7f, 0, 0, 0, 0, 1, 1, 1, 1, 5, 0, 0, 0, 0},
    };
});

float any_float(zsupport::FuzzBytes& in) {
    // Mostly small whole numbers so pairs line up, sometimes any bits.
    const uint8_t pick = in.byte();
    if (pick & 1) return std::bit_cast<float>(in.word());
    // Multiples of 8 from -1024 to 1016, exact as floats, so that two portals can share positions
    // and link up; a byte of 128 gives 0.
    return float(int(in.byte()) - 128) * 8.0f;
}

std::array<float, 3> any_vec(zsupport::FuzzBytes& in) {
    return {any_float(in), any_float(in), any_float(in)};
}

// Covers every vector of the record, since one NaN in the transform would spread to all points
// moved through it.
bool finite_record(const zrender::DestinationRecord& d) {
    auto ok = [](const std::array<float, 3>& v) {
        return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
    };
    return ok(d.point) && ok(d.destination) && ok(d.normal) && ok(d.vis_point) && ok(d.transform[0]) &&
           ok(d.transform[1]) && ok(d.transform[2]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zsupport::FuzzBytes in{data, size};
    std::vector<zframe::PortalView> portals(in.byte() % 6);
    for (zframe::PortalView& p : portals) {
        p.kind = in.byte() % 3;
        p.flags = in.byte();
        p.centre = any_vec(in);
        p.axes[0] = any_vec(in);
        p.axes[1] = any_vec(in);
        p.half_size = {any_float(in), any_float(in)};
        p.link.resize(in.byte() % 12);
        // Links are lists of float bits with 0 to 11 words, so records cut short at any word are
        // tried.
        for (uint32_t& w : p.link) w = std::bit_cast<uint32_t>(any_float(in));
    }
    zrender::Frustum frustum;
    for (auto& plane : frustum.planes) plane = {any_float(in), any_float(in), any_float(in), any_float(in)};
    const std::array<float, 3> eye = any_vec(in);
    const float limit = any_float(in);

    std::vector<std::optional<uint32_t>> slots(portals.size());
    for (uint32_t i = 0; i < portals.size(); ++i) {
        auto d = zrender::portal_view_record(portals, i);
        // Refusal is a valid outcome. Such a portal keeps its empty slot, so slots stay in step
        // with the portal list.
        if (!d) continue;
        ZORVA_FUZZ_CHECK(d->kind == 1 && d->portal_number == i);
        ZORVA_FUZZ_CHECK(finite_record(*d));
        if (in.byte() & 1) slots[i] = in.word();
    }
    for (const zrender::PortalCandidate& c :
         zrender::portals_in_view(portals, eye, frustum, (in.byte() & 1) ? &limit : nullptr)) {
        ZORVA_FUZZ_CHECK(c.index < portals.size());
        // The second level looks from where the eye lands after passing through the outer portal,
        // so what it sees depends on the outer record. No distance limit is passed here.
        for (const zrender::PortalCandidate& inner : zrender::portals_in_view(
                 portals, zrender::destination_to_far(c.record, eye), frustum, nullptr)) {
            const zrender::DestinationRecord n = zrender::portal_pair_transform(c.record, inner.record);
            // The combined record keeps the outer portal's number, not the inner one's.
            ZORVA_FUZZ_CHECK(n.kind == 1 && n.portal_number == c.index);
        }
    }

    zframe::LineBatch host;
    host.vertices.resize(in.byte() % 6);
    for (uint32_t n = in.byte() % 9; n > 0; --n) host.indices.push_back(in.byte() % 6);
    zrender::LineData lines;
    // The host's geometry goes in first, as in a frame that already has lines; the quads are added
    // behind it and must leave it in place.
    lines.vertices = host.vertices;
    lines.indices = host.indices;
    zrender::PortalQuadStore store;
    zrender::portal_quads_add(lines, store, portals);
    ZORVA_FUZZ_CHECK(lines.vertices.size() >= host.vertices.size());
    for (const zrender::LineDraw& d : lines.draws) {
        ZORVA_FUZZ_CHECK(uint64_t{d.first_index} + d.index_count <= lines.indices.size());
        ZORVA_FUZZ_CHECK(d.portal < portals.size());
        // Quad indices have to be shifted past the host's vertices: with 5 host vertices, none may
        // be below 5. The range check above makes these reads valid and keeps the 32-bit end from
        // wrapping.
        for (uint32_t k = d.first_index; k < d.first_index + d.index_count; ++k)
            ZORVA_FUZZ_CHECK(lines.indices[k] >= host.vertices.size() &&
                             lines.indices[k] < lines.vertices.size());
    }
    std::optional<std::array<float, 3>> out_of;
    // Uses the exact centre of an existing portal, so that the comparison with it can match.
    if (!portals.empty() && (in.byte() & 1)) out_of = portals[in.byte() % portals.size()].centre;
    const auto drawn = zrender::portal_draws_for_view(lines.draws, slots, out_of, portals);
    // Choosing the draws for a view may drop some but not add any.
    ZORVA_FUZZ_CHECK(drawn.size() <= lines.draws.size());
    return 0;
}
