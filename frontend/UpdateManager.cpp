/*
 * Compares two version numbers while waking and either removes the notice or fills in its text and
 * grows the dialog from nothing. The installed version comes from text through parseVersionText,
 * the other from the remote settings as a float. Once shown, the notice ends through AnimateOut,
 * which shrinks the dialog first, or GrabNewVersion, which removes it at once; both destroy the
 * whole object.
 */
#include "platform/core/FieldReflection.h"
#include "frontend/UpdateManager.h"

#include "frontend/LanguageStrings.h"
#include "platform/animation/Tween.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/services/DeviceFacts.h"
#include "platform/services/RemoteSettings.h"
#include "platform/ui/Text.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

std::optional<float> parseVersionText(const std::string& text) {
    std::size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::nullopt;
    std::size_t e = text.find_last_not_of(" \t\r\n");
    std::string t = text.substr(b, e - b + 1);
    // std::from_chars accepts a leading minus but no plus, so the plus has to go first.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    // A build writes its version with a point; one typed on the device may carry its own separator.
    const std::string& deviceSeparator = inv::DeviceFacts::numberFormat().decimalSeparator;
    // A text that already has a point is left alone. With a comma as the device's separator, "
    // +1,5 " has become "1,5" by now and turns into "1.5"; only the first comma is replaced, so
    // "1,2,3" becomes "1.2,3" and is refused below.
    if (deviceSeparator != "." && t.find('.') == std::string::npos) {
        if (const auto at = t.find(deviceSeparator); at != std::string::npos) t.replace(at, deviceSeparator.size(), ".");
    }
    // Only digits with at most one point: no exponent, no "1.2.3".
    int points = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char ch = t[i];
        if (ch == '.') ++points;
        else if (!(ch >= '0' && ch <= '9') && !(ch == '-' && i == 0)) return std::nullopt;
    }
    if (points > 1 || t.empty() || t == "." || t == "-") return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    // Narrowed to the type of the remote setting. The float nearest 1.2 lies slightly above the
    // double 1.2, so against a double an equal version would look newer.
    return static_cast<float>(value);
}

std::string versionForDisplay(float version) {
    // The float 1.1 widens to about 1.10000002; seven significant digits bring it back to 1.1.
    return inv::DeviceFacts::formatForDisplay(static_cast<double>(version), 7);
}

void UpdateManager::onWake() {
    try {
        build();
    } catch (...) {
        // Half a notice (scaled to nothing but live, or without its text) must not stay behind.
        inv::destroy(&sceneObject());
        // Thrown on, so the failure still reaches the caller after the notice is gone.
        throw;
    }
}

void UpdateManager::build() {
    if (transform().childCount() < 2) throw std::runtime_error("the update notice has no dialog (its child 1)");
    mainGroup = transform().getChild(1);
    // Hidden before anything below can fail or return, and the starting size for the tween at the
    // end.
    mainGroup->setLocalScale({0, 0, 0});
    const std::string installed = inv::DeviceFacts::applicationVersion();
    const std::optional<float> parsed = parseVersionText(installed);
    if (!parsed) throw std::runtime_error("the application's version '" + installed + "' is not a number");
    version = *parsed;
    const float remote = inv::RemoteSettings::getFloat("Version", 0.0f);
    // Written as a negation so that an equal version and a NaN both remove the notice; so does the
    // default of 0 for any installed version from 0 up.
    if (!(remote > version)) {
        inv::destroy(&sceneObject());
        return;
    }
    // Needed only when the notice is shown, so a missing text raises no error when there is no
    // update.
    inv::Text* text = descriptionText.get();
    if (!text) throw std::runtime_error("the update notice has no description text");
    text->setText(LanguageStrings::currentVersionText + versionForDisplay(version) + LanguageStrings::newVersionText +
                  versionForDisplay(remote));
    inv::Tween::scale(*mainGroup, 1.0f, 0.5f).setEase(inv::Ease::InOutBounce);
}

void UpdateManager::AnimateOut() {
    // Still null until build has found the dialog.
    if (!mainGroup) return;
    // The other button can destroy the notice during the half second of shrinking, so the end of
    // the tween checks a reference.
    inv::Ref<inv::SceneObject> notice = &sceneObject();
    inv::Tween::scale(*mainGroup, 0.0f, 0.5f).setEase(inv::Ease::OutBounce).onComplete([notice] {
        if (inv::SceneObject* o = notice.get()) inv::destroy(o);
    });
}

void UpdateManager::GrabNewVersion() {
    inv::DeviceFacts::openUrl("market://details?id=" + inv::Settings::getString("storePackageId"));
    inv::destroy(&sceneObject());
}

void UpdateManager::describe(inv::ComponentTypeBuilder<UpdateManager>& type) {
    type.field("descriptionText", &UpdateManager::descriptionText)
        .method("AnimateOut", &UpdateManager::AnimateOut)
        .method("GrabNewVersion", &UpdateManager::GrabNewVersion);
}
