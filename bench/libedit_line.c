/* The libedit peer of the benchmark: one line read with libedit, the
   prompt given as the first argument, as bash's read -e -p does with GNU
   readline. */
#include <stdlib.h>

#include <editline/readline.h>

int main(int argc, char** argv) {
    char* line = readline(argc > 1 ? argv[1] : "");
    free(line);
    return 0;
}
