/*
 * Turns a pointer to a data member into two type-erased functions, one loading it from scene JSON
 * and one copying it between components, and lists them by name in the component type. The
 * member's C++ type picks a FieldOps specialisation at compile time; lists recurse into the one
 * for their element. A value these readers refuse raises FieldError. Methods for button bindings
 * are listed the same way, with the kind of argument they take. Entries go through replace, so a
 * later field or method of the same name wins.
 */
#pragma once
// The generic field readers and the bodies of ComponentTypeBuilder: included by the files
// that define a component type's `describe`, not by headers. The readers reach the JSON
// document only through the few functions of fieldjson (Fields.cpp), so not even these
// files carry the JSON library; code that really works with JSON includes it itself.

#include "platform/core/Fields.h"
#include "platform/core/Registry.h"
#include "platform/core/SceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace inv {

template <class T>
struct FieldOps<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static void load(T& v, const Json& j, LoadContext&) {
        const double number = fieldjson::number(j); // a text or a list is "not a number" first
        if constexpr (std::is_integral_v<T>) {
            const std::int64_t whole = fieldjson::wholeNumber(j, "a whole number");
            // Negatives are raised to 0 before the unsigned comparison; otherwise -5 would become
            // a huge number and be refused for a signed field. An unsigned 8-bit field refuses -1
            // by the first test and 300 by the second.
            if (whole < static_cast<std::int64_t>(std::numeric_limits<T>::lowest()) ||
                static_cast<std::uint64_t>(std::max<std::int64_t>(whole, 0)) > std::numeric_limits<T>::max())
                throw FieldError("the whole number " + std::to_string(whole) + " is out of range");
            v = static_cast<T>(whole);
        } else {
            // Casting a double past the type's range is undefined, not infinity.
            if (std::fabs(number) > static_cast<double>(std::numeric_limits<T>::max()))
                throw FieldError("the number " + std::to_string(number) + " is out of range");
            v = static_cast<T>(number);
        }
    }
    static void copy(T& d, const T& s, CloneContext&) { d = s; }
};

template <>
struct FieldOps<bool> {
    static void load(bool& v, const Json& j, LoadContext&) {
        v = fieldjson::boolean(j);
    }
    static void copy(bool& d, const bool& s, CloneContext&) { d = s; }
};

template <>
struct FieldOps<std::string> {
    static void load(std::string& v, const Json& j, LoadContext&) {
        v = fieldjson::text(j);
    }
    static void copy(std::string& d, const std::string& s, CloneContext&) { d = s; }
};

template <class E>
struct FieldOps<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void load(E& v, const Json& j, LoadContext&) {
        // Scene files give enumerations by number, so reordering an enumeration's values changes
        // what existing files mean.
        v = static_cast<E>(static_cast<int>(fieldjson::wholeNumber(j, "a whole number for an enumeration")));
    }
    static void copy(E& d, const E& s, CloneContext&) { d = s; }
};

template <class T>
struct FieldOps<std::vector<T>> {
    static void load(std::vector<T>& v, const Json& j, LoadContext& ctx) {
        const std::size_t n = fieldjson::listSize(j);
        // Clearing first makes every element start from its default instead of a value left from
        // before. An item that throws leaves the list partly filled.
        v.clear();
        v.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            try {
                FieldOps<T>::load(v[i], fieldjson::item(j, i), ctx);
            } catch (const FieldError& e) {
                // Nested lists stack the prefix: a text first in the third row gives "item 2: item
                // 0: expected a number, found ...".
                throw FieldError("item " + std::to_string(i) + ": " + e.what());
            }
        }
    }
    // Goes element by element, not by plain assignment, so references inside the list are remapped
    // too. The two lists must be distinct, since clearing the target would empty the source.
    static void copy(std::vector<T>& d, const std::vector<T>& s, CloneContext& ctx) {
        d.clear();
        d.resize(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) FieldOps<T>::copy(d[i], s[i], ctx);
    }
};

template <class T>
struct FieldOps<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static void load(Ref<T>& v, const Json& j, LoadContext& ctx);
    // A reference into the copied tree moves to the copy; one to anything outside it keeps
    // pointing at the original, and null stays null.
    static void copy(Ref<T>& d, const Ref<T>& s, CloneContext& ctx) { d = ctx.remap(s.get()); }
};

