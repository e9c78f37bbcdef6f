// Prints the web edition's key table as the page is handed it, for the
// page's key mapping tests under node (tests/web/keys_unit.test.js).
#include <iostream>

#include "web/page_keys.hpp"

int main() { std::cout << carryon::pageKeyTableJson() << '\n'; }
