#pragma once

namespace nl {

class ContentBundle;
class Renderer;

// The font packed into the interface bundle, put into a renderer's font cache once the bundle
// is loaded and again whenever another interface bundle replaces it. Called every frame; a
// font that cannot be loaded is reported on stderr and the cache keeps the font it had.
class InterfaceFont {
public:
    void Use(Renderer& renderer);

private:
    const ContentBundle* bundle_ = nullptr;  // the bundle whose font was last tried
};

}  // namespace nl
