#pragma once

#include <functional>
#include <utility>

#include "platform/core/Ref.h"

namespace nl {

// A callback that dies with its object: calls `call` with the target (a member function or
// anything invocable with `T&` first), or does nothing once the target is destroyed. Use it
// for every listener, hook or completion that may outlive the component it calls back.
//   button->AddListener(Bind(this, &SlotMachine::OnRiskButton));
//   request->onDone = Bind(this, [](Panel& p, bool ok) { p.Close(ok); });
template <class T, class F>
auto Bind(Ref<T> target, F call) {
    return [target, call = std::move(call)](auto&&... args) {
        if (T* t = target.Get()) {
            std::invoke(call, *t, std::forward<decltype(args)>(args)...);
        }
    };
}

template <class T, class F>
auto Bind(T* target, F call) {
    return Bind(Ref<T>(target), std::move(call));
}

}  // namespace nl
