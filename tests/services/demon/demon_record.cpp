// The recording stand-in of the programs the scheduler starts (installed as
// the front end "xdqtext", and under other names, in the test kit's
// installation): writes its program path and each argument in brackets, one
// a line, into a file of its own in $TVX_TEST_RECORD_DIR, put in place by a
// rename so that a reader sees whole records only.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    const char* dir = getenv("TVX_TEST_RECORD_DIR");
    if (dir == nullptr) return 2;
    std::string text = std::string(argv[0]) + "\n";
    for (int i = 1; i < argc; ++i) text += "[" + std::string(argv[i]) + "]\n";
    const std::string name = std::string(dir) + "/" + std::to_string(getpid());
    const int fd = open((name + ".tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 3;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written && rename((name + ".tmp").c_str(), (name + ".rec").c_str()) == 0 ? 0 : 4;
}
