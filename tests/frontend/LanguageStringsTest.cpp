// The text table: English by default, all Spanish once a table component wakes on a Spanish device.

#include "frontend/LanguageStrings.h"
#include "platform/core/Log.h"
#include "platform/session/Session.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace inv;

namespace {

std::unique_ptr<Session> sessionIn(const std::string& lang, const std::filesystem::path& dir,
                                   const std::string& scene = "Languages") {
    Log::setEchoToStderr(false);
    RunOptions o;
    o.headless = true;
    o.scene = scene;
    o.lang = lang;
    o.prefs = dir / "prefs.sqlite";
    o.resourceDir = INVERTIA_TEST_FIXTURES;
    return std::make_unique<Session>(o);
}

TEST(LanguageStrings, OtherLanguagesKeepEnglishAndSpanishReplacesTheWholeTable) {
    const auto dir = std::filesystem::temp_directory_path() / ("invertia-lang-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* lang : {"en", "fr", "pt"}) {
        auto s = sessionIn(lang, dir);
        EXPECT_EQ(LanguageStrings::scoreText, "Score: ") << lang;
        EXPECT_EQ(LanguageStrings::updateTitleText, "New Update!") << lang;
    }
    {
        auto s = sessionIn("es", dir);
        EXPECT_EQ(LanguageStrings::tutorialText, "Toca para Voltear");
        EXPECT_EQ(LanguageStrings::scoreText, "Puntuacion: ");
        EXPECT_EQ(LanguageStrings::continueText, "\xC2\xBFSeguir?");
        EXPECT_EQ(LanguageStrings::updateTitleText, "\xC2\xA1Nueva Actualizacion!");
        EXPECT_EQ(LanguageStrings::offText, "Apagada");
        EXPECT_EQ(LanguageStrings::newVersionText, ", puedes actualizar a ");
        EXPECT_EQ(LanguageStrings::currentVersionText, "Tu tienes version ");
    }
    {
        // The table outlives the scene and even a later English wake: nothing writes English back.
        auto s = sessionIn("en", dir);
        EXPECT_EQ(LanguageStrings::mainMenuText, "Menu Principal");
    }
    std::filesystem::remove_all(dir);
}

TEST(LanguageStrings, TheMainMenuLabelsReadTheSwitchedTableWhereverTheTableStandsInTheScene) {
    const auto dir = std::filesystem::temp_directory_path() / ("invertia-menu-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto s = sessionIn("es", dir, "MenuLabels");
    auto text = [](const char* name) { return SceneObject::find(name)->getComponent<Text>()->text(); };
    EXPECT_EQ(text("levels"), "Niveles");
    EXPECT_EQ(text("character"), "Seleccionar Personaje");
    EXPECT_EQ(text("music"), "Musica");
    EXPECT_EQ(text("coins"), "Monedas: ");
    EXPECT_EQ(text("back"), "Atras");
    EXPECT_EQ(text("update"), "\xC2\xA1Nueva Actualizacion!");
    s.reset();
    std::filesystem::remove_all(dir);
}

} // namespace
