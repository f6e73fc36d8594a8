// The control channel over a Unix stream socket in the service database.
#include "win/win_svcchannel.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tvxwin::svc {

namespace {

std::string socketLeaf(int32_t pid) { return std::to_string(pid) + ".sock"; }

// The socket's address: its path, or, when that is too long for an address,
// the same file reached through the database's open directory.
bool addressOf(const Database& db, int32_t pid, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::string path = db.path() + "/" + socketLeaf(pid);
    if (path.size() >= sizeof address->sun_path)
        path = "/proc/self/fd/" + std::to_string(db.fd()) + "/" + socketLeaf(pid);
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

int64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Moves `size` bytes in (reading) or out (writing) before the monotonic
// deadline; false on the end of the stream, an error or the deadline
// (*late tells the last).
bool transfer(int fd, void* data, size_t size, bool reading, int64_t deadline, bool* late) {
    auto* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        const int64_t left = deadline - nowMs();
        if (left <= 0) {
            *late = true;
            return false;
        }
        pollfd pfd{fd, static_cast<short>(reading ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            *late = ready == 0;
            return false;
        }
        const ssize_t n =
            reading ? ::recv(fd, p + done, size - done, 0) : ::send(fd, p + done, size - done, MSG_NOSIGNAL);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return false;
    }
    return true;
}

}  // namespace

uint32_t sendControl(const Database& db, int32_t pid, uint32_t control, int timeoutMs, ControlReply* reply) {
    sockaddr_un address;
    if (!addressOf(db, pid, &address)) return ERROR_SERVICE_NOT_ACTIVE;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return winErrorFromErrno(errno);
    // A connect waits only while the dispatcher's backlog is full.
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EAGAIN || err == EINPROGRESS ? ERROR_SERVICE_REQUEST_TIMEOUT : ERROR_SERVICE_NOT_ACTIVE;
    }
    const int64_t deadline = nowMs() + timeoutMs;
    bool late = false;
    const bool done = transfer(fd, &control, sizeof control, false, deadline, &late) &&
                      transfer(fd, reply, sizeof *reply, true, deadline, &late);
    ::close(fd);
    if (done) return 0;
    return late ? ERROR_SERVICE_REQUEST_TIMEOUT : ERROR_SERVICE_NOT_ACTIVE;
}

int listenForControls(const Database& db, uint32_t* error) {
    sockaddr_un address;
    if (!addressOf(db, ::getpid(), &address)) {
        *error = ERROR_FILENAME_EXCED_RANGE;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = winErrorFromErrno(errno);
        return -1;
    }
    removeControlSocket(db);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::fchmodat(db.fd(), socketLeaf(::getpid()).c_str(), 0600, 0) != 0 || ::listen(fd, 16) != 0) {
        *error = winErrorFromErrno(errno);
        ::close(fd);
        removeControlSocket(db);
        return -1;
    }
    return fd;
}

void removeControlSocket(const Database& db) { ::unlinkat(db.fd(), socketLeaf(::getpid()).c_str(), 0); }

int acceptControl(int listenFd, int timeoutMs, uint32_t* control) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return -1;
    ucred peer{};
    socklen_t size = sizeof peer;
    bool late = false;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid() ||
        !transfer(fd, control, sizeof *control, true, nowMs() + timeoutMs, &late)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendReply(int connection, const ControlReply& reply) {
    bool late = false;
    ControlReply copy = reply;
    transfer(connection, &copy, sizeof copy, false, nowMs() + 5000, &late);
}

}  // namespace tvxwin::svc
