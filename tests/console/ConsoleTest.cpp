// The log console end to end in the first level: what a closed console shows, opening it, the
// counters, the kind filters, clearing, the stack-trace view with copy, the test keys, and a
// scene that brings no event system of its own.

#include "tests/support/Harness.h"
#include "tests/support/UiSupport.h"

#include "console/Tallyglass.h"
#include "platform/core/Clipboard.h"
#include "platform/render/RenderModule.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/ScrollView.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace {

using inv::LogType;

// A running first level with shortcuts into its console. Paths are relative to the console's own
// object, and the lookups go through the live scene on every call, so nothing found is kept
// between steps.
class ConsoleLevel : public harness::TestSession {
public:
    // Past the game services' sign-in, whose messages come a few frames after the start.
    ConsoleLevel() : harness::TestSession(harness::game("Level 1")) { step(30); }

    // Returns the first console found among the scene's objects. It throws if there is none, so a
    // test stops with a clear message rather than on a null reference.
    Tallyglass& console() {
        for (const auto& o : engine().objects())
            if (auto* t = o->getComponent<Tallyglass>()) return *t;
        throw std::runtime_error("no console in the scene");
    }
    // A wrong path throws with its name, which shows at once which part of the hierarchy a test
    // expected and didn't find.
    inv::SceneObject& at(const std::string& path) {
        inv::Transform* t = console().sceneObject().transform().find(path);
        if (!t) throw std::runtime_error("no " + path);
        return t->sceneObject();
    }
    // Calls the button directly, without a pointer event or a frame step, so a test can check the
    // effect on its next line. The assertion needs a void function and leaves only this one when
    // it fails; the test itself goes on.
    void press(const std::string& path) {
        inv::Button* b = at(path).getComponent<inv::Button>();
        ASSERT_NE(b, nullptr) << path;
        b->press();
    }
    // The path must lead to an object with a text label: at() reports a missing object, but a
    // missing component isn't checked here. The same holds for image().
    std::string text(const std::string& path) { return at(path).getComponent<inv::Text>()->text(); }
    inv::Image& image(const std::string& path) { return *at(path).getComponent<inv::Image>(); }
    const TallyglassStyle& styleOf() {
        auto asset = std::dynamic_pointer_cast<TallyglassResources>(inv::loadDataAsset("Data/Console Resources"));
        return asset->DefaultStyle;
    }
    // The clear button lies inside the panel, so it is pressed with the console open.
    void clear() {
        // The state is remembered so that the console ends up open or closed as it was found.
        // Tests about the closed console can therefore clear it first.
        const bool wasOpen = console().isOpen();
        if (!wasOpen) open();
        press("Canvas/Console/TopBar/FirstTopBar/ClearButton");
        if (!wasOpen) press("Canvas/Console/TopBar/FirstTopBar/CloseButton");
    }
    // Meant for a closed console, whose toggle button is on show. As in press(), a failed
    // assertion leaves only this function.
    void open() {
        press("Canvas/ToggleButton");
        ASSERT_TRUE(console().isOpen());
    }
    // The rows on display, in the order of their positions (top first).
    std::vector<inv::SceneObject*> rows() {
        // Inactive children are skipped, since rows that aren't in use can remain under the
        // content. The order of the children needn't be the order on screen, hence the sort: y
        // falls from top to bottom, so with rows 40 high the first is at -20 and the second at
        // -60, and the larger value comes first.
        std::vector<inv::SceneObject*> out;
        for (inv::Transform* t : at("Canvas/Console/MainContent/Viewport/Content").transform().children())
            if (t->sceneObject().activeSelf()) out.push_back(&t->sceneObject());
        std::sort(out.begin(), out.end(), [](inv::SceneObject* a, inv::SceneObject* b) {
            return a->getComponent<inv::LayoutRect>()->anchoredPosition.y > b->getComponent<inv::LayoutRect>()->anchoredPosition.y;
        });
        return out;
    }
    // "Content" here is the row's own child that holds the message, not the scroll view's content
    // the rows lie in.
    static std::string rowText(inv::SceneObject* row) {
        return row->transform().find("Content")->sceneObject().getComponent<inv::Text>()->text();
    }
    std::vector<std::string> rowTexts() {
        std::vector<std::string> out;
        for (auto* r : rows()) out.push_back(rowText(r));
        return out;
    }
    // Each entry is a frame offset, a key and whether it goes down (true) or up (false). Offsets
    // count from the current frame, so {1, {F1, true}} presses F1 in the next one. The events are
    // only queued; the caller has to step the session past the last offset.
    void pressKeys(const std::vector<std::pair<int, std::pair<inv::Key, bool>>>& events) {
        std::vector<inv::ScriptedEvent> script;
        for (const auto& [offset, key] : events)
            script.push_back({frame() + offset, key.second ? inv::ScriptedEvent::Kind::Key : inv::ScriptedEvent::Kind::KeyUp,
                              {0, 0}, key.first});
        session->addScriptedEvents(script);
    }
};

