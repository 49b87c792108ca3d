// A map's lighting files as a mod or a download could leave them, beside a map whose faces name light
// samples: any bytes as its .lit (or .lit2) and .dlit, the map with its grey lighting or without (an extra
// brush-model file), then the world build over what the finder chose. Whatever the finder takes holds
// whole samples for the count the build reads by, and the build never reads a sample that is not there.
#include "src/assets/map_files.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"
#include "tests/support/map_builder.h"
#include "tests/support/temp_dir.h"

#include "zformats/bsp.h"
#include "zrender/world.h"

#include <string>
#include <vector>

namespace {

// The first byte: bit 0 keeps the map's grey lighting, bit 1 names the file .lit2, bit 2 adds the same
// bytes as a .dlit, bit 3 turns coloured light off; bits 4 to 7 pick the faces' light offset. The rest is
// the lighting file.
zsupport::FuzzSeeds seeds([] {
    auto with = [](uint8_t flags, std::vector<uint8_t> file) {
        file.insert(file.begin(), flags);
        return file;
    };
    return zsupport::FuzzInputs{
        with(0, zsupport::build_lit("ZLIT", 1, std::vector<uint8_t>(3 * 4000 + 1, 7))),
        with(0, zsupport::build_lit("ZLIT", 1, std::vector<uint8_t>(3 * 4000, 7))),
        with(1, zsupport::build_lit("ZLIT", 1, std::vector<uint8_t>(3 * 2000, 7))),
        with(6, zsupport::build_lit("LIT2", 1, std::vector<uint8_t>(4 * 301, 9))),
        with(0x14, zsupport::build_lit("ZLIT", 65537, std::vector<uint8_t>(4 * 3000, 5))),
    };
});

struct Folder {
    zsupport::TempDir dir;
    zformats::BspFile map;
    Folder() {
        auto read = zformats::bsp_read(zsupport::box_room_map().build());
        if (read) map = std::move(*read);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    if (size == 0 || folder.map.faces.empty()) return 0;
    const uint8_t flags = data[0];
    const std::vector<uint8_t> file(data + 1, data + size);
    zformats::BspFile map = folder.map;
    if (!(flags & 1)) map.lighting.clear();
    for (auto& face : map.faces) face.light_offset = (flags >> 4) * 37;

    std::filesystem::remove_all(folder.dir / "kx1");
    folder.dir.write("kx1/maps/b_fuzz.bsp", std::vector<uint8_t>{1});
    folder.dir.write((flags & 2) ? "kx1/maps/b_fuzz.lit2" : "kx1/maps/b_fuzz.lit", file);
    if (flags & 4) folder.dir.write("kx1/maps/b_fuzz.dlit", file);
    zcore::SearchPath fs(folder.dir.path());
    if (!zcore::fs_add_game_dir(fs, "kx1")) return 0;

    std::vector<std::string> refused;
    const auto lit =
        zorva::assets::map_lighting_files_find(fs, "maps/b_fuzz.bsp", map, !(flags & 8), &refused);
    for (const std::string& line : refused) ZORVA_FUZZ_CHECK(line.starts_with("maps/b_fuzz.lit"));
    // The count the build reads by: the grey lump's, else the extra arrays'.
    uint64_t n = map.lighting.size();
    if (n == 0) n = lit.e5bgr9 ? lit.e5bgr9->size() : (lit.rgb ? lit.rgb->size() / 3 : 0);
    if (lit.rgb && n > 0 && map.lighting.empty() && !lit.e5bgr9) ZORVA_FUZZ_CHECK(lit.rgb->size() == 3 * n);

    zrender::RenderWorld world;
    zrender::WorldLightSources light;
    if (lit.rgb) light.rgb = std::span<const uint8_t>(*lit.rgb);
    if (lit.e5bgr9) light.e5bgr9 = std::span<const uint32_t>(*lit.e5bgr9);
    if (lit.directions) light.direction = std::span<const uint8_t>(*lit.directions);
    zrender::world_build(world, map, light, 0);
    ZORVA_FUZZ_CHECK(world.surfaces.size() == map.faces.size());
    for (const auto& s : world.surfaces)
        if (s.first_sample != 0xFFFFFFFFu) ZORVA_FUZZ_CHECK(s.first_sample <= world.light_samples.size());
    return 0;
}
