#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"

namespace nl {

// Loads every built-in picture under each folder of resourcePath when its object is created,
// so that the screens which use them later find them already decoded.
class LoadResources : public Component {
public:
    std::vector<std::string> resourcePath;  // folders of the built-in resources; scene set-up

    void OnCreate() override;
};

}  // namespace nl
