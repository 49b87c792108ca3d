/*
 * Brings up Vulkan from nothing to a logical device with one queue, and takes it down again.
 * vk_device_start fills a DeviceContext in dependency order: loader, instance, surface, physical
 * device, logical device, queue, command pool. The choose_ functions work on plain data and
 * callbacks and make no Vulkan calls themselves, so vk_device_start gathers the facts, asks them
 * and acts on the answers. Handles go into the context as soon as they exist, so an early return
 * destroys the context and device_context_destroy releases just what was reached, newest layer
 * first.
 */
#include "zrender/vk_device.h"

#include "zrender/check.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zrender {

std::string vk_result_text(VkResult result) {
    switch (result) {
    case VK_SUCCESS:
        return "Command completed successfully";
    case VK_NOT_READY:
        return "A fence or query has not yet completed";
    case VK_TIMEOUT:
        return "A wait operation has not completed in the specified time";
    case VK_EVENT_SET:
        return "An event is signaled";
    case VK_EVENT_RESET:
        return "An event is unsignaled";
    case VK_INCOMPLETE:
        return "A return array was too small for the result";
    case VK_ERROR_OUT_OF_HOST_MEMORY:
        return "A host memory allocation has failed";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
        return "A device memory allocation has failed";
    case VK_ERROR_INITIALIZATION_FAILED:
        return "Initialization of an object has failed";
    case VK_ERROR_DEVICE_LOST:
        return "The logical device has been lost. See "
               "<https://registry.khronos.org/vulkan/specs/1.3-extensions/html/"
               "vkspec.html#devsandqueues-lost-device>";
    case VK_ERROR_MEMORY_MAP_FAILED:
        return "Mapping of a memory object has failed";
    case VK_ERROR_LAYER_NOT_PRESENT:
        return "Layer specified does not exist";
    case VK_ERROR_EXTENSION_NOT_PRESENT:
        return "Extension specified does not exist";
    case VK_ERROR_FEATURE_NOT_PRESENT:
        return "Requested feature is not available on this device";
    case VK_ERROR_INCOMPATIBLE_DRIVER:
        return "Unable to find a Vulkan driver";
    case VK_ERROR_TOO_MANY_OBJECTS:
        return "Too many objects of the type have already been created";
    case VK_ERROR_FORMAT_NOT_SUPPORTED:
        return "Requested format is not supported on this device";
    case VK_ERROR_FRAGMENTED_POOL:
        return "A requested pool allocation has failed due to fragmentation of the pool's memory";
    case VK_ERROR_UNKNOWN:
        return "An unknown error has occurred, due to an implementation or application bug";
    case VK_ERROR_OUT_OF_POOL_MEMORY:
        return "ERROR_OUT_OF_POOL_MEMORY";
    case VK_ERROR_INVALID_EXTERNAL_HANDLE:
        return "ERROR_INVALID_EXTERNAL_HANDLE";
    case VK_ERROR_FRAGMENTATION:
        return "ERROR_FRAGMENTATION";
    case VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS:
        return "ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS";
    case VK_PIPELINE_COMPILE_REQUIRED:
        return "PIPELINE_COMPILE_REQUIRED";
    case VK_ERROR_SURFACE_LOST_KHR:
        return "ERROR_SURFACE_LOST_KHR";
    case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR:
        return "ERROR_NATIVE_WINDOW_IN_USE_KHR";
    case VK_SUBOPTIMAL_KHR:
        return "SUBOPTIMAL_KHR";
    case VK_ERROR_OUT_OF_DATE_KHR:
        return "ERROR_OUT_OF_DATE_KHR";
    case VK_ERROR_INCOMPATIBLE_DISPLAY_KHR:
        return "ERROR_INCOMPATIBLE_DISPLAY_KHR";
    case VK_ERROR_VALIDATION_FAILED_EXT:
        return "ERROR_VALIDATION_FAILED_EXT";
    case VK_ERROR_INVALID_SHADER_NV:
        return "ERROR_INVALID_SHADER_NV";
    case VK_ERROR_IMAGE_USAGE_NOT_SUPPORTED_KHR:
        return "ERROR_IMAGE_USAGE_NOT_SUPPORTED_KHR";
    case VK_ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT:
        return "ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT";
    case VK_ERROR_NOT_PERMITTED_KHR:
        return "ERROR_NOT_PERMITTED_KHR";
    case VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT:
        return "ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT";
    case VK_THREAD_IDLE_KHR:
        return "THREAD_IDLE_KHR";
    case VK_THREAD_DONE_KHR:
        return "THREAD_DONE_KHR";
    case VK_OPERATION_DEFERRED_KHR:
        return "OPERATION_DEFERRED_KHR";
    case VK_OPERATION_NOT_DEFERRED_KHR:
        return "OPERATION_NOT_DEFERRED_KHR";
    case VK_ERROR_COMPRESSION_EXHAUSTED_EXT:
        return "ERROR_COMPRESSION_EXHAUSTED_EXT";
    default:
        // A code without a case comes out as its signed decimal value, so the text is never empty
        // and the number can still be looked up.
        return fmt::format("{}", static_cast<int32_t>(result));
    }
}

