/*
 * Keeps a map from type names to component descriptions, and turns JSON values into field values,
 * object references and handler bindings. Registration fills the map; resolveComponent reads it
 * when a reference names its component type. Bad input is reported by throwing FieldError, without
 * the place in the file, which the caller has to add. Copying sends object pointers through the
 * CloneContext instead of taking them as they are. invokeBinding later calls the handler that
 * loadBindings chose, with the argument it checked at load time.
 */
#include "platform/core/FieldReflection.h"
#include "platform/core/Registry.h"

#include "platform/core/SceneObject.h"

#include <nlohmann/json.hpp>
#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace inv {

namespace {
// A local static is built at its first use, so types can register during static initialisation
// whatever order the source files start up in.
std::map<std::string, const ComponentType*>& typesByName() {
    static std::map<std::string, const ComponentType*> types;
    return types;
}
} // namespace

// Gives the bare class name: "inv::Spawner" becomes "Spawner". If demangling fails, the mangled
// text is used, so a message still names something.
std::string demangledTypeName(const char* mangled) {
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so it has to go back through std::free and not
    // delete.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && d ? d.get() : mangled;
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// The description comes from ComponentType::of and lives in a static there, so the stored pointer
// stays valid. That object isn't const itself, which is what makes the const_cast legal. The
// registered name replaces the one taken from the C++ class. Registering a name a second time
// points it at the newer type.
bool ComponentType::registerName(const std::string& name, const ComponentType& (*get)()) {
    auto& type = const_cast<ComponentType&>(get());
    type.name = name;
    typesByName()[name] = &type;
    return true;
}

const ComponentType* ComponentType::find(const std::string& name) {
    auto& types = typesByName();
    auto it = types.find(name);
    return it == types.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentType::registeredNames() {
    std::vector<std::string> out;
    // The map is ordered by key, so the names come out sorted.
    for (const auto& [name, type] : typesByName()) out.push_back(name);
    return out;
}

// Returns a pointer into the fields vector, so adding fields afterwards can leave it dangling.
// With two fields of one name the first would be found.
const FieldInfo* ComponentType::field(const std::string& fieldName) const {
    for (const auto& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

const MethodInfo* ComponentType::method(const std::string& methodName) const {
    for (const auto& m : methods)
        if (m.name == methodName) return &m;
    return nullptr;
}

// ---- field values ----

float jsonNumber(const Json& j, const char* what) {
    if (!j.is_number()) throw FieldError(std::string("expected a number for ") + what + ", found " + j.dump());
    // Narrowing a double past float's range is undefined behaviour, not infinity.
    const double v = j.get<double>();
    // The largest float is about 3.4e38, so 1e39 is refused here although it is a fine double.
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        throw FieldError(std::string("the number for ") + what + " is out of range: " + j.dump());
    return static_cast<float>(v);
}

namespace {
// The result refers into j and must not outlive it.
const Json& member(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) throw FieldError(std::string("missing \"") + key + "\" in " + j.dump());
    return *it;
}
} // namespace

// Takes [x, y] or {"x": .., "y": ..}. Both numbers are converted before v is assigned, so a failed
// load leaves the old value in place.
void FieldOps<Vec2>::load(Vec2& v, const Json& j, LoadContext&) {
    if (j.is_array() && j.size() == 2) {
        v = {jsonNumber(j[0], "x"), jsonNumber(j[1], "y")};
    } else if (j.is_object()) {
        v = {jsonNumber(member(j, "x"), "x"), jsonNumber(member(j, "y"), "y")};
    } else {
        throw FieldError("expected [x, y], found " + j.dump());
    }
}

void FieldOps<Vec3>::load(Vec3& v, const Json& j, LoadContext&) {
    if (j.is_array() && (j.size() == 2 || j.size() == 3)) {
        // A missing z becomes 0, so [3, 4] loads as (3, 4, 0). Callers that want another default
        // must look at the JSON themselves, as the scene builder does for scale.
        v = {jsonNumber(j[0], "x"), jsonNumber(j[1], "y"), j.size() == 3 ? jsonNumber(j[2], "z") : 0.0f};
    } else if (j.is_object()) {
        v = {jsonNumber(member(j, "x"), "x"), jsonNumber(member(j, "y"), "y"),
             j.contains("z") ? jsonNumber(j["z"], "z") : 0.0f};
    } else {
        throw FieldError("expected [x, y, z], found " + j.dump());
    }
}

void FieldOps<Color>::load(Color& v, const Json& j, LoadContext&) {
    // Array channels are taken as they stand, without clamping or dividing by 255; a missing alpha
    // means opaque.
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        v = {jsonNumber(j[0], "red"), jsonNumber(j[1], "green"), jsonNumber(j[2], "blue"),
             j.size() == 4 ? jsonNumber(j[3], "alpha") : 1.0f};
        return;
    }
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s.size() == 7 || s.size() == 9) {
            if (s[0] == '#') {
                // Reads two hex digits at `at` as a channel from 0 to 1: "80" is 128, giving about
                // 0.502. strtol stops at the first character it can't use, so for "1G" the end
                // pointer falls short and the colour is refused.
                auto hex = [&](std::size_t at) -> float {
                    const std::string part = s.substr(at, 2);
                    char* end = nullptr;
                    const long value = std::strtol(part.c_str(), &end, 16);
                    if (end != part.c_str() + 2) throw FieldError("bad colour " + s);
                    return static_cast<float>(value) / 255.0f;
                };
                // Index 0 holds the '#', so the pairs start at 1, 3 and 5, with alpha at 7 in the
                // nine-character form. "#FF8000" gives 1, about 0.502, 0 and alpha 1.
                v = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
                return;
            }
        }
    }
    throw FieldError("expected a colour as [r, g, b, a] or \"#RRGGBB\", found " + j.dump());
}

