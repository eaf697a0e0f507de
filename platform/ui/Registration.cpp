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
#include "platform/core/Registry.h"

namespace inv {

// Each defined beside the module it makes.
void registerCanvasModule();

void registerInterface() {
    static bool done = false;
    if (done) return;
    done = true;
    registerCanvasModule();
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