// Accepts the whole text or nothing: "+2" gives 2, while "", "+", "++1", "-1", " 1" and "1x" all
// give no value. The sign is dropped before the emptiness test so that a lone "+" is rejected too.
std::optional<uint32_t> parse_device_index(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checking after each digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit arithmetic cannot wrap however long the text is. 4294967295 passes and
        // 4294967296 is refused.
        if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

uint32_t device_type_score(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return 3;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
        return 0;
    default:
        return 1;
    }
}

// Makes one pass that keeps the best usable device so far. With an integrated device at 0 and
// discrete ones at 1 and 2, the scores 2, 3, 3 select index 1, because an equal score does not
// displace an earlier device. An override that cannot be used adds a warning and leaves the choice
// by type in force.
DeviceChoice choose_device(std::span<const DeviceCandidate> devices, const char* env) {
    DeviceChoice choice;
    std::optional<uint32_t> forced;
    if (env) {
        forced = parse_device_index(env);
        if (!forced)
            choice.warning =
                fmt::format("ZRENDER_DEVICE \"{}\" is not a device number; choosing the device by type", env);
    }
    uint32_t best = 0;
    bool forced_used = false;
    for (size_t i = 0; i < devices.size(); ++i) {
        const DeviceCandidate& d = devices[i];
        // Unusable devices are skipped before the override is looked at, so ZRENDER_DEVICE cannot
        // force a device that lacks Vulkan 1.3 or a suitable queue family.
        if (d.api_version < VK_API_VERSION_1_3 || !d.has_queue_family) continue;
        uint32_t score = device_type_score(d.type);
        if (forced && *forced == i) {
            // Any value above the highest type score, 3, would do: the forced device replaces an
            // earlier choice and no later one can exceed it.
            score = 100;
            forced_used = true;
        }
        // The test for no choice yet matters for a CPU device: its score of 0 is not greater than
        // the initial best of 0, yet it must be taken when nothing else is usable.
        if (!choice.index || score > best) {
            choice.index = i;
            best = score;
        }
    }
    // Reached with a number that parsed but was past the end of the list or belonged to a skipped
    // device. The parse warning above cannot be overwritten here, since forced is then empty.
    if (forced && !forced_used)
        choice.warning = fmt::format(
            "ZRENDER_DEVICE {} names no usable Vulkan 1.3 device; choosing the device by type", *forced);
    return choice;
}

