// Video capture as the user and the frame reach it: the capture commands, the capture record of the
// host, the per-frame hand-off of the read-back frame and its sound, and the stop.
//
//   CaptureState, ExportInfo           the host's capture (at most one): requested or running
//   capture_begin(host, name)          a plain capture named by the user, or capture_<UTC stamp>
//   capture_start(host)                requested to running: the session, the sound tap, the message
//   capture_frame(host, frame)         one frame (or none) to the writer, and the frame's sound
//   capture_stop(host)                 ends the capture; the mux reports through the job results
//   capture_shutdown(host)             at the program's end: an export is cancelled, a live capture stopped
//   capture_frame_time(host)           1/fps while a capture exists; capture_unpaced: exports run flat out
//   capture_command_bindings()         capture, capture_start, capture_stop
//   ExportRequest, ExportForm           what an export plays and where it returns; the export page's form
//   demo_export_start / _end / _cancel  a demo played into a capture from its start to its end
//   demo_export_control(host)           the per-frame step: start the capture at the start, end at the end
//   export_command_bindings()           demo_export, menu_export, _export_go, _export_cancel
#pragma once

#include "src/capture/session.h"

#include "zrender/renderer.h"
#include "zui/commands.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorva::program {

struct Host;

// The export part of a capture; absent for a plain capture.
struct ExportInfo {
    bool has_end = false;
    double end = 0;
    double start = 0;
    std::string resume_demo; // empty: none
    double resume_position = 0;
    bool return_to_demos = false;
    bool first_frame_seen = false;
    std::optional<std::chrono::steady_clock::time_point> started_at;
    int32_t last_percent = -1;
};

struct CaptureState {
    enum class Phase : uint8_t { requested, running } phase = Phase::requested;
    std::optional<ExportInfo> export_info;
    std::string base;
    std::optional<std::filesystem::path> destination;
    double audio_remainder = 0;
    std::optional<capture::CaptureSession> session;
};

void capture_begin(Host& host, std::string_view name);
void capture_start(Host& host);
void capture_frame(Host& host, std::optional<zrender::CapturedFrame> frame);
void capture_stop(Host& host);
void capture_shutdown(Host& host);

std::optional<double> capture_frame_time(const Host& host);
bool capture_unpaced(const Host& host);

std::span<const zui::CommandBinding> capture_command_bindings();

struct ExportRequest {
    std::string demo;
    std::string resume_demo; // empty: none (a demo's name never is)
    double resume_position = 0;
    bool return_to_demos = false;
};

struct ExportForm {
    ExportRequest request;
    bool has_clip = false;
    double clip_start = 0, clip_end = 0;
};

inline constexpr uint32_t kMenuExportPage = 48, kMenuDemosPage = 68;

void demo_export_start(Host& host, const ExportRequest& request, double start, bool has_end, double end,
                       std::optional<std::filesystem::path> destination);
void demo_export_end(Host& host);
void demo_export_cancel(Host& host);
void demo_export_control(Host& host);
// A click of the export screen's Cancel button at the pointer's place.
bool export_cancel_clicked(Host& host);

std::span<const zui::CommandBinding> export_command_bindings();

} // namespace zorva::program
