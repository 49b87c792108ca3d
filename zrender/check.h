// Early-return helpers for Vulkan results and renderer Results.
#pragma once

#include "zcore/result.h"

#include <vulkan/vulkan.h>

#include <string>
#include <utility>

namespace zrender {

// The text of a Vulkan result: a sentence for the core results, else the name without its "VK_" prefix,
// else the number.
std::string vk_result_text(VkResult result);

// "vulkan: " and the result's text, the form every failed Vulkan call takes.
inline zcore::Error vk_error(VkResult result) {
    return zcore::Error{"vulkan: " + vk_result_text(result)};
}

} // namespace zrender

#define ZRENDER_VK_TRY(expr)                                                                                 \
    do {                                                                                                     \
        VkResult zrender_vk_result_ = (expr);                                                                \
        if (zrender_vk_result_ != VK_SUCCESS) return ::zrender::vk_error(zrender_vk_result_);                \
    } while (0)

#define ZRENDER_TRY(expr)                                                                                    \
    do {                                                                                                     \
        auto zrender_try_result_ = (expr);                                                                   \
        if (!zrender_try_result_) return std::move(zrender_try_result_).take_error();                        \
    } while (0)
