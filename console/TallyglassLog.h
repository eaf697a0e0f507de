#pragma once
// One log message as the console keeps it, and the three kinds it sorts messages into.

#include "platform/core/Log.h"

#include <cstdint>
#include <string>

// Bit flags, so the console can combine them into its filter mask (all three: 7).
enum class TallyglassLogType : std::uint32_t { Info = 1, Warning = 2, Error = 4 };

class TallyglassLog {
public:
    TallyglassLog(inv::LogType type, std::string name, std::string details);

    TallyglassLogType LogType() const { return logType_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // The stack trace with the line feeds at both ends dropped, for the record's row.
    const std::string& Caster() const { return caster_; }
    void SetCaster(std::string caster) { caster_ = std::move(caster); }
    // The stack trace exactly as it came, for the stack-trace view.
    const std::string& Details() const { return details_; }
    void SetDetails(std::string details) { details_ = std::move(details); }

private:
    static TallyglassLogType GetFromLogType(inv::LogType type);

    TallyglassLogType logType_;
    std::string name_;
    std::string caster_;
    std::string details_;
};