void FieldOps<Rect>::load(Rect& v, const Json& j, LoadContext&) {
    if (!j.is_array() || j.size() != 4) throw FieldError("expected [x, y, width, height], found " + j.dump());
    v = {jsonNumber(j[0], "x"), jsonNumber(j[1], "y"), jsonNumber(j[2], "width"), jsonNumber(j[3], "height")};
}

void FieldOps<Ref<SceneObject>>::load(Ref<SceneObject>& v, const Json& j, LoadContext& ctx) {
    // An explicit null clears the reference; it is not an error.
    v = j.is_null() ? nullptr : ctx.resolveObject(j);
}

void FieldOps<Ref<SceneObject>>::copy(Ref<SceneObject>& d, const Ref<SceneObject>& s, CloneContext& ctx) {
    // The context decides which object the copy refers to; assigning s directly would skip that
    // step.
    d = ctx.remap(s.get());
}

// Finds the object first, then one component on it. A "component" key in the value picks the type
// by its registered name; without one, byType chooses. A null object gives a null component, while
// an object lacking the component is an error.
Component* LoadContext::resolveComponent(const Json& value, const std::function<Component*(SceneObject&)>& byType,
                                         const char* wantedTypeName) {
    SceneObject* object = resolveObject(value);
    if (!object) return nullptr;
    if (value.is_object() && value.contains("component")) {
        const Json& typeName = value["component"];
        if (!typeName.is_string()) throw FieldError("\"component\" must be a type name");
        const std::string name = typeName.get<std::string>();
        // The transform has its own accessor on the object, so it is answered before the registry
        // is asked.
        if (name == "Transform") return &object->transform();
        const ComponentType* type = ComponentType::find(name);
        if (!type) throw FieldError("unknown component type '" + name + "'");
        // Descriptions are compared by address, so this is an exact type match: a component of a
        // derived class doesn't count. If the object has several of the type, the first is taken.
        for (const auto& c : object->components())
            if (&c->type() == type) return c.get();
        throw FieldError("object '" + object->name() + "' has no " + name + " component");
    }
    Component* c = byType(*object);
    if (!c)
        throw FieldError("object '" + object->name() + "' has no " + demangledTypeName(wantedTypeName) +
                         " component");
    return c;
}

// ---- bindings ----

