#pragma once
// The end of a run that the game did not choose.

namespace carryon {

// Thrown out of the console when the run is over without the game's say:
// a break while typing, a keyboard that can give no more keys, an output
// that is gone. The entry point ends the program as at the game's own end.
struct EndOfRun {};

}  // namespace carryon
