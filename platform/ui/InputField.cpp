/*
 * Keeps the field's own text and pushes it to the referenced label, both when code sets it and
 * when the field is enabled.
 */
#include "platform/core/FieldReflection.h"
#include "platform/ui/InputField.h"

namespace inv {

void InputField::setText(std::string text) {
    text_ = std::move(text);
    if (Text* t = textComponent.get()) t->setText(text_);
}

float InputField::preferredHeight() const {
    Text* t = textComponent.get();
    return t ? t->preferredHeight() : 0.0f;
}

void InputField::onEnable() {
    Selectable::onEnable();
    // Loading and cloning write text_ directly without touching the label, so this is where such a
    // text is handed over.
    if (Text* t = textComponent.get()) t->setText(text_);
}

void InputField::describe(ComponentTypeBuilder<InputField>& type) {
    type.inherit<Selectable>()
        .customField(
            "text", [](InputField& f, const Json& j, LoadContext& ctx) { FieldOps<std::string>::load(f.text_, j, ctx); },
            [](InputField& d, const InputField& s, CloneContext&) { d.text_ = s.text_; })
        .field("textComponent", &InputField::textComponent)
        .field("readOnly", &InputField::readOnly);
}

} // namespace inv

