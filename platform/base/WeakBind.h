#pragma once
// Target-action without keeping the target alive: a callback bound to a weak owner does nothing
// once the owner is gone, so a control, timer or observer can outlive the page that wired it.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace base {

// weakBind(owner, &Owner::method, bound...) -> a callable taking the method's remaining arguments.
// `owner` is a shared_ptr or weak_ptr; the owner is locked for the length of each call.
template <class Owner, class Method, class... Bound>
auto weakBind(const std::weak_ptr<Owner>& owner, Method method, Bound&&... bound) {
    return [weak = owner, method, ... bound = std::forward<Bound>(bound)](auto&&... args) {
        if (auto self = weak.lock()) std::invoke(method, *self, bound..., std::forward<decltype(args)>(args)...);
    };
}

template <class Owner, class Method, class... Bound>
auto weakBind(const std::shared_ptr<Owner>& owner, Method method, Bound&&... bound) {
    return weakBind(std::weak_ptr<Owner>(owner), method, std::forward<Bound>(bound)...);
}

// The same for a plain callable that takes the owner first: weakCall(owner, [](Owner& self, auto&... args) {...}).
template <class Owner, class Fn>
auto weakCall(const std::weak_ptr<Owner>& owner, Fn fn) {
    return [weak = owner, fn = std::move(fn)](auto&&... args) {
        if (auto self = weak.lock()) fn(*self, std::forward<decltype(args)>(args)...);
    };
}

template <class Owner, class Fn>
auto weakCall(const std::shared_ptr<Owner>& owner, Fn fn) {
    return weakCall(std::weak_ptr<Owner>(owner), std::move(fn));
}

}  // namespace base
