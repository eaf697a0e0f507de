/*
 * Picks one of two texts from the scene data by device language and writes it to the text label on
 * the same object once, on waking.
 */
#include "platform/core/FieldReflection.h"
#include "frontend/LocalizedText.h"

#include "platform/core/Time.h"
#include "platform/ui/Text.h"

#include <stdexcept>

void LocalizedText::onWake() {
    inv::Text* label = getComponent<inv::Text>();
    if (!label) throw std::runtime_error("'" + sceneObject().name() + "' has a LocalizedText but no text label");
    label->setText(textFor(inv::Application::systemLanguage()));
}

// Returns a reference to the component's own string, so it is good only while the component lives.
// An empty translation is returned as it is, without falling back to the other language.
const std::string& LocalizedText::textFor(const std::string& language) const {
    return language == "es" ? spanish : english;
}

void LocalizedText::describe(inv::ComponentTypeBuilder<LocalizedText>& type) {
    type.field("english", &LocalizedText::english).field("spanish", &LocalizedText::spanish);
}
