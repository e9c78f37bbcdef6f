#pragma once
// The state that exists once per process (the signal handlers and what they
// record, the terminal's saved settings and what the hand-back reads) is
// held by one object at a time. A second one would take it over from under
// the first: that is a fault in the program, and it fails loudly.

#include <atomic>
#include <stdexcept>
#include <string>

namespace carryon {

class SoleInstance {
public:
    // Throws std::logic_error where `held` is already held; `what` names
    // the holder in the message.
    SoleInstance(std::atomic<bool>& held, const char* what) : held_(held) {
        if (held_.exchange(true))
            throw std::logic_error(
                std::string("a second ") + what + " while one exists: there is one per process");
    }
    ~SoleInstance() { held_ = false; }
    SoleInstance(const SoleInstance&) = delete;
    SoleInstance& operator=(const SoleInstance&) = delete;

private:
    std::atomic<bool>& held_;
};

}  // namespace carryon
