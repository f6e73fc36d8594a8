// The partition side of an argument list: the list made from a partition
// program's command line ("<program> -n N -p <parameter file> -e <error
// file>"; only the positions count) and the error file through which the
// program hands its final error object back. The error file holds exactly one
// flat form of at most 4096 bytes; the distributing process created it, the
// program only replaces its content.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tvxdist.h"
#include "tvxdist_internal.h"

TvxArguments::TvxArguments(int argc, char* argv[], TvxError& error)
    : ivStringPosition(kUnset), ivWord32Position(kUnset), ivPartition(0), ivCallerSide(false) {
    if (argc != 7 || argv == nullptr) {
        error.setTvxError(103, tvxdist::kFromCommandLine, 2);
        error.addTrace(argc);
        error.trace(true);
    } else {
        ivPartition = tvxdist::decimalModulo(argv[2] ? argv[2] : "");
        ivParameterFile = argv[4] ? argv[4] : "";
        ivErrorFile = argv[6] ? argv[6] : "";
        importArgs(ivPartition, ivParameterFile, error);
    }
    ivStringPosition = ivStringParameters.empty() ? kUnset : 0;
    ivWord32Position = ivWord32Parameters.empty() ? kUnset : 0;
}

uint32_t TvxArguments::setErrorInformation(TvxError& error) const {
    constexpr uint64_t fid = tvxdist::kSetErrorInformation;
    if (ivErrorFile.empty()) {
        error.setTvxError(103, fid, 4);
        error.trace(true);
        return 1;
    }
    // Never created here: a missing file means nobody waits for it.
    const int fd = ::open(ivErrorFile.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error.setTvxError(112, fid, 1);
        error.addMsgParameter(ivErrorFile);
        error.trace(false);
        return 1;
    }
    char form[tvxdist::kErrorFileSize];
    const size_t size = TvxErrorGetExportSize(&error.ivErrorInfo);
    const size_t exported = TvxErrorExport(&error.ivErrorInfo, sizeof form, form);
    if (exported < size) {
        ::close(fd);
        error.setTvxError(105, fid, 2);
        error.trace(true);
        return 1;
    }
    const bool written = tvxdist::writeAll(fd, form, size);
    ::close(fd);
    if (!written) {
        error.setTvxError(227, fid, 3);
        error.addMsgParameter(ivErrorFile);
        return 1;
    }
    return 0;
}
