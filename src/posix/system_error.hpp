#pragma once
// The adapter's one kind of failure: setting up or using the terminal failed
// in a way the run cannot go on from. The message says why.

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace carryon {

struct TerminalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "what: the system's reason", from errno as the failed call left it.
inline TerminalError systemError(const char* what) {
    return TerminalError(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace carryon
