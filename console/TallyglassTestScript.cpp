#include "console/TallyglassTestScript.h"

#include "platform/core/FieldReflection.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"

void TallyglassTestScript::onFrame() {
    using inv::Input;
    using inv::Key;
    if (Input::getKeyDown(Key::F1)) inv::Log::info("F1");
    if (Input::getKeyDown(Key::F2)) inv::Log::warning("F2");
    if (Input::getKeyDown(Key::F3)) inv::Log::error("F3");
    if (Input::getKey(Key::F4)) inv::Log::error("holding F4");
    // Neither is caught: the engine reports what escapes a frame handler to the log as an
    // exception with its stack trace, and the rest of this frame's call is skipped.
    if (Input::getKeyDown(Key::F5)) throw NotImplementedError("Some message");
    if (Input::getKeyDown(Key::F6)) {
        inv::Ref<inv::Component> absent;
        absent->name(); // the access through an absent reference raises the null-reference error
    }
}

void TallyglassTestScript::describe(inv::ComponentTypeBuilder<TallyglassTestScript>&) {}
