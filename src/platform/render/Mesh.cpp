/*
 * Counts and checks plain triangle data, without changing it.
 */
#include "platform/render/Mesh.h"

namespace nl {

size_t Mesh::TriangleCount() const {
    size_t count = 0;
    for (const auto& indices : subMeshes) {
        // Divided per sub-mesh, so leftovers never combine: 5 and 4 indices give 1 + 1 triangles,
        // not 3.
        count += indices.size() / 3;
    }
    return count;
}

bool Mesh::IsValid() const {
    if (normals.size() != vertices.size()) {
        return false;
    }
    for (const auto& indices : subMeshes) {
        for (int32_t index : indices) {
            if (index < 0 || static_cast<size_t>(index) >= vertices.size()) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace nl