TEST(Console, ClosedItNotifiesTheLatestMessageTintedByKindAndThePressOpensIt) {
    ConsoleLevel s;
    EXPECT_TRUE(s.at("Canvas/ToggleButton").activeSelf());
    const TallyglassStyle& style = s.styleOf();
    const struct {
        LogType type;
        const char* text;
        inv::Color tint;
    } cases[] = {{LogType::Warning, "low on coins", style.WarningColor},
                 {LogType::Info, "hello", style.LogColor},
                 {LogType::Error, "broken", style.ErrorColor},
                 {LogType::Exception, "thrown", style.ErrorColor}};
    for (const auto& c : cases) {
        // No frame is stepped between the write and the checks, so the notification must be up to
        // date as soon as the write returns.
        inv::Log::write(c.type, c.text, "");
        EXPECT_TRUE(s.at("Canvas/Notification").activeSelf()) << c.text;
        EXPECT_EQ(s.text("Canvas/Notification/NotificationImage/NotificationText"), c.text);
        EXPECT_EQ(s.image("Canvas/Notification/NotificationImage").color, c.tint) << c.text;
    }
    EXPECT_TRUE(s.rows().empty()) << "closed, no rows are drawn";
    s.press("Canvas/Notification");
    EXPECT_TRUE(s.console().isOpen());
    EXPECT_FALSE(s.at("Canvas/Notification").activeSelf());
    EXPECT_FALSE(s.at("Canvas/ToggleButton").activeSelf());
    // The count is compared with the stored records, not with four, because messages from the
    // level's start may be stored as well.
    EXPECT_EQ(s.rowTexts().size(), s.console().recordCount()) << "opening draws every stored record";
    s.press("Canvas/Console/TopBar/FirstTopBar/CloseButton");
    EXPECT_FALSE(s.console().isOpen());
    EXPECT_TRUE(s.at("Canvas/ToggleButton").activeSelf());
    inv::Log::write(LogType::Info, "after closing", "");
    EXPECT_EQ(s.text("Canvas/Notification/NotificationImage/NotificationText"), "after closing");
}

TEST(Console, CountersShowNinetyNinePlusFromTheHundredth) {
    ConsoleLevel s;
    // Whatever the level logged while starting is dropped here, so the counters begin at 0 and the
    // loop's 99 messages are all they count.
    s.clear();
    const std::string counter = "Canvas/Console/TopBar/FirstTopBar/ToggleInfoButton/Counter";
    EXPECT_EQ(s.text(counter), "0");
    for (int i = 0; i < 99; ++i) inv::Log::write(LogType::Info, "tick", "");
    EXPECT_EQ(s.text(counter), "99");
    inv::Log::write(LogType::Info, "tick", "");
    // The 99th message still shows its number; the 100th is the first that changes the text to
    // "99+".
    EXPECT_EQ(s.text(counter), "99+");
    // Each kind has its own counter: one warning after a hundred infos shows "1", and the errors
    // stay at "0".
    inv::Log::write(LogType::Warning, "careful", "");
    EXPECT_EQ(s.text("Canvas/Console/TopBar/FirstTopBar/ToggleWarningButton/Counter"), "1");
    EXPECT_EQ(s.text("Canvas/Console/TopBar/FirstTopBar/ToggleErrorButton/Counter"), "0");
}

