// Loads the interface bundle's font into the renderer when that bundle arrives or changes.
#include "content/InterfaceFont.h"

#include <cstdio>
#include <string>

#include "content/AssetBundleController.h"
#include "platform/render/Renderer.h"

namespace nl {

void InterfaceFont::Use(Renderer& renderer) {
    const AssetBundleController* content = AssetBundleController::Instance;
    const ContentBundle* ui = content ? content->bundleUI.get() : nullptr;
    if (!ui || ui == bundle_) {
        return;
    }
    bundle_ = ui;
    std::string error;
    if (!renderer.Fonts().LoadFromBundle(*content->bundleUI, &error)) {
        std::fprintf(stderr, "ninelines: the interface bundle's font is not used (%s)\n", error.c_str());
    }
}

}  // namespace nl
