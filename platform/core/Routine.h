#pragma once
// Routines: C++20 coroutines that the engine resumes once per frame, after the
// frame handlers. A routine belongs to the component that started it and ends
// with it. Waits:
//   co_await inv::NextFrame{};             the next frame
//   co_await inv::WaitSeconds{2.0f};    scaled seconds (stands still at time scale 0)
//   co_await inv::WaitRealSeconds{1.0f};
//   co_await inv::WaitUntil{[&] { return ready; }};
//   co_await anyObjectWith_isDone();       e.g. a web request; polled once per frame
// A wait object may be kept and awaited again: each await starts its own count.
//
// g++ 12 miscompiles a co_await inside braced initialisers or the ?: operator:
// write `co_await x;` or `auto v = co_await x;` as statements of their own.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace inv {

struct NextFrame {};
struct WaitSeconds {
    float seconds = 0;
};
struct WaitRealSeconds {
    float seconds = 0;
};
struct WaitUntil {
    std::function<bool()> condition;
};
struct WaitWhile {
    std::function<bool()> condition;
};

template <class A>
concept PolledAwaitable = requires(const A& a) {
    { a.isDone() } -> std::convertible_to<bool>;
};

struct RoutineWait {
    enum class Kind { None, Frame, Scaled, Realtime, Condition, ConditionWhile, Polled };
    Kind kind = Kind::None;
    std::int64_t sinceFrame = 0; // a wait never ends in the frame it began
    double until = 0;
    std::function<bool()> polled; // conditions and polled awaitables
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        bool finished = false;
        std::string ownerName; // for the log when an exception escapes

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            finished = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception();

        // Frames come from a per-thread pool of blocks that ended routines gave back, so a coin
        // or a death that starts a routine in play allocates nothing once the pool has a block.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;

        struct Awaiter {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        Awaiter await_transform(NextFrame);
        Awaiter await_transform(WaitSeconds w);
        Awaiter await_transform(WaitRealSeconds w);
        Awaiter await_transform(const WaitUntil& w);
        Awaiter await_transform(const WaitWhile& w);
        // The awaitable must outlive the wait: await a named local, not a temporary.
        template <PolledAwaitable A>
        Awaiter await_transform(A&& awaitable) {
            auto* p = &awaitable;
            setWait(RoutineWait::Kind::Polled);
            wait.polled = [p] { return static_cast<bool>(p->isDone()); };
            return {};
        }
        void setWait(RoutineWait::Kind kind);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Routine() { reset(); }

    Handle release() { return std::exchange(handle_, {}); }
    bool valid() const { return static_cast<bool>(handle_); }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_{};
};

// True when the wait a routine is parked on has ended.
bool routineWaitDone(const RoutineWait& wait);

} // namespace inv
