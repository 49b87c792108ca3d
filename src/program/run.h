// The program from its command line to its exit code: start-up, the paced main loop and shutdown.
//
//   RunHooks                        what a test or benchmark changes: where standard error goes, a look
//                                   at the host before the loop, the shutdown's worker deadline
//   host_run(args, hooks)           the whole run; the process exit code (0, 1 or 2)
//   frame_time_unpaced(rate)        the frame time of a headless frame without real-time pacing
//   target_rate(host)               the frames per second the loop aims at
//   WindowAdapter                   the platform window as the renderer's RenderWindow
//   shutdown_workers(host, ...)     waits for each pending worker report up to its deadline
#pragma once

#include "src/program/host.h"

#include "zinput/platform.h"
#include "zrender/render_window.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::program {

struct RunHooks {
    std::function<void(std::string_view)> error_out; // standard error when empty
    std::function<void(Host&)> on_host_ready;        // called once before the first frame
    std::function<void(Host&)> after_frame;          // called after every frame
    std::chrono::duration<double> worker_deadline = std::chrono::seconds(120);
};

int host_run(const std::vector<std::string>& args, const RunHooks& hooks = {});

double frame_time_unpaced(float rate);
float target_rate(const Host& host);

class WindowAdapter final : public zrender::RenderWindow {
public:
    explicit WindowAdapter(zinput::PlatformWindow& window) : window_(window) {}
    std::vector<std::string> window_instance_extensions_slot() override {
        return window_.instance_extensions();
    }
    VkSurfaceKHR window_create_surface_slot(VkInstance instance) override;
    std::pair<uint32_t, uint32_t> window_drawable_size() override { return window_.drawable_size(); }

private:
    zinput::PlatformWindow& window_;
};

void shutdown_workers(Host& host, std::chrono::duration<double> deadline,
                      const std::function<void(std::string_view)>& error_out);

} // namespace zorva::program
