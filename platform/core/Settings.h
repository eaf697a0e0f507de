#pragma once
// Settings of the build: identifiers and addresses the game reads (leaderboard,
// advert game id, song-list and probe addresses, store package), read from
// resources/Settings.json and overridable from the command line (--set KEY=VALUE).

#include <string>

namespace inv {

class Settings {
public:
    // Reads resources/Settings.json (a missing file means no settings; a malformed one throws std::runtime_error).
    static void load(const std::string& resourceDir);
    static void set(const std::string& key, const std::string& value);
    static bool has(const std::string& key);
    static std::string getString(const std::string& key, const std::string& defaultValue = "");
    static float getFloat(const std::string& key, float defaultValue = 0.0f); // a value that is no number gives the default
    static int getInt(const std::string& key, int defaultValue = 0);
    static void clear();
};

} // namespace inv
