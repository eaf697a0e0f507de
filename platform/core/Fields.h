#pragma once
// How field values are read from scene files and carried over into copies.
// A field type T has FieldOps<T>::load (scene JSON to value) and
// FieldOps<T>::copy (template value to copy value, with references into the
// copied tree pointed at the copy). Other parts of the engine add their own
// specialisations (sprites, audio clips, ...).

#include "platform/core/Handle.h"
#include "platform/core/Math.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace inv {

using Json = nlohmann::json;

class Component;
class SceneObject;
class Transform;

// A scene file that can't be loaded as it stands. The message names the file and the place.
class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by FieldOps while loading one value; the loader adds the place.
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LoadContext {
public:
    virtual ~LoadContext() = default;
    // {"ref": "id"} names an object of the same file; {"prefab": "Prefabs/X"} a template file.
    virtual SceneObject* resolveObject(const Json& value) = 0;
    // Component of a resolved object: by the requested type, or by the "component" key's type name.
    Component* resolveComponent(const Json& value, const std::function<Component*(SceneObject&)>& byType,
                                const char* wantedTypeName);
};

class CloneContext {
public:
    std::unordered_map<const void*, void*> map; // original object or component -> its copy
    template <class T>
    T* remap(T* original) const {
        if (!original) return nullptr;
        auto it = map.find(static_cast<const void*>(original));
        return it == map.end() ? original : static_cast<T*>(it->second);
    }
};

template <class T, class Enable = void>
struct FieldOps;

template <class T>
struct FieldOps<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static void load(T& v, const Json& j, LoadContext&) {
        if (!j.is_number()) throw FieldError("expected a number, found " + j.dump());
        if constexpr (std::is_integral_v<T>) {
            if (!j.is_number_integer()) throw FieldError("expected a whole number, found " + j.dump());
        }
        v = j.get<T>();
    }
    static void copy(T& d, const T& s, CloneContext&) { d = s; }
};

template <>
struct FieldOps<bool> {
    static void load(bool& v, const Json& j, LoadContext&) {
        if (!j.is_boolean()) throw FieldError("expected true or false, found " + j.dump());
        v = j.get<bool>();
    }
    static void copy(bool& d, const bool& s, CloneContext&) { d = s; }
};

template <>
struct FieldOps<std::string> {
    static void load(std::string& v, const Json& j, LoadContext&) {
        if (!j.is_string()) throw FieldError("expected a text, found " + j.dump());
        v = j.get<std::string>();
    }
    static void copy(std::string& d, const std::string& s, CloneContext&) { d = s; }
};

float jsonNumber(const Json& j, const char* what);

template <>
struct FieldOps<Vec2> {
    static void load(Vec2& v, const Json& j, LoadContext&);
    static void copy(Vec2& d, const Vec2& s, CloneContext&) { d = s; }
};
template <>
struct FieldOps<Vec3> {
    static void load(Vec3& v, const Json& j, LoadContext&);
    static void copy(Vec3& d, const Vec3& s, CloneContext&) { d = s; }
};
template <>
struct FieldOps<Color> {
    // [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
    static void load(Color& v, const Json& j, LoadContext&);
    static void copy(Color& d, const Color& s, CloneContext&) { d = s; }
};
template <>
struct FieldOps<Rect> {
    static void load(Rect& v, const Json& j, LoadContext&);
    static void copy(Rect& d, const Rect& s, CloneContext&) { d = s; }
};

template <class E>
struct FieldOps<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void load(E& v, const Json& j, LoadContext&) {
        if (!j.is_number_integer()) throw FieldError("expected a whole number for an enumeration, found " + j.dump());
        v = static_cast<E>(j.get<int>());
    }
    static void copy(E& d, const E& s, CloneContext&) { d = s; }
};

template <class T>
struct FieldOps<std::vector<T>> {
    static void load(std::vector<T>& v, const Json& j, LoadContext& ctx) {
        if (!j.is_array()) throw FieldError("expected a list, found " + j.dump());
        v.clear();
        v.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            try {
                FieldOps<T>::load(v[i], j[i], ctx);
            } catch (const FieldError& e) {
                throw FieldError("item " + std::to_string(i) + ": " + e.what());
            }
        }
    }
    static void copy(std::vector<T>& d, const std::vector<T>& s, CloneContext& ctx) {
        d.clear();
        d.resize(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) FieldOps<T>::copy(d[i], s[i], ctx);
    }
};

// References to scene objects and components.
template <>
struct FieldOps<Ref<SceneObject>> {
    static void load(Ref<SceneObject>& v, const Json& j, LoadContext& ctx);
    static void copy(Ref<SceneObject>& d, const Ref<SceneObject>& s, CloneContext& ctx);
};

