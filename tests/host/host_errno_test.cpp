// The one map from a POSIX error number to the host's return code: the
// named numbers keep their codes whatever the service's own code for the
// rest.
#include <gtest/gtest.h>

#include <cerrno>

#include "host/host_defs.h"
#include "host/host_errno.h"

namespace {

TEST(HostErrno, NamedNumbersHaveTheirCodesTheRestTheServicesOwn) {
    const struct {
        int e;
        int32_t code;
    } cases[] = {
        {ENOENT, HOST_RC_NOT_FOUND},    {ENOTDIR, HOST_RC_NOT_FOUND},   {EACCES, HOST_RC_ACCESS_DENIED},
        {EPERM, HOST_RC_ACCESS_DENIED}, {EROFS, HOST_RC_ACCESS_DENIED}, {ENOEXEC, HOST_RC_ACCESS_DENIED},
        {ENOMEM, HOST_RC_NO_MEMORY},    {EAGAIN, HOST_RC_NO_RESOURCE},
    };
    for (const auto& c : cases)
        for (int32_t otherwise : {HOST_RC_IO_ERROR, HOST_RC_FAILED})
            EXPECT_EQ(hostint::fromErrno(c.e, otherwise), c.code) << c.e;
    for (int e : {EIO, ENOSPC, EEXIST, ECHILD, 0}) {
        EXPECT_EQ(hostint::fromErrno(e, HOST_RC_IO_ERROR), HOST_RC_IO_ERROR) << e;
        EXPECT_EQ(hostint::fromErrno(e, HOST_RC_FAILED), HOST_RC_FAILED) << e;
    }
}

}  // namespace
