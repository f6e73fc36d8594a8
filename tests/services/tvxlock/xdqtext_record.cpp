// A recording stand-in for the front end xdqtext: each run appends its
// arguments, joined by "|", as one line to "xdqtext.record" beside the
// program itself (a service gets no folder of the test's), and exits 0.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    std::string path(self, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + "xdqtext.record";
    std::string line;
    for (int i = 1; i < argc; ++i) line += (i > 1 ? "|" : "") + std::string(argv[i]);
    line += "\n";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return written ? 0 : 1;
}
