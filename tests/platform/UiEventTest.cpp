// Raycasts and pointer events: taps on buttons, slider drags and scroll-view drags,
// fed as scripted input to a headless session.

#include "tests/support/Harness.h"
#include "tests/platform/TestComponents.h"
#include "tests/support/UiSupport.h"

#include "platform/core/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"

#include <gtest/gtest.h>

using namespace inv;
using harness::anyObject;
using harness::FixtureSession;
using testing_components::Journal;
using testing_components::Linker;
using ui_support::find;

namespace {

// Keeps the order in which raycastAll reports its hits, topmost first, so the tests can compare
// order as well as content.
std::vector<std::string> hitNames(Vec2 point) {
    std::vector<RaycastResult> hits;
    EventSystem* es = EventSystem::current();
    if (!es) {
        // Several tests expect an empty list. Without this failure a scene that has no event
        // system would pass them for the wrong reason.
        ADD_FAILURE() << "no event system";
        return {};
    }
    es->raycastAll(point, hits);
    std::vector<std::string> names;
    for (const RaycastResult& r : hits) names.push_back(r.sceneObject->name());
    return names;
}

using Names = std::vector<std::string>;

class UiEvents : public ::testing::Test {
protected:
    // The journal is static and outlives a session, so lines left by one test would otherwise show
    // up in the next.
    void SetUp() override { Journal::clear(); }
};

TEST_F(UiEvents, RaycastsFindTheTargetsUnderAPointTopmostFirst) {
    FixtureSession s("UiButtons");
    s.step();
    EXPECT_EQ(hitNames({340, 160}), (Names{"Label", "Play"})) << "the label lies over its button";
    EXPECT_EQ(hitNames({241, 121}), (Names{"Label", "Play"})) << "just inside the corner";
    EXPECT_EQ(hitNames({235, 160}), Names{}) << "just outside; the backdrop is no raycast target";
    EXPECT_EQ(hitNames({640, 360}), Names{}) << "empty screen";
    // This point lies inside the button and under the overlay as well, so it shows the order
    // across canvases, not just within one.
    EXPECT_EQ(hitNames({420, 170}), (Names{"Overlay", "Label", "Play"}))
        << "the overlay canvas has the higher sorting order, although it comes first in the scene";

    // Left out: under a group that lets raycasts through, inactive, disabled.
    EXPECT_EQ(hitNames({940, 160}), Names{});
    EXPECT_EQ(hitNames({940, 560}), Names{});
    EXPECT_EQ(hitNames({340, 560}), Names{});
    // ...and each of them is a hit once that changes, so the misses above are the rules, not the geometry.
    find<CanvasGroup>(s.engine(), "Hidden Group")->blocksRaycasts = true;
    anyObject(s.engine(), "Inactive")->setActive(true);
    find<Image>(s.engine(), "Disabled")->setEnabled(true);
    EXPECT_EQ(hitNames({940, 160}), Names{"Ghost"});
    EXPECT_EQ(hitNames({940, 560}), Names{"Inactive"});
    EXPECT_EQ(hitNames({340, 560}), Names{"Disabled"});

    // A disabled canvas takes its whole tree out.
    find<Canvas>(s.engine(), "Overlay Canvas")->setEnabled(false);
    // The point that hit the overlay above now reaches the label and the button beneath it.
    EXPECT_EQ(hitNames({420, 170}), (Names{"Label", "Play"}));
}

TEST_F(UiEvents, ATapOnAButtonRunsItsBindingsInOrderThenItsListeners) {
    FixtureSession s("UiButtons");
    Button* play = find<Button>(s.engine(), "Play");
    play->onClick.addListener([] { Journal::add("listener 1"); });
    play->onClick.addListener([] { Journal::add("listener 2"); });
    // A script line gives the frame, the action and the screen position. The release is 2 px away
    // from the press in each direction, and that still counts as a click.
    s.session->addScriptedEvents(parseInputScript("2 down 340 160\n3 up 342 158\n", "tap"));
    s.step(4);
    EXPECT_EQ(Journal::lines(), (Names{"Bump", "Add 3", "Say clicked", "listener 1", "listener 2"}));
    EXPECT_EQ(find<Linker>(s.engine(), "Listener")->count, 4);
    // Selection follows from the press: the test never sets it.
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), &play->sceneObject());
}

