/*
 * Runs the game as two nested loops: the outer one reseeds, draws a destination and puts the
 * invitation, and the inner one checks one item per pass until a refusal or a win. Both ways out
 * of the inner loop ask a Y/N question, whose answer goes back as a GameOutcome that leads to a
 * fresh draw or ends the game.
 */
#include "game/game.hpp"

#include <algorithm>

namespace carryon {

Text toUpper(const Text& text) {
    Text upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    return upper;
}

Text letterAt(const Text& text, std::size_t position) {
    // Clamping keeps substr in range: past the end the last character comes back, so "Peru" at 9
    // gives "u". An empty answer gives "", which matches no destination letter.
    const std::size_t taken = std::min(position, text.size());
    return taken == 0 ? Text() : text.substr(taken - 1, 1);
}

bool textEquals(const Text& a, const Text& b) { return a == b; }

Text waitYesNo(Console& console) {
    while (true) {
        Text key = toUpper(console.waitKey());
        if (textEquals(key, "Y") || textEquals(key, "N")) return key;
    }
}

void waitAnyKey(Console& console) { console.waitKey(); }

GameOutcome playItems(Console& console, const Destination& destination) {
    std::size_t letterPosition = 1;
    while (true) {
        const Text answer = console.readAnswer("What are you going to bring? ");
        const Text answerLetter = letterAt(toUpper(answer), 1);
        const Text destinationLetter = letterAt(toUpper(destination), letterPosition);
        if (!textEquals(answerLetter, destinationLetter)) {
            console.writeLine("Sorry, you're not allowed on my airplane. Try again? (Y/N)");
            return textEquals(waitYesNo(console), "Y") ? GameOutcome::restart : GameOutcome::end;
        }
        console.writeLine("You're allowed on my airplane! Press any key.");
        console.writeLine("");
        ++letterPosition;
        // The position is one more than the items accepted: for "Peru" (size 4) the fourth match
        // moves it from 4 to 5, and the game is won before a letter past the name is compared.
        if (letterPosition == destination.size() + 1) {
            // No key is awaited before the win, although the line above asks for one.
            console.writeLine("You win! Play again? (Y/N)");
            return textEquals(waitYesNo(console), "Y") ? GameOutcome::restart : GameOutcome::end;
        }
        waitAnyKey(console);
    }
}

void runGame(Console& console, TimeOfDayClock& clock, Randomness& random) {
    while (true) {
        seedFromClock(random, clock);
        console.clearScreen();
        const Destination destination = drawDestination(random);
        console.writeText("I am going to ");
        console.writeText(destination);
        console.writeLine("! Do you want to come with me? (Y/N)");
        if (textEquals(waitYesNo(console), "N")) return;
        if (playItems(console, destination) == GameOutcome::end) return;
    }
}

}  // namespace carryon
