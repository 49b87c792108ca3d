// A flat map made directly as map records, without brushes: side x side floor cells of 64 units, one lit
// face each (5 x 5 luxels), under a tree that splits x and y down to the cells. Big maps build in
// milliseconds this way.
//
//   GridMap(side)                  the map records in `map`
#pragma once

#include "zformats/bsp.h"

#include <cstdint>

namespace zsupport {

struct GridMap {
    zformats::BspFile map;
    uint32_t side;

    explicit GridMap(uint32_t side_cells) : side(side_cells) {
        zformats::MipTexture t;
        t.name = "wall";
        t.width = t.height = 16;
        map.textures.push_back(t);
        zformats::BspTexinfo ti;
        ti.s_axis = {1, 0, 0, 0};
        ti.t_axis = {0, 1, 0, 0};
        map.texinfo.push_back(ti);
        map.planes.push_back({{0, 0, 1}, 0, 2});
        for (uint32_t y = 0; y < side; ++y) {
            for (uint32_t x = 0; x < side; ++x) {
                zformats::BspFace f;
                f.first_edge = static_cast<uint32_t>(map.surf_edges.size());
                f.num_edges = 4;
                f.styles = {0, 255, 255, 255};
                f.light_offset = static_cast<int32_t>(map.lighting.size());
                map.lighting.resize(map.lighting.size() + 5 * 5, static_cast<uint8_t>(x + y));
                float x0 = float(x) * 64, y0 = float(y) * 64;
                const float corners[4][2] = {{x0, y0}, {x0 + 64, y0}, {x0 + 64, y0 + 64}, {x0, y0 + 64}};
                for (const auto& c : corners) {
                    map.vertexes.push_back({c[0], c[1], 0});
                    uint32_t v = static_cast<uint32_t>(map.vertexes.size() - 1);
                    map.edges.push_back({{v, v}});
                    map.surf_edges.push_back(static_cast<int32_t>(map.edges.size() - 1));
                }
                map.faces.push_back(f);
            }
        }
        build_tree(0, 0, side, side, 0);
        map.leafs.resize(2);
        map.leafs[1].contents = -1;
        zformats::BspModel m;
        m.num_faces = static_cast<int32_t>(map.faces.size());
        map.models.push_back(m);
    }

    // Returns the node number; x and y halve alternately until one cell is left.
    int32_t build_tree(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int depth) {
        int32_t index = static_cast<int32_t>(map.nodes.size());
        map.nodes.emplace_back();
        if (x1 - x0 == 1 && y1 - y0 == 1) {
            zformats::BspNode& n = map.nodes.back();
            n.plane = 0;
            n.children = {-2, -1}; // above the floor: the open leaf; below: solid
            n.first_face = y0 * side + x0;
            n.num_faces = 1;
            return index;
        }
        bool split_x = (depth % 2 == 0 && x1 - x0 > 1) || y1 - y0 == 1;
        uint32_t plane = static_cast<uint32_t>(map.planes.size());
        int32_t front, back;
        if (split_x) {
            uint32_t mid = (x0 + x1) / 2;
            map.planes.push_back({{1, 0, 0}, float(mid) * 64, 0});
            back = build_tree(x0, y0, mid, y1, depth + 1);
            front = build_tree(mid, y0, x1, y1, depth + 1);
        } else {
            uint32_t mid = (y0 + y1) / 2;
            map.planes.push_back({{0, 1, 0}, float(mid) * 64, 1});
            back = build_tree(x0, y0, x1, mid, depth + 1);
            front = build_tree(x0, mid, x1, y1, depth + 1);
        }
        map.nodes[static_cast<size_t>(index)].plane = plane;
        map.nodes[static_cast<size_t>(index)].children = {front, back};
        return index;
    }
};

} // namespace zsupport
