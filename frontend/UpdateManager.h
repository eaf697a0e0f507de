#pragma once
// The update notice of the main menu: shown when the remote setting "Version" is above the
// installed version, with both numbers; its buttons close it or open the store page. A notice
// that is not needed, or that cannot be built, removes itself while it wakes.

#include "platform/core/Engine.h"

#include <optional>
#include <string>

namespace inv {
class Text;
class Transform;
} // namespace inv

class UpdateManager : public inv::Component {
public:
    inv::Ref<inv::Text> descriptionText;

    void onWake() override;
    void AnimateOut();
    void GrabNewVersion();

    static void describe(inv::ComponentTypeBuilder<UpdateManager>& type);

private:
    void build();
    float version = 0;
    inv::Transform* mainGroup = nullptr;
};

// The installed version text as a number, read with a point as the decimal separator whatever the
// device's number format, or with the device's own separator in place of the point (blanks around
// it and one leading sign allowed); none when it is not one.
std::optional<float> parseVersionText(const std::string& text);
// A version as the notice shows it: at most 7 significant digits, trailing zeros dropped, and the
// device's decimal separator.
std::string versionForDisplay(float version);
