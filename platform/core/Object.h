#pragma once
// Base of everything a handle can point at: scene objects and components.

#include "platform/core/Handle.h"

#include <cstdint>
#include <string>

namespace inv {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::uint32_t handleIndex() const { return handleIndex_; }
    std::uint32_t handleGeneration() const { return handleGeneration_; }
    // Creation serial: later objects have larger serials; the frame walks in this order.
    std::uint64_t serial() const { return serial_; }

private:
    std::uint32_t handleIndex_ = 0;
    std::uint32_t handleGeneration_ = 0;
    std::uint64_t serial_ = 0;
};

template <class T>
void Ref<T>::assign(T* target) {
    if (!target) {
        index_ = 0;
        generation_ = 0;
        return;
    }
    const Object* o = target;
    index_ = o->handleIndex();
    generation_ = o->handleGeneration();
}

} // namespace inv
