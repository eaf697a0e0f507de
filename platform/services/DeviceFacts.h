#pragma once
// Facts and services of the device: the application's version text, its number format and
// opening a URL.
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

// How the device writes numbers for people to read. Files, the store and JSON keep the point
// whatever this says.
struct NumberFormat {
    std::string decimalSeparator = ".";
    std::string groupSeparator; // empty where the format groups no digits
};

class DeviceFacts {
public:
    // The device's numeric format, read once (the first call) from the environment as the C library
    // would (LC_ALL, then LC_NUMERIC, then LANG), without switching the process's own locale: printf,
    // strtod and the streams go on reading and writing points. A locale that is not installed, or none
    // named, is the plain format with a point.
    static const NumberFormat& numberFormat();
    // `value` in the general form with at most `significantDigits` significant digits and trailing
    // zeros dropped (as printf's %g), with the device's decimal separator: 1.2 is "1,2" on a German device.
    static std::string formatForDisplay(double value, int significantDigits);

    // The build's version (the project version), unless the setting "device.applicationVersion"
    // says otherwise (a store build's own number, or a test's).
    static std::string applicationVersion();

    enum class UrlResult { Recorded, Opened, Refused };
    static UrlResult openUrl(const std::string& url);
    static std::vector<std::string> openedUrls();
};

} // namespace inv
