"""The texts the game and its console write, as a player reads them."""

import re

ANNOUNCEMENT = re.compile(r"I am going to ([A-Z][a-z]{3,10})! Do you want to come with me\? \(Y/N\)")
PROMPT = "What are you going to bring? "
ACCEPTED = "You're allowed on my airplane! Press any key."
WON = "You win! Play again? (Y/N)"
REFUSED = "Sorry, you're not allowed on my airplane. Try again? (Y/N)"
REDO = "Redo from start"
BREAK = "*Break*"
HIT_ANY_KEY = "Hit any key to return to system"


def announcement(destination):
    return f"I am going to {destination}! Do you want to come with me? (Y/N)"


# One item for each letter; typed in lower case, so the letter rule must
# ignore case.
ITEMS = {letter: word for word in (
    "apple", "banana", "candle", "dice", "eggs", "flute", "guitar", "hat",
    "ink", "jam", "kite", "lamp", "map", "nuts", "oars", "pear", "quilt",
    "radio", "socks", "tent", "umbrella", "violin", "watch", "xylophone",
    "yarn", "zither") for letter in [word[0].upper()]}