TEST_F(UiEvents, APressThatEndsOffTheButtonOrStartsOffItDoesNotClick) {
    FixtureSession s("UiButtons");
    // The event frames count from the start of the session, so one script can hold three gestures
    // that are checked in two steps.
    s.session->addScriptedEvents(parseInputScript("# pressed on the button, released beside it\n"
                                                  "2 down 340 160\n3 move 500 300\n4 up 500 300\n"
                                                  "# pressed beside it, released on it\n"
                                                  "6 down 500 300\n7 move 340 160\n8 up 340 160\n"
                                                  "# slid off and back on before the release: a click\n"
                                                  "10 down 340 160\n11 move 600 160\n12 move 340 160\n13 up 340 160\n",
                                                  "misses"));
    // Nine frames cover the first two gestures, whose last event is in frame 8. The third begins
    // in frame 10.
    s.step(9);
    EXPECT_EQ(Journal::lines(), Names{});
    // Runs to frame 14, past the release in frame 13. One set of bindings in the journal means
    // that only the third gesture clicked.
    s.step(5);
    EXPECT_EQ(Journal::lines(), (Names{"Bump", "Add 3", "Say clicked"}));
}

TEST_F(UiEvents, AButtonThatIsNotInteractableIgnoresTaps) {
    FixtureSession s("UiButtons");
    Button* play = find<Button>(s.engine(), "Play");
    play->interactable = false;
    s.session->addScriptedEvents(parseInputScript("2 down 340 160\n3 up 340 160\n", "tap"));
    s.step(4);
    EXPECT_EQ(Journal::lines(), Names{});

    // A canvas group above it with interactable off does the same.
    play->interactable = true;
    // The group goes on an object above the button, so the button's own flag stays true and only
    // the group can block the tap.
    CanvasGroup& group = anyObject(s.engine(), "Canvas")->addComponent<CanvasGroup>();
    group.interactable = false;
    // Four frames have run by now, so this tap has to be scripted for later frames, here 6 and 7.
    s.session->addScriptedEvents(parseInputScript("6 down 340 160\n7 up 340 160\n", "tap"));
    s.step(4);
    EXPECT_EQ(Journal::lines(), Names{});
    group.interactable = true;
    s.session->addScriptedEvents(parseInputScript("10 down 340 160\n11 up 340 160\n", "tap"));
    s.step(4);
    // Three lines are one click's worth of scene bindings. This tap shows that the silence before
    // it came from the group's flag and not from a tap that missed.
    EXPECT_EQ(Journal::lines().size(), 3u);
}

TEST_F(UiEvents, AnExceptionInABindingIsLoggedAndTheNextTapStillWorks) {
    FixtureSession s("UiButtons");
    Button* play = find<Button>(s.engine(), "Play");
    bool thrown = false;
    play->onClick.addListener([&] {
        if (!thrown) {
            // Set before the throw; after it the line would never run, and the second tap would
            // throw too.
            thrown = true;
            throw std::runtime_error("listener failed");
        }
        Journal::add("second tap");
    });
    s.session->addScriptedEvents(parseInputScript("2 down 340 160\n3 up 340 160\n5 down 340 160\n6 up 340 160\n", "taps"));
    s.step(7);
    bool logged = false;
    for (const auto& r : Log::history()) logged = logged || r.message.find("listener failed") != std::string::npos;
    EXPECT_TRUE(logged);
    // The second tap gets through only if the exception neither removed the listener nor left the
    // button or the event system stuck in the first press.
    EXPECT_NE(Journal::indexOf("second tap"), -1);
}