template <class T>
struct FieldOps<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static void load(Ref<T>& v, const Json& j, LoadContext& ctx);
    static void copy(Ref<T>& d, const Ref<T>& s, CloneContext& ctx) { d = ctx.remap(s.get()); }
};

// ---- button bindings --------------------------------------------------------

struct BindingArg {
    enum class Kind { None, Int, Float, String, Bool, Object };
    Kind kind = Kind::None;
    int i = 0;
    float f = 0;
    std::string s;
    bool b = false;
    Ref<Object> object;
};

template <class A, class = void>
struct BindingArgTraits;
template <>
struct BindingArgTraits<int> {
    static constexpr BindingArg::Kind kind = BindingArg::Kind::Int;
    static int get(const BindingArg& a) { return a.i; }
};
template <>
struct BindingArgTraits<float> {
    static constexpr BindingArg::Kind kind = BindingArg::Kind::Float;
    static float get(const BindingArg& a) { return a.f; }
};
template <>
struct BindingArgTraits<bool> {
    static constexpr BindingArg::Kind kind = BindingArg::Kind::Bool;
    static bool get(const BindingArg& a) { return a.b; }
};
template <>
struct BindingArgTraits<std::string> {
    static constexpr BindingArg::Kind kind = BindingArg::Kind::String;
    static const std::string& get(const BindingArg& a) { return a.s; }
};
template <class P>
struct BindingArgTraits<P*, std::enable_if_t<std::is_base_of_v<Object, P>>> {
    static constexpr BindingArg::Kind kind = BindingArg::Kind::Object;
    static P* get(const BindingArg& a) { return dynamic_cast<P*>(a.object.get()); }
};

struct MethodInfo {
    std::string name;
    BindingArg::Kind argKind = BindingArg::Kind::None;
    std::function<void(Component&, const BindingArg&)> call;
};

struct Binding {
    Ref<Component> target;
    const MethodInfo* method = nullptr;
    BindingArg arg;
    bool takesEventValue = false; // a float event hands its own value to this handler
};

// An event made of the scene file's bindings, run in their order, and then the
// listeners added in code, in the order they were added.
template <class... Args>
class BasicEvent {
public:
    using ListenerId = std::uint64_t;
    std::vector<Binding> bindings;

    ListenerId addListener(std::function<void(Args...)> fn) {
        listeners_.push_back({++nextId_, std::move(fn)});
        return nextId_;
    }
    void removeListener(ListenerId id) {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    }
    void removeAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const { return listeners_.size(); }

    void invoke(Args... args) const {
        // Copies, so a handler may change the bindings or listeners while they run.
        const std::vector<Binding> bound = bindings;
        for (const Binding& b : bound) invokeBinding(b, args...);
        const auto listeners = listeners_;
        for (const auto& l : listeners) l.second(args...);
    }

private:
    static void invokeBinding(const Binding& b, Args... args);
    std::vector<std::pair<ListenerId, std::function<void(Args...)>>> listeners_;
    ListenerId nextId_ = 0;
};

using Event = BasicEvent<>;
using FloatEvent = BasicEvent<float>;

void invokeBinding(const Binding& b);
void invokeBinding(const Binding& b, float value);

template <class... Args>
void BasicEvent<Args...>::invokeBinding(const Binding& b, Args... args) {
    ::inv::invokeBinding(b, args...);
}

void loadBindings(std::vector<Binding>& out, const Json& j, LoadContext& ctx, bool eventHasFloat);
void copyBindings(std::vector<Binding>& out, const std::vector<Binding>& in, CloneContext& ctx);

template <class... Args>
struct FieldOps<BasicEvent<Args...>> {
    static void load(BasicEvent<Args...>& v, const Json& j, LoadContext& ctx) {
        loadBindings(v.bindings, j, ctx, sizeof...(Args) > 0);
    }
    static void copy(BasicEvent<Args...>& d, const BasicEvent<Args...>& s, CloneContext& ctx) {
        // Listeners added in code are not part of the scene data and stay behind.
        copyBindings(d.bindings, s.bindings, ctx);
    }
};

} // namespace inv

#include "platform/core/SceneObject.h"

namespace inv {
template <class T>
void FieldOps<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>>::load(Ref<T>& v, const Json& j,
                                                                               LoadContext& ctx) {
    if (j.is_null()) {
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
    T* typed = dynamic_cast<T*>(c);
    if (c && !typed) throw FieldError("the referenced component is not of the field's type");
    v = typed;
}
} // namespace inv
