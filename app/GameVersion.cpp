// Keeps the game library non-empty while its folders fill up.
namespace invertia {
const char* gameName() { return "Invertia"; }
} // namespace invertia
