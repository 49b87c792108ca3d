// While the cable is held and not deployed, the faces that take the plug are outlined: a dim pulse on
// every face within reach, a bright outline and a translucent fill on the face under the aim.
//
//   PlugHighlightState        the white texture and the face table of the world it was built for
//   PlugEntity                a client entity as the highlight reads it
//   PlugHighlightFrame        the view, the time, the metal setting, the map and its hull, the entities
//   PlugCandidate, brush_faces_facing_eye(faces, model, origin, eye, metal, out)   one brush model's faces
//                             that can take the plug, seen from the eye
//   plug_candidates_collect(...)   those of the world and of every unturned brush entity this frame
//   plug_aimed_face(...)      the candidate under the aim, if any
//   cable_plug_highlight(state, frame, renderer, batch)   the whole step, into the frame's batch
//
// The frame runs it right after the cable ropes, only while the local player holds the cable add-on
// (alive, not in intermission), has a cable rig, has no deployed cable, and a map is loaded.
#pragma once

#include "src/view/frame_assembly.h"

#include "zcore/mathlib.h"
#include "zformats/bsp.h"
#include "zframe/render_types.h"
#include "zserver/addons.h"
#include "zworld/hull.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zorva::addons {

struct PlugHighlightState {
    std::optional<zframe::TextureId> texture;
    std::shared_ptr<const zformats::BspFile> built_for; // held, so a new map can never look the same
    zserver::SurfaceMaterialTable faces;
};

struct PlugEntity {
    bool present = false;   // updated by the latest message
    std::string_view model; // its model name, empty for none
    zcore::Vec3 origin, angles;
};

struct PlugHighlightFrame {
    zcore::Vec3 view_origin, view_angles;
    double time = 0;
    bool metal = false; // addon_cable_metal
    std::shared_ptr<const zformats::BspFile> map;
    const zworld::Hull* hull = nullptr; // the world's point hull
    std::span<const PlugEntity> entities;
};

struct PlugCandidate {
    std::vector<zcore::Vec3> vertices;
    zcore::Vec3 normal;
};

// Faces of model `model` placed at `origin` that take the plug (electronics, or metal with `metal`) and lie
// in front of the eye within reach; nothing for a model past the table.
void brush_faces_facing_eye(const zserver::SurfaceMaterialTable& faces, size_t model, zcore::Vec3 origin,
                            zcore::Vec3 eye, bool metal, std::vector<PlugCandidate>& out);
std::vector<PlugCandidate> plug_candidates_collect(const zserver::SurfaceMaterialTable& faces,
                                                   const PlugHighlightFrame& frame);
std::optional<size_t> plug_aimed_face(std::span<const PlugCandidate> candidates,
                                      const PlugHighlightFrame& frame);
void cable_plug_highlight(PlugHighlightState& state, const PlugHighlightFrame& frame,
                          view::FrameRenderPort& renderer, zframe::LineBatch& batch);

} // namespace zorva::addons