TEST(Console, EachFilterHidesAndRestoresItsRowsInArrivalOrderAndTintsItsButton) {
    ConsoleLevel s;
    s.open();
    s.clear();
    inv::Log::write(LogType::Info, "i1", "");
    inv::Log::write(LogType::Warning, "w1", "");
    inv::Log::write(LogType::Error, "e1", "");
    inv::Log::write(LogType::Info, "i2", "");
    ASSERT_EQ(s.rowTexts(), (std::vector<std::string>{"i1", "w1", "e1", "i2"}));
    const TallyglassStyle& style = s.styleOf();
    const struct {
        const char* button;
        std::vector<std::string> left;
    } cases[] = {{"ToggleInfoButton", {"w1", "e1"}}, {"ToggleWarningButton", {"i1", "e1", "i2"}},
                 {"ToggleErrorButton", {"i1", "w1", "i2"}}};
    // Each button is pressed twice, so every case starts with all three kinds shown and tests one
    // filter on its own.
    for (const auto& c : cases) {
        const std::string path = std::string("Canvas/Console/TopBar/FirstTopBar/") + c.button;
        s.press(path);
        EXPECT_EQ(s.rowTexts(), c.left) << c.button;
        EXPECT_EQ(s.image(path).color, (inv::Color{0.5f, 0.5f, 0.5f, 1})) << c.button;
        const auto rows = s.rows();
        // Colours and positions follow the place among the visible rows, not the record's number.
        // With the infos hidden, "w1" is the second record but takes the first place and the first
        // colour.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]->getComponent<inv::Image>()->color, i % 2 == 0 ? style.FirstColor : style.SecondColor);
            const auto* rect = rows[i]->getComponent<inv::LayoutRect>();
            // The position is the row's centre, measured downwards: for rows 40 high, row 0 is at
            // -20, row 1 at -60 and row 2 at -100. A gap left by a hidden row would show up here.
            EXPECT_FLOAT_EQ(rect->anchoredPosition.y, -(rect->sizeDelta.y * 0.5f + rect->sizeDelta.y * i));
        }
        s.press(path);
        EXPECT_EQ(s.rowTexts(), (std::vector<std::string>{"i1", "w1", "e1", "i2"})) << c.button;
        EXPECT_EQ(s.image(path).color, (inv::Color{1, 1, 1, 1})) << c.button;
    }
    // A hidden kind is still counted and drawn once shown again; clearing keeps the filter.
    s.press("Canvas/Console/TopBar/FirstTopBar/ToggleInfoButton");
    inv::Log::write(LogType::Info, "i3", "");
    inv::Log::write(LogType::Warning, "w2", "");
    EXPECT_EQ(s.rowTexts(), (std::vector<std::string>{"w1", "e1", "w2"}));
    // i1, i2 and i3 make three, although none of them is drawn at this point.
    EXPECT_EQ(s.console().counter(TallyglassLogType::Info), 3u);
    s.clear();
    EXPECT_TRUE(s.rowTexts().empty());
    EXPECT_EQ(s.console().recordCount(), 0u);
    // The filter is a set of bits, one for each kind shown: 6 is binary 110, so two kinds are
    // still on and the infos are off after the clear.
    EXPECT_EQ(s.console().filter(), 6u);
    EXPECT_EQ(s.text("Canvas/Console/TopBar/FirstTopBar/ToggleInfoButton/Counter"), "0");
    inv::Log::write(LogType::Info, "i4", "");
    inv::Log::write(LogType::Error, "e2", "");
    EXPECT_EQ(s.rowTexts(), (std::vector<std::string>{"e2"}));
}

TEST(Console, AStackTraceKeepsItsInnerLineFeedsInTheRowAndAllOfThemInTheViewAndCopies) {
    ConsoleLevel s;
    s.open();
    s.clear();
    // The row cuts line feeds off both ends of the trace and leaves the inner one. Only "\n"
    // counts: the second trace starts with "\r", so nothing goes at its front, and at its end the
    // line feed goes but the "\r" stays.
    inv::Log::write(LogType::Error, "boom", "\n\nat first\nat second\n");
    inv::Log::write(LogType::Warning, "crlf", "\r\nat third\r\n");
    const auto rows = s.rows();
    ASSERT_EQ(rows.size(), 2u);
    auto caster = [](inv::SceneObject* row) { return row->transform().find("Caster")->sceneObject().getComponent<inv::Text>()->text(); };
    EXPECT_EQ(caster(rows[0]), "at first\nat second");
    EXPECT_EQ(caster(rows[1]), "\r\nat third\r");
    EXPECT_EQ(rows[0]->transform().find("Icon")->sceneObject().getComponent<inv::Image>()->sprite, s.styleOf().ErrorSprite);

    rows[0]->getComponent<inv::Button>()->press();
    auto* field = s.at("Canvas/Console/StackTrace/ScrollRect/Viewport/Content/TextField").getComponent<inv::InputField>();
    EXPECT_TRUE(s.at("Canvas/Console/StackTrace").activeSelf());
    // The view shows the message, one line feed and the trace as it was logged. The three line
    // feeds after "boom" are that one and the two the trace starts with.
    EXPECT_EQ(field->text(), "boom\n\n\nat first\nat second\n");
    EXPECT_EQ(s.text("Canvas/Console/StackTrace/TopBar/Name"), "boom");
    EXPECT_EQ(s.image("Canvas/Console/StackTrace/TopBar/Icon").sprite, s.styleOf().ErrorSprite);
    const float height = s.at("Canvas/Console/StackTrace/ScrollRect/Viewport/Content").getComponent<inv::LayoutRect>()->sizeDelta.y;
    EXPECT_GT(height, 0);
    // The scrolled content takes the height the field needs for its text; if it were smaller, the
    // end of a long trace couldn't be scrolled to.
    EXPECT_FLOAT_EQ(height, field->preferredHeight());

    s.press("Canvas/Console/StackTrace/TopBar/CopyButton");
    EXPECT_EQ(inv::Clipboard::text(), "boom\n\n\nat first\nat second\n");
    EXPECT_EQ(s.session->report()["clipboard"], "boom\n\n\nat first\nat second\n") << "the headless report shows the clipboard";
}

