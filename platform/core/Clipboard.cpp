/*
 * Sends clipboard calls to the installed backend, or to a string in the process while none is set.
 * Switching copies no text between the two.
 */
#include "platform/core/Clipboard.h"

namespace inv {

namespace {
struct ClipboardState {
    // Not owned: it must stay alive until setBackend() replaces it or clears it with null.
    ClipboardBackend* backend = nullptr;
    std::string twin;
};
ClipboardState& state() {
    static ClipboardState s;
    return s;
}
} // namespace

void Clipboard::setText(const std::string& text) {
    ClipboardState& s = state();
    if (s.backend) s.backend->setText(text);
    else s.twin = text;
}

std::string Clipboard::text() {
    ClipboardState& s = state();
    return s.backend ? s.backend->text() : s.twin;
}

void Clipboard::setBackend(ClipboardBackend* backend) { state().backend = backend; }
void Clipboard::reset() { state().twin.clear(); }

} // namespace inv
