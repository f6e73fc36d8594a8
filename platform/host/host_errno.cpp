// The host's return code for a POSIX error number.
#include "host/host_errno.h"

#include <cerrno>

#include "host/host_defs.h"

namespace hostint {

int32_t fromErrno(int e, int32_t otherwise) {
    switch (e) {
        case ENOENT:
        case ENOTDIR:
            return HOST_RC_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case ENOEXEC:
            return HOST_RC_ACCESS_DENIED;
        case ENOMEM:
            return HOST_RC_NO_MEMORY;
        case EAGAIN:
            return HOST_RC_NO_RESOURCE;
        default:
            return otherwise;
    }
}

}  // namespace hostint
