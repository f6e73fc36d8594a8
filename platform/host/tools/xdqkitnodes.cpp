// xdqkitnodes FILE: the partition list that FILE (an instance's
// xdqnodes.cfg) gives, as every reader of it reads it (host_xdqnodes.h):
// one line "number host" a partition, in the file's order, a number on two
// lines twice. The kit loads the server's partition list (xdqhost.nodes)
// from it, so that the partitions the server spreads rows over are those
// the host's services and the administration programs see.
//
// Exit 0 with the list (empty when no line names a partition); 1 when the
// file cannot be read or names a host with a NUL byte, which no line of
// text can show; 2 for a wrong call.
#include <cstdio>
#include <string>
#include <vector>

#include "host/host_xdqnodes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xdqkitnodes FILE\n");
        return 2;
    }
    std::vector<hostnodes::Entry> entries;
    if (!hostnodes::readFile(argv[1], entries)) {
        std::fprintf(stderr, "xdqkitnodes: cannot read %s\n", argv[1]);
        return 1;
    }
    for (const hostnodes::Entry& entry : entries) {
        if (entry.host.find('\0') != std::string::npos) {
            std::fprintf(stderr, "xdqkitnodes: %s names partition %d on a host with a NUL byte\n", argv[1],
                         entry.number);
            return 1;
        }
    }
    for (const hostnodes::Entry& entry : entries) std::printf("%d %s\n", entry.number, entry.host.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
