#pragma once
// The game flow: the opening with its announcement and invitation, the item
// loop with the letter rule, and the closing questions.

#include <cstddef>

#include "console/console.hpp"
#include "console/text.hpp"
#include "game/destinations.hpp"

namespace carryon {

enum class GameOutcome { restart, end };

// Plays games one after another; returns when the player ends.
void runGame(Console& console, TimeOfDayClock& clock, Randomness& random);
GameOutcome playItems(Console& console, const Destination& destination);

// Waits for y, Y, n or N and returns "Y" or "N"; other keys are dropped.
Text waitYesNo(Console& console);
// Takes one key, whichever it is, and drops it.
void waitAnyKey(Console& console);

// a to z become A to Z; every other code stays.
Text toUpper(const Text& text);
// The last character of the first `position` characters ("" for none).
Text letterAt(const Text& text, std::size_t position);
bool textEquals(const Text& a, const Text& b);

}  // namespace carryon
