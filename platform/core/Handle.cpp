/*
 * Gives each Object a slot in one process-wide table when it is constructed and frees that slot
 * when it is destroyed, so a handle can be checked by index and generation. Freed slots are
 * chained through nextFree, and the last one freed is reused first. The table grows only when that
 * chain is empty.
 */
#include "platform/core/Handle.h"

#include "platform/core/Object.h"

namespace inv {

namespace {
std::uint32_t g_firstFree = 0;
std::size_t g_live = 0;
std::uint64_t g_nextSerial = 1;
} // namespace

std::vector<HandleTable::Slot>& HandleTable::slots() {
    static std::vector<Slot> table(1); // slot 0 stays empty
    return table;
}

std::uint32_t HandleTable::acquire(Object* object, std::uint32_t& generationOut) {
    auto& table = slots();
    std::uint32_t index;
    if (g_firstFree != 0) {
        index = g_firstFree;
        g_firstFree = table[index].nextFree;
    } else {
        index = static_cast<std::uint32_t>(table.size());
        table.push_back({});
    }
    table[index].object = object;
    table[index].nextFree = 0;
    generationOut = table[index].generation;
    ++g_live;
    return index;
}

void HandleTable::release(std::uint32_t index) {
    auto& table = slots();
    Slot& s = table[index];
    s.object = nullptr;
    ++s.generation; // every outstanding handle to this slot now reads as absent
    // A counter that wraps skips 0, the generation a default handle carries.
    if (s.generation == 0) s.generation = 1;
    s.nextFree = g_firstFree;
    g_firstFree = index;
    --g_live;
}

std::size_t HandleTable::liveCount() { return g_live; }

Object::Object() : serial_(g_nextSerial++) { handleIndex_ = HandleTable::acquire(this, handleGeneration_); }

Object::~Object() { HandleTable::release(handleIndex_); }

} // namespace inv
