#include "platform/core/Settings.h"

#include "platform/core/Fields.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace inv {

namespace {
std::map<std::string, std::string>& values() {
    static std::map<std::string, std::string> v;
    return v;
}
std::map<std::string, std::string>& overrides() {
    static std::map<std::string, std::string> v;
    return v;
}
const std::string* find(const std::string& key) {
    if (auto it = overrides().find(key); it != overrides().end()) return &it->second;
    if (auto it = values().find(key); it != values().end()) return &it->second;
    return nullptr;
}
} // namespace

void Settings::load(const std::string& resourceDir) {
    values().clear();
    const std::string path = resourceDir + "/Settings.json";
    std::ifstream in(path);
    if (!in) return;
    std::ostringstream ss;
    ss << in.rdbuf();
    Json doc;
    try {
        doc = Json::parse(ss.str());
    } catch (const Json::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    if (!doc.is_object()) throw std::runtime_error(path + ": settings must be a JSON object");
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() == "comment") continue;
        values()[it.key()] = it.value().is_string() ? it.value().get<std::string>() : it.value().dump();
    }
}

void Settings::set(const std::string& key, const std::string& value) { overrides()[key] = value; }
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
    return ec == std::errc() && p == v->data() + v->size() ? out : defaultValue;
}

void Settings::clear() {
    values().clear();
    overrides().clear();
}

} // namespace inv