TEST(Console, ARowOpensTheRecordItWasDrawnForHoweverManyArriveAfter) {
    ConsoleLevel s;
    s.open();
    s.clear();
    inv::Log::write(LogType::Info, "the first", "its trace");
    // The pointer is kept across the next 2000 messages, so adding rows must neither destroy this
    // row nor tie it to another record.
    inv::SceneObject* first = s.rows().front();
    for (int i = 0; i < 2000; ++i) inv::Log::write(LogType::Info, "later " + std::to_string(i), "");
    first->getComponent<inv::Button>()->press();
    EXPECT_EQ(s.text("Canvas/Console/StackTrace/TopBar/Name"), "the first");
    // Reused for another message by a redraw, the row shows only its present record.
    s.press("Canvas/Console/TopBar/FirstTopBar/ToggleInfoButton");
    inv::Log::write(LogType::Warning, "a warning", "its own trace");
    // With the infos hidden the warning has the only visible row, so the front row is the one
    // whose press is tested.
    s.rows().front()->getComponent<inv::Button>()->press();
    EXPECT_EQ(s.text("Canvas/Console/StackTrace/TopBar/Name"), "a warning");
}

TEST(Console, AMessageLoggedWhileTheLogIsDeliveredComesAfterInOrder) {
    ConsoleLevel s;
    s.clear();
    bool echoed = false;
    // This listener writes a message from inside the delivery of another. The flag limits it to
    // one echo, and it is captured by reference, so the listener is removed before the test's
    // locals go.
    const auto id = inv::Log::addListener([&](const std::string& m, const std::string&, LogType) {
        if (!echoed && m == "outer") {
            echoed = true;
            inv::Log::write(LogType::Warning, "inner", "");
        }
    });
    inv::Log::write(LogType::Info, "outer", "");
    inv::Log::removeListener(id);
    ASSERT_EQ(s.console().recordCount(), 2u) << "the inner message is delivered, once";
    // The outer message must be record 0 whichever listener hears it first. A nested write
    // delivered at once could reach the console ahead of the message that caused it.
    EXPECT_EQ(s.console().record(0).Name(), "outer");
    EXPECT_EQ(s.console().record(1).Name(), "inner");
}

