// The text table: English by default, all Spanish once a table component wakes on a Spanish device.

#include "frontend/LanguageStrings.h"
#include "platform/core/Log.h"
#include "platform/session/Session.h"
#include "platform/ui/Text.h"

#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace inv;

namespace {

// The table is class-wide: these sessions keep whatever the earlier ones left in it.
std::unique_ptr<harness::TestSession> sessionIn(const std::string& lang, const std::string& scene = "Languages") {
    harness::Options o{scene};
    o.lang = lang;
    // Leaving out the reset on launch lets a test decide when the table starts from English again,
    // by calling harness::freshLaunch() itself.
    o.freshLaunch = false;
    return std::make_unique<harness::TestSession>(o);
}

TEST(LanguageStrings, OtherLanguagesKeepEnglishAndSpanishReplacesTheWholeTable) {
    harness::freshLaunch();
    // The three languages that keep English run before the Spanish session. After it the table
    // would still hold Spanish and these checks would fail.
    for (const char* lang : {"en", "fr", "pt"}) {
        auto s = sessionIn(lang);
        EXPECT_EQ(LanguageStrings::scoreText, "Score: ") << lang;
        EXPECT_EQ(LanguageStrings::updateTitleText, "New Update!") << lang;
    }
    {
        auto s = sessionIn("es");
        EXPECT_EQ(LanguageStrings::tutorialText, "Toca para Voltear");
        EXPECT_EQ(LanguageStrings::scoreText, "Puntuacion: ");
        // The inverted question mark is spelled as its two UTF-8 bytes. The S that follows is not
        // a hex digit, so the escape ends where it should.
        EXPECT_EQ(LanguageStrings::continueText, "\xC2\xBFSeguir?");
        EXPECT_EQ(LanguageStrings::updateTitleText, "\xC2\xA1Nueva Actualizacion!");
        EXPECT_EQ(LanguageStrings::offText, "Apagada");
        EXPECT_EQ(LanguageStrings::newVersionText, ", puedes actualizar a ");
        EXPECT_EQ(LanguageStrings::currentVersionText, "Tu tienes version ");
    }
    {
        // The table outlives the scene and even a later English wake: nothing writes English back.
        auto s = sessionIn("en");
        EXPECT_EQ(LanguageStrings::mainMenuText, "Menu Principal");
    }
}

TEST(LanguageStrings, TheMainMenuLabelsReadTheSwitchedTableWhereverTheTableStandsInTheScene) {
    harness::freshLaunch();
    auto s = sessionIn("es", "MenuLabels");
    // Reads the text a label shows, not the table, so a label filled before the switch to Spanish
    // would be caught.
    auto text = [](const char* name) { return SceneObject::find(name)->getComponent<Text>()->text(); };
    EXPECT_EQ(text("levels"), "Niveles");
    EXPECT_EQ(text("character"), "Seleccionar Personaje");
    EXPECT_EQ(text("music"), "Musica");
    EXPECT_EQ(text("coins"), "Monedas: ");
    EXPECT_EQ(text("back"), "Atras");
    EXPECT_EQ(text("update"), "\xC2\xA1Nueva Actualizacion!");
}

} // namespace

namespace {

TEST(LanguageStrings, ALanguageCodeOrALocaleNameChoosesTheTable) {
    struct Case {
        const char* lang;
        const char* score;
    };
    // Letter case, a region after a hyphen or an underscore, and an encoding suffix must not
    // change the choice: "es_ES.UTF-8" counts as Spanish just as "es" does.
    for (const Case& c : {Case{"es", "Puntuacion: "}, Case{"ES", "Puntuacion: "}, Case{"es-ES", "Puntuacion: "},
                          Case{"es_MX", "Puntuacion: "}, Case{"es_ES.UTF-8", "Puntuacion: "},
                          Case{"en-GB", "Score: "}, Case{"pt_BR", "Score: "}}) {
        // Without a reset for each case, the Spanish left by the first five would still be there
        // when "en-GB" expects "Score: ".
        harness::freshLaunch();
        auto s = sessionIn(c.lang);
        EXPECT_EQ(LanguageStrings::scoreText, c.score) << c.lang;
    }
    // These are refused while the options are parsed, so the loop builds no session for them.
    for (const char* bad : {"", "1", "e", "spanish!", "-es"}) {
        EXPECT_THROW(parseOptions({"--headless", "--lang", bad}), UsageError) << bad;
    }
}

} // namespace
