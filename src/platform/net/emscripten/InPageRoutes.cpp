// The in-page origin: the one handler requests to it are answered by.
#include "platform/net/emscripten/InPageRoutes.h"

#include <utility>

namespace nl {

namespace {

InPageRoutes::Handler& Current() {
    static InPageRoutes::Handler handler;
    return handler;
}

}  // namespace

void InPageRoutes::Set(Handler handler) {
    Current() = std::move(handler);
}

bool InPageRoutes::Handles(const std::string& url) {
    return url.rfind(kOrigin, 0) == 0;
}

InPageRoutes::Reply InPageRoutes::Answer(const Request& request) {
    if (!Current()) {
        return {};
    }
    return Current()(request);
}

}  // namespace nl