TEST(Console, TheTestComponentsKeysLogInTheirOrder) {
    using inv::Key;
    // A key logs by the frames it is down or by the press alone. F4 down in frame 1 and up in
    // frame 4 logs in frames 1, 2 and 3, so three times; F1 held from 1 to 6 logs once. F5 and F6
    // in the same frame give only the exception of F5.
    const struct {
        const char* what;
        std::vector<std::pair<int, std::pair<Key, bool>>> keys;
        int frames;
        std::vector<std::pair<LogType, std::string>> logged;
    } cases[] = {
        {"F1 F2 F3 in one frame", {{1, {Key::F1, true}}, {1, {Key::F2, true}}, {1, {Key::F3, true}}}, 3,
         {{LogType::Info, "F1"}, {LogType::Warning, "F2"}, {LogType::Error, "F3"}}},
        {"F1 held logs once", {{1, {Key::F1, true}}, {6, {Key::F1, false}}}, 8, {{LogType::Info, "F1"}}},
        {"F4 held three frames", {{1, {Key::F4, true}}, {4, {Key::F4, false}}}, 6,
         {{LogType::Error, "holding F4"}, {LogType::Error, "holding F4"}, {LogType::Error, "holding F4"}}},
        {"F4 held and F5", {{1, {Key::F4, true}}, {1, {Key::F5, true}}, {2, {Key::F4, false}}}, 3,
         {{LogType::Error, "holding F4"}, {LogType::Exception, "Some message"}}},
        {"F5 and F6 in one frame", {{1, {Key::F5, true}}, {1, {Key::F6, true}}}, 3, {{LogType::Exception, "Some message"}}},
        {"F6", {{1, {Key::F6, true}}}, 3, {{LogType::Exception, "missing or destroyed"}}},
    };
    for (const auto& c : cases) {
        ConsoleLevel s;
        s.clear();
        // The history also holds what was logged before the keys, as clearing the console is a
        // separate matter. Only entries from this index on belong to the case.
        const std::size_t before = inv::Log::history().size();
        s.pressKeys(c.keys);
        s.step(c.frames);
        std::vector<inv::LogRecord> mine;
        for (std::size_t i = before; i < inv::Log::history().size(); ++i) {
            const auto& r = inv::Log::history()[i];
            // The expected messages contain a capital F or are exceptions. Another message isn't
            // compared here, but it would make the record count below differ from this list.
            if (r.message.find("F") != std::string::npos || r.type == LogType::Exception) mine.push_back(r);
        }
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(mine.size(), c.logged.size()) << c.what;
        for (std::size_t i = 0; i < mine.size(); ++i) {
            EXPECT_EQ(mine[i].type, c.logged[i].first) << c.what << " #" << i;
            EXPECT_NE(mine[i].message.find(c.logged[i].second), std::string::npos) << c.what << ": " << mine[i].message;
            if (mine[i].type == LogType::Exception) {
                EXPECT_FALSE(mine[i].stackTrace.empty()) << c.what;
            }
        }
        // The console heard them all as records; exceptions count as errors.
        EXPECT_EQ(s.console().recordCount(), mine.size()) << c.what;
    }
}

TEST(Console, ASceneWithoutAnEventSystemGainsTheDefaultOneAndItsButtonsWork) {
    harness::freshLaunch();
    harness::TempDir dir;
    inv::RunOptions o = harness::fixtureOptions(dir, "");
    // The scene is given as a file of its own in place of a resource folder, which makes it
    // possible to start one that has a console and no event system.
    o.resourceDir.clear();
    o.sceneFile = harness::fixtures() / "Scenes" / "Console Alone.json";
    inv::Session session(o);
    int named = 0;
    for (const auto& obj : session.engine().objects())
        if (obj->name() == "DefaultEventSystem") {
            ++named;
            EXPECT_NE(obj->getComponent<inv::EventSystem>(), nullptr);
            EXPECT_NE(obj->getComponent<inv::StandardInputModule>(), nullptr);
        }
    // Counted rather than just found, so a second default event system would fail the test too.
    EXPECT_EQ(named, 1);
    // A tap on the toggle button (bottom right) opens the console through that event system.
    session.stepFrames(1);
    // The button is held for two frames, down at +1 and up at +3. The five frames stepped next
    // take in both, so the press is complete when the console is checked.
    session.addScriptedEvents({{session.framesRun() + 1, inv::ScriptedEvent::Kind::Down, {1240, 690}, inv::Key::Unknown},
                               {session.framesRun() + 3, inv::ScriptedEvent::Kind::Up, {1240, 690}, inv::Key::Unknown}});
    session.stepFrames(5);
    Tallyglass* console = nullptr;
    for (const auto& obj : session.engine().objects())
        if (auto* t = obj->getComponent<Tallyglass>()) console = t;
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(console->isOpen());
    EXPECT_EQ(console->pool()->pooledObjects().size(), 301u);

    ConsoleLevel level; // brings its own event system
    // The counterpart: a scene that already has an event system must not get the default one as
    // well.
    for (const auto& obj : level.engine().objects()) EXPECT_NE(obj->name(), "DefaultEventSystem");
}

TEST(Console, TenThousandMessagesOpenAndClosedThenTheFirstRow) {
    ConsoleLevel s;
    s.clear();
    // i % 4 goes through four log kinds in turn, so the rows are a mix of infos, warnings and
    // errors.
    for (int i = 0; i < 5000; ++i) inv::Log::write(static_cast<LogType>(i % 4), "closed " + std::to_string(i), "at a\nat b\n");
    s.step(2);
    s.open();
    for (int i = 0; i < 5000; ++i) inv::Log::write(static_cast<LogType>(i % 4), "open " + std::to_string(i), "at c\n");
    s.step(2);
    // Opening has to draw the 5000 messages stored while closed, and each of the next 5000 adds
    // its row on arrival.
    ASSERT_EQ(s.rows().size(), 10000u);
    s.rows().front()->getComponent<inv::Button>()->press();
    // The top row belongs to the oldest message, one that was logged before any row was drawn for
    // it.
    EXPECT_EQ(s.text("Canvas/Console/StackTrace/TopBar/Name"), "closed 0");
    s.step(2);
}

