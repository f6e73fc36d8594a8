// The child program of the xdq_all tests: writes XDQNODE and its arguments,
// one per line in brackets, to the file named by XDQALL_CHILD_OUT and exits
// with 42.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* out = std::getenv("XDQALL_CHILD_OUT");
    if (out == nullptr) return 1;
    std::FILE* f = std::fopen(out, "w");
    if (f == nullptr) return 1;
    const char* node = std::getenv("XDQNODE");
    std::fprintf(f, "XDQNODE=%s\n", node ? node : "(none)");
    for (int i = 1; i < argc; ++i) std::fprintf(f, "[%s]\n", argv[i]);
    std::fclose(f);
    return 42;
}
