#include "effects/ReverseNormals.h"

#include <utility>

namespace nl {

void ReverseNormals::OnFirstActive() {
    if (mesh) {
        Reverse(*mesh);
    }
}

void ReverseNormals::Reverse(Mesh& target) {
    for (Vector3& normal : target.normals) {
        normal = -normal;
    }
    for (auto& indices : target.subMeshes) {
        // Swapping two corners of a triangle flips the side it faces; a trailing partial
        // triangle is left as it is.
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            std::swap(indices[i], indices[i + 1]);
        }
    }
}

}  // namespace nl
