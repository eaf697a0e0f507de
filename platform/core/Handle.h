#pragma once
// Generation-checked handles: a reference to a scene object or component that
// was destroyed reads as absent instead of pointing at freed memory.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace inv {

class Object;

class HandleTable {
public:
    struct Slot {
        Object* object = nullptr;
        std::uint32_t generation = 1;
        std::uint32_t nextFree = 0;
    };
    static std::uint32_t acquire(Object* object, std::uint32_t& generationOut);
    static void release(std::uint32_t index);
    static Object* lookup(std::uint32_t index, std::uint32_t generation) {
        // Index 0 is never handed out, so a default handle reads as absent.
        if (index == 0 || index >= slots().size()) return nullptr;
        const Slot& s = slots()[index];
        return s.generation == generation ? s.object : nullptr;
    }
    static std::size_t liveCount();

private:
    static std::vector<Slot>& slots();
};

class NullReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A weak reference. `Ref<T>` compares equal to nullptr once its target is gone.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { assign(target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) { assign(other.get()); }

    T* get() const { return static_cast<T*>(static_cast<Object*>(rawLookup())); }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const {
        T* t = get();
        if (!t) throw NullReferenceError("reference to a missing or destroyed object");
        return t;
    }
    T& operator*() const { return *operator->(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }
    // True when the reference was never set, as opposed to set and then destroyed.
    bool isUnset() const { return index_ == 0; }
    std::uint32_t index() const { return index_; }
    std::uint32_t generation() const { return generation_; }

private:
    Object* rawLookup() const { return HandleTable::lookup(index_, generation_); }
    void assign(T* target);
    std::uint32_t index_ = 0;
    std::uint32_t generation_ = 0;
};

} // namespace inv
