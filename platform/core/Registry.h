#pragma once
// Component types: each registers its name, the fields a scene file may set and
// the handlers a button binding may call. Scene loading and copying both go
// through this one description, so a copy carries exactly what a scene can set.
//
//   class Spawner : public inv::Component {
//   public:
//       float spawnRate = 0;
//       void RestartGame();
//       static void describe(inv::ComponentTypeBuilder<Spawner>& type) {
//           type.field("spawnRate", &Spawner::spawnRate).method("RestartGame", &Spawner::RestartGame);
//       }
//   };
//   inv::registerComponentType<Spawner>("Spawner");   // in the folder's registration

#include "platform/core/Component.h"
#include "platform/core/Fields.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace inv {

struct FieldInfo {
    std::string name;
    std::function<void(Component&, const Json&, LoadContext&)> load;
    std::function<void(Component& dst, const Component& src, CloneContext&)> copy;
};

class ComponentType {
public:
    std::string name;
    int wakeOrder = 0; // lower wakes first within one scene load or copy
    // Frame handlers (Component::kMissing*) that this class leaves at the empty default, learned
    // from the first instance that ran them: later instances never join those walks.
    mutable std::uint8_t missingHandlers = 0;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;

    const FieldInfo* field(const std::string& fieldName) const;
    const MethodInfo* method(const std::string& methodName) const;

    static const ComponentType* find(const std::string& name);
    static std::vector<std::string> registeredNames();
    template <class T> static const ComponentType& of();

    // Used by registerComponentType.
    static bool registerName(const std::string& name, const ComponentType& (*get)());
};

// Handed to a component type's `describe`; the member templates are in FieldReflection.h.
template <class T>
class ComponentTypeBuilder {
public:
    explicit ComponentTypeBuilder(ComponentType& type) : type_(type) {}

    template <class V, class C>
    ComponentTypeBuilder& field(const std::string& name, V C::*member);
    // A field with its own load and copy (for values that need a setter).
    ComponentTypeBuilder& customField(const std::string& name,
                                      std::function<void(T&, const Json&, LoadContext&)> load,
                                      std::function<void(T& dst, const T& src, CloneContext&)> copy);
    template <class C>
    ComponentTypeBuilder& method(const std::string& name, void (C::*fn)());
    template <class C, class A>
    ComponentTypeBuilder& method(const std::string& name, void (C::*fn)(A));
    // Takes over the fields and handlers of a registered base class.
    template <class Base>
    ComponentTypeBuilder& inherit();
    ComponentTypeBuilder& wakeOrder(int order) {
        type_.wakeOrder = order;
        return *this;
    }

private:
    template <class Info>
    static void replace(std::vector<Info>& list, Info info);
    ComponentType& type_;
};

std::string demangledTypeName(const char* mangled);

template <class T>
const ComponentType& ComponentType::of() {
    static_assert(std::is_base_of_v<Component, T>);
    static const ComponentType& type = [] () -> const ComponentType& {
        static ComponentType t;
        t.name = demangledTypeName(typeid(T).name());
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            t.create = [] { return std::unique_ptr<Component>(new T()); };
        }
        if constexpr (requires(ComponentTypeBuilder<T>& b) { T::describe(b); }) {
            ComponentTypeBuilder<T> builder(t);
            T::describe(builder);
        }
        return t;
    }();
    return type;
}

// Makes a component type known to scene files under `name`; each subsystem's registration calls this.
template <class T>
void registerComponentType(const std::string& name) {
    ComponentType::registerName(name, []() -> const ComponentType& { return ComponentType::of<T>(); });
}

} // namespace inv
