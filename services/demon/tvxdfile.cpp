// The channel resource's operations on the scheduler file and its
// temporary file: names, streams, and putting a rewritten file in place.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "host/host_file.h"
#include "tvxdfail.h"
#include "tvxdimpl.h"
#include "tvxdname.h"
#include "tvxutil.h"

using namespace tvxdemon;

namespace {

int renameFile(const char* source, const char* target) { return ::rename(source, target) == 0 ? 0 : errno; }

std::atomic<TvxDemonMoveFunction> gMove{renameFile};

unsigned folderPath(const char* leaf, std::string& path, TvxError& error) {
    std::string directory;
    if (const unsigned rc = TvxUtilities::getXDQInstancePath(directory, error)) return rc;
    path = directory + kDemonFileFolder + leaf;
    return 0;
}

// fopen's modes over open(2), so that a file made is the owner's alone and
// the stream is not inherited by the programs the scheduler starts.
FILE* openStream(const std::string& path, const char* mode) {
    int flags = 0;
    switch (mode[0]) {
        case 'r':
            flags = strchr(mode, '+') ? O_RDWR : O_RDONLY;
            break;
        case 'w':
            flags = (strchr(mode, '+') ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            break;
        case 'a':
            flags = (strchr(mode, '+') ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            break;
        default:
            errno = EINVAL;
            return nullptr;
    }
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, mode);
    if (stream == nullptr) ::close(fd);
    return stream;
}

unsigned closeStream(FILE*& stream, const std::string& name, uint64_t probe, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    const bool closed = stream != nullptr && fclose(stream) == 0;
    stream = nullptr;
    if (!closed) rc = failed(error, 223, probe, 1, Written::Logged, {name.c_str()});
    return rc;
}

unsigned deleteFile(const std::string& name, uint64_t probe, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    if (hostFileDelete(name.c_str()) != 0) rc = failed(error, 225, probe, 1, Written::Traced, {name.c_str()});
    return rc;
}

// The written bytes on disk before the name points at them.
bool flushToDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = ::fsync(fd) == 0;
    return ::close(fd) == 0 && flushed;
}

}  // namespace

void setDemonMoveFunction(TvxDemonMoveFunction move) { gMove.store(move ? move : renameFile); }

unsigned TvxDemonResource::buildSchedulerFileName(std::string* fileName, TvxError* error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kBuildSchedulerFileName, rc);
    if (fileName != nullptr && error != nullptr) rc = folderPath(kSchedulerFileName, *fileName, *error);
    return rc;
}

unsigned TvxDemonResource::openSchedulerFile(const char* mode, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kOpenSchedulerFile, rc);
    if ((rc = buildSchedulerFileName(&ivSchedulerFileName, &error)) != 0) return rc;
    ivSchedulerFile = openStream(ivSchedulerFileName, mode);
    if (ivSchedulerFile == nullptr)
        rc = failed(error, 112, kOpenSchedulerFile, 3, Written::Traced, {ivSchedulerFileName.c_str()});
    return rc;
}

unsigned TvxDemonResource::openTempFile(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kOpenTempFile, rc);
    if ((rc = folderPath(kSchedulerTempName, ivTempFileName, error)) != 0) return rc;
    ivTempFile = openStream(ivTempFileName, "wb");
    // A temporary file left by an earlier rewrite keeps its mode otherwise.
    if (ivTempFile != nullptr && ::fchmod(fileno(ivTempFile), 0600) != 0) {
        fclose(ivTempFile);
        ivTempFile = nullptr;
    }
    if (ivTempFile == nullptr)
        rc = failed(error, 112, kOpenTempFile, 3, Written::Nowhere, {ivTempFileName.c_str()});
    return rc;
}

unsigned TvxDemonResource::closeSchedulerFile(TvxError& error) {
    return closeStream(ivSchedulerFile, ivSchedulerFileName, kCloseSchedulerFile, error);
}

unsigned TvxDemonResource::closeTempFile(TvxError& error) {
    return closeStream(ivTempFile, ivTempFileName, kCloseTempFile, error);
}

unsigned TvxDemonResource::copyTempToSchedulerFile(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kCopyTempToSchedulerFile, rc);
    if (!flushToDisk(ivTempFileName) ||
        gMove.load()(ivTempFileName.c_str(), ivSchedulerFileName.c_str()) != 0)
        rc = failed(error, 224, kCopyTempToSchedulerFile, 1, Written::Traced,
                    {ivTempFileName.c_str(), ivSchedulerFileName.c_str()});
    return rc;
}

unsigned TvxDemonResource::deleteSchedulerFile(TvxError& error) {
    return deleteFile(ivSchedulerFileName, kDeleteSchedulerFile, error);
}

unsigned TvxDemonResource::deleteTempFile(TvxError& error) {
    return deleteFile(ivTempFileName, kDeleteTempFile, error);
}
