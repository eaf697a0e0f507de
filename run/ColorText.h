#pragma once
// The stored colour text: "RGBA(r, g, b, a)" with three decimals and a point as
// the decimal separator, whatever the device's number format.

#include "platform/core/Math.h"

#include <optional>
#include <string>

std::string formatColorText(inv::Color color);
// Keeps digits, points and commas, splits at commas and reads red, green and
// blue; alpha is always 1. None when the text does not hold three numbers.
std::optional<inv::Color> parseColorText(const std::string& text);

// Whole scores: the float score truncated toward zero, held inside the 32-bit range.
int wholeScore(float score);
