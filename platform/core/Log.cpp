#include "platform/core/Log.h"

#include "platform/core/Stacktrace.h"

#include <cstdio>
#include <deque>
#include <utility>

namespace inv {

namespace {
struct LogState {
    std::vector<std::pair<Log::ListenerId, Log::Listener>> listeners;
    Log::ListenerId nextId = 0;
    std::deque<LogRecord> history;
    std::size_t historyBytes = 0;
    std::uint64_t historyDropped = 0;
    bool echo = true;
    // Messages logged while the listeners are being called wait here and are delivered after,
    // so no listener is re-entered and none sees its own list change under it.
    struct Pending {
        LogType type;
        std::string message;
        std::string stackTrace;
        int round;
    };
    std::deque<Pending> pending;
    bool delivering = false;
    int round = 0; // 0: a message from the game; n: logged while delivering one of round n - 1
    bool droppedReported = false;
};
// A listener that logs for every message it hears would feed itself for ever: messages that
// listeners raise are delivered for this many rounds, later ones reach stderr and the history only.
constexpr int kListenerRounds = 4;
LogState& state() {
    static LogState s;
    return s;
}
} // namespace

const char* logTypeName(LogType type) {
    switch (type) {
    case LogType::Info: return "info";
    case LogType::Warning: return "warning";
    case LogType::Error: return "error";
    case LogType::Exception: return "exception";
    }
    return "info";
}

namespace {
std::size_t textBytes(const LogRecord& r) { return r.message.size() + r.stackTrace.size(); }

void remember(LogState& s, LogType type, const std::string& message, const std::string& stackTrace) {
    s.history.push_back({type, message, stackTrace});
    s.historyBytes += textBytes(s.history.back());
    while (s.history.size() > 1 && (s.history.size() > Log::kHistoryLimit || s.historyBytes > Log::kHistoryBytes)) {
        s.historyBytes -= textBytes(s.history.front());
        s.history.pop_front();
        ++s.historyDropped;
    }
}

void deliver(LogType type, const std::string& message, const std::string& stackTrace) {
    LogState& s = state();
    // A copy: a listener may add or remove listeners.
    const auto listeners = s.listeners;
    for (const auto& [id, listener] : listeners) {
        try {
            listener(message, stackTrace, type);
        } catch (...) {
            if (s.echo) std::fprintf(stderr, "[error] a log listener threw\n");
        }
    }
}
} // namespace

void Log::write(LogType type, const std::string& message, std::string stackTrace) {
    LogState& s = state();
    if (s.echo) std::fprintf(stderr, "[%s] %s\n", logTypeName(type), message.c_str());
    if (type == LogType::Exception && s.echo && !stackTrace.empty()) std::fprintf(stderr, "%s", stackTrace.c_str());
    remember(s, type, message, stackTrace);
    if (s.listeners.empty()) return;
    if (s.delivering) {
        if (s.round + 1 < kListenerRounds) {
            s.pending.push_back({type, message, std::move(stackTrace), s.round + 1});
        } else if (s.echo && !s.droppedReported) {
            s.droppedReported = true;
            std::fprintf(stderr, "[error] log listeners keep logging: their later messages are not delivered\n");
        }
        return;
    }
    s.delivering = true;
    deliver(type, message, stackTrace);
    while (!s.pending.empty()) {
        LogState::Pending next = std::move(s.pending.front());
        s.pending.pop_front();
        s.round = next.round;
        deliver(next.type, next.message, next.stackTrace);
    }
    s.round = 0;
    s.delivering = false;
}

void Log::info(const std::string& message) {
    write(LogType::Info, message, state().listeners.empty() ? std::string() : captureStackTrace(1));
}
void Log::warning(const std::string& message) { write(LogType::Warning, message, captureStackTrace(1)); }
void Log::error(const std::string& message) { write(LogType::Error, message, captureStackTrace(1)); }
void Log::exception(const std::string& message, const std::string& stackTrace) {
    write(LogType::Exception, message, stackTrace);
}

Log::ListenerId Log::addListener(Listener listener) {
    LogState& s = state();
    s.listeners.push_back({++s.nextId, std::move(listener)});
    return s.nextId;
}

void Log::removeListener(ListenerId id) { std::erase_if(state().listeners, [id](const auto& l) { return l.first == id; }); }

const std::deque<LogRecord>& Log::history() { return state().history; }
std::uint64_t Log::droppedFromHistory() { return state().historyDropped; }
void Log::clearHistory() {
    LogState& s = state();
    s.history.clear();
    s.historyBytes = 0;
    s.historyDropped = 0;
}
void Log::setEchoToStderr(bool echo) { state().echo = echo; }
bool Log::echoToStderr() { return state().echo; }

} // namespace inv
