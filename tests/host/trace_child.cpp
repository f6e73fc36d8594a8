// The child program of the kit's trace test, run as the instance owner:
// writes one trace record of its instance and prints the trace file's path;
// exits with 0 when the record was written.
#include <cstdio>

#include "host/host_trace.h"

int main() {
    if (hostTraceEntry(0x1B00FFF0) != 0) return 1;
    char path[1024];
    if (hostTraceFilePath(path, sizeof path) != 0) return 1;
    std::puts(path);
    return 0;
}
