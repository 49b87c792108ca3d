// Device choice, feature selection, sample counts and result texts.
#include "zrender/check.h"
#include "zrender/vk_device.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using zrender::DeviceCandidate;

// Tests the decisions made while a Vulkan device is set up: parsing the index a user names,
// choosing a device and queue family, picking extensions and features, settling sample counts, and
// turning result codes into text. Each function takes plain values and returns its choice, so the
// tests fill in property structs by hand and need neither a driver nor a device. A named device
// that cannot be used leads to a warning and a choice by score, not to a failure.
TEST(DeviceIndex, ParsesUnsignedDecimalWithOptionalPlus) {
    struct Case {
        const char* text;
        std::optional<uint32_t> want;
    };
    // 4294967295 is the largest uint32_t; one more must be rejected, not wrapped to 0. The twenty
    // nines exceed 64 bits as well, which catches overflow in a wider accumulator. Leading zeros
    // stay decimal, and spaces are refused on either side, unlike with strtoul, which skips
    // leading ones.
    const Case cases[] = {
        {"0", 0u},          {"1", 1u},  {"+1", 1u},  {"007", 7u}, {"4294967295", 4294967295u},
        {"4294967296", {}}, {"-1", {}}, {"abc", {}}, {"", {}},    {"+", {}},
        {" 1", {}},         {"1 ", {}}, {"++1", {}}, {"1x", {}},  {"99999999999999999999", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zrender::parse_device_index(c.text), c.want) << '"' << c.text << '"';
}

// The choice requires Vulkan 1.3, so candidates with the 1.2 constant below must lose even to a
// CPU device.
constexpr uint32_t v13 = VK_API_VERSION_1_3;
constexpr uint32_t v12 = VK_API_VERSION_1_2;

TEST(DeviceChoice, ScoresTypesAndHonoursTheOverride) {
    // The last field tells whether one queue family offers both graphics and compute.
    const DeviceCandidate cpu{v13, VK_PHYSICAL_DEVICE_TYPE_CPU, true};
    const DeviceCandidate discrete{v13, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, true};
    const DeviceCandidate integrated{v13, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, true};
    const DeviceCandidate old_gpu{v12, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, true};
    const DeviceCandidate split_queues{v13, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, false};
    const DeviceCandidate other{v13, VK_PHYSICAL_DEVICE_TYPE_OTHER, true};
    struct Case {
        std::vector<DeviceCandidate> devices;
        const char* env;
        std::optional<size_t> want;
        bool warns;
    };
    // Unusable devices are ruled out first, then the type decides: discrete beats integrated, and
    // both integrated and other beat a CPU. An override skips the scores, so "1" picks the CPU in
    // second place over a discrete GPU. Finding no device without an override gives an empty index
    // and no warning.
    const Case cases[] = {
        {{cpu, integrated, discrete}, nullptr, 2, false},
        {{discrete, discrete}, nullptr, 0, false}, // the first of two equal devices wins
        {{cpu, other}, nullptr, 1, false},
        {{cpu, split_queues}, nullptr, 0, false}, // separate graphics and compute families: never chosen
        {{cpu, old_gpu}, nullptr, 0, false},
        {{old_gpu}, nullptr, {}, false},
        {{}, nullptr, {}, false},
        {{discrete, cpu}, "1", 1, false},
        {{discrete, cpu}, "+1", 1, false},
        {{cpu, old_gpu, integrated}, "1", 2, true}, // the named device lacks 1.3: type scores decide
        {{discrete, cpu}, "-1", 0, true},
        {{discrete, cpu}, "abc", 0, true},
        {{discrete, cpu}, "", 0, true},
        {{discrete, cpu}, "2", 0, true}, // beyond the device count
    };
    for (const Case& c : cases) {
        auto choice = zrender::choose_device(c.devices, c.env);
        EXPECT_EQ(choice.index, c.want) << (c.env ? c.env : "(unset)");
        // warns only says whether there is a warning; its text is printed on failure but not
        // compared.
        EXPECT_EQ(!choice.warning.empty(), c.warns) << (c.env ? c.env : "(unset)") << ": " << choice.warning;
    }
}

TEST(DeviceChoice, QueueFamilyNeedsGraphicsComputeAndPresentation) {
    // The vector value-initialises its elements, so each family starts with no flags and has only
    // those set below.
    std::vector<VkQueueFamilyProperties> families(3);
    families[0].queueFlags = VK_QUEUE_GRAPHICS_BIT;
    families[1].queueFlags = VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    families[2].queueFlags = VK_QUEUE_TRANSFER_BIT;
    // Graphics in family 0 and compute in family 1 do not add up: one family must have both. The
    // empty second argument means presentation is not asked about, as when there is no surface.
    EXPECT_EQ(zrender::choose_queue_family(families, {}), std::nullopt); // separate families only
    families[2].queueFlags = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    EXPECT_EQ(zrender::choose_queue_family(families, {}), 2u);
    families[1].queueFlags |= VK_QUEUE_GRAPHICS_BIT;
    // Families 1 and 2 both qualify now, and the lower index wins.
    EXPECT_EQ(zrender::choose_queue_family(families, {}), 1u);
    // The presentation test rules out family 1, so the search goes on to 2 instead of giving up.
    EXPECT_EQ(zrender::choose_queue_family(families, [](uint32_t f) { return f == 2; }), 2u);
    EXPECT_EQ(zrender::choose_queue_family(families, [](uint32_t) { return false; }), std::nullopt);
}

TEST(DeviceFeatures, ExtensionsFollowSurfaceBudgetAndRayQuerySupport) {
    // The order differs on purpose from the one expected below, which shows that the result
    // follows a fixed order and not that of the driver's list.
    const std::vector<std::string> all = {"VK_KHR_acceleration_structure", "VK_EXT_memory_budget",
                                          "VK_KHR_ray_query", "VK_KHR_deferred_host_operations"};
    const zrender::RayQuerySupport full{true, true, true};
    int queries = 0;
    // Wraps the answer in a function that counts its calls, so the test can tell whether the
    // features were asked for at all.
    auto query = [&](zrender::RayQuerySupport s) {
        return [&queries, s] {
            ++queries;
            return s;
        };
    };
    auto choice = zrender::choose_device_extensions(all, true, false, query(full));
    EXPECT_TRUE(choice.ray_queries);
    EXPECT_TRUE(choice.memory_budget);
    // Copied into std::string so that the lists compare by their text.
    std::vector<std::string> names(choice.extensions.begin(), choice.extensions.end());
    // The swapchain extension is not in the list of available ones. It is requested simply because
    // the second argument says there is a surface.
    EXPECT_EQ(names, (std::vector<std::string>{"VK_KHR_swapchain", "VK_EXT_memory_budget",
                                               "VK_KHR_acceleration_structure", "VK_KHR_ray_query",
                                               "VK_KHR_deferred_host_operations"}));

    // Headless: no swapchain. Without buffer device addresses: no ray-tracing extension at all.
    choice = zrender::choose_device_extensions(all, false, false, query({true, true, false}));
    names.assign(choice.extensions.begin(), choice.extensions.end());
    EXPECT_EQ(names, (std::vector<std::string>{"VK_EXT_memory_budget"}));
    EXPECT_FALSE(choice.ray_queries);

    // ZRENDER_NO_RT, and a missing extension, never ask for the features.
    queries = 0;
    // The query would report full support, so a false result here can only come from the third
    // argument, which turns ray tracing off.
    choice = zrender::choose_device_extensions(all, false, true, query(full));
    EXPECT_FALSE(choice.ray_queries);
    // Two of the three ray-tracing extensions are not enough: without deferred host operations
    // neither of them is requested.
    const std::vector<std::string> no_deferred = {"VK_KHR_acceleration_structure", "VK_KHR_ray_query"};
    choice = zrender::choose_device_extensions(no_deferred, false, false, query(full));
    EXPECT_FALSE(choice.ray_queries);
    EXPECT_TRUE(choice.extensions.empty());
    // Covers both calls above, since the counter was reset before the first.
    EXPECT_EQ(queries, 0);
}

TEST(DeviceFeatures, CoreFeaturesAreTheFixedSetPlusWhatIsSupported) {
    // Only three features are reported as supported. multiDrawIndirect and
    // drawIndirectFirstInstance are not among them and are still expected below, because they are
    // requested regardless; vkCreateDevice fails on a device that lacks them.
    VkPhysicalDeviceFeatures supported{};
    supported.sampleRateShading = VK_TRUE;
    supported.geometryShader = VK_TRUE;
    supported.samplerAnisotropy = VK_TRUE;
    auto f = zrender::choose_core_features(supported);
    EXPECT_TRUE(f.multiDrawIndirect && f.drawIndirectFirstInstance && f.sampleRateShading &&
                f.samplerAnisotropy);
    // fillModeNonSolid is left off because it is not supported. geometryShader is supported but
    // stays off too: optional features are copied one by one, not as a whole struct.
    EXPECT_FALSE(f.fillModeNonSolid);
    EXPECT_FALSE(f.geometryShader);
}

TEST(SampleCounts, MaximumAndNearestSupported) {
    constexpr VkSampleCountFlags c1 = VK_SAMPLE_COUNT_1_BIT, c2 = VK_SAMPLE_COUNT_2_BIT,
                                 c4 = VK_SAMPLE_COUNT_4_BIT, c8 = VK_SAMPLE_COUNT_8_BIT;
    // The result is the highest count present in both masks. 8 is only in the first, so 4 is
    // chosen; with just c1 against c4 nothing is shared and the answer falls back to 1.
    EXPECT_EQ(zrender::max_sample_count(c1 | c2 | c4 | c8, c1 | c2 | c4), 4u);
    EXPECT_EQ(zrender::max_sample_count(c1 | c4 | c8, c1 | c4 | c8), 8u);
    EXPECT_EQ(zrender::max_sample_count(c1 | c2, c1 | c2 | c4), 2u);
    EXPECT_EQ(zrender::max_sample_count(c1, c4), 1u);

    struct Case {
        uint32_t requested;
        VkSampleCountFlags supported;
        uint32_t want;
    };
    // The nearest supported count wins, whether above or below: with 1 and 4 available, 2 goes
    // down to 1 and 3 goes up to 4. On a tie the smaller is taken, as 6 lies 2 away from both 4
    // and 8 and gives 4. An empty mask gives 1.
    const Case cases[] = {
        {1, c1 | c4, 1},  {2, c1 | c4, 1},      {3, c1 | c4, 4},      {4, c1 | c4, 4},      {8, c1 | c4, 4},
        {16, c1 | c4, 4}, {2, c1 | c2 | c4, 2}, {6, c1 | c4 | c8, 4}, {7, c1 | c4 | c8, 8}, {4, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zrender::nearest_sample_count(c.requested, c.supported), c.want) << c.requested;
}

TEST(ResultText, CoreSentencesExtensionNamesAndNumbers) {
    struct Case {
        VkResult result;
        std::string want;
    };
    // Three forms are expected: a sentence for Vulkan 1.0 results, the constant's name without VK_
    // for later or extension results, and the bare number for an unknown value.
    // VK_ERROR_OUT_OF_POOL_MEMORY takes the name form, as it became core only in 1.1.
    const Case cases[] = {
        {VK_SUCCESS, "Command completed successfully"},
        {VK_INCOMPLETE, "A return array was too small for the result"},
        {VK_ERROR_LAYER_NOT_PRESENT, "Layer specified does not exist"},
        {VK_ERROR_INCOMPATIBLE_DRIVER, "Unable to find a Vulkan driver"},
        {VK_ERROR_FRAGMENTED_POOL,
         "A requested pool allocation has failed due to fragmentation of the pool's memory"},
        {VK_ERROR_UNKNOWN, "An unknown error has occurred, due to an implementation or application bug"},
        {VK_ERROR_OUT_OF_DATE_KHR, "ERROR_OUT_OF_DATE_KHR"},
        {VK_ERROR_SURFACE_LOST_KHR, "ERROR_SURFACE_LOST_KHR"},
        {VK_SUBOPTIMAL_KHR, "SUBOPTIMAL_KHR"},
        {VK_ERROR_OUT_OF_POOL_MEMORY, "ERROR_OUT_OF_POOL_MEMORY"},
        {static_cast<VkResult>(-12345), "-12345"},
    };
    for (const Case& c : cases) EXPECT_EQ(zrender::vk_result_text(c.result), c.want);
    EXPECT_EQ(zrender::vk_error(VK_ERROR_OUT_OF_DEVICE_MEMORY).text,
              "vulkan: A device memory allocation has failed");
    // Only the start of this text is compared, so what follows the first sentence may change
    // freely.
    EXPECT_EQ(zrender::vk_result_text(VK_ERROR_DEVICE_LOST).rfind("The logical device has been lost.", 0),
              0u);
}

} // namespace
