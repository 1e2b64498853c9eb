#pragma once

#include "platform/core/Component.h"
#include "platform/render/Mesh.h"

namespace nl {

// Turns its object's mesh inside out when the object first becomes active, so a sphere
// or box can be seen from within (a sky or a room around the camera).
class ReverseNormals : public Component {
public:
    // The object's mesh, from the scene set-up; shared with whatever else uses it, which
    // therefore sees the turned mesh. Nothing happens without one.
    MeshPtr mesh;

    void OnFirstActive() override;

    // Negates every normal and reverses the winding of every complete triangle.
    static void Reverse(Mesh& target);
};

}  // namespace nl
