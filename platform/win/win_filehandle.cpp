// Files behind file mappings, on POSIX descriptors.
#include "win/win_filehandle.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win/win_filemap.h"
#include "win/win_handle_table.h"

namespace tvxwin {

namespace {

// Carries Windows file handles on POSIX descriptors. CreateFile opens the path and puts the
// descriptor, the file's identity, its path and its write access into a FileObject behind a
// handle; the calls that take a handle look that object up again and work on its descriptor.
// fileInfoOf passes the same facts to the file mappings, and SetEndOfFile asks those mappings
// before it moves the end of a file. The object owns the descriptor and closes it when its last
// reference goes.
class FileObject final : public KernelObject {
public:
    FileObject(int fd, dev_t dev, ino_t ino, std::string path, bool writable)
        : fd_(fd), dev_(dev), ino_(ino), path_(std::move(path)), writable_(writable) {}
    ~FileObject() override { close(fd_); }
    ObjectKind kind() const override { return ObjectKind::File; }
    int fd_;
    dev_t dev_;
    ino_t ino_;
    std::string path_;
    bool writable_;
};

// Null for a handle that is not a file; callers then return at once and leave the last error as
// the lookup left it. The shared pointer keeps the descriptor open until the call ends, even if
// another thread closes the handle meanwhile.
std::shared_ptr<FileObject> fileOf(HANDLE h) { return lookupHandleAs<FileObject>(h, ObjectKind::File); }

// With the working directory /srv, "a.bin" becomes "/srv/a.bin". A mapping may open this path
// later or from another process, where a relative one could mean another file. If getcwd fails,
// the path stays relative.
std::string absolutePath(const char* path) {
    if (path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

}  // namespace

bool fileInfoOf(HANDLE file, FileInfo* info) {
    auto f = fileOf(file);
    if (!f) return false;
    // The descriptor is only lent: it still belongs to the FileObject, so whoever needs it beyond
    // the handle's life must duplicate it.
    info->fd = f->fd_;
    info->dev = f->dev_;
    info->ino = f->ino_;
    info->path = f->path_;
    info->writable = f->writable_;
    return true;
}

}  // namespace tvxwin

using namespace tvxwin;

extern "C" HANDLE CreateFile(const char* path, uint32_t desiredAccess, uint32_t shareMode,
                             SECURITY_ATTRIBUTES* security, uint32_t creationDisposition,
                             uint32_t flagsAndAttributes, HANDLE templateFile) {
    (void)shareMode;
    (void)flagsAndAttributes;
    (void)templateFile;
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const bool wantRead = (desiredAccess & GENERIC_READ) != 0;
    const bool wantWrite = (desiredAccess & GENERIC_WRITE) != 0;
    int flags = O_CLOEXEC | (wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY);
    switch (creationDisposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            if (!wantWrite) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_HANDLE_VALUE;
            }
            flags |= O_TRUNC;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    bool existed = false;
    if (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS) {
        struct stat st {};
        existed = stat(path, &st) == 0;
    }
    const mode_t mode = static_cast<mode_t>(winCreationMode(security));
    int fd = open(path, flags, mode);
    if (fd < 0) {
        uint32_t code = winErrorFromErrno(errno);
        // Where the disposition may create the file, a missing name is no error in itself, so
        // ENOENT then means that a directory on the way to it is missing.
        if (errno == ENOENT && creationDisposition != OPEN_EXISTING &&
            creationDisposition != TRUNCATE_EXISTING)
            code = ERROR_PATH_NOT_FOUND;
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    // POSIX lets a directory be opened for reading, so open alone does not keep directories out.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (creationDisposition == CREATE_ALWAYS && existed && ftruncate(fd, 0) != 0) {
        // The error is taken before close, which may overwrite errno.
        SetLastError(winErrorFromErrno(errno));
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    auto object = std::make_shared<FileObject>(fd, st.st_dev, st.st_ino, absolutePath(path), wantWrite);
    // The object owns fd by now: if no handle can be made, its destructor closes the descriptor.
    HANDLE h = insertHandle(object, desiredAccess, security && security->bInheritHandle);
    if (!h) return INVALID_HANDLE_VALUE;
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

extern "C" uint32_t SetFilePointer(HANDLE file, int32_t distance, int32_t* distanceHigh,
                                   uint32_t moveMethod) {
    auto f = fileOf(file);
    if (!f) return INVALID_SET_FILE_POINTER;
    // The low half goes through uint32_t so that its sign does not spill into the high half: high
    // 1 with low bits 0x80000000 gives 0x180000000. Without a high half the distance is signed, so
    // -1 means one byte back.
    int64_t move =
        distanceHigh
            ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                   static_cast<uint32_t>(distance))
            : distance;
    int whence;
    switch (moveMethod) {
        case FILE_BEGIN:
            whence = SEEK_SET;
            break;
        case FILE_CURRENT:
            whence = SEEK_CUR;
            break;
        case FILE_END:
            whence = SEEK_END;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
    }
    off_t pos = lseek(f->fd_, static_cast<off_t>(move), whence);
    if (pos < 0) {
        // whence is valid here, so EINVAL means that the new position would lie before the start
        // of the file.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : winErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = static_cast<int32_t>(static_cast<uint64_t>(pos) >> 32);
    SetLastError(ERROR_SUCCESS);  // a low part of 0xFFFFFFFF is then no failure
    return static_cast<uint32_t>(pos);
}

extern "C" BOOL SetEndOfFile(HANDLE file) {
    auto f = fileOf(file);
    if (!f) return FALSE;
    if (!f->writable_) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    off_t pos = lseek(f->fd_, 0, SEEK_CUR);
    if (pos < 0) {
        SetLastError(winErrorFromErrno(errno));
        return FALSE;
    }
    // Cutting a mapped file short would make touching the lost pages fatal.
    if (fileMappedBeyond(f->dev_, f->ino_, static_cast<uint64_t>(pos))) {
        SetLastError(ERROR_USER_MAPPED_FILE);
        return FALSE;
    }
    // The same call lengthens the file when the pointer stands past its end; the added bytes read
    // as zero.
    if (ftruncate(f->fd_, pos) != 0) {
        SetLastError(winErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

extern "C" uint32_t GetFileSize(HANDLE file, uint32_t* sizeHigh) {
    auto f = fileOf(file);
    if (!f) return INVALID_FILE_SIZE;
    struct stat st {};
    if (fstat(f->fd_, &st) != 0) {
        SetLastError(winErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (sizeHigh) *sizeHigh = static_cast<uint32_t>(size >> 32);
    // A size of 0x1FFFFFFFF returns 0xFFFFFFFF, the same value as INVALID_FILE_SIZE; the cleared
    // last error tells the two apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<uint32_t>(size);
}

extern "C" BOOL DeleteFile(const char* path) {
    // unlink takes away the name only: open descriptors and existing mappings keep the data until
    // they are released.
    if (!path || unlink(path) != 0) {
        SetLastError(path ? winErrorFromErrno(errno) : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