// Each binding and each listener is a handler of its own: one that throws is logged once, the others run.
TEST_F(UiEvents, AThrowingReceiverOfAClickOrAValueStopsNoOtherReceiver) {
    struct Case {
        const char* where;
        // An index counts among the three scene bindings: 0 puts the failing one before "Bump", 2
        // puts it between "Add 3" and "Say clicked".
        int bindingIndex; // where the failing binding goes; -1: a failing listener instead
        Names expected;
    };
    for (const Case& c : {Case{"first binding", 0, {"Fail", "Bump", "Add 3", "Say clicked", "listener"}},
                          Case{"middle binding", 2, {"Bump", "Add 3", "Fail", "Say clicked", "listener"}},
                          Case{"listener", -1, {"Bump", "Add 3", "Say clicked", "Fail", "listener"}}}) {
        SCOPED_TRACE(c.where);
        // SetUp runs once per test, not once per pass of this loop, so the journal has to be
        // emptied here as well.
        Journal::clear();
        FixtureSession s("UiButtons");
        Button* play = find<Button>(s.engine(), "Play");
        Linker* linker = find<Linker>(s.engine(), "Listener");
        if (c.bindingIndex >= 0) {
            Binding fail;
            fail.target = linker;
            // The method is looked up by name in the component's registered type. The check below
            // stops the test if no such method is registered.
            fail.method = linker->type().method("Fail");
            ASSERT_NE(fail.method, nullptr);
            play->onClick.bindings.insert(play->onClick.bindings.begin() + c.bindingIndex, fail);
        } else {
            // Calls the same method directly, so the message searched for below is the same
            // whether a binding or a listener fails.
            play->onClick.addListener([linker] { linker->Fail(); });
        }
        play->onClick.addListener([] { Journal::add("listener"); });
        s.session->addScriptedEvents(parseInputScript("2 down 340 160\n3 up 342 158\n", "tap"));
        s.step(4);
        EXPECT_EQ(Journal::lines(), c.expected);
        int errors = 0;
        for (const auto& r : Log::history())
            if (r.type == LogType::Exception && r.message.find("binding failed") != std::string::npos) ++errors;
        // One error in each pass: the failing receiver is logged once per click, and the count
        // starts from nothing with each new session.
        EXPECT_EQ(errors, 1);
    }

    // The slider's value event: a failing binding before the one that takes the value.
    Journal::clear();
    FixtureSession s("UiSlider");
    Slider* slider = find<Slider>(s.engine(), "Volume");
    Linker* linker = find<Linker>(s.engine(), "Listener");
    Binding fail;
    fail.target = linker;
    fail.method = linker->type().method("Fail");
    slider->onValueChanged.bindings.insert(slider->onValueChanged.bindings.begin(), fail);
    std::vector<float> heard;
    slider->onValueChanged.addListener([&](float v) { heard.push_back(v); });
    s.step();
    // The event fires inside setValue, so the receivers can be checked without stepping a frame.
    slider->setValue(5);
    EXPECT_FLOAT_EQ(linker->value, 5) << "the binding after the failing one";
    EXPECT_EQ(heard, std::vector<float>{5.0f});
}

TEST_F(UiEvents, DraggingASliderMovesItsValueAndReportsEachNewValue) {
    FixtureSession s("UiSlider");
    Slider* slider = find<Slider>(s.engine(), "Volume");
    std::vector<float> heard;
    slider->onValueChanged.addListener([&](float v) { heard.push_back(v); });
    s.step();
    EXPECT_FLOAT_EQ(slider->value(), 2);
    // The handle sits at the value: 2 of 10 along x 440..840.
    EXPECT_NEAR(find<LayoutRect>(s.engine(), "Handle")->screenRect().x + 10, 520, 0.01f);

    // Pressed a quarter along (away from the handle): the value jumps there; then dragged to three quarters.
    s.session->addScriptedEvents(parseInputScript("3 down 540 360\n4 move 640 355\n5 move 740 365\n6 up 740 365\n", "drag"));
    // The track runs from x 440 to 840 for values 0 to 10, so 540, 640 and 740 give 2.5, 5 and
    // 7.5. The press itself reports the first of them, the changes in y do nothing, and the
    // release reports no value.
    s.step(6);
    EXPECT_FLOAT_EQ(slider->value(), 7.5f);
    EXPECT_EQ(heard, (std::vector<float>{2.5f, 5.0f, 7.5f}));
    EXPECT_FLOAT_EQ(find<Linker>(s.engine(), "Listener")->value, 7.5f) << "the scene binding gets the value too";
    EXPECT_NEAR(find<LayoutRect>(s.engine(), "Handle")->screenRect().x + 10, 740, 0.01f);
    EXPECT_FLOAT_EQ(find<LayoutRect>(s.engine(), "Fill")->anchorMax.x, 0.75f);

    // Grabbed 5 px right of the handle's centre: the handle keeps that distance from the finger.
    heard.clear();
    s.session->addScriptedEvents(parseInputScript("8 down 745 360\n9 move 645 360\n10 up 645 360\n", "grab"));
    // The handle's centre is at 740 and the press at 745, so the move to 645 puts the centre at
    // 640, which is 5. Without the kept distance the press would report 7.625 and the move 5.125.
    s.step(4);
    EXPECT_FLOAT_EQ(slider->value(), 5);
    EXPECT_EQ(heard, std::vector<float>{5.0f});

    // Beyond the ends the value stays at the range; whole numbers round.
    s.session->addScriptedEvents(parseInputScript("12 down 500 360\n13 move 100 360\n14 up 100 360\n", "far"));
    s.step(4);
    // x 100 lies far left of the track's start at 440, so the value stops at 0 instead of going
    // negative.
    EXPECT_FLOAT_EQ(slider->value(), 0);
    slider->setWholeNumbers(true);
    slider->setValue(3.4f);
    EXPECT_FLOAT_EQ(slider->value(), 3);
    slider->setValueWithoutNotify(8);
    // The last report is still the 3 that setValue(3.4) was rounded to, not the 8.
    EXPECT_EQ(heard.back(), 3.0f) << "no report for a value set without notice";
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.8f);
}

