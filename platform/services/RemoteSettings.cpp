/*
 * Fetches number settings over HTTP once per engine and answers reads from them, from the build's
 * settings or from the caller's default. RemoteSettingsModule::beginFrame starts the request on
 * its first call and polls it on later ones, and take keeps the usable numbers in values_.
 * RemoteSettings::getFloat looks there first and then in Settings under "remote." plus the key.
 * Reads never wait for the answer: until it arrives they fall through to the build's value.
 */
#include "platform/services/RemoteSettings.h"

#include "platform/core/Log.h"
#include "platform/core/Settings.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <charconv>
#include <cmath>

namespace inv {

namespace {
// Only a number a 32-bit float holds: 1e308 or 1e39 would read as infinity and beat any version.
std::optional<float> asFloat(double v) {
    // The range is checked while the value is still a double, because converting a double beyond a
    // float's range is undefined. 1e39 is finite as a double and fails only the second test.
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(FLT_MAX)) return std::nullopt;
    return static_cast<float>(v);
}
} // namespace

RemoteSettingsModule* RemoteSettingsModule::current() {
    Engine* e = Engine::currentOrNull();
    return e ? e->module<RemoteSettingsModule>() : nullptr;
}

// The first call only starts the request; each later one polls until done_ is set. An empty url or
// an exception from the start sets done_ at once, so request_ is then never polled.
void RemoteSettingsModule::beginFrame() {
    if (!started_) {
        started_ = true;
        const std::string url = Settings::getString("remoteSettings.url");
        if (url.empty()) {
            done_ = true;
            return;
        }
        try {
            request_ = HttpRequest::get(url);
        } catch (const std::exception& e) {
            Log::warning(std::string("remote settings: ") + e.what());
            done_ = true;
        }
        return;
    }
    if (done_ || !request_.isDone()) return;
    done_ = true;
    take(request_);
    // Let go only after take has read the text; done_ keeps later frames away from the request.
    request_.release();
}

void RemoteSettingsModule::take(const HttpRequest& request) {
    if (request.outcome() != HttpOutcome::Answered || request.statusCode() >= 400) {
        Log::warning("remote settings could not be fetched from " + request.url() + " (" +
                     (request.outcome() == HttpOutcome::Answered ? "status " + std::to_string(request.statusCode())
                                                                 : request.error()) +
                     "); the build's values stay");
        return;
    }
    // With exceptions turned off, broken JSON gives a discarded value, which is no object, so the
    // next test covers it too.
    nlohmann::json body = nlohmann::json::parse(request.text(), nullptr, false);
    if (!body.is_object()) {
        Log::warning("remote settings from " + request.url() + " are not a JSON object; the build's values stay");
        return;
    }
    for (const auto& [key, value] : body.items()) {
        if (!value.is_number()) {
            Log::warning("remote setting '" + key + "' is not a number; ignored");
            continue;
        }
        const std::optional<float> v = asFloat(value.get<double>());
        if (!v) {
            Log::warning("remote setting '" + key + "' is " + value.dump() +
                         ", which is no number a float holds; ignored");
            continue;
        }
        // A bad entry skips only itself; the good ones around it are kept.
        values_[key] = *v;
    }
}

std::optional<float> RemoteSettingsModule::fetched(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void RemoteSettingsModule::reportState(Json& state) const {
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [k, v] : values_) values[k] = v;
    state["remoteSettings"] = values;
}

bool RemoteSettingsModule::firstWarning(const std::string& key) const { return warned_.insert(key).second; }

float RemoteSettings::getFloat(const std::string& key, float defaultValue) {
    RemoteSettingsModule* m = RemoteSettingsModule::current();
    if (m)
        if (auto v = m->fetched(key)) return *v;
    const std::string name = "remote." + key;
    if (!Settings::has(name)) return defaultValue;
    const std::string text = Settings::getString(name);
    double read = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), read);
    // "abc" and "1.5x" stop before the end and give the default without a warning. "1e999" is read
    // to its end but reports out of range, so it goes on to the warning below.
    if (text.empty() || end != text.data() + text.size()) return defaultValue; // no number at all
    const std::optional<float> v = ec == std::errc() ? asFloat(read) : std::nullopt;
    if (!v) {
        // Without a module nothing remembers the warning, so it is logged at each read.
        if (!m || m->firstWarning(name))
            Log::warning("setting '" + name + "' is " + text + ", which is no number a float holds; ignored");
        return defaultValue;
    }
    return *v;
}

bool RemoteSettings::fetchDone() {
    RemoteSettingsModule* m = RemoteSettingsModule::current();
    // No module means nothing to wait for. With one, this turns true in its first beginFrame at
    // the earliest.
    return !m || m->done();
}

// Called once by the subsystem's registration: after the HTTP module, whose poll comes first.
void registerRemoteSettingsModule() {
    Engine::registerModuleFactory(6, [](Engine&) { return std::make_unique<RemoteSettingsModule>(); });
}

} // namespace inv
