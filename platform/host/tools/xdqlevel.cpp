// xdqlevel: prints the level of the host stand-in and the PostgreSQL
// release it was built for, as the host's level command prints its own.
#include <cstdio>

int main() {
    std::printf("XDQ/LINUXX8664 host stand-in, level %s\nBuilt for %s\n", XDQLEVEL_LEVEL,
                XDQLEVEL_POSTGRESQL);
    return 0;
}