TEST_F(UiEvents, AScrollViewFollowsTheDragWithinItsLimitsAndADragDoesNotClickTheButtonUnderIt) {
    FixtureSession s("UiScroll");
    ScrollView* scroll = find<ScrollView>(s.engine(), "Scroll View");
    LayoutRect* content = find<LayoutRect>(s.engine(), "Content");
    s.step();
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-4f) << "the content starts at its top";

    // Dragged 100 px up over the row's button: the content follows, the button is not clicked.
    s.session->addScriptedEvents(parseInputScript("3 down 640 340\n4 move 640 300\n5 move 640 240\n6 up 640 240\n", "drag"));
    s.step(5);
    EXPECT_NEAR(content->anchoredPosition.y, 100, 0.01f);
    // The scroll range is 500 px, so 100 px down from the top leaves 1 - 100 / 500 = 0.8.
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.8f, 1e-4f);
    // The row moves along with the finger, so the release is still over its button. It is the drag
    // that cancels the click, not a release beside the button.
    EXPECT_EQ(Journal::lines(), Names{});

    // Dragged far down: stopped at the top end.
    s.session->addScriptedEvents(parseInputScript("8 down 640 250\n9 move 640 500\n10 move 640 700\n11 up 640 700\n", "drag"));
    // The finger goes 450 px down, but only the 100 px scrolled before can be taken back, so the
    // content stops at 0.
    s.step(5);
    EXPECT_NEAR(content->anchoredPosition.y, 0, 0.01f);

    // A tap without moving still clicks the row.
    s.session->addScriptedEvents(parseInputScript("13 down 640 340\n14 up 640 340\n", "tap"));
    // The content is back at its top here, so the row lies under y 340 again.
    s.step(3);
    EXPECT_EQ(Journal::lines(), Names{"Bump"});

    // The normalised position sets the content: 0 shows its bottom end.
    scroll->setVerticalNormalizedPosition(0);
    EXPECT_NEAR(content->anchoredPosition.y, 500, 0.01f);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-4f);
    // Content that shrinks below the viewport's height is brought back to its top.
    content->sizeDelta.y = 200;
    // The limits are applied again during the frame; assigning the size does not move the content
    // by itself.
    s.step();
    EXPECT_NEAR(content->anchoredPosition.y, 0, 0.01f);
}

TEST_F(UiEvents, TheFirstEnabledEventSystemIsCurrentAndDeliversAlone) {
    FixtureSession s("UiButtons");
    SceneObject& second = s.engine().createObject("Second EventSystem");
    second.addComponent<EventSystem>();
    // With an input module of its own the second system could deliver the tap too, so a single
    // click shows that it holds back.
    second.addComponent<StandardInputModule>();
    EventSystem* first = find<EventSystem>(s.engine(), "EventSystem");
    EXPECT_EQ(EventSystem::current(), first);
    s.session->addScriptedEvents(parseInputScript("2 down 340 160\n3 up 340 160\n", "tap"));
    s.step(4);
    EXPECT_EQ(Journal::lines().size(), 3u) << "one click, not one per event system";
    anyObject(s.engine(), "EventSystem")->setActive(false);
    // The second system takes over as soon as the first one's object is inactive, without a frame
    // in between. Once both are off, current() is null, so callers have to check for that.
    EXPECT_EQ(EventSystem::current(), second.getComponent<EventSystem>());
    second.setActive(false);
    EXPECT_EQ(EventSystem::current(), nullptr);
}

} // namespace
