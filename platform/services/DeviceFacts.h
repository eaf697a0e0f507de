#pragma once
// Facts and services of the device: the application's version text and opening a URL.
//
// openUrl opens only two kinds of address:
//   market://...          a store page: there is no store on a desktop, so it is recorded and logged;
//   http:// or https://   a web page: in a window it goes to the desktop's opener (xdg-open, run
//                          directly with the address as its one argument, never through a shell);
//                          headless it is recorded and logged like a store page.
// Anything else (file:, javascript:, an address with blanks or control characters, one that
// could pass for an option) is refused and logged as a warning. Every address that was accepted
// is kept, in order, for the engine's life and listed in the headless report ("openedUrls").

#include <string>
#include <vector>

namespace inv {

class DeviceFacts {
public:
    // The build's version (the project version), unless the setting "device.applicationVersion"
    // says otherwise (a store build's own number, or a test's).
    static std::string applicationVersion();

    enum class UrlResult { Recorded, Opened, Refused };
    static UrlResult openUrl(const std::string& url);
    static std::vector<std::string> openedUrls();
};

} // namespace inv
