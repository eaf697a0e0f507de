/*
 * Keeps named settings as text in two layers: what load() reads from Settings.json, and the
 * overrides that set() and override() write, which win on lookup. Beside them it remembers the
 * kind of each value in the file, which override() checks new text against, so load() has to run
 * before it. The getters look the text up and convert it at each call, falling back to the
 * caller's default when the key is absent or the text doesn't convert whole.
 */
#include "platform/core/Settings.h"

#include "platform/core/Fields.h"
#include "platform/core/Files.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace inv {

namespace {
std::map<std::string, std::string>& values() {
    // Built on first use, so code that runs during static initialisation can already reach the
    // map; the other three stores work the same way.
    static std::map<std::string, std::string> v;
    return v;
}
std::map<std::string, std::string>& overrides() {
    static std::map<std::string, std::string> v;
    return v;
}
// The form of each setting, from the kind of its value in the settings file.
enum class Form { Text, Whole, Number, Boolean, Other };
std::map<std::string, Form>& forms() {
    static std::map<std::string, Form> v;
    return v;
}
std::map<std::string, std::vector<std::string>>& choices() {
    static std::map<std::string, std::vector<std::string>> v;
    return v;
}
std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// Overrides are searched first, so they hide the file's value without erasing it. The pointer
// leads into the map and holds until that entry is removed, as by clear() or, for a file value,
// load().
const std::string* find(const std::string& key) {
    if (auto it = overrides().find(key); it != overrides().end()) return &it->second;
    if (auto it = values().find(key); it != values().end()) return &it->second;
    return nullptr;
}
} // namespace

void Settings::load(const std::string& resourceDir) {
    // Overrides and choices are kept, so a value set earlier still wins after a reload. As the
    // clearing comes first, a file that then fails to parse leaves no file values behind.
    values().clear();
    forms().clear();
    const std::string path = resourceDir + "/Settings.json";
    std::error_code ec;
    // With the error code passed in, a path that can't be examined gives false instead of
    // throwing, and counts as a missing file.
    if (!std::filesystem::exists(path, ec)) return;
    Json doc;
    try {
        doc = Json::parse(Files::readRegular(path, Files::kMaxSceneFileBytes, "the settings file"));
    } catch (const Files::FileError& e) {
        throw std::runtime_error(e.what());
    } catch (const Json::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    if (!doc.is_object()) throw std::runtime_error(path + ": settings must be a JSON object");
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // This key is left out of both maps, so it can be neither read nor overridden.
        if (it.key() == "comment") continue;
        // Text is stored bare, since dump() would put quotes around it. Other kinds keep their
        // JSON spelling: 3 becomes "3", true becomes "true".
        values()[it.key()] = it.value().is_string() ? it.value().get<std::string>() : it.value().dump();
        const Json& v = it.value();
        // The integer test must precede is_number(), which is true for integers too and would turn
        // a Whole into a Number.
        forms()[it.key()] = v.is_string()           ? Form::Text
                            : v.is_number_integer() ? Form::Whole
                            : v.is_number()         ? Form::Number
                            : v.is_boolean()        ? Form::Boolean
                                                    : Form::Other;
    }
}

// Checks nothing and records no form: a key known only through here can be read, but override()
// still rejects it.
void Settings::set(const std::string& key, const std::string& value) { overrides()[key] = value; }

void Settings::override(const std::string& key, const std::string& value) {
    const auto form = forms().find(key);
    if (form == forms().end()) {
        std::string known;
        for (const auto& [k, f] : forms()) known += (known.empty() ? "" : ", ") + k;
        throw std::invalid_argument("no setting '" + key + "'" +
                                    (known.empty() ? std::string(" (there is no settings file)") : " (settings: " + known + ")"));
    }
    const char* b = value.data();
    const char* e = b + value.size();
    switch (form->second) {
    case Form::Text:
        if (auto c = choices().find(key); c != choices().end()) {
            bool allowed = false;
            std::string list;
            for (const auto& choice : c->second) {
                // Case is ignored only for the comparison; the value is stored as typed, not in
                // the spelling of the choice.
                allowed = allowed || lowered(value) == lowered(choice);
                list += (list.empty() ? "" : ", ") + choice;
            }
            if (!allowed) throw std::invalid_argument("setting '" + key + "' wants one of " + list + ", not '" + value + "'");
        }
        break;
    case Form::Whole: {
        int out = 0;
        auto [p, ec] = std::from_chars(b, e, out);
        // The p != e test refuses leftovers: "12px" stops after 12. A number too large for int
        // fails through ec.
        if (value.empty() || ec != std::errc() || p != e)
            throw std::invalid_argument("setting '" + key + "' wants a whole number, not '" + value + "'");
        break;
    }
    case Form::Number: {
        float out = 0;
        auto [p, ec] = std::from_chars(b, e, out);
        // from_chars also reads "inf" and "nan", hence the finiteness test.
        if (value.empty() || ec != std::errc() || p != e || !std::isfinite(out))
            throw std::invalid_argument("setting '" + key + "' wants a number, not '" + value + "'");
        break;
    }
    case Form::Boolean:
        if (value != "true" && value != "false")
            throw std::invalid_argument("setting '" + key + "' wants true or false, not '" + value + "'");
        break;
    case Form::Other:
        throw std::invalid_argument("setting '" + key + "' can't be set from the command line");
    }
    // Reached only once the value has passed its check, so a rejected one leaves the previous
    // override in place.
    overrides()[key] = value;
}

void Settings::allowOnly(const std::string& key, std::vector<std::string> allowed) {
    choices()[key] = std::move(allowed);
}
bool Settings::has(const std::string& key) { return find(key) != nullptr; }

std::string Settings::getString(const std::string& key, const std::string& defaultValue) {
    const std::string* v = find(key);
    return v ? *v : defaultValue;
}

float Settings::getFloat(const std::string& key, float defaultValue) {
    const std::string* v = find(key);
    if (!v) return defaultValue;
    float out = 0;
    auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    return ec == std::errc() && p == v->data() + v->size() ? out : defaultValue;
}

int Settings::getInt(const std::string& key, int defaultValue) {
    const std::string* v = find(key);
    if (!v) return defaultValue;
    int out = 0;
    auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    // The whole text must be an integer: "3.0" stops at the point and gives the default, not 3.
    return ec == std::errc() && p == v->data() + v->size() ? out : defaultValue;
}

// The lists given to allowOnly() survive this.
void Settings::clear() {
    values().clear();
    forms().clear();
    overrides().clear();
}

} // namespace inv