std::optional<uint32_t> choose_queue_family(std::span<const VkQueueFamilyProperties> families,
                                            const std::function<bool(uint32_t)>& present) {
    // Both bits must be in the same family, because the device is created with a single queue that
    // takes graphics and compute work alike.
    constexpr VkQueueFlags wanted = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    for (uint32_t i = 0; i < families.size(); ++i) {
        if ((families[i].queueFlags & wanted) != wanted) continue;
        // An empty function means there is no surface, so no family is turned down for
        // presentation. The flags are tested first, so the callback runs just for families that
        // could otherwise be used.
        if (present && !present(i)) continue;
        return i;
    }
    return std::nullopt;
}

// Builds the list handed to vkCreateDevice together with flags saying which optional parts are in
// it. The stored pointers are the string literals of the Vulkan headers, not pointers into
// available, so the result may outlive that list.
DeviceExtensionChoice choose_device_extensions(std::span<const std::string> available, bool surface,
                                               bool no_rt,
                                               const std::function<RayQuerySupport()>& query_ray_support) {
    auto has = [&](const char* name) {
        return std::find(available.begin(), available.end(), name) != available.end();
    };
    DeviceExtensionChoice choice;
    // The swapchain extension is requested without consulting the offered list, because a window
    // cannot be served without it; where it is absent, vkCreateDevice reports the error.
    if (surface) choice.extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    if (has(VK_EXT_MEMORY_BUDGET_EXTENSION_NAME)) {
        choice.extensions.push_back(VK_EXT_MEMORY_BUDGET_EXTENSION_NAME);
        choice.memory_budget = true;
    }
    // The ray-query extensions go in as a group or not at all. The names are checked before the
    // callback runs, because its feature structs may be passed to the driver only when the device
    // offers the extensions that define them.
    if (!no_rt && has(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME) && has(VK_KHR_RAY_QUERY_EXTENSION_NAME) &&
        has(VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME)) {
        RayQuerySupport rt = query_ray_support();
        if (rt.acceleration_structure && rt.ray_query && rt.buffer_device_address) {
            choice.extensions.push_back(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME);
            choice.extensions.push_back(VK_KHR_RAY_QUERY_EXTENSION_NAME);
            choice.extensions.push_back(VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME);
            choice.ray_queries = true;
        }
    }
    return choice;
}

// Starts from all features off. The two indirect-draw features are demanded outright, so a device
// without them fails in vkCreateDevice, while the other three follow what the device supports and
// the caller must check them before use.
VkPhysicalDeviceFeatures choose_core_features(const VkPhysicalDeviceFeatures& supported) {
    VkPhysicalDeviceFeatures f{};
    f.multiDrawIndirect = VK_TRUE;
    f.drawIndirectFirstInstance = VK_TRUE;
    f.sampleRateShading = supported.sampleRateShading;
    f.fillModeNonSolid = supported.fillModeNonSolid;
    f.samplerAnisotropy = supported.samplerAnisotropy;
    return f;
}

// A sample-count flag has the same numeric value as its count, so the intersection holds the
// counts valid for both attachments. Colour 15 (1, 2, 4, 8) and depth 5 (1, 4) leave 5, which
// gives 4. Counts above 8 are ignored.
uint32_t max_sample_count(VkSampleCountFlags colour, VkSampleCountFlags depth) {
    VkSampleCountFlags both = colour & depth;
    if (both & VK_SAMPLE_COUNT_8_BIT) return 8;
    if (both & VK_SAMPLE_COUNT_4_BIT) return 4;
    if (both & VK_SAMPLE_COUNT_2_BIT) return 2;
    return 1;
}

// Walks the counts 1, 2, 4 up to 64, each of which is also its own flag bit. For a request of 3
// with 1, 2 and 4 supported the distances are 2, 1 and 1; the strict comparison keeps 2, the first
// to reach distance 1.
uint32_t nearest_sample_count(uint32_t requested, VkSampleCountFlags supported) {
    uint32_t best = 1;
    uint64_t best_distance = std::numeric_limits<uint64_t>::max();
    for (uint32_t count = 1; count <= 64; count <<= 1) {
        if (!(supported & count)) continue;
        // The larger value is always the left operand, since an unsigned subtraction the other way
        // round would wrap to a huge distance.
        uint64_t distance = count > requested ? count - requested : requested - count;
        if (distance < best_distance) {
            best = count;
            best_distance = distance;
        }
    }
    return best;
}

