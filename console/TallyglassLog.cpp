#include "console/TallyglassLog.h"

namespace {

// The platform's line end, taken as a set of characters: a line feed here. Carriage returns,
// blanks and tabs at the ends stay, as do line feeds inside the text.
constexpr const char* kLineEnd = "\n";

std::string trimLineEnds(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kLineEnd);
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(kLineEnd);
    return text.substr(first, last - first + 1);
}

} // namespace

TallyglassLog::TallyglassLog(inv::LogType type, std::string name, std::string details)
    : logType_(GetFromLogType(type)), name_(std::move(name)), caster_(trimLineEnds(details)), details_(std::move(details)) {}

TallyglassLogType TallyglassLog::GetFromLogType(inv::LogType type) {
    switch (type) {
    case inv::LogType::Info: return TallyglassLogType::Info;
    case inv::LogType::Warning: return TallyglassLogType::Warning;
    case inv::LogType::Error:
    case inv::LogType::Exception: return TallyglassLogType::Error;
    }
    // Assertions and whatever kind the platform adds later count as errors.
    return TallyglassLogType::Error;
}
