/* A child process that takes a dictionary lock and holds it until
 * release(), for tests of what other processes see. */
#ifndef TESTS_THESAURUS_CNET_LOCKHOLDER_H
#define TESTS_THESAURUS_CNET_LOCKHOLDER_H

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "cnet_lock.h"
#include "cnet_status.h"

// A child process that takes a lock and holds it until release().
class LockHolder {
public:
    LockHolder(int mode, const std::string& name, const std::string& dir) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(up[0]);
            close(down[1]);
            HvkCNETOptions quiet{};
            CnetLockState s;
            cnet_LockStateInit(&s);
            HvkCNETStatus st;
            cnet_ClearStatus(&st);
            cnet_Lock(&quiet, mode, name.c_str(), dir.c_str(), &s, &st);
            const int32_t codes[2] = {st.retcode, st.errcode};
            if (write(up[1], codes, sizeof codes) != sizeof codes) _exit(2);
            char c;
            while (read(down[0], &c, 1) > 0) {
            }
            cnet_Release(mode, name.c_str(), dir.c_str(), &s, &st);
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        release_ = down[1];
        int32_t codes[2] = {-1, -1};
        if (read(up[0], codes, sizeof codes) == sizeof codes) {
            retcode = codes[0];
            errcode = codes[1];
        }
        close(up[0]);
    }
    ~LockHolder() { release(); }
    void release() {
        if (pid_ <= 0) return;
        close(release_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    int32_t retcode = -1;
    int32_t errcode = -1;

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

#endif