namespace {

// The device name field: up to its first NUL, as UTF-8 with each invalid sequence replaced by U+FFFD.
std::string device_name_text(const char (&field)[VK_MAX_PHYSICAL_DEVICE_NAME_SIZE]) {
    size_t n = 0;
    while (n < VK_MAX_PHYSICAL_DEVICE_NAME_SIZE && field[n] != '\0') ++n;
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(field);
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        // The lead byte's high bits give the sequence length: 0xxxxxxx is 1, 110xxxxx is 2,
        // 1110xxxx is 3 and 11110xxx is 4. Zero marks a byte that cannot start a sequence, such as
        // a stray continuation byte.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A sequence cut off by the end of the name is invalid, so the loops below never read past
        // n.
        bool valid = len > 0 && i + len <= n;
        for (size_t k = 1; valid && k < len; ++k) valid = (s[i + k] & 0xC0) == 0x80;
        if (valid && len > 1) {
            // The shift leaves the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3
            // and 0x07 for 4. For the bytes C3 A9 this gives 3, and adding the next six bits gives
            // 0xE9.
            uint32_t cp = c & (0x7F >> len);
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
            static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            // Correctly shaped bytes can still be invalid. The minimum for each length rejects
            // overlong forms, such as C0 80 for zero, and the other tests reject surrogates and
            // values beyond the Unicode range.
            valid = cp >= kMin[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (valid) {
            out.append(field + i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Moving on by one byte lets decoding resume at the next possible lead byte. A name
            // ending in the truncated pair E2 82 therefore yields two replacement characters.
            ++i;
        }
    }
    return out;
}

// Runs Vulkan's two-call pattern: a call with a null array for the count, then one to fill the
// array. If the list grows in between, the second call returns VK_INCOMPLETE and the loop starts
// over with a fresh count. The second resize drops unused slots when the list shrank instead.
template <typename T, typename Fill> VkResult enumerate(std::vector<T>& out, Fill fill) {
    VkResult r;
    do {
        uint32_t count = 0;
        r = fill(&count, static_cast<T*>(nullptr));
        if (r != VK_SUCCESS) return r;
        out.resize(count);
        r = fill(&count, out.data());
        out.resize(count);
    } while (r == VK_INCOMPLETE);
    return r;
}

} // namespace

// Works on a context from any stage of start-up, because each step tests its handle or function
// first. Handles are reset to null as they go, so the destructor may run after an explicit call
// without destroying anything twice. Children go before parents: the pool and memory before the
// device, the device before the surface, and the surface before the instance.
void device_context_destroy(DeviceContext& ctx) {
    if (ctx.device) {
        // Covers start-up failing between vkCreateDevice and the filling of the device table: the
        // device exists but ctx.fns is still empty, so the one function needed to destroy it is
        // fetched directly.
        if (!ctx.fns.vkDestroyDevice && ctx.instance_fns.vkGetDeviceProcAddr) {
            ctx.fns.vkDestroyDevice = reinterpret_cast<PFN_vkDestroyDevice>(
                ctx.instance_fns.vkGetDeviceProcAddr(ctx.device, "vkDestroyDevice"));
        }
        // Work still running on the GPU may be using the pool and the memory, so the device has to
        // be idle before either is released.
        if (ctx.fns.vkDeviceWaitIdle) ctx.fns.vkDeviceWaitIdle(ctx.device);
        if (ctx.upload_pool) ctx.fns.vkDestroyCommandPool(ctx.device, ctx.upload_pool, nullptr);
        ctx.upload_pool = VK_NULL_HANDLE;
        if (ctx.fns.vkFreeMemory) gpu_allocator_release(ctx.allocator, ctx.fns, ctx.device);
        if (ctx.fns.vkDestroyDevice) ctx.fns.vkDestroyDevice(ctx.device, nullptr);
        ctx.device = VK_NULL_HANDLE;
    }
    if (ctx.surface && ctx.surface_fns)
        ctx.surface_fns->vkDestroySurfaceKHR(ctx.instance, ctx.surface, nullptr);
    ctx.surface = VK_NULL_HANDLE;
    if (ctx.instance && ctx.instance_fns.vkDestroyInstance)
        ctx.instance_fns.vkDestroyInstance(ctx.instance, nullptr);
    ctx.instance = VK_NULL_HANDLE;
}

// The body runs before the members are destroyed, so the loader member still holds the Vulkan
// library open while these calls go through it.
DeviceContext::~DeviceContext() {
    device_context_destroy(*this);
}

// Either returns a complete context or an error, in which case the local ctx tears down whatever
// had been created. The order is fixed by dependencies: the surface must exist before queue
// families can be tested for presentation, and the extension choice must be made before the device
// is created.
zcore::Result<std::unique_ptr<DeviceContext>>
vk_device_start(std::span<const std::string> instance_extensions, RenderWindow* window) {
    auto ctx = std::make_unique<DeviceContext>();
    auto loader = vk_loader_open();
    if (!loader) return std::move(loader).take_error();
    ctx->loader = std::move(*loader);
    const VkLoader& vk = *ctx->loader;

    // Headless start-up enables no instance extension at all.
    std::vector<std::string> extensions;
    if (window) {
        extensions.assign(instance_extensions.begin(), instance_extensions.end());
        if (std::find(extensions.begin(), extensions.end(), VK_KHR_SURFACE_EXTENSION_NAME) ==
            extensions.end())
            extensions.push_back(VK_KHR_SURFACE_EXTENSION_NAME);
    }
    std::vector<const char*> extension_names;
    // These pointers refer to the strings in extensions, which must not be changed between here
    // and vkCreateInstance.
    for (const auto& e : extensions) extension_names.push_back(e.c_str());

    auto app = vk_struct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "zorva-source-port";
    app.applicationVersion = 0;
    app.pEngineName = "zrender";
    app.engineVersion = 0;
    app.apiVersion = VK_API_VERSION_1_3;
    const char* validation = "VK_LAYER_KHRONOS_validation";
    auto info = vk_struct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    info.pApplicationInfo = &app;
    // Only the presence of the variable counts, so setting it to 0 also turns the layer on.
    // Instance creation fails if the layer is not installed.
    if (std::getenv("ZRENDER_VALIDATION")) {
        info.enabledLayerCount = 1;
        info.ppEnabledLayerNames = &validation;
    }
    info.enabledExtensionCount = static_cast<uint32_t>(extension_names.size());
    info.ppEnabledExtensionNames = extension_names.data();
    ZRENDER_VK_TRY(vk.vkCreateInstance(&info, nullptr, &ctx->instance));

    auto instance_fns = load_instance_fns(vk, ctx->instance);
    if (!instance_fns) {
        // Without the table the instance cannot be destroyed through it; fetch the one call needed.
        auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(
            vk.vkGetInstanceProcAddr(ctx->instance, "vkDestroyInstance"));
        if (destroy) destroy(ctx->instance, nullptr);
        ctx->instance = VK_NULL_HANDLE;
        return std::move(instance_fns).take_error();
    }
    // Stored before anything else can fail, because from here on teardown needs this table to
    // destroy the instance.
    ctx->instance_fns = *instance_fns;
    const InstanceFns& ifn = ctx->instance_fns;

    // The surface table is stored ahead of the surface itself, since teardown can destroy the
    // surface only through it.
    if (window) {
        auto surface_fns = load_surface_fns(vk, ctx->instance);
        if (!surface_fns) return std::move(surface_fns).take_error();
        ctx->surface_fns = *surface_fns;
        ctx->surface = window->window_create_surface_slot(ctx->instance);
        if (!ctx->surface) return zcore::Error{"surface creation failed"};
    }

    std::vector<VkPhysicalDevice> physicals;
    ZRENDER_VK_TRY(enumerate(physicals, [&](uint32_t* n, VkPhysicalDevice* p) {
        return ifn.vkEnumeratePhysicalDevices(ctx->instance, n, p);
    }));

    // Candidates, families and physicals share one index, so the index picked by choose_device, or
    // given in ZRENDER_DEVICE, is a position in the driver's enumeration order. A family of 0
    // means something only where has_queue_family is set.
    std::vector<DeviceCandidate> candidates(physicals.size());
    std::vector<uint32_t> families(physicals.size(), 0);
    for (size_t i = 0; i < physicals.size(); ++i) {
        VkPhysicalDeviceProperties props;
        ifn.vkGetPhysicalDeviceProperties(physicals[i], &props);
        candidates[i].api_version = props.apiVersion;
        candidates[i].type = props.deviceType;
        // The entry stays in the list with has_queue_family false rather than being removed, which
        // would shift the indices of later devices.
        if (props.apiVersion < VK_API_VERSION_1_3) continue;
        uint32_t count = 0;
        ifn.vkGetPhysicalDeviceQueueFamilyProperties(physicals[i], &count, nullptr);
        std::vector<VkQueueFamilyProperties> qf(count);
        ifn.vkGetPhysicalDeviceQueueFamilyProperties(physicals[i], &count, qf.data());
        qf.resize(count);
        std::function<bool(uint32_t)> present;
        if (ctx->surface) {
            // Captures by reference, including the loop index, so the function must be used within
            // this iteration. A failed query counts as no support.
            present = [&](uint32_t family) {
                VkBool32 supported = VK_FALSE;
                VkResult r = ctx->surface_fns->vkGetPhysicalDeviceSurfaceSupportKHR(physicals[i], family,
                                                                                    ctx->surface, &supported);
                return r == VK_SUCCESS && supported;
            };
        }
        if (auto family = choose_queue_family(qf, present)) {
            candidates[i].has_queue_family = true;
            families[i] = *family;
        }
    }
    DeviceChoice choice = choose_device(candidates, std::getenv("ZRENDER_DEVICE"));
    // Printed before the check for a missing device, so an unusable override is reported even when
    // start-up then fails.
    if (!choice.warning.empty()) fmt::print(stderr, "{}\n", choice.warning);
    if (!choice.index) return zcore::Error{"no Vulkan 1.3 device"};
    ctx->physical = physicals[*choice.index];
    ctx->queue_family = families[*choice.index];
    ifn.vkGetPhysicalDeviceProperties(ctx->physical, &ctx->properties);
    ifn.vkGetPhysicalDeviceMemoryProperties(ctx->physical, &ctx->memory);
    ctx->device_name = device_name_text(ctx->properties.deviceName);
    {
        auto subgroup = vk_struct<VkPhysicalDeviceSubgroupProperties>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES);
        auto driver =
            vk_struct<VkPhysicalDeviceDriverProperties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES);
        // Chains the two structs so that one query fills both. They are core by Vulkan 1.2, and
        // the chosen device has at least 1.3, so no extension check is needed.
        driver.pNext = &subgroup;
        auto props2 = vk_struct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
        props2.pNext = &driver;
        ifn.vkGetPhysicalDeviceProperties2(ctx->physical, &props2);
        // The supported operations apply just to the stages listed beside them, so a vote or
        // ballot bit counts only when compute is among those stages.
        const bool compute = (subgroup.supportedStages & VK_SHADER_STAGE_COMPUTE_BIT) != 0;
        ctx->subgroup_vote = compute && (subgroup.supportedOperations & VK_SUBGROUP_FEATURE_VOTE_BIT) != 0;
        ctx->subgroup_ballot =
            compute && (subgroup.supportedOperations & VK_SUBGROUP_FEATURE_BALLOT_BIT) != 0;
        // Both fields share the name field's size and its decoding.
        static_assert(VK_MAX_DRIVER_NAME_SIZE == VK_MAX_PHYSICAL_DEVICE_NAME_SIZE &&
                      VK_MAX_DRIVER_INFO_SIZE == VK_MAX_PHYSICAL_DEVICE_NAME_SIZE);
        const std::string name = device_name_text(driver.driverName);
        const std::string info = device_name_text(driver.driverInfo);
        // Joins the two with a space when both are present; otherwise it takes whichever is not
        // empty, leaving no stray space.
        ctx->driver_name = info.empty() ? name : name.empty() ? info : name + " " + info;
    }

