// An instance namespace of the test program's own: XDQINSTANCE becomes the
// stem and the process id, so the named kernel objects of test programs that
// run side by side never meet. Children inherit it.
#ifndef TESTS_SUPPORT_OWN_INSTANCE_H
#define TESTS_SUPPORT_OWN_INSTANCE_H

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace tvxtest {

inline void useOwnInstance(const std::string& stem) {
    setenv("XDQINSTANCE", (stem + std::to_string(getpid())).c_str(), 1);
}

}  // namespace tvxtest

#endif
