// The game's main menu end to end in the headless runner: level select and its lock, the lock
// hint, the update notice, the skin shop, the colour screen, the sound switches and the texts.
// Screen points are those of resources/Scenes/Main Menu.json on the 1280x720 logical screen.

#include "frontend/LevelButton.h"
#include "platform/audio/AudioModule.h"
#include "platform/core/Prefs.h"
#include "platform/core/Time.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/core/Log.h"
#include "platform/services/DeviceFacts.h"
#include "platform/services/RemoteSettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ColorPicker.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "run/ColorText.h"

#include "tests/support/Harness.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <chrono>
#include <regex>
#include <thread>

using namespace inv;

namespace {

const Vec2 kLevel1{490, 301}, kLevel2{790, 301}, kPlay{640, 451};
const Vec2 kShop{340, 552}, kColors{490, 552}, kMusic{790, 552}, kSound{940, 552};
const Vec2 kBack{640, 585}, kColorsBack{640, 596};
const Vec2 kUpdate{520, 460}, kClose{760, 460};
// Four skins to a row, counted from 0. Index 6 is column 2 of row 1: x = 530 + 300 = 830, y = 233
// + 185 = 418. The row comes from an integer division, done before the cast, so it stays whole.
Vec2 skinAt(int index) { return {530.0f + 150.0f * static_cast<float>(index % 4), 233.0f + 185.0f * static_cast<float>(index / 4)}; }
// The saturation/value box spans x 300..740 and y 130..430 on the screen.
Vec2 boxPoint(float x, float y) { return {300 + 440 * x, 430 - 300 * y}; }

// What the store and the settings hold before a session starts. A balance or best score of -1
// leaves its key out, while 0 is written, so a new player and a player with nothing can be told
// apart.
struct Menu {
    Menu(int best = -1, int coinBalance = -1, float remote = 0)
        : bestScore(best), coins(coinBalance), remoteVersion(remote) {}
    int bestScore = -1; // -1: nothing stored
    int coins = -1;
    float remoteVersion = 0;
    std::string lang;
    std::vector<std::pair<std::string, std::string>> extraSettings;
    // Runs last in the preset, so it can add keys or overwrite the two written before it.
    std::function<void(PreferenceStore&)> more;

