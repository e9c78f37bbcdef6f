// The start-up floor of the benchmark: a program that loads what carryon
// loads (the C++ library and ncurses' terminfo library, bound at start as
// the hardened build binds them) and does nothing but write the
// announcement and wait. What carryon takes beyond it is its own work.
// Built with READS_ITS_ENTRY, it also reads its terminal's entry first,
// as every program that draws by its terminal's description must: what
// that costs, with nothing else.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main() {
#ifdef READS_ITS_ENTRY
    const char* const name = std::getenv("TERM");
    int error = 0;
    if (setupterm(name ? name : "", -1, &error) != OK) return 1;
#endif
    const std::string announcement = "I am going to Peru! Do you want to come with me? (Y/N)";
    if (::write(STDOUT_FILENO, announcement.data(), announcement.size()) < 0) return 1;
    // One call into each library, so that both stay loaded and bound.
    if (tigetflag("am") == -2) return 1;
    char byte;
    return ::read(STDIN_FILENO, &byte, 1) < 0;
}
