// r_visibility word lists: every answer is one of the command's texts, and an error text leaves the state as
// it was.
#include "zrender/renderer_state.h"
#include "zrender/visibility.h"

#include "tests/support/fuzz.h"

#include <string>

namespace {

zsupport::FuzzSeeds seeds([] {
    auto text = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return zsupport::FuzzInputs{text("hide texture SKY"), text("isolate 0 4096"),
                                text("isolate 0 nan"),    text("hide entity 4294967295"),
                                text("list W"),           text("show face +1"),
                                text("reset a b c")};
});

// Splits at single spaces into at most eight words and drops the rest. Two spaces in a row give an
// empty word, so "a", two spaces and "b" make three words, while one trailing space adds none.
std::vector<std::string> words_of(const uint8_t* data, size_t size) {
    std::vector<std::string> words;
    std::string cur;
    bool any = false;
    for (size_t i = 0; i < size && words.size() < 8; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == ' ') {
            words.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur.push_back(c);
            any = true;
        }
    }
    if (any && words.size() < 8) words.push_back(cur);
    return words;
}

// The state a command may change, held by value so that later commands cannot alter it. The
// default comparison goes member by member, so a NaN distance would differ even from itself.
struct Snapshot {
    std::unordered_set<uint32_t> faces;
    std::set<uint32_t> keys;
    bool isolate, camera;
    uint64_t window;
    float distance;
    bool operator==(const Snapshot&) const = default;
};

// Needs r.world to be set, as it reads through the pointer.
Snapshot snap(const zrender::Renderer& r) {
    return {r.world->hidden_surfaces,     r.visibility.hidden_entities, r.visibility.isolate,
            r.visibility.camera_override, r.visibility.isolated_window, r.visibility.camera_distance};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The renderer outlives the call, so the world is built on the first input only.
    static zrender::Renderer r;
    if (!r.world) {
        r.world = std::make_unique<zrender::RenderWorld>();
        r.world->texture_names = {"sky1", "Wall"};
        // Texture 5 lies past the two names, which gives one face without a name to match.
        for (uint32_t t : {0u, 1u, 5u}) {
            zrender::WorldSurface f;
            f.texture = t;
            r.world->surfaces.push_back(f);
        }
        r.world->destinations.resize(1);
    }
    // Each input starts from a state of its own first bytes' making, then runs the command.
    size_t split = size ? data[0] % (size + 1) : 0;
    // With 10 bytes and a first byte of 25, split is 25 % 11 = 3: bytes 1 and 2 make the set-up
    // command and bytes 3 to 9 the tested one. A split of 0 leaves the set-up empty and hands the
    // whole input to the tested command.
    zrender::cmd_r_visibility(r, words_of(data + (size ? 1 : 0), split ? split - 1 : 0));
    auto words = words_of(data + split, size - split);
    // Taken after the set-up command, so the comparison covers the tested command alone.
    Snapshot before = snap(r);
    std::string text = zrender::cmd_r_visibility(r, words);
    bool error = text.starts_with("r_visibility list") || text == "Invalid portal index.\n" ||
                 text == "Camera distance must be finite and between 4 and 4096.\n" ||
                 text == "Invalid BSP face index.\n" ||
                 text == "Entity key 0 is shared; choose a nonzero render key.\n";
    if (error) ZORVA_FUZZ_CHECK(snap(r) == before);
    // The world has one destination, so 0 is the only portal index a success text may name.
    bool known = error || text == "All debug-hidden elements restored.\n" ||
                 text.starts_with("Isolated portal 0:") || text.ends_with(" faces hidden.\n") ||
                 text.ends_with(" faces restored.\n") || text.starts_with("Entity ") ||
                 text.find("Hidden entity keys: [") != std::string::npos;
    ZORVA_FUZZ_CHECK(known);
    ZORVA_FUZZ_CHECK(!r.visibility.hidden_entities.count(0));
    // The distance is bound only while the override is on. NaN fails both comparisons and so is
    // caught as well.
    ZORVA_FUZZ_CHECK(!r.visibility.camera_override ||
                     (r.visibility.camera_distance >= 4.0f && r.visibility.camera_distance <= 4096.0f));
    return 0;
}