    harness::Options options() const {
        harness::Options o = harness::game("Main Menu");
        o.lang = lang;
        // Written without the C library, whose numeric locale a test may have changed.
        char number[32];
        // to_chars gives the shortest text that reads back as the same float, so 1.3f becomes
        // "1.3" and not a longer run of digits. If it fails, the range is empty and so is the
        // setting.
        auto [end, ec] = std::to_chars(number, number + sizeof number, remoteVersion);
        o.settings = {{"remote.Version", std::string(number, ec == std::errc() ? end : number)}};
        for (const auto& kv : extraSettings) o.settings.push_back(kv);
        // The preset travels inside the returned options, so it captures copies and not this Menu,
        // which is often a temporary.
        const int best = bestScore, c = coins;
        const auto extra = more;
        o.preset = [best, c, extra](PreferenceStore& store) {
            if (best >= 0) store.setInt("Best Score", best);
            if (c >= 0) store.setInt("Coins", c);
            if (extra) extra(store);
        };
        return o;
    }
};

// One session on the menu, with the first frames run so every start handler has run.
struct MenuSession : harness::TestSession {
    explicit MenuSession(const Menu& m) : harness::TestSession(m.options()) { step(2); }
    // A tap is spread over several frames, pressed in the first and released in the third, so the
    // default of four frames sees the click handled.
    void press(Vec2 at, int settle = 4) {
        tap(at);
        step(settle);
    }
    // The named object must exist and carry a Button, since both are dereferenced here.
    Button& button(const std::string& name) { return *anyObject(name)->getComponent<Button>(); }
    // Adds up the logged plays of one clip. The log keeps growing, so a test interested in one
    // press compares with a count taken before it.
    int plays(const std::string& clip) {
        int n = 0;
        for (const AudioPlay& p : engine().module<AudioModule>()->plays()) n += p.clip == clip;
        return n;
    }
    float hintAlpha() { return anyObject("Lock Hint")->getComponent<CanvasGroup>()->alpha; }
};

// Switches the numeric locale of the whole process for as long as the object lives, then puts the
// old one back, also when a test returns early.
class NumericLocale {
public:
    // The old name is copied into a string because a later setlocale call may overwrite the buffer
    // that the query returns.
    explicit NumericLocale(const char* name) : old_(std::setlocale(LC_NUMERIC, nullptr)) {
        // setlocale returns null and changes nothing when the locale is not installed; ok() lets
        // the test skip itself then.
        ok_ = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, old_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

TEST(LevelSelect, LockedBelow500UnlockedFrom500) {
    struct Case {
        int best;
        bool unlocked;
    };
    for (const Case c : {Case{-1, false}, Case{499, false}, Case{500, true}}) {
        SCOPED_TRACE("best score " + std::to_string(c.best));
        MenuSession s{Menu{c.best}};
        // The locked colour is read from the component, so the test follows the scene's value.
        const Color locked = s.anyObject("Level 2 Button")->getComponent<LevelButton>()->disabledColor;
        const Color first = s.button("Level 2 Button").colors().normalColor;
        for (const char* padlock : {"Level 1 Lock", "Level 2 Lock"})
            EXPECT_EQ(s.anyObject(padlock)->activeInHierarchy(), !c.unlocked) << padlock << ": shown only while locked";
        // Unlocked: its own dimmed colour, already on its way to white.
        if (c.unlocked) {
            // 0xB4 / 255 is about 0.706. After the first two frames the red must have left that
            // dimmed start but still be under 0.8, which shows a pulse that has just begun.
            EXPECT_TRUE(first.r > 0xB4 / 255.0f && first.r < 0.8f) << first.r;
        } else {
            EXPECT_EQ(first, locked);
        }
        s.step(20); // a third of the first half of the pulse
        const Color later = s.button("Level 2 Button").colors().normalColor;
        if (c.unlocked) {
            EXPECT_GT(later.r, first.r + 0.1f) << "an unlocked level pulses";
        } else {
            EXPECT_EQ(later, locked) << "a locked level does not pulse";
        }

        // The press comes after the colour checks because on an unlocked button it loads another
        // scene, and the menu's buttons go with the old one.
        s.press(kLevel2);
        if (c.unlocked) {
            EXPECT_EQ(s.engine().activeSceneName(), "Level 2");
            EXPECT_EQ(s.plays("Click"), 1);
        } else {
            EXPECT_EQ(s.engine().activeSceneName(), "Main Menu");
            EXPECT_TRUE(s.anyObject("Lock Hint")->activeSelf()) << "the lock hint shows";
            EXPECT_EQ(s.plays("Click"), 0);
        }
        EXPECT_EQ(harness::errorsInLog(), "");
    }
}

TEST(LevelSelect, EachLevelButtonLoadsItsOwnTrack) {
    // A best score of 500 opens both buttons, so the two differ just in the scene they load.
    for (const auto& [at, scene] : {std::pair{kLevel1, "Level 1"}, std::pair{kLevel2, "Level 2"}}) {
        MenuSession s{Menu{500}};
        s.press(at);
        ASSERT_EQ(s.engine().activeSceneName(), scene);
        s.step(2);
        // The second level draws from templates of its own.
        EXPECT_EQ(s.anyObject("Level 2 Segment 1 (Clone)") != nullptr, std::string(scene) == "Level 2");
        // Together with the check above this looks both ways: a level that built the other one's
        // segments as well as its own would fail.
        EXPECT_EQ(s.anyObject("Segment 1 (Clone)") != nullptr, std::string(scene) == "Level 1");
    }
}

TEST(LevelSelect, APlayerWithNoBestScoreYetPlaysTheFirstLevelFromThePlayButton) {
    // Every level button waits for a best score of 500, which only playing can give.
    for (const int best : {-1, 0, 499, 500}) {
        SCOPED_TRACE("best score " + std::to_string(best));
        MenuSession s{Menu{best}};
        // Counting first makes the later check measure this press alone.
        const int clicks = s.plays("Click");
        s.press(kPlay);
        EXPECT_EQ(s.engine().activeSceneName(), "Level 1");
        EXPECT_EQ(s.plays("Click"), clicks + 1) << "the click plays after the load is asked";
        s.step(2);
        EXPECT_NE(s.anyObject("Segment 1 (Clone)"), nullptr);
    }
}

TEST(LockHint, FadesOutOverTwoSecondsAndStandsStillAtTimeScaleZero) {
    {
        MenuSession s{Menu{0}};
        EXPECT_FALSE(s.anyObject("Lock Hint")->activeSelf()) << "hidden from the start";
        s.tap(kLevel1);
        s.step(3); // pressed in frame 1, released in frame 3
        ASSERT_TRUE(s.anyObject("Lock Hint")->activeSelf());
        EXPECT_GT(s.hintAlpha(), 0.9f);
        // At 60 frames a second this is one second of the two. The 50 frames below bring it to
        // about 1.8 s, still showing, and the next 20 to about 2.2 s, hidden. Had the second click
        // restarted the fade, the hint would still be up at that point.
        s.step(60);
        EXPECT_GT(s.hintAlpha(), 0.05f);
        EXPECT_LT(s.hintAlpha(), 0.9f);
        s.tap(kLevel1); // a second click while it fades changes nothing
        s.step(50);
        EXPECT_TRUE(s.anyObject("Lock Hint")->activeSelf());
        s.step(20);
        EXPECT_FALSE(s.anyObject("Lock Hint")->activeSelf()) << "hidden once the 2 s fade ends";
        s.press(kLevel1);
        EXPECT_GT(s.hintAlpha(), 0.9f) << "the next click starts again at full opacity";
    }
    {
        MenuSession s{Menu{0}};
        s.press(kLevel1, 3);
        s.step(30);
        const float alpha = s.hintAlpha();
        // The time scale is shared by the whole process, so it is set back to 1 at the end of the
        // block; otherwise later tests could start frozen.
        Time::setTimeScale(0);
        // Five seconds' worth of frames, far more than the fade needs, so an unchanged alpha means
        // it follows scaled time.
        s.step(300);
        EXPECT_EQ(s.hintAlpha(), alpha);
        EXPECT_TRUE(s.anyObject("Lock Hint")->activeSelf());
        Time::setTimeScale(1);
    }
}

TEST(UpdateNotice, ShownOnlyWhenAHigherVersionIsPublished) {
    struct Case {
        float remote;
        bool shown;
    };
    // The running game is version 1, so 1.0 is the edge: an equal version brings no notice, and
    // neither does 0.
    for (const Case c : {Case{1.3f, true}, Case{1.0f, false}, Case{0.5f, false}, Case{0, false}}) {
        SCOPED_TRACE("published " + std::to_string(c.remote));
        MenuSession s{Menu{500, -1, c.remote}};
        // anyObject also finds inactive objects, as the lock hint's checks rely on. Null therefore
        // means the notice is gone, not just hidden.
        ASSERT_EQ(s.anyObject("Update Notice") != nullptr, c.shown);
        if (c.shown) {
            EXPECT_EQ(s.label("Update Description")->text(), "You have version 1, you can update to 1.3");
        }
        EXPECT_EQ(harness::errorsInLog(), "");
    }
}

TEST(UpdateNotice, ScalesInOverHalfASecondUnlessALockedLevelEndsItAtOnce) {
    {
        // A best score of 500 keeps both levels unlocked, so no locked button cuts the scale-in
        // short.
        MenuSession s{Menu{500, -1, 2}};
        Transform* dialog = &s.anyObject("Update Dialog")->transform();
        EXPECT_LT(dialog->localScale().x, 0.9f) << "still scaling in";
        // 30 frames are the half second of the scale-in, on top of the two that the session has
        // already run.
        s.step(30);
        EXPECT_FLOAT_EQ(dialog->localScale().x, 1.0f);
    }
    {
        // With a best score of 0 the level buttons are locked, and their start finishes all
        // running tweens, the dialog's among them.
        MenuSession s{Menu{0, -1, 2}};
        EXPECT_FLOAT_EQ(s.anyObject("Update Dialog")->transform().localScale().x, 1.0f)
            << "the locked buttons' kill-all completed the scale-in";
    }
}

TEST(UpdateNotice, UpdateOpensTheStorePageAndGoesCloseScalesOut) {
    {
        MenuSession s{Menu{0, -1, 2}};
        s.press(kUpdate);
        EXPECT_EQ(s.anyObject("Update Notice"), nullptr);
        // Comparing the whole list also proves that the page was opened once and nothing else was.
        EXPECT_EQ(DeviceFacts::openedUrls(), std::vector<std::string>{"market://details?id=com.invertia.game"});
    }
    {
        MenuSession s{Menu{0, -1, 2}};
        s.press(kClose, 3);
        // With the 3 frames of the press this is 18, short of the 30 that the scale-out takes. The
        // 25 after it pass that mark, and the notice must then be destroyed.
        s.step(15);
        EXPECT_NE(s.anyObject("Update Notice"), nullptr) << "still scaling out";
        s.step(25);
        EXPECT_EQ(s.anyObject("Update Notice"), nullptr);
        EXPECT_TRUE(DeviceFacts::openedUrls().empty());
    }
}

TEST(UpdateNotice, ANoticeThatCannotBeBuiltIsRemoved) {
    Menu m{500, -1, 3};
    // Text with two dots is not one number, so the notice cannot compare it with the published 3.
    m.extraSettings = {{"device.applicationVersion", "1.2.3"}};
    MenuSession s{m};
    EXPECT_EQ(s.anyObject("Update Notice"), nullptr) << "not left live and invisible";
    // An error is expected here, and it must name the text that could not be read.
    EXPECT_NE(harness::errorsInLog().find("1.2.3"), std::string::npos) << harness::errorsInLog();
    EXPECT_EQ(s.engine().activeSceneName(), "Main Menu");
}

TEST(Shop, BuysAtTheExactPriceAndRefusesOneCoinShort) {
    struct Case {
        int coins;
        bool bought;
    };
    // The price is 25. A balance of 25 buys and leaves 0, 24 is refused and stays 24, and 40
    // leaves 15.
    for (const Case c : {Case{25, true}, Case{24, false}, Case{40, true}}) {
        SCOPED_TRACE("coins " + std::to_string(c.coins));
        MenuSession s{Menu{0, c.coins}};
        s.press(kShop);
        ASSERT_TRUE(s.anyObject("Shop Panel")->activeInHierarchy());
        EXPECT_EQ(s.label("Circle Label")->text(), "Price: 25");
        s.press(skinAt(1));
        EXPECT_EQ(Prefs::getInt("Coins"), c.bought ? c.coins - 25 : c.coins);
        // Ownership is an integer stored under the skin's own name, while "Sprite" holds the name
        // of the skin being worn. A refused purchase must touch neither.
        EXPECT_EQ(Prefs::getInt("Circle", 0), c.bought ? 1 : 0);
        EXPECT_EQ(Prefs::getString("Sprite", ""), c.bought ? "Circle" : "");
        EXPECT_EQ(s.label("Circle Label")->text(), c.bought ? "Circle" : "Price: 25");
        // One of the two sounds plays once and the other not at all, whichever way the purchase
        // goes.
        EXPECT_EQ(s.plays("success"), c.bought ? 1 : 0);
        EXPECT_EQ(s.plays("failed"), c.bought ? 0 : 1);
        EXPECT_EQ(s.anyObject("Skin Preview")->getComponent<Image>()->sprite->name(), c.bought ? "Circle" : "Square");
        EXPECT_EQ(s.label("Coins Text")->text(), "Coins: " + std::to_string(c.bought ? c.coins - 25 : c.coins));
        EXPECT_EQ(s.anyObject("Purchase Effect (Clone)") != nullptr, c.bought);
        EXPECT_EQ(harness::errorsInLog(), "");
    }
}

TEST(Shop, TheFreeSkinIsOwnedAndAnOwnedSkinIsOnlySelected) {
    Menu m{0, 10};
    // Diamond is owned and worn before the menu opens, so the preview has to come from the store
    // and not from the scene's own picture.
    m.more = [](PreferenceStore& store) {
        store.setInt("Diamond", 1);
        store.setString("Sprite", "Diamond");
    };
    MenuSession s{m};
    s.press(kShop);
    EXPECT_EQ(Prefs::getInt("Square", 0), 1) << "the free skin is owned from its button's start";
    EXPECT_EQ(s.label("Square Label")->text(), "Square");
    EXPECT_EQ(s.label("Diamond Label")->text(), "Diamond");
    EXPECT_EQ(s.anyObject("Skin Preview")->getComponent<Image>()->sprite->name(), "Diamond") << "the stored skin";
    s.press(skinAt(0));
    EXPECT_EQ(Prefs::getString("Sprite", ""), "Square");
    EXPECT_EQ(Prefs::getInt("Coins"), 10);
    // Selecting an owned skin plays neither purchase sound, and the balance of 10 stays as it was.
    EXPECT_EQ(s.plays("success") + s.plays("failed"), 0);
    EXPECT_EQ(s.anyObject("Skin Preview")->getComponent<Image>()->sprite->name(), "Square");
    EXPECT_EQ(s.anyObject("Purchase Effect (Clone)"), nullptr);
}

TEST(Shop, TheBoughtSkinIsWornInTheNextRun) {
    // 300 coins are exactly the price of the Heart, and a best score of 500 opens the first level
    // for the run that follows.
    MenuSession s{Menu{500, 300}};
    s.press(kShop);
    s.press(skinAt(6)); // Heart, 300 coins
    ASSERT_EQ(Prefs::getString("Sprite", ""), "Heart");
    EXPECT_EQ(Prefs::getInt("Coins"), 0);
    s.press(kBack);
    s.press(kLevel1);
    ASSERT_EQ(s.engine().activeSceneName(), "Level 1");
    s.step(2);
    EXPECT_EQ(s.anyObject("Runner")->getComponent<SpriteRenderer>()->sprite->name(), "Heart");
}

TEST(ColorScreen, StoresPointsUnderACommaLocale) {
    // This locale writes a decimal comma, so text formatted through the C library would come out
    // as "0,50".
    NumericLocale de("de_DE.UTF-8");
    if (!de.ok()) GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup.sh makes one)";
    MenuSession s{Menu{0}};
    s.press(kColors);
    ASSERT_TRUE(s.anyObject("Color Panel")->activeInHierarchy());
    // Half across and a quarter up is the screen point (520, 355): 300 + 220 and 430 - 75.
    s.press(boxPoint(0.5f, 0.25f));
    EXPECT_EQ(Prefs::getString("Box Value", ""), "(0.50, 0.25)");
    const std::string color = Prefs::getString("Color", "");
    EXPECT_TRUE(std::regex_match(color, std::regex(R"(RGBA\(\d\.\d{3}, \d\.\d{3}, \d\.\d{3}, 1\.000\))"))) << color;
    // Hue 0 (red) at half saturation and a quarter value.
    EXPECT_EQ(color, "RGBA(0.250, 0.125, 0.125, 1.000)");
    // Exact comparison holds because 0.25 and 0.125 have exact float values. Green and blue are
    // 0.25 * (1 - 0.5) = 0.125.
    EXPECT_EQ(s.anyObject("Color Preview")->getComponent<Image>()->color, (Color{0.25f, 0.125f, 0.125f, 1}));
}

TEST(ColorScreen, PutsTheBoxAndTheHueBackFromTheStore) {
    struct Case {
        const char* boxValue; // null: none stored
        float hue;            // < 0: none stored
        Vec2 box;
        float hueSlider;
    };
    const Case cases[] = {
        {"(0.50, 0.25)", 0.6f, {0.5f, 0.25f}, 0.6f},
        {"(-0.3, 0.2)", -1, {0.3f, 0.2f}, 0},    // the minus sign is dropped with the other characters
        {"(1.7, 0.5)", 1.5f, {1, 0.5f}, 1},      // outside the range: the nearest edge
        {"(0.5)", -1, {0, 1}, 0},                // one number: the box keeps its scene place
        {nullptr, -1, {0, 1}, 0},                // first visit
    };
    // The stored text is read leniently: two numbers place the box, each held to 0..1, and
    // anything less leaves it alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boxValue ? c.boxValue : "nothing stored");
        Menu m{0};
        m.more = [c](PreferenceStore& store) {
            if (c.boxValue) store.setString("Box Value", c.boxValue);
            if (c.hue >= 0) store.setFloat("Hue", c.hue);
        };
        MenuSession s{m};
        s.press(kColors);
        auto* box = s.anyObject("SV Box")->getComponent<BoxSlider>();
        EXPECT_NEAR(box->positionX(), c.box.x, 1e-5f);
        EXPECT_NEAR(box->positionY(), c.box.y, 1e-5f);
        EXPECT_NEAR(s.anyObject("Hue Slider")->getComponent<Slider>()->normalizedValue(), c.hueSlider, 1e-5f);
        // Opening the screen must already write the matching colour, without a touch. On a first
        // visit hue 0, saturation 0 and value 1 give white.
        const Color expected = colorFromHsv(c.hueSlider, c.box.x, c.box.y);
        EXPECT_EQ(Prefs::getString("Color", ""), formatColorText(expected));
    }
}

TEST(SoundSwitches, AreKeptForTheNextLaunch) {
    {
        MenuSession s{Menu{0}};
        s.press(kMusic);
        s.press(kSound);
        // The fallback of 1 differs from the expected -80, so a key that was never written fails
        // the check.
        EXPECT_EQ(Prefs::getFloat("MusicVolume", 1), -80.0f);
        EXPECT_EQ(Prefs::getFloat("SFXVolume", 1), -80.0f);
    }
    // The second session does not inherit the first one's store. The preset writes the same two
    // values that the first session was seen to leave.
    Menu next{0};
    next.more = [](PreferenceStore& store) {
        store.setFloat("MusicVolume", -80);
        store.setFloat("SFXVolume", -80);
    };
    MenuSession s{next};
    EXPECT_FALSE(s.anyObject("Music Toggle Icon")->activeSelf());
    EXPECT_TRUE(s.anyObject("Music Off Text")->activeSelf());
    EXPECT_FALSE(s.anyObject("Sound Toggle Icon")->activeSelf());
    EXPECT_TRUE(s.anyObject("Sound Off Text")->activeSelf());
    float v = 0;
    // The mixer is asked too, since the icons alone would not show that the music is really off.
    ASSERT_TRUE(AudioMixer::getFloat("MusicVolume", v));
    EXPECT_EQ(v, -80.0f);
}

TEST(MenuTexts, SpanishDevice) {
    Menu m{0, 5, 2};
    m.lang = "es";
    MenuSession s{m};
    EXPECT_EQ(s.label("Levels Text")->text(), "Niveles");
    EXPECT_EQ(s.label("Shop Title")->text(), "Seleccionar Personaje");
    EXPECT_EQ(s.label("Music Text")->text(), "Musica");
    EXPECT_EQ(s.label("Coins Text")->text(), "Monedas: 5");
    EXPECT_EQ(s.label("Back Text")->text(), "Atras");
    EXPECT_EQ(s.label("Update Title")->text(), "\u00a1Nueva Actualizacion!");
    EXPECT_EQ(s.label("Update Description")->text(), "Tu tienes version 1, puedes actualizar a 2");
    // The notice has to be gone before the level button is tapped, and its scale-out takes half a
    // second, or 30 frames.
    s.press(kClose);
    s.step(40);
    s.press(kLevel1);
    EXPECT_EQ(s.label("Lock Hint Text")->text(), "Mejor puntuacion de 500 para abrir los niveles");
    s.press(kShop);
    EXPECT_EQ(s.label("Circle Label")->text(), "Precio: 25");
}

TEST(MenuTexts, TheLockHintSaysWhatUnlocksTheLevelsInTheDevicesLanguage) {
    // German has no table of its own, so it must read the same as English.
    for (const auto& [lang, text] : {std::pair{"en", "Reach a best score of 500 to unlock the levels"},
                                     std::pair{"es", "Mejor puntuacion de 500 para abrir los niveles"},
                                     std::pair{"de", "Reach a best score of 500 to unlock the levels"}}) {
        SCOPED_TRACE(lang);
        Menu m{0};
        m.lang = lang;
        MenuSession s{m};
        s.press(kLevel2);
        ASSERT_TRUE(s.anyObject("Lock Hint")->activeInHierarchy());
        EXPECT_EQ(s.label("Lock Hint Text")->text(), text);
    }
}

TEST(ButtonGlow, HidingTheGlowingButtonsEndsEveryTween) {
    MenuSession s{Menu{500, -1, 2}};
    Transform* dialog = &s.anyObject("Update Dialog")->transform();
    ASSERT_LT(dialog->localScale().x, 0.9f);
    s.step(10); // both glows in the first half, towards white
    // Hiding the panel disables the glowing buttons, which completes running tweens: the dialog
    // jumps to full size and the colours to white, the end of the half they were in.
    s.anyObject("Main Panel")->setActive(false);
    EXPECT_FLOAT_EQ(dialog->localScale().x, 1.0f) << "the notice's scale-in completed";
    EXPECT_EQ(s.button("Level 1 Button").colors().normalColor, Color::white()) << "the running half completed";
    s.anyObject("Main Panel")->setActive(true);
    // A second of frames: a pulse still running would have moved the colours away from white by
    // then.
    s.step(60);
    EXPECT_EQ(s.button("Level 1 Button").colors().normalColor, Color::white()) << "a stopped glow does not pulse again";
    EXPECT_EQ(s.button("Level 2 Button").colors().normalColor, Color::white());
}

} // namespace

