#pragma once
// How field values are read from scene files and carried over into copies.
// A field type T has FieldOps<T>::load (scene JSON to value) and
// FieldOps<T>::copy (template value to copy value, with references into the
// copied tree pointed at the copy). Other parts of the engine add their own
// specialisations (sprites, audio clips, ...).
//
// This header only declares: the JSON reader and the generic FieldOps bodies are in
// FieldReflection.h, which only the files that describe a component type include.

#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/core/Stacktrace.h"

#include <nlohmann/json_fwd.hpp>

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

// A scene file that can't be loaded as it stands, or a scene that isn't there. The message names
// the file and the place; the stack trace is where it was raised.
class SceneError : public PlatformError {
public:
    using PlatformError::PlatformError;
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

float jsonNumber(const Json& j, const char* what);

// The reads the generic field readers of FieldReflection.h make; each throws a FieldError that
// shows the value when the value is of another kind.
namespace fieldjson {
double number(const Json& j);                                   // any number
std::int64_t wholeNumber(const Json& j, const char* expected); // "expected <expected>, found ..."
bool boolean(const Json& j);
std::string text(const Json& j);
std::size_t listSize(const Json& j); // a list's length
const Json& item(const Json& j, std::size_t index);
bool isNull(const Json& j);
} // namespace fieldjson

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

// References to scene objects and components.
template <>
struct FieldOps<Ref<SceneObject>> {
    static void load(Ref<SceneObject>& v, const Json& j, LoadContext& ctx);
    static void copy(Ref<SceneObject>& d, const Ref<SceneObject>& s, CloneContext& ctx);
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

// Logs the exception being handled that escaped one receiver of an event: a scene binding, or a
// listener added in code (null). Defined with the engine's handler reports.
void reportBindingException(const Binding* binding) noexcept;
inline void reportBindingException(const Binding& binding) noexcept { reportBindingException(&binding); }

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
        // Copies, so a handler may change the bindings or listeners while they run. Each binding and
        // each listener is a handler of its own: one that throws is logged and the rest still run
        // (a failing click sound must not stop the level load bound after it).
        const std::vector<Binding> bound = bindings;
        for (const Binding& b : bound) {
            try {
                invokeBinding(b, args...);
            } catch (...) {
                reportBindingException(b);
            }
        }
        const auto listeners = listeners_;
        for (const auto& l : listeners) {
            try {
                l.second(args...);
            } catch (...) {
                reportBindingException(nullptr);
            }
        }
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
