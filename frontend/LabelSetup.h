#pragma once
// Shared by the label set-ups: writes one text of the table into a label the scene data must give.

#include "platform/core/Handle.h"
#include "platform/ui/Text.h"

#include <stdexcept>
#include <string>

inline void showLabelText(inv::Ref<inv::Text>& label, const char* setup, const char* field, const std::string& text) {
    if (!label) throw std::runtime_error(std::string(setup) + " has no '" + field + "' label");
    label->setText(text);
}
