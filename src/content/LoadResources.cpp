#include "content/LoadResources.h"

#include "platform/assets/Resources.h"

namespace nl {

void LoadResources::OnCreate() {
    // The sprites stay in the resource cache; the list itself is not needed here.
    for (const std::string& path : resourcePath) {
        Resources::LoadAll(path);
    }
}

}  // namespace nl
