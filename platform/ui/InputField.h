#pragma once
// A text field, simple version: it holds a text and shows it in its text label;
// code sets the text and asks for the height it needs. No keyboard editing yet.
// Scene fields: those of Selectable, "text", "textComponent" ({"ref": id} of an
// object with a Text), "readOnly".

#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"

namespace inv {

class InputField final : public Selectable {
public:
    Ref<Text> textComponent;
    bool readOnly = false;

    const std::string& text() const { return text_; }
    void setText(std::string text);
    // The height its text needs at the text label's present width.
    float preferredHeight() const;

    void onEnable() override;
    static void describe(ComponentTypeBuilder<InputField>& type);

private:
    std::string text_;
};

} // namespace inv
