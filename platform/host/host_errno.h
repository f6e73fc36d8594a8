// The host's return code for a POSIX error number: one map for every service
// of the stand-in that reports a failed system call.
#ifndef PLATFORM_HOST_ERRNO_H
#define PLATFORM_HOST_ERRNO_H

#include <cstdint>

namespace hostint {

// ENOENT, ENOTDIR: HOST_RC_NOT_FOUND; EACCES, EPERM, EROFS, ENOEXEC:
// HOST_RC_ACCESS_DENIED; ENOMEM: HOST_RC_NO_MEMORY; EAGAIN:
// HOST_RC_NO_RESOURCE; any other number: otherwise, the service's own code
// for a failure it cannot name.
int32_t fromErrno(int e, int32_t otherwise);

}  // namespace hostint

#endif
