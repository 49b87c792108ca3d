/*
 * Checks the SHA-256 hasher against known digests, both for text handed over in pieces and for a
 * file on disk. A helper cuts each text to a given piece size, so the same digest has to come out
 * however the input is split.
 */
#include "zcore/sha256.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string digest_of(std::string_view text, size_t piece) {
    zcore::Sha256 h;
    // A piece of 0 would never advance. An empty text skips the loop, so the hasher is never
    // updated.
    for (size_t at = 0; at < text.size(); at += piece)
        h.update({reinterpret_cast<const uint8_t*>(text.data()) + at, std::min(piece, text.size() - at)});
    return h.hex();
}

// The standard's own examples, fed whole and in odd pieces.
TEST(Sha256, TheStandardsExamples) {
    const std::string million(1000000, 'a');
    struct Case {
        std::string_view text;
        const char* want;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Pieces of 63 and 64 fall just short of and exactly on the 64-byte block, 1000 ends inside
    // one (15 blocks and 40 bytes), and 2000000 passes any of the texts whole.
    for (const Case& c : cases)
        for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{1000}, size_t{2000000}})
            EXPECT_EQ(digest_of(c.text, piece), c.want) << c.text.size() << " in pieces of " << piece;
    zsupport::TempDir t;
    t.write("a.bin", "abc");
    EXPECT_EQ(*zcore::sha256_file_hex(t / "a.bin"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(zcore::sha256_file_hex(t / "missing.bin"));
}

} // namespace
