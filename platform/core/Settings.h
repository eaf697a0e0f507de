#pragma once
// Settings of the build: identifiers and addresses the game reads (leaderboard,
// advert game id, song-list and probe addresses, store package), read from
// resources/Settings.json and overridable from the command line (--set KEY=VALUE).

#include <stdexcept>
#include <string>
#include <vector>

namespace inv {

class Settings {
public:
    // Reads resources/Settings.json (a missing file means no settings; a malformed one throws std::runtime_error).
    static void load(const std::string& resourceDir);
    static void set(const std::string& key, const std::string& value);
    // A --set from the command line: the key must be one of the settings file's and the
    // value of the form its value there has (a text, a whole number, a number, true or
    // false, or one of the choices given by allowOnly). Throws std::invalid_argument
    // naming the key and the form.
    static void override(const std::string& key, const std::string& value);
    // The only values a text setting may take (compared without case).
    static void allowOnly(const std::string& key, std::vector<std::string> choices);
    static bool has(const std::string& key);
    static std::string getString(const std::string& key, const std::string& defaultValue = "");
    static float getFloat(const std::string& key, float defaultValue = 0.0f); // a value that is no number gives the default
    static int getInt(const std::string& key, int defaultValue = 0);
    static void clear();
};

} // namespace inv
