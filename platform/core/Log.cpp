#include "platform/core/Log.h"

#include "platform/core/Stacktrace.h"

#include <cstdio>
#include <utility>

namespace inv {

namespace {
struct LogState {
    std::vector<std::pair<Log::ListenerId, Log::Listener>> listeners;
    Log::ListenerId nextId = 0;
    std::vector<LogRecord> history;
    bool echo = true;
    int depth = 0;
};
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

void Log::write(LogType type, const std::string& message, std::string stackTrace) {
    LogState& s = state();
    if (s.echo) std::fprintf(stderr, "[%s] %s\n", logTypeName(type), message.c_str());
    if (type == LogType::Exception && s.echo && !stackTrace.empty()) std::fprintf(stderr, "%s", stackTrace.c_str());
    s.history.push_back({type, message, stackTrace});
    // A listener that logs would recurse for ever; its own messages reach stderr and the history only.
    if (s.depth > 0) return;
    ++s.depth;
    const auto listeners = s.listeners;
    for (const auto& [id, listener] : listeners) {
        try {
            listener(message, stackTrace, type);
        } catch (...) {
            if (s.echo) std::fprintf(stderr, "[error] a log listener threw\n");
        }
    }
    --s.depth;
}

void Log::info(const std::string& message) {
    write(LogType::Info, message, state().listeners.empty() ? std::string() : captureStackTrace(1));
}
void Log::warning(const std::string& message) { write(LogType::Warning, message, captureStackTrace(1)); }
void Log::error(const std::string& message) { write(LogType::Error, message, captureStackTrace(1)); }
void Log::Exception(const std::string& message, const std::string& stackTrace) {
    write(LogType::Exception, message, stackTrace);
}

Log::ListenerId Log::addListener(Listener listener) {
    LogState& s = state();
    s.listeners.push_back({++s.nextId, std::move(listener)});
    return s.nextId;
}

void Log::removeListener(ListenerId id) { std::erase_if(state().listeners, [id](const auto& l) { return l.first == id; }); }

const std::vector<LogRecord>& Log::history() { return state().history; }
void Log::clearHistory() { state().history.clear(); }
void Log::setEchoToStderr(bool echo) { state().echo = echo; }
bool Log::echoToStderr() { return state().echo; }

} // namespace inv