// Every record gets its row while the console is open, so at the record cap the level holds a row
// for each beside its own objects: all of them fit the scene's limit on live objects, or rows past it
// (and the track's next floor) would fail to be made.
TEST(Console, ARowForEveryRecordAtTheCapFitsTheScene) {
    ConsoleLevel s;
    const inv::SceneObject* row = s.console().pool()->Template();
    ASSERT_NE(row, nullptr);
    // Counts the objects of one row by walking the template's tree with a stack of its own: each
    // transform taken off counts as one and puts its children on.
    std::size_t perRow = 0;
    std::vector<const inv::Transform*> stack{&row->transform()};
    while (!stack.empty()) {
        const inv::Transform* t = stack.back();
        stack.pop_back();
        ++perRow;
        for (const inv::Transform* c : t->children()) stack.push_back(c);
    }
    // A lower bound for the count, as a template that had lost its children would make the limit
    // below easy to meet and the test worthless.
    EXPECT_GE(perRow, 4u) << "a row, its icon, its text and its trace";
    // A long run's track and pools stay within a few thousand objects.
    const std::size_t level = s.engine().objects().size() + 10000;
    EXPECT_LE(Tallyglass::kRecordLimit * perRow + level, inv::Engine::kMaxLiveObjects);
}

TEST(Console, TheRecordListDropsItsOldestTenthPastTheLimit) {
    ConsoleLevel s;
    s.clear();
    // The list is filled to exactly the limit with infos and warnings in turn, so the records that
    // drop out later are of both kinds.
    for (std::size_t i = 0; i < Tallyglass::kRecordLimit; ++i) inv::Log::write(i % 2 ? LogType::Warning : LogType::Info, "m", "");
    EXPECT_EQ(s.console().recordCount(), Tallyglass::kRecordLimit) << "below the limit nothing goes";
    inv::Log::write(LogType::Error, "one more", "");
    // The message past the limit first pushes out a tenth and is then added. With a limit of 1000
    // the 1001st message would leave 1000 - 100 + 1 = 901 records.
    EXPECT_EQ(s.console().recordCount(), Tallyglass::kRecordLimit - Tallyglass::kRecordLimit / 10 + 1);
    // The counters have to go down with the dropped records; if they counted every message ever
    // heard, their sum would be larger than the list.
    EXPECT_EQ(s.console().counter(TallyglassLogType::Info) + s.console().counter(TallyglassLogType::Warning) +
                  s.console().counter(TallyglassLogType::Error),
              s.console().recordCount());
    EXPECT_EQ(s.console().record(s.console().recordCount() - 1).Name(), "one more");
    // The log's history outlives the session, so the many messages of this test are removed before
    // another test reads it.
    inv::Log::clearHistory();
}

} // namespace

// ---- at any size ----

