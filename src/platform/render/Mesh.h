#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Math.h"

namespace nl {

// Triangles in 3D with one normal per vertex, split into sub-meshes that share the vertices.
// The engine draws no meshes; effects that reshape one work on this plain data.
class Mesh {
public:
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;  // one per vertex
    // Each sub-mesh lists vertex indices, three per triangle, counter-clockwise seen from
    // the side its normals face.
    std::vector<std::vector<int32_t>> subMeshes;

    // Complete triangles over all sub-meshes (a trailing partial triangle does not count).
    size_t TriangleCount() const;
    // Whether every index names a vertex and every vertex has a normal.
    bool IsValid() const;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace nl
