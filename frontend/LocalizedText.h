#pragma once
// A label of the game's own whose text the language table does not hold: it shows `english`, or
// `spanish` on a Spanish device, from the moment it wakes (as the table switches as a whole).

#include "platform/core/Engine.h"

#include <string>

class LocalizedText : public inv::Component {
public:
    std::string english;
    std::string spanish;

    void onWake() override;
    // The text for a device language ("es" reads Spanish, anything else English).
    const std::string& textFor(const std::string& language) const;

    static void describe(inv::ComponentTypeBuilder<LocalizedText>& type);
};
