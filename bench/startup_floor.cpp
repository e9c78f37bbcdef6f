// The start-up floor of the benchmark: a program that loads what carryon
// loads (the C++ library and ncurses' terminfo library, bound at start as
// the hardened build binds them) and does nothing but write the
// announcement and wait. What carryon takes beyond it is its own work.
#include <term.h>
#include <unistd.h>

#include <string>

int main() {
    // One call into each library, so that both stay loaded and bound.
    const std::string announcement = "I am going to Peru! Do you want to come with me? (Y/N)";
    if (::write(STDOUT_FILENO, announcement.data(), announcement.size()) < 0) return 1;
    if (tigetflag(nullptr) == -2) return 1;
    char byte;
    return ::read(STDIN_FILENO, &byte, 1) < 0;
}