template <class T>
void FieldOps<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>>::load(Ref<T>& v, const Json& j,
                                                                               LoadContext& ctx) {
    if (fieldjson::isNull(j)) {
        v = nullptr;
        return;
    }
    Component* c = ctx.resolveComponent(
        j,
        [](SceneObject& o) -> Component* {
            if constexpr (std::is_same_v<T, Transform>) return &o.transform();
            else return o.getComponent<T>();
        },
        typeid(T).name());
    // The JSON may name a component type other than T, hence the checked cast. A null result is
    // stored as null without an error.
    T* typed = dynamic_cast<T*>(c);
    if (c && !typed) throw FieldError("the referenced component is not of the field's type");
    v = typed;
}

template <class T>
template <class V, class C>
ComponentTypeBuilder<T>& ComponentTypeBuilder<T>::field(const std::string& name, V C::*member) {

        // C is deduced apart from T because a member declared in a base class has a pointer type
        // of that base.
        static_assert(std::is_base_of_v<C, T>);
        FieldInfo info;
        info.name = name;
        // The cast is unchecked: the component passed in must really be a T.
        info.load = [member](Component& c, const Json& j, LoadContext& ctx) {
            FieldOps<V>::load(static_cast<T&>(c).*member, j, ctx);
        };
        info.copy = [member](Component& dst, const Component& src, CloneContext& ctx) {
            FieldOps<V>::copy(static_cast<T&>(dst).*member, static_cast<const T&>(src).*member, ctx);
        };
        replace(type_.fields, std::move(info));
        return *this;
}

template <class T>
ComponentTypeBuilder<T>& ComponentTypeBuilder<T>::customField(
    const std::string& name, std::function<void(T&, const Json&, LoadContext&)> load,
    std::function<void(T& dst, const T& src, CloneContext&)> copy) {

        FieldInfo info;
        info.name = name;
        // Both functions must be set: calling an empty one throws std::bad_function_call.
        info.load = [load](Component& c, const Json& j, LoadContext& ctx) { load(static_cast<T&>(c), j, ctx); };
        info.copy = [copy](Component& d, const Component& s, CloneContext& ctx) {
            copy(static_cast<T&>(d), static_cast<const T&>(s), ctx);
        };
        replace(type_.fields, std::move(info));
        return *this;
}

template <class T>
template <class C>
ComponentTypeBuilder<T>& ComponentTypeBuilder<T>::method(const std::string& name, void (C::*fn)()) {

        static_assert(std::is_base_of_v<C, T>);
        MethodInfo info{name, BindingArg::Kind::None, [fn](Component& c, const BindingArg&) { (static_cast<T&>(c).*fn)(); }};
        replace(type_.methods, std::move(info));
        return *this;
}

template <class T>
template <class C, class A>
ComponentTypeBuilder<T>& ComponentTypeBuilder<T>::method(const std::string& name, void (C::*fn)(A)) {

        static_assert(std::is_base_of_v<C, T>);
        using Arg = std::remove_cvref_t<A>;
        MethodInfo info;
        info.name = name;
        // Arg has const and reference stripped, so a handler taking const std::string& still finds
        // the std::string traits.
        info.argKind = BindingArgTraits<Arg>::kind;
        info.call = [fn](Component& c, const BindingArg& arg) {
            (static_cast<T&>(c).*fn)(BindingArgTraits<Arg>::get(arg));
        };
        replace(type_.methods, std::move(info));
        return *this;
}

template <class T>
template <class Base>
ComponentTypeBuilder<T>& ComponentTypeBuilder<T>::inherit() {

        static_assert(std::is_base_of_v<Base, T>);
        // Inherit before registering T's own entries: a base entry replaces one of the same name
        // already listed.
        const ComponentType& base = ComponentType::of<Base>();
        for (const auto& f : base.fields) replace(type_.fields, FieldInfo(f));
        for (const auto& m : base.methods) replace(type_.methods, MethodInfo(m));
        // 0 counts as not set: with a base order of 5, T takes 5 unless it already has a nonzero
        // one.
        if (type_.wakeOrder == 0) type_.wakeOrder = base.wakeOrder;
        return *this;
}

template <class T>
template <class Info>
void ComponentTypeBuilder<T>::replace(std::vector<Info>& list, Info info) {

        for (auto& existing : list) {
            if (existing.name == info.name) {
                // Overwriting in place keeps the order: with a and b listed, registering a again
                // leaves the new a before b.
                existing = std::move(info);
                return;
            }
        }
        list.push_back(std::move(info));
}

} // namespace inv
