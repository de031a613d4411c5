#pragma once
// Target-action without keeping the target alive: a callback bound to a weak owner does nothing
// once the owner is gone, so a control, timer or observer can outlive the page that wired it.
//
// The owner is given as a shared_ptr, a weak_ptr, or `this` of an object owned by a shared_ptr
// whose enable_shared_from_this sits on a base class (a view, a view controller): the callable
// then locks that base and calls the derived object, with no cast at the call site. A handle
// typed as a base class (weak_from_this() of a view) may name a method of the derived class.
//
// A sender handed as its base class (a control's actions get `Control&`, a gesture's get
// `GestureRecognizer&`) reaches a method that takes the concrete class: the target knows which
// kind of sender it wired itself to, as target-action always has.

#include <cassert>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace base {

namespace weak_bind_detail {

template <class M>
struct Params;
template <class C, class R, class... A>
struct Params<R (C::*)(A...)> {
    using Class = C;
    using type = std::tuple<A...>;
};
template <class C, class R, class... A>
struct Params<R (C::*)(A...) const> {
    using Class = const C;
    using type = std::tuple<A...>;
};
template <class C, class R, class... A>
struct Params<R (C::*)(A...) noexcept> {
    using Class = C;
    using type = std::tuple<A...>;
};
template <class C, class R, class... A>
struct Params<R (C::*)(A...) const noexcept> {
    using Class = const C;
    using type = std::tuple<A...>;
};

// An argument for parameter type P: a base-class reference becomes the derived one P names,
// anything else passes on unchanged.
template <class P, class A>
decltype(auto) narrow(A&& arg) {
    using Target = std::remove_cvref_t<P>;
    using Source = std::remove_cvref_t<A>;
    if constexpr (std::is_lvalue_reference_v<P> && std::is_class_v<Source> && std::is_base_of_v<Source, Target> &&
                  !std::is_same_v<Source, Target>) {
        if constexpr (std::is_polymorphic_v<Source>) assert(dynamic_cast<const Target*>(&arg) != nullptr);
        return static_cast<P>(arg);
    } else {
        return std::forward<A>(arg);
    }
}

template <class Self, class Method, class BoundTuple, class... Args>
void call(Self& self, Method method, const BoundTuple& bound, Args&&... args) {
    using P = typename Params<Method>::type;
    constexpr size_t kBound = std::tuple_size_v<BoundTuple>;
    static_assert(kBound + sizeof...(Args) == std::tuple_size_v<P>, "the method takes other arguments");
    [&]<size_t... B, size_t... I>(std::index_sequence<B...>, std::index_sequence<I...>) {
        [[maybe_unused]] auto forwarded = std::forward_as_tuple(std::forward<Args>(args)...);
        std::invoke(method, narrow<typename Params<Method>::Class&>(self), std::get<B>(bound)...,
                    narrow<std::tuple_element_t<kBound + I, P>>(std::get<I>(std::move(forwarded)))...);
    }(std::make_index_sequence<kBound>{}, std::index_sequence_for<Args...>{});
}

// The weak handle of `this`: the object's own weak_ptr, however its enable_shared_from_this is typed.
template <class Self>
auto weakOf(Self* self) {
    auto weak = self->weak_from_this();
    // Empty in a constructor or for an object not owned by a shared_ptr: the callback could never run.
    assert(!weak.expired() && "bind to `this` only once a shared_ptr owns it");
    return weak;
}

}  // namespace weak_bind_detail

// weakBind(owner, &Owner::method, bound...) -> a callable taking the method's remaining arguments.
// The owner is locked for the length of each call.
template <class Owner, class Method, class... Bound>
auto weakBind(const std::weak_ptr<Owner>& owner, Method method, Bound&&... bound) {
    return [weak = owner, method, bound = std::make_tuple(std::forward<Bound>(bound)...)](auto&&... args) {
        if (auto self = weak.lock())
            weak_bind_detail::call(*self, method, bound, std::forward<decltype(args)>(args)...);
    };
}

template <class Owner, class Method, class... Bound>
auto weakBind(const std::shared_ptr<Owner>& owner, Method method, Bound&&... bound) {
    return weakBind(std::weak_ptr<Owner>(owner), method, std::forward<Bound>(bound)...);
}

// weakBind(this, &Page::method, bound...): `this` must already be owned by a shared_ptr.
template <class Self, class Method, class... Bound>
auto weakBind(Self* self, Method method, Bound&&... bound) {
    return [weak = weak_bind_detail::weakOf(self), self, method,
            bound = std::make_tuple(std::forward<Bound>(bound)...)](auto&&... args) {
        // The lock keeps the object alive; `self` is that same object seen as its own class.
        if (auto alive = weak.lock())
            weak_bind_detail::call(*self, method, bound, std::forward<decltype(args)>(args)...);
    };
}

// The same for a plain callable that takes the owner first: weakCall(owner, [](Owner& self, auto&... args) {...}).
template <class Owner, class Fn>
auto weakCall(const std::weak_ptr<Owner>& owner, Fn fn) {
    return [weak = owner, fn = std::move(fn)](auto&&... args) {
        if (auto self = weak.lock()) fn(*self, std::forward<decltype(args)>(args)...);
    };
}

// weakBindDroppingSender(this, &Page::method): a control's or gesture's action for a method that
// does not look at who sent it; whatever the sender hands over is dropped.
template <class Self, class Method>
auto weakBindDroppingSender(Self* self, Method method) {
    return [weak = weak_bind_detail::weakOf(self), self, method](auto&&...) {
        if (auto alive = weak.lock()) std::invoke(method, *self);
    };
}

// The handle of `this` typed as its own class, for an object owned by a shared_ptr whose
// enable_shared_from_this sits on a base class: a page hands itself over as a delegate or keeps
// itself alive across a callback with no cast at the call site. It shares the owner's count (the
// aliasing constructor), so it is `this` whatever the class's bases.
template <class Self>
std::shared_ptr<Self> sharedSelf(Self* self) {
    return std::shared_ptr<Self>(self->shared_from_this(), self);
}

// The same, held weakly; empty for an object no shared_ptr owns (yet).
template <class Self>
std::weak_ptr<Self> weakSelf(Self* self) {
    auto owner = self->weak_from_this().lock();
    if (!owner) return {};
    return std::shared_ptr<Self>(std::move(owner), self);
}

template <class Owner, class Fn>
auto weakCall(const std::shared_ptr<Owner>& owner, Fn fn) {
    return weakCall(std::weak_ptr<Owner>(owner), std::move(fn));
}

template <class Self, class Fn>
auto weakCall(Self* self, Fn fn) {
    return [weak = weak_bind_detail::weakOf(self), self, fn = std::move(fn)](auto&&... args) {
        if (auto alive = weak.lock()) fn(*self, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace base
