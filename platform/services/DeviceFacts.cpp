#include "platform/services/DeviceFacts.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/core/Time.h"

#include <nlohmann/json.hpp>
#include <langinfo.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>

#include <charconv>
#include <map>
#include <thread>

extern char** environ;

namespace inv {

namespace {

// What this engine was asked to open, for the report; per engine, so each launch starts empty.
class OpenedUrlsModule final : public EngineModule {
public:
    const char* moduleName() const override { return "opened urls"; }
    void reportState(Json& state) const override { state["openedUrls"] = urls; }
    std::vector<std::string> urls;
};

OpenedUrlsModule* openedModule() {
    Engine* e = Engine::currentOrNull();
    return e ? e->module<OpenedUrlsModule>() : nullptr;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Printable ASCII without blanks: nothing in it can split an argument, end a line in the log
// or be taken for an option by the opener.
bool plainAddress(const std::string& url) {
    for (unsigned char ch : url)
        if (ch <= 0x20 || ch >= 0x7f) return false;
    return !url.empty() && url.size() <= 2048;
}

void spawnOpener(const std::string& url) {
    // xdg-open with the address as its only argument; no shell sees it. The child is reaped on a
    // thread of its own, so a browser that keeps xdg-open waiting never holds up a frame.
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) {
        Log::warning("cannot start xdg-open for " + url);
        return;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

NumberFormat readNumberFormat() {
    NumberFormat format;
    // "" asks for what the environment names, in the C library's own order of LC_ALL, LC_NUMERIC, LANG.
    locale_t device = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (!device) return format; // not installed here: the plain format
    const char* decimal = nl_langinfo_l(RADIXCHAR, device);
    const char* group = nl_langinfo_l(THOUSEP, device);
    if (decimal && *decimal) format.decimalSeparator = decimal;
    if (group) format.groupSeparator = group;
    freelocale(device);
    return format;
}

} // namespace

const NumberFormat& DeviceFacts::numberFormat() {
    static const NumberFormat format = readNumberFormat();
    return format;
}

std::string DeviceFacts::formatForDisplay(double value, int significantDigits) {
    char buffer[64];
    // to_chars never looks at a locale: the point below is always a point, and only it is replaced.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                         significantDigits < 1 ? 1 : significantDigits);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (const auto point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, numberFormat().decimalSeparator);
    return text;
}

std::string DeviceFacts::applicationVersion() {
    const std::string configured = Settings::getString("device.applicationVersion");
    return configured.empty() ? std::string(Application::version()) : configured;
}

DeviceFacts::UrlResult DeviceFacts::openUrl(const std::string& url) {
    const bool store = startsWith(url, "market://");
    const bool web = startsWith(url, "http://") || startsWith(url, "https://");
    if ((!store && !web) || !plainAddress(url)) {
        Log::warning("refused to open the address '" + url.substr(0, 200) + "': only store pages and web pages are opened");
        return UrlResult::Refused;
    }
    if (OpenedUrlsModule* m = openedModule()) m->urls.push_back(url);
    Engine* e = Engine::currentOrNull();
    if (web && e && !e->config().headless) {
        Log::info("opening " + url);
        spawnOpener(url);
        return UrlResult::Opened;
    }
    Log::info(std::string(store ? "store page" : "web page") + " requested: " + url);
    return UrlResult::Recorded;
}

std::vector<std::string> DeviceFacts::openedUrls() {
    OpenedUrlsModule* m = openedModule();
    return m ? m->urls : std::vector<std::string>{};
}

// Called once by the subsystem's registration.
void registerOpenedUrlsModule() {
    Engine::registerModuleFactory(7, [](Engine&) { return std::make_unique<OpenedUrlsModule>(); });
}

} // namespace inv