namespace {

// The child must exist and carry a text label; neither is checked. "Content" is the row's message
// and "Caster" its trace.
inv::Text& labelOf(inv::SceneObject* row, const char* child) {
    return *row->transform().find(child)->sceneObject().getComponent<inv::Text>();
}

// Strict comparisons, so rectangles that only touch don't overlap: one from y 0 to 10 and one from
// 10 to 20 fail at 10 < 10.
bool overlaps(const inv::Rect& a, const inv::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// A long message made of words, as a long text arrives.
std::string words(std::size_t bytes) {
    static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
    std::string out;
    // Whole words are added until the size is reached or passed, then the end is cut to the exact
    // length, perhaps inside a word: words(8) builds "lorem ipsum " and returns "lorem ip".
    for (std::size_t i = 0; out.size() < bytes; ++i) out += std::string(kWords[i % 8]) + " ";
    out.resize(bytes);
    return out;
}

} // namespace

TEST(Console, OnlyTheRowsInViewHoldLabelTexturesAndEachShowsOneWholeTraceLine) {
    ConsoleLevel s;
    s.open();
    s.clear();
    for (int i = 0; i < 2000; ++i) inv::Log::write(LogType::Info, "row " + std::to_string(i), "at first line\nat second line\n");
    auto* scroll = s.at("Canvas/Console/MainContent").getComponent<inv::ScrollView>();
    const inv::Rect view = s.at("Canvas/Console/MainContent/Viewport").getComponent<inv::LayoutRect>()->screenRect();
    // Both ends of the list and its middle. After each jump the rows that went out of view must
    // have let go of their textures, not just the new ones have made theirs.
    for (float position : {0.0f, 1.0f, 0.5f}) {
        scroll->setVerticalNormalizedPosition(position);
        s.step(2);
        const auto rows = s.rows();
        ASSERT_EQ(rows.size(), 2000u);
        std::size_t holding = 0, fullyInView = 0;
        for (inv::SceneObject* row : rows) {
            const inv::Rect r = row->getComponent<inv::LayoutRect>()->screenRect();
            const bool textured = labelOf(row, "Content").textureBytes() > 0 || labelOf(row, "Caster").textureBytes() > 0;
            // The flag adds 1 or 0. Either label holding a texture counts the row once.
            holding += textured;
            if (r.y >= view.y && r.y + r.height <= view.y + view.height) {
                ++fullyInView;
                EXPECT_TRUE(textured) << ConsoleLevel::rowText(row) << " is in view at " << position;
                // One line of the two-line trace, whole: the trace label's picture is no taller than its box.
                inv::Text& caster = labelOf(row, "Caster");
                ASSERT_NE(caster.texture(), nullptr);
                EXPECT_LE(caster.texture()->height(), caster.getComponent<inv::LayoutRect>()->rect().height) << ConsoleLevel::rowText(row);
            }
            if (textured) {
                EXPECT_TRUE(overlaps(r, view)) << ConsoleLevel::rowText(row) << " holds a texture out of view at " << position;
            }
        }
        // At least five rows must be wholly in view, or the checks inside the loop would have had
        // nothing much to look at.
        EXPECT_GE(fullyInView, 5u);
        // The two extra rows are those cut by the upper and the lower edge of the viewport. They
        // are partly visible and need their textures, but aren't counted as fully in view.
        EXPECT_LE(holding, fullyInView + 2) << "at " << position;
    }
    // Given back, a row keeps no texture.
    s.clear();
    s.step(1);
    for (const auto& ref : s.console().pool()->pooledObjects())
        if (inv::SceneObject* row = ref.get()) {
            EXPECT_EQ(labelOf(row, "Content").textureBytes(), 0u);
            EXPECT_EQ(labelOf(row, "Caster").textureBytes(), 0u);
        }
}

TEST(Console, AHiddenKindsFilterButtonLooksDifferentFromAShownOne) {
    ConsoleLevel s;
    s.open();
    s.step(2);
    // The drawn frame's pixels inside the button, as a screenshot of it shows them.
    auto pixelsOf = [&](const std::string& path) {
        const inv::Rect r = s.at(path).getComponent<inv::LayoutRect>()->screenRect();
        int w = 0, h = 0;
        const std::vector<std::uint8_t>& frame = inv::RenderModule::current()->rasterise(w, h);
        std::vector<std::uint8_t> out;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
                for (int k = 0; k < 4; ++k) out.push_back(frame[(static_cast<std::size_t>(y) * w + x) * 4 + k]);
        return out;
    };
    for (const char* button : {"ToggleInfoButton", "ToggleWarningButton", "ToggleErrorButton"}) {
        const std::string path = std::string("Canvas/Console/TopBar/FirstTopBar/") + button;
        const auto shown = pixelsOf(path);
        s.press(path);
        s.step(2);
        const auto hidden = pixelsOf(path);
        EXPECT_NE(shown, hidden) << button << ": hidden looks as shown";
        s.press(path);
        s.step(2);
        // The comparison is exact to the byte, so a tint that came back only nearly the same would
        // fail.
        EXPECT_EQ(pixelsOf(path), shown) << button << ": shown again, it looks as it did";
    }
}

TEST(Console, ALongMessageStaysInsideTheNotificationAndCostsWhatTheBoxShows) {
    ConsoleLevel s;
    // 1 << 20 is 1,048,576 bytes, far more than two lines can show.
    const std::string message = words(1 << 20);
    inv::Log::warning(message);
    s.step(1);
    inv::Text* label = s.at("Canvas/Notification/NotificationImage/NotificationText").getComponent<inv::Text>();
    // The label keeps the whole message; only the part it lays out is limited.
    ASSERT_EQ(label->text(), message);
    EXPECT_LT(label->laidOutBytes(), 4096u) << "the two lines in the box are laid out, not the megabyte";
    ui_support::RecordingQueue q;
    inv::ui::drawCanvases(q);
    // The label's texture is asked for after the canvases are drawn, and its pointer then picks
    // the label's quads out of everything recorded.
    const inv::Texture* t = label->texture();
    ASSERT_NE(t, nullptr);
    const inv::Rect box = s.at("Canvas/Notification/NotificationImage").getComponent<inv::LayoutRect>()->screenRect();
    // Set once a quad with this texture is found. Without it the test would pass if the label
    // weren't drawn at all.
    bool drawn = false;
    for (const auto& e : q.screen) {
        if (e.quad.texture != t) continue;
        drawn = true;
        const inv::Rect b = ui_support::boundsOf(e.quad);
        EXPECT_GE(b.x, box.x);
        EXPECT_GE(b.y, box.y);
        EXPECT_LE(b.x + b.width, box.x + box.width);
        EXPECT_LE(b.y + b.height, box.y + box.height);
    }
    EXPECT_TRUE(drawn);
}

TEST(Console, ATenMegabyteStoredColourCostsOneOrdinaryFrame) {
    harness::Options o = harness::game("Level 1");
    // The value is put into the store through the preset, ahead of the level's first steps: ten
    // million digits in a colour's brackets, 10,000,006 characters in all.
    o.preset = [](inv::PreferenceStore& store) { store.setString("Color", "RGBA(" + std::string(10'000'000, '7') + ")"); };
    harness::TestSession s(o);
    // Whatever text of it reaches a label (the runner's warning reaches the notification), every label
    // lays out and holds only what its box shows.
    for (int frame = 0; frame < 3; ++frame) {
        s.step(1);
        for (const auto& obj : s.engine().objects())
            for (inv::Text* t : obj->getComponents<inv::Text>()) {
                EXPECT_LT(t->laidOutBytes(), 65536u) << obj->name() << " holds " << t->text().size() << " bytes";
                // 1280 * 720 * 4 is 3,686,400 bytes, one full screen at four bytes a pixel. No
                // single label may hold more than that.
                EXPECT_LE(t->textureBytes(), 1280u * 720u * 4u) << obj->name();
            }
    }
}

TEST(Console, WithoutARowTemplateItSaysSoOnceAndOpeningDoesNothingMore) {
    harness::freshLaunch();
    harness::TempDir dir;
    std::ifstream prefab(inv::resourceRoot() / "Prefabs" / "Console.json");
    nlohmann::json console = nlohmann::json::parse(prefab);
    // The console must be the first component in the prefab. Erasing a key that isn't there does
    // nothing, so if the field moved, the scene would keep its template and the checks below would
    // fail.
    console["components"][0]["fields"].erase("_logTemplate");
    const auto file = dir / "Console Without Rows.json";
    // In these braces a list made only of pairs that start with a string becomes a JSON object,
    // and other lists become arrays, so "objects" is an array of the backdrop and the console. The
    // stream closes with the statement, before the session reads the file.
    std::ofstream(file) << nlohmann::json{{"name", "Console Without Rows"}, {"objects", {{{"name", "Backdrop"}}, console}}}.dump();
    inv::RunOptions o = harness::fixtureOptions(dir, "");
    o.resourceDir.clear();
    o.sceneFile = file;
    inv::Session session(o);
    session.stepFrames(2);
    Tallyglass* found = nullptr;
    for (const auto& obj : session.engine().objects())
        if (auto* t = obj->getComponent<Tallyglass>()) found = t;
    ASSERT_NE(found, nullptr);
    Tallyglass& c = *found;
    // Unlike the helper of the same name in ConsoleLevel, this one doesn't check the path, so each
    // path used must exist in the prefab.
    auto at = [&](const std::string& path) -> inv::SceneObject& { return c.sceneObject().transform().find(path)->sceneObject(); };
    // A tap on the button, a press of it and of the notification: the console stays closed.
    session.addScriptedEvents({{session.framesRun() + 1, inv::ScriptedEvent::Kind::Down, {1240, 690}, inv::Key::Unknown},
                               {session.framesRun() + 3, inv::ScriptedEvent::Kind::Up, {1240, 690}, inv::Key::Unknown}});
    session.stepFrames(5);
    at("Canvas/ToggleButton").getComponent<inv::Button>()->press();
    inv::Log::write(LogType::Warning, "still heard", "");
    at("Canvas/Notification").getComponent<inv::Button>()->press();
    session.stepFrames(2);
    EXPECT_FALSE(c.isOpen());
    // The one record is the warning written above; the error about the template isn't among the
    // records.
    EXPECT_EQ(c.recordCount(), 1u) << "messages are still kept";
    EXPECT_EQ(at("Canvas/Notification/NotificationImage/NotificationText").getComponent<inv::Text>()->text(), "still heard");
    const std::string errors = harness::errorsInLog();
    // Each error in the log takes one line, so one line feed means one error, even after a tap and
    // two presses that each tried to open the console.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("row template"), std::string::npos) << errors;
}
