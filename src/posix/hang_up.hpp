#pragma once
// The controlling terminal's hang-up, as the run meets it in a failed read
// or write before (or instead of) the kernel's SIGHUP: a shell passes that
// signal on, a parent that ignores it does not. Either way the run ends as
// SIGHUP ends it.

#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's raise
#include <termios.h>
#include <unistd.h>

namespace carryon {

// Whether `fd` is the run's controlling terminal. Asked at the start: once
// the terminal has hung up, the question fails.
// (tcgetsid fails on anything but a terminal.)
inline bool controlsRun(int fd) { return ::tcgetsid(fd) == ::getsid(0); }

// The controlling terminal went away: SIGHUP, whose handler hands back and
// ends the run. Where it is ignored (nohup) this returns, and the run ends
// as at the end of its input.
inline void raiseHangUp() { ::raise(SIGHUP); }

}  // namespace carryon