void loadBindings(std::vector<Binding>& out, const Json& j, LoadContext& ctx, bool eventHasFloat) {
    if (!j.is_array()) throw FieldError("expected a list of bindings, found " + j.dump());
    // The old list goes before the new one is read, so if a binding fails, out keeps just the
    // bindings that came before it.
    out.clear();
    for (std::size_t i = 0; i < j.size(); ++i) {
        const Json& b = j[i];
        const std::string where = "binding " + std::to_string(i) + ": ";
        if (!b.is_object()) throw FieldError(where + "expected an object");
        if (!b.contains("target") || !b.contains("component") || !b.contains("method"))
            throw FieldError(where + "needs \"target\", \"component\" and \"method\"");
        Binding binding;
        // Target and component are put into the shape resolveComponent reads. As the "component"
        // key is present, its byType callback is never reached and can simply return null.
        Json targetRef = Json::object();
        targetRef["ref"] = b["target"];
        targetRef["component"] = b["component"];
        Component* target = nullptr;
        try {
            target = ctx.resolveComponent(targetRef, [](SceneObject&) { return nullptr; }, "component");
        } catch (const FieldError& e) {
            // Thrown again to put the binding's index in front of the message.
            throw FieldError(where + e.what());
        }
        binding.target = target;
        // A method that isn't text becomes an empty name and goes through the same lookup and
        // error as an unknown one.
        const std::string methodName = b["method"].is_string() ? b["method"].get<std::string>() : "";
        const MethodInfo* method = target->type().method(methodName);
        if (!method)
            throw FieldError(where + "'" + target->type().name + "' has no handler \"" + methodName + "\"");
        // Points into the type's methods vector, so that list must not change once bindings exist.
        binding.method = method;
        // The kind comes from the handler and not from the JSON; copyBindings relies on it to know
        // when the argument holds an object.
        binding.arg.kind = method->argKind;
        const bool hasArg = b.contains("arg");
        using K = BindingArg::Kind;
        switch (method->argKind) {
        case K::None:
            if (hasArg) throw FieldError(where + "handler '" + methodName + "' takes no argument");
            break;
        case K::Int:
            if (!hasArg || !b["arg"].is_number_integer())
                throw FieldError(where + "handler '" + methodName + "' needs a whole-number \"arg\"");
            binding.arg.i = b["arg"].get<int>();
            break;
        case K::Float:
            // With no "arg", a handler taking a float receives the number the event carries. A
            // written "arg" wins over the event's value.
            if (!hasArg && eventHasFloat) {
                binding.takesEventValue = true;
            } else if (!hasArg || !b["arg"].is_number()) {
                throw FieldError(where + "handler '" + methodName + "' needs a number \"arg\"");
            } else {
                binding.arg.f = b["arg"].get<float>();
            }
            break;
        case K::String:
            if (!hasArg || !b["arg"].is_string())
                throw FieldError(where + "handler '" + methodName + "' needs a text \"arg\"");
            binding.arg.s = b["arg"].get<std::string>();
            break;
        case K::Bool:
            if (!hasArg || !b["arg"].is_boolean())
                throw FieldError(where + "handler '" + methodName + "' needs true or false as \"arg\"");
            binding.arg.b = b["arg"].get<bool>();
            break;
        case K::Object: {
            if (!hasArg) throw FieldError(where + "handler '" + methodName + "' needs an object \"arg\"");
            const Json& a = b["arg"];
            // With a "component" key the argument is that component, otherwise the object itself,
            // which may be null.
            if (a.is_object() && a.contains("component")) {
                binding.arg.object = ctx.resolveComponent(a, [](SceneObject&) { return nullptr; }, "component");
            } else {
                binding.arg.object = ctx.resolveObject(a);
            }
            break;
        }
        }
        out.push_back(std::move(binding));
    }
}

void copyBindings(std::vector<Binding>& out, const std::vector<Binding>& in, CloneContext& ctx) {
    // Plain arguments are finished after this copy; only the target and an object argument still
    // point at the source's objects.
    out = in;
    for (Binding& b : out) {
        b.target = ctx.remap(b.target.get());
        if (b.arg.kind == BindingArg::Kind::Object) b.arg.object = ctx.remap(b.arg.object.get());
    }
}

void invokeBinding(const Binding& b) {
    Component* target = b.target.get();
    // A binding whose target has gone does nothing, as a click on a button of a removed object would.
    if (!target || !b.method) return;
    b.method->call(*target, b.arg);
}

void invokeBinding(const Binding& b, float value) {
    Component* target = b.target.get();
    if (!target || !b.method) return;
    if (b.takesEventValue) {
        // The binding is const and may fire again, so the event's value goes into a copy of the
        // argument.
        BindingArg a = b.arg;
        a.f = value;
        b.method->call(*target, a);
    } else {
        b.method->call(*target, b.arg);
    }
}

} // namespace inv
