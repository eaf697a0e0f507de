/*
 * Switches the shared text table to Spanish by overwriting its static strings, which every later
 * reader then sees.
 */
#include "frontend/LanguageStrings.h"

#include "platform/core/Time.h"

void LanguageStrings::onWake() {
    // Only the exact code "es" switches; any other value leaves the table as it is.
    if (inv::Application::systemLanguage() != "es") return;
    tutorialText = "Toca para Voltear";
    songText = "Cancion";
    scoreText = "Puntuacion: ";
    bestScoreText = "Mejor puntuacion: ";
    continueText = "\u00BFSeguir?";
    musicText = "Musica";
    offText = "Apagada";
    levelsTitleText = "Niveles";
    characterSelectText = "Seleccionar Personaje";
    coinsText = "Monedas: ";
    coinsCollectedText = "Monedas Colectadas: ";
    gameOverText = "Juego Terminado";
    retryText = "Comenzar Nuevo";
    mainMenuText = "Menu Principal";
    playText = "Jugar";
    // The trailing space matters, as the skin buttons append the number directly: "Precio: 50".
    priceText = "Precio: ";
    updateTitleText = "\u00A1Nueva Actualizacion!";
    backText = "Atras";
    newVersionText = ", puedes actualizar a ";
    currentVersionText = "Tu tienes version ";
}

