// Address texts through a table resolver: ports, the ZorvaWorld prefix, "localhost" and IPv6-only names.
#include "zclient/address.h"

#include <gtest/gtest.h>

namespace {

using namespace zclient;

// The names are stored with port 0, so the port in an expected address can only come from the text
// or the default. "both" lists its IPv6 address first, so a resolver that simply took the first
// entry would fail that row.
TableResolver table() {
    TableResolver r;
    r.names["myhost"] = {znet::net_address_v4(10, 0, 0, 7, 0)};
    r.names["v6only"] = {znet::net_address_v6_loopback(0)};
    r.names["both"] = {znet::net_address_v6_loopback(0), znet::net_address_v4(10, 0, 0, 9, 0)};
    return r;
}

TEST(Address, PreparedTexts) {
    struct Case {
        std::string text;
        uint16_t port;
        std::string prepared;
    };
    // A suffix counts as a port only if it is a number that fits 16 bits. "+27501" passes and is
    // kept as written, while "70000", "123456" and an empty suffix stay in the host part and the
    // default is appended, which is why "myhost:" ends with two colons.
    const Case cases[] = {
        {"localhost", 26000, "127.0.0.1:26000"},
        {"  myhost:27501\t", 26000, "myhost:27501"},
        {"myhost:+27501", 26000, "myhost:+27501"},
        {"myhost:70000", 26000, "myhost:70000:26000"},
        {"[::1]", 26000, "[::1]:26000"},
        {"myhost:", 26000, "myhost::26000"},
        {"myhost:123456", 26000, "myhost:123456:26000"},
        {"mylocalhost", 26000, "mylocalhost:26000"}, // only the whole host part is replaced
        {"localhost.example", 26000, "localhost.example:26000"},
        {"localhost:27500", 26000, "127.0.0.1:27500"},
    };
    for (const auto& c : cases) EXPECT_EQ(net_prepare_address(c.text, c.port), c.prepared) << c.text;
}

TEST(Address, Resolution) {
    struct Case {
        std::string text;
        bool zw; // through net_normalize_server_address, else port 26000
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"localhost", false, "127.0.0.1:26000"},
        {"myhost:27501", false, "10.0.0.7:27501"},
        {"myhost:+27501", false, "10.0.0.7:27501"},
        {"myhost:70000", false, std::nullopt},
        {"[::1]", false, std::nullopt},
        {"v6only", false, std::nullopt},
        {"both", false, "10.0.0.9:26000"},
        {"zw://myhost", true, "10.0.0.7:27500"},
        {"myhost/", true, "10.0.0.7:27500"},
        {"zw://myhost:28000//", true, "10.0.0.7:28000"},
        {"zw://", true, std::nullopt},
        {"///", true, std::nullopt},
        {"", false, std::nullopt},
        {"unknown", false, std::nullopt},
        {"1.2.3.4:5", false, "1.2.3.4:5"},
        {"1.2.3.256", false, std::nullopt},
    };
    for (const auto& c : cases) {
        TableResolver r = table();
        auto got =
            c.zw ? net_normalize_server_address(r, c.text) : net_resolve_server_address(r, c.text, 26000);
        // This has to stop the test on a mismatch, because the expected address is dereferenced
        // below whenever a result came back.
        ASSERT_EQ(got.has_value(), c.address.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(znet::net_address_text(*got), *c.address) << c.text;
        }
    }
}

TEST(Address, ZorvaWorldUserInfo) {
    // Colour 45 is top 2, bottom 13; control bytes, quotes and backslashes never reach the info text.
    EXPECT_EQ(zw_connect_userinfo("play\ter\\\"x", 45),
              "\\name\\playerx\\topcolor\\2\\bottomcolor\\13\\rate\\25000\\msg\\1");
    // With -1 the top is -1 and the bottom 15, which is what an arithmetic shift by four and a
    // mask of the low four bits give.
    EXPECT_EQ(zw_connect_userinfo("a", -1), "\\name\\a\\topcolor\\-1\\bottomcolor\\15\\rate\\25000\\msg\\1");
}

TEST(Address, PlayerColourFromTheCvar) {
    zcore::CvarRegistry reg;
    // No variable has been created yet, and a missing one reads as colour 0.
    EXPECT_EQ(connect_player_color(reg), 0);
    struct Case {
        std::string text;
        int32_t color;
    };
    // Fractions are cut towards zero, text that is no number gives 0, and values beyond 32 bits
    // stop at the nearest limit instead of wrapping.
    for (const Case& c : {Case{"45", 45}, Case{"12.9", 12}, Case{"-3.7", -3}, Case{"abc", 0},
                          Case{"1e20", INT32_MAX}, Case{"-1e20", INT32_MIN}}) {
        zcore::cvar_set_or_create(reg, "_cl_color", c.text, 0);
        EXPECT_EQ(connect_player_color(reg), c.color) << c.text;
    }
}

} // namespace
