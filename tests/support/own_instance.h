// An instance namespace of the test program's own: XDQINSTANCE becomes the
// stem and the process id, so the named kernel objects of test programs that
// run side by side never meet. Children inherit it. The namespace goes when
// the program ends.
#ifndef TESTS_SUPPORT_OWN_INSTANCE_H
#define TESTS_SUPPORT_OWN_INSTANCE_H

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "win/win_namespace.h"

namespace tvxtest {

// At the program's end, the namespace directory goes with what ended
// processes left in it, unless a process still holds something there.
inline void removeNamespaceAtExit(const std::string& directory) {
    static std::vector<std::string>* directories = nullptr;
    static pid_t owner = 0;
    if (directories == nullptr || owner != getpid()) {
        directories = new std::vector<std::string>;
        owner = getpid();
        std::atexit([] {
            if (getpid() != owner) return;
            for (const std::string& d : *directories) tvxwin::removeNamespaceIfUnused(d);
        });
    }
    if (std::find(directories->begin(), directories->end(), directory) == directories->end())
        directories->push_back(directory);
}

inline void useOwnInstance(const std::string& stem) {
    setenv("XDQINSTANCE", (stem + std::to_string(getpid())).c_str(), 1);
    removeNamespaceAtExit(tvxwin::namespaceDirectory());
}

}  // namespace tvxtest

#endif
