#pragma once
// The platform log: every message goes to standard error and to the listeners
// of the log-message event (the in-game console hears the game through it).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace inv {

enum class LogType : int { Info = 0, Warning = 1, Error = 2, Exception = 3 };

const char* logTypeName(LogType type);

struct LogRecord {
    LogType type;
    std::string message;
    std::string stackTrace;
};

class Log {
public:
    using Listener = std::function<void(const std::string& message, const std::string& stackTrace, LogType type)>;
    using ListenerId = std::uint64_t;

    static void info(const std::string& message);
    static void warning(const std::string& message);
    static void error(const std::string& message);
    // An exception that escaped a handler or routine: the trace is where it was thrown
    // (stackTraceOfCurrentException), where it was caught only when the throw went unseen.
    static void exception(const std::string& message, const std::string& stackTrace);

    static void write(LogType type, const std::string& message, std::string stackTrace);

    static ListenerId addListener(Listener listener);
    static void removeListener(ListenerId id);

    // The newest messages logged since the last clear, for the headless report: at most
    // kHistoryLimit of them and kHistoryBytes of text (message and trace) in all, the oldest going
    // first; the newest message is always kept whole, however long.
    static constexpr std::size_t kHistoryLimit = 10000;
    static constexpr std::size_t kHistoryBytes = 32u << 20;
    static const std::deque<LogRecord>& history();
    // How many older messages the history let go since the last clear.
    static std::uint64_t droppedFromHistory();
    static void clearHistory();
    static void setEchoToStderr(bool echo);
    // Tests that check messages turn the echo off so their output stays readable.
    static bool echoToStderr();
};

} // namespace inv
