#include "platform/ui/Registration.h"

#include "platform/ui/ActiveSwitch.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ColorPicker.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"

#include <nlohmann/json.hpp>

namespace inv {

// Each defined beside the module it makes.
void registerCanvasModule();

void registerInterface() {
    static bool done = false;
    if (done) return;
    done = true;
    registerCanvasModule();
    // A label's text, and where an interface object is on the screen (left, top, width, height in
    // logical pixels, origin at the top left), so a test finds a button without a screenshot.
    Engine::registerObjectReporter([](const SceneObject& o, Json& entry) {
        if (const Text* text = o.getComponent<Text>()) entry["text"] = text->text();
        if (const LayoutRect* rect = o.getComponent<LayoutRect>(); rect && ui::placementOf(o).valid) {
            const Rect r = rect->screenRect();
            entry["screenRect"] = {r.x, r.y, r.width, r.height};
        }
    });
    registerComponentType<inv::Button>("Button");
    registerComponentType<inv::Canvas>("Canvas");
    registerComponentType<inv::CanvasGroup>("CanvasGroup");
    registerComponentType<inv::RectMask>("RectMask");
    registerComponentType<inv::EventSystem>("EventSystem");
    registerComponentType<inv::StandardInputModule>("StandardInputModule");
    registerComponentType<inv::Image>("Image");
    registerComponentType<inv::InputField>("InputField");
    registerComponentType<inv::LayoutRect>("LayoutRect");
    registerComponentType<inv::ScrollView>("ScrollView");
    registerComponentType<inv::Selectable>("Selectable");
    registerComponentType<inv::Slider>("Slider");
    registerComponentType<inv::Text>("Text");
    registerComponentType<inv::ColorPicker>("ColorPicker");
    registerComponentType<inv::ColorSlider>("ColorSlider");
    registerComponentType<inv::BoxSlider>("BoxSlider");
    registerComponentType<inv::ActiveSwitch>("ActiveSwitch");
}

} // namespace inv
