#pragma once
// The system clipboard, text only. Without a window it is a twin kept in the process (the
// headless report shows it, so a run can check what was copied); the window installs SDL's.

#include <string>

namespace inv {

class ClipboardBackend {
public:
    virtual ~ClipboardBackend() = default;
    virtual void setText(const std::string& text) = 0;
    virtual std::string text() = 0;
};

class Clipboard {
public:
    static void setText(const std::string& text);
    static std::string text();

    // The window's backend while it is open; null gives the headless twin back.
    static void setBackend(ClipboardBackend* backend);
    // Empties the headless twin (a fresh launch).
    static void reset();
};

} // namespace inv