    std::vector<VkExtensionProperties> offered;
    if (enumerate(offered, [&](uint32_t* n, VkExtensionProperties* p) {
            return ifn.vkEnumerateDeviceExtensionProperties(ctx->physical, nullptr, n, p);
        }) != VK_SUCCESS)
        offered.clear();
    std::vector<std::string> offered_names;
    for (const auto& e : offered) offered_names.emplace_back(e.extensionName);

    auto as_features = vk_struct<VkPhysicalDeviceAccelerationStructureFeaturesKHR>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR);
    auto rq_features = vk_struct<VkPhysicalDeviceRayQueryFeaturesKHR>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR);
    // The callback asks for the three ray-query features in one chained call. It runs inside
    // choose_device_extensions or not at all, so ZRENDER_NO_RT, set to any value, also avoids the
    // query.
    DeviceExtensionChoice ext = choose_device_extensions(
        offered_names, ctx->surface != VK_NULL_HANDLE, std::getenv("ZRENDER_NO_RT") != nullptr, [&] {
            auto v12 = vk_struct<VkPhysicalDeviceVulkan12Features>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
            as_features.pNext = &rq_features;
            rq_features.pNext = &v12;
            auto features =
                vk_struct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
            features.pNext = &as_features;
            ifn.vkGetPhysicalDeviceFeatures2(ctx->physical, &features);
            return RayQuerySupport{as_features.accelerationStructure == VK_TRUE,
                                   rq_features.rayQuery == VK_TRUE, v12.bufferDeviceAddress == VK_TRUE};
        });
    ctx->ray_queries = ext.ray_queries;
    ctx->memory_budget = ext.memory_budget;

    const VkPhysicalDeviceLimits& limits = ctx->properties.limits;
    ctx->max_msaa_samples =
        max_sample_count(limits.framebufferColorSampleCounts, limits.framebufferDepthSampleCounts);
    // Keeps the whole mask, including counts above 8 that max_msaa_samples leaves out.
    ctx->sample_counts = limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts;

    VkPhysicalDeviceFeatures supported;
    ifn.vkGetPhysicalDeviceFeatures(ctx->physical, &supported);
    VkPhysicalDeviceFeatures core = choose_core_features(supported);

    auto v12 =
        vk_struct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    v12.descriptorIndexing = VK_TRUE;
    v12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
    v12.descriptorBindingPartiallyBound = VK_TRUE;
    v12.runtimeDescriptorArray = VK_TRUE;
    // Acceleration structures are built from buffers given by device address, so this feature
    // follows the ray-query decision.
    v12.bufferDeviceAddress = ext.ray_queries ? VK_TRUE : VK_FALSE;
    auto v13 =
        vk_struct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    v13.shaderDemoteToHelperInvocation = VK_TRUE;
    v13.dynamicRendering = VK_TRUE;
    // The compiler writes the workgroup size of SPIR-V 1.6 compute modules as LocalSizeId, which needs
    // maintenance4; every Vulkan 1.3 device supports it.
    v13.maintenance4 = VK_TRUE;
    v12.pNext = &v13;
    // Separate from the structs filled by the query, so that just the one feature named in each is
    // enabled and not everything the device reported. They join the chain only with ray queries
    // on, as they belong to extensions that are otherwise not enabled.
    auto as_enable = vk_struct<VkPhysicalDeviceAccelerationStructureFeaturesKHR>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR);
    auto rq_enable = vk_struct<VkPhysicalDeviceRayQueryFeaturesKHR>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR);
    if (ext.ray_queries) {
        as_enable.accelerationStructure = VK_TRUE;
        rq_enable.rayQuery = VK_TRUE;
        v13.pNext = &as_enable;
        as_enable.pNext = &rq_enable;
    }

    float priority = 1.0f;
    auto queue_info = vk_struct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queue_info.queueFamilyIndex = ctx->queue_family;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;
    auto device_info = vk_struct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    device_info.pNext = &v12;
    device_info.queueCreateInfoCount = 1;
    device_info.pQueueCreateInfos = &queue_info;
    device_info.enabledExtensionCount = static_cast<uint32_t>(ext.extensions.size());
    device_info.ppEnabledExtensionNames = ext.extensions.data();
    // Core features are passed here, so the pNext chain must not also hold a
    // VkPhysicalDeviceFeatures2; Vulkan allows one or the other.
    device_info.pEnabledFeatures = &core;
    ZRENDER_VK_TRY(ifn.vkCreateDevice(ctx->physical, &device_info, nullptr, &ctx->device));

    auto device_fns = load_device_fns(ifn, ctx->device);
    if (!device_fns) return std::move(device_fns).take_error();
    ctx->fns = *device_fns;
    // Index 0 is the one queue requested above. It belongs to the device and is not destroyed
    // separately.
    ctx->fns.vkGetDeviceQueue(ctx->device, ctx->queue_family, 0, &ctx->queue);
    if (ctx->surface) {
        auto swapchain_fns = load_swapchain_fns(ifn, ctx->device);
        if (!swapchain_fns) return std::move(swapchain_fns).take_error();
        ctx->swapchain_fns = *swapchain_fns;
    }

    auto pool_info = vk_struct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // Lets a command buffer from this pool be reset and recorded again on its own, without
    // resetting the whole pool.
    pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool_info.queueFamilyIndex = ctx->queue_family;
    ZRENDER_VK_TRY(ctx->fns.vkCreateCommandPool(ctx->device, &pool_info, nullptr, &ctx->upload_pool));

    if (ctx->ray_queries) {
        auto accel = load_accel_fns(ifn, ctx->device);
        if (!accel) return std::move(accel).take_error();
        ctx->accel_fns = *accel;
        auto as_props = vk_struct<VkPhysicalDeviceAccelerationStructurePropertiesKHR>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_PROPERTIES_KHR);
        auto props2 = vk_struct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
        props2.pNext = &as_props;
        ifn.vkGetPhysicalDeviceProperties2(ctx->physical, &props2);
        // Never goes below 16, the field's default: a reported 128 stays 128, while 0 or 8 becomes
        // 16.
        ctx->scratch_alignment =
            std::max<uint64_t>(as_props.minAccelerationStructureScratchOffsetAlignment, 16);
    }

    // Without the feature the limit must not be used, so the value falls to 1, which means no
    // anisotropic filtering.
    ctx->max_anisotropy = supported.samplerAnisotropy ? std::max(limits.maxSamplerAnisotropy, 1.0f) : 1.0f;
    ctx->timestamp_period = limits.timestampPeriod;
    ctx->sample_rate_shading = supported.sampleRateShading == VK_TRUE;
    ctx->non_solid_fill = supported.fillModeNonSolid == VK_TRUE;
    return ctx;
}

} // namespace zrender