namespace {

// True when some record in the log history has exactly this text; part of a message does not
// count.
bool logged(const std::string& message) {
    for (const auto& r : Log::history())
        if (r.message == message) return true;
    return false;
}

TEST(ColorScreen, MovingTheHueSliderStoresItsPositionAndLogsTheAnnouncements) {
    MenuSession s{Menu{0}};
    s.press(kColors);
    // Opening the screen may log announcements of its own. Clearing the history leaves just those
    // made by the press on the slider.
    Log::clearHistory();
    s.press({300 + 440 * 0.5f, 480}); // the middle of the hue strip: cyan
    EXPECT_NEAR(Prefs::getFloat("Hue", -1), 0.5f, 1e-3f);
    EXPECT_TRUE(logged("Sent Event"));
    EXPECT_TRUE(logged("Changing Hue"));
    EXPECT_FALSE(logged("Changing Saturation")) << "no saturation slider on this screen";
    // The box's own picture follows the hue.
    EXPECT_EQ(s.anyObject("SV Box")->getComponent<Image>()->color, colorFromHsv(Prefs::getFloat("Hue", 0), 1, 1));
}

TEST(UpdateNotice, APublishedVersionFetchedAtLaunchShowsOnTheNextLoadOfTheMenu) {
    // Declared before the session, so it is destroyed after it and can answer for as long as the
    // session runs.
    loopback::Server server;
    server.http.Get("/remote", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(R"({"Version": 4.5})", "application/json");
    });
    server.start();
    Menu m{500};
    m.extraSettings = {{"remoteSettings.url", server.url("/remote")}};
    MenuSession s{m};
    EXPECT_EQ(s.anyObject("Update Notice"), nullptr) << "the answer was not in when the menu woke";
    // The answer arrives over a real socket, so frames alone are not enough: each round waits a
    // millisecond of real time. The bound of 3000 rounds keeps a lost answer from hanging the
    // test.
    for (int i = 0; i < 3000 && !RemoteSettings::fetchDone(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s.step();
    }
    // Loading the menu again wakes it a second time, now with the fetched version in place.
    s.engine().requestSceneLoad("Main Menu");
    s.step(2);
    ASSERT_NE(s.anyObject("Update Notice"), nullptr);
    EXPECT_EQ(s.label("Update Description")->text(), "You have version 1, you can update to 4.5");
}

} // namespace
