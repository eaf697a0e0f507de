#pragma once
// Lists that per-frame code fills and empties every frame (graphics to draw,
// raycast hits, a copy of a list to walk safely) keep their capacity here, so a
// frame in steady play asks the heap for nothing.
//
//   static ScratchVectors<Graphic*> scratch;
//   ScratchVectors<Graphic*>::Lease list(scratch); // empty, with last frame's capacity
//   list->push_back(...);
//
// A lease taken while another is held (a handler that raycasts from inside a walk
// that holds the graphics list) gets a vector of its own, so no list is shared.
// Leases end in the reverse order they were taken, which scopes guarantee.
// Engine code runs on one thread; each thread has its own pool all the same.

#include <cstddef>
#include <memory>
#include <vector>

namespace inv {

template <class T>
class ScratchVectors {
public:
    class Lease {
    public:
        explicit Lease(ScratchVectors& pool) : pool_(pool), index_(pool.depth_) {
            if (index_ == pool_.vectors_.size()) pool_.vectors_.push_back(std::make_unique<std::vector<T>>());
            ++pool_.depth_;
            list_ = pool_.vectors_[index_].get();
            list_->clear();
        }
        ~Lease() {
            list_->clear(); // nothing outlives its frame in here
            --pool_.depth_;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        std::vector<T>& operator*() const { return *list_; }
        std::vector<T>* operator->() const { return list_; }

    private:
        ScratchVectors& pool_;
        std::size_t index_;
        std::vector<T>* list_;
    };

private:
    // Held through pointers: a nested lease that grows the pool leaves the outer lists where they are.
    std::vector<std::unique_ptr<std::vector<T>>> vectors_;
    std::size_t depth_ = 0;
};

} // namespace inv
