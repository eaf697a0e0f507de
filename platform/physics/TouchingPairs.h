#pragma once
// The pairs of colliders whose enter went out to the game and whose exit has not yet. Every contact
// that begins or ends in a step is looked up here, and a pile of boxes holds tens of thousands of
// them, so the set hashes the pair instead of scanning a list. Open addressing in one array: a step
// adds and removes pairs without touching the heap once the array has grown to the scene's size.

#include "platform/core/Handle.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace inv {

class Collider;

class TouchingPairs {
public:
    TouchingPairs() : slots_(64) {}

    bool contains(const Ref<Collider>& a, const Ref<Collider>& b) const { return find(a, b) != kNone; }
    // False when the pair was there already.
    bool insert(const Ref<Collider>& a, const Ref<Collider>& b) {
        if (find(a, b) != kNone) return false;
        if ((size_ + 1) * 2 > slots_.size()) grow();
        place({a, b, true});
        ++size_;
        return true;
    }
    // False when the pair was not there.
    bool erase(const Ref<Collider>& a, const Ref<Collider>& b) {
        const std::size_t at = find(a, b);
        if (at == kNone) return false;
        removeAt(at);
        return true;
    }
    // Forgets every pair one of whose colliders is gone.
    void eraseDead() {
        for (std::size_t i = 0; i < slots_.size();) {
            // Removing shifts a later entry into this slot: look at it again.
            if (slots_[i].used && (!slots_[i].a.get() || !slots_[i].b.get())) removeAt(i);
            else ++i;
        }
    }
    std::size_t size() const { return size_; }

private:
    struct Slot {
        Ref<Collider> a, b;
        bool used = false;
    };
    static constexpr std::size_t kNone = ~std::size_t{0};

    static bool same(const Slot& s, const Ref<Collider>& a, const Ref<Collider>& b) {
        return s.a.index() == a.index() && s.a.generation() == a.generation() && s.b.index() == b.index() &&
               s.b.generation() == b.generation();
    }
    std::size_t home(const Ref<Collider>& a, const Ref<Collider>& b) const {
        std::uint64_t h = (std::uint64_t{a.index()} << 32 | a.generation()) * 0x9E3779B97F4A7C15ull;
        h ^= (std::uint64_t{b.index()} << 32 | b.generation()) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        return static_cast<std::size_t>(h) & (slots_.size() - 1);
    }
    std::size_t find(const Ref<Collider>& a, const Ref<Collider>& b) const {
        for (std::size_t i = home(a, b);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (!s.used) return kNone;
            if (same(s, a, b)) return i;
        }
    }
    void place(Slot slot) {
        std::size_t i = home(slot.a, slot.b);
        while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = slot;
    }
    // Linear probing's deletion: later entries of the run move back over the hole, so every lookup
    // still finds its entry before an empty slot.
    void removeAt(std::size_t hole) {
        const std::size_t mask = slots_.size() - 1;
        slots_[hole] = Slot{};
        --size_;
        for (std::size_t i = (hole + 1) & mask; slots_[i].used; i = (i + 1) & mask) {
            const std::size_t want = home(slots_[i].a, slots_[i].b);
            // The entry may move into the hole unless its home lies cyclically within (hole, i].
            const bool homeAfterHole = hole <= i ? (want > hole && want <= i) : (want > hole || want <= i);
            if (homeAfterHole) continue;
            slots_[hole] = slots_[i];
            slots_[i] = Slot{};
            hole = i;
        }
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.used) place(s);
    }

    std::vector<Slot> slots_; // a power of two long, at most half full
    std::size_t size_ = 0;
};

} // namespace inv
