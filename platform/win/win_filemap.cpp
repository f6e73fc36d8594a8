// File mappings over the instance namespace, memfd and mapped files.
#include "win/win_filemap.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <new>

#include "win/win_filehandle.h"
#include "win/win_handle_table.h"
#include "win/win_namespace.h"

namespace tvxwin {

namespace {

// Provides shared memory as handles to MappingObjects, each holding a descriptor for mmap. A named
// mapping keeps its facts in a header that processes share, and fromEntry builds the local object
// from that header for both creating and opening; an unnamed one is built directly from a file or
// a memfd. MapViewOfFile records each view with a reference to its mapping, so the mapping
// outlives its handle until UnmapViewOfFile. One lock guards the list of views and the list of
// mapped files, which fileMappedBeyond searches. The backing numbers are stored in the shared
// header, so processes must agree on them.
enum Backing : uint32_t { kMemory = 1, kFile = 2 };

// State of a named mapping, shared by every process (in its header).
struct MappingArea {
    uint32_t backing;
    uint32_t protect;
    uint64_t size;
    uint64_t dev;
    uint64_t ino;
};
static_assert(sizeof(MappingArea) <= kTypeAreaSize, "mapping area fits the header");

// View offsets must be multiples of this: 65536 and 131072 pass, 4096 does not.
constexpr uint64_t kGranularity = 65536;

class MappingObject;

// Identifies a file by device and inode, so two paths to one file give the same key. Inode numbers
// repeat across devices, hence both are compared.
struct FileKey {
    dev_t dev;
    ino_t ino;
    bool operator<(const FileKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// Guards fileMappings and views. It is not recursive, and the MappingObject destructor takes it,
// so the last reference to a file-backed mapping must not be dropped while it is held. It is never
// freed, so objects destroyed late at program exit can still lock it.
std::mutex& registryLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
// File-backed mappings alive in this process, by file.
std::multimap<FileKey, uint64_t>& fileMappings() {
    // A multimap, because one file can have several mappings at once, each with its own size.
    static auto* m = new std::multimap<FileKey, uint64_t>;
    return *m;
}

class MappingObject final : public KernelObject {
public:
    ~MappingObject() override {
        if (backing == kFile) {
            std::lock_guard<std::mutex> g(registryLock());
            auto range = fileMappings().equal_range(FileKey{dev, ino});
            for (auto it = range.first; it != range.second; ++it) {
                // Two mappings of one file with equal sizes leave two identical entries. The break
                // removes just one of them, so the other goes on counting in fileMappedBeyond.
                if (it->second == size) {
                    fileMappings().erase(it);
                    break;
                }
            }
        }
        if (ownsFd && fd >= 0) close(fd);
    }
    ObjectKind kind() const override { return ObjectKind::Mapping; }

    // Call it once dev, ino and size are final: the destructor finds the entry by these values.
    void registerFile() {
        std::lock_guard<std::mutex> g(registryLock());
        fileMappings().emplace(FileKey{dev, ino}, size);
    }

    std::shared_ptr<NamedEntry> entry;  // null for an unnamed mapping
    Backing backing = kMemory;
    int fd = -1;
    // False when fd is borrowed from the namespace entry, which the entry member keeps alive;
    // closing it here would pull it from under the entry.
    bool ownsFd = true;
    uint64_t dataOffset = 0;  // where the data starts in fd
    uint64_t size = 0;
    bool writable = true;  // PAGE_READWRITE
    dev_t dev = 0;
    ino_t ino = 0;
};

// The reference keeps the mapping alive after its handle is closed; the length is kept because
// munmap needs it and UnmapViewOfFile gets only an address.
struct View {
    std::shared_ptr<MappingObject> mapping;
    size_t length;
};
std::map<const void*, View>& views() {
    static auto* m = new std::map<const void*, View>;
    return *m;
}

HANDLE fail(uint32_t code) {
    SetLastError(code);
    return nullptr;
}

// Gives -1 on failure. Callers that compare it, as a signed number, with a needed size thus treat
// an unreadable size as too short.
off_t fileSize(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

// Builds this process's object for a live named mapping. `given` is the file
// the caller passed, used when it is the mapping's own file.
uint32_t fromEntry(const std::shared_ptr<NamedEntry>& entry, const FileInfo* given,
                   std::shared_ptr<MappingObject>* out) {
    auto* area = static_cast<const MappingArea*>(entry->typeArea());
    auto m = std::make_shared<MappingObject>();
    m->entry = entry;
    m->backing = area->backing == kFile ? kFile : kMemory;
    m->size = area->size;
    // Both must allow writing: the protection chosen by the creator and the access this process
    // has to the entry.
    m->writable = area->protect == PAGE_READWRITE && entry->writable();
    if (m->backing == kMemory) {
        m->fd = entry->fd();
        m->ownsFd = false;
        // The data follows the header in the same descriptor, so a view at offset 0 starts
        // headerSize bytes in.
        m->dataOffset = entry->headerSize();
        if (fileSize(m->fd) < static_cast<off_t>(m->dataOffset + m->size)) return ERROR_FILE_INVALID;
    } else {
        m->dev = static_cast<dev_t>(area->dev);
        m->ino = static_cast<ino_t>(area->ino);
        if (given && given->dev == m->dev && given->ino == m->ino) {
            // Duplicating the caller's descriptor works even if the path has since been renamed or
            // removed, and the mapping no longer depends on the caller's file handle.
            m->fd = fcntl(given->fd, F_DUPFD_CLOEXEC, 0);
            m->writable = m->writable && given->writable;
        } else {
            const std::string path = entry->extraText();
            m->fd = open(path.c_str(), (m->writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            // A process that may only read the file still gets the mapping, but without write
            // views.
            if (m->fd < 0 && errno == EACCES && m->writable) {
                m->writable = false;
                m->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            }
            struct stat st {};
            // The path may by now lead to another file, so device and inode must match those the
            // creator recorded.
            if (m->fd >= 0 && (fstat(m->fd, &st) != 0 || st.st_dev != m->dev || st.st_ino != m->ino)) {
                close(m->fd);
                m->fd = -1;
                errno = ENOENT;  // the file was replaced: not this mapping's file any more
            }
        }
        if (m->fd < 0) return winErrorFromErrno(errno);
        // Another process may have cut the file short; a view past its end
        // would fault on first touch.
        if (fileSize(m->fd) < static_cast<off_t>(m->size)) return ERROR_FILE_INVALID;
        m->registerFile();
    }
    *out = std::move(m);
    return 0;
}

}  // namespace

// Strictly greater: with a mapping of 8192 bytes, a cut to 8192 is allowed and one to 8191 is not.
// It takes the registry lock, so the caller must not hold it.
bool fileMappedBeyond(dev_t dev, ino_t ino, uint64_t size) {
    std::lock_guard<std::mutex> g(registryLock());
    auto range = fileMappings().equal_range(FileKey{dev, ino});
    for (auto it = range.first; it != range.second; ++it)
        if (it->second > size) return true;
    return false;
}

}  // namespace tvxwin

using namespace tvxwin;

extern "C" HANDLE CreateFileMapping(HANDLE file, SECURITY_ATTRIBUTES* security, uint32_t protect,
                                    uint32_t sizeHigh, uint32_t sizeLow, const char* name) {
    // Only the low byte selects the protection; higher flag bits are dropped, so 0x08000004 counts
    // as PAGE_READWRITE.
    const uint32_t pageProtect = protect & 0xFFu;
    if (pageProtect != PAGE_READONLY && pageProtect != PAGE_READWRITE && pageProtect != PAGE_WRITECOPY)
        return fail(ERROR_INVALID_PARAMETER);
    uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    const bool onFile = file != INVALID_HANDLE_VALUE;
    FileInfo info{};
    if (onFile) {
        if (!fileInfoOf(file, &info)) return nullptr;
        if (pageProtect == PAGE_READWRITE && !info.writable) return fail(ERROR_ACCESS_DENIED);
    } else if (size == 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const bool inherit = security && security->bInheritHandle;
    const bool named = name && *name;

    std::shared_ptr<MappingObject> object;
    if (named) {
        // Look for a live mapping of that name before touching the file.
        CreateSpec spec;
        spec.type = NamedType::Mapping;
        spec.mode = winCreationMode(security);
        uint64_t fileSizeNow = 0;
        if (onFile) {
            off_t fs = fileSize(info.fd);
            if (fs < 0) return fail(winErrorFromErrno(errno));
            fileSizeNow = static_cast<uint64_t>(fs);
        }
        // For a file of 10000 bytes, size 0 maps 10000, size 4096 maps the first 4096, and size
        // 65536 makes init extend the file.
        const uint64_t mapSize = onFile && size == 0 ? fileSizeNow : size;
        // A file-backed mapping keeps its bytes in the file, so the named object needs no data
        // space, only the path by which other processes can open that file.
        spec.dataSize = onFile ? 0 : mapSize;
        spec.extra = onFile ? info.path : std::string();
        spec.init = [&](NamedEntry& e) -> uint32_t {
            if (onFile) {
                // The empty-file check and the extension belong to making a new mapping. Done
                // before createNamed, they would reject or lengthen the file even when a live
                // mapping of that name is found.
                if (mapSize == 0) return ERROR_FILE_INVALID;
                if (mapSize > fileSizeNow && ftruncate(info.fd, static_cast<off_t>(mapSize)) != 0)
                    return winErrorFromErrno(errno);
            }
            auto* area = static_cast<MappingArea*>(e.typeArea());
            area->backing = onFile ? kFile : kMemory;
            area->protect = pageProtect;
            area->size = mapSize;
            area->dev = onFile ? static_cast<uint64_t>(info.dev) : 0;
            area->ino = onFile ? static_cast<uint64_t>(info.ino) : 0;
            return 0;
        };
        NamedResult r = createNamed(name, spec);
        if (!r.entry) return fail(r.error);
        // The object is built from the shared header even for a new mapping, so size and backing
        // come from the live mapping and not from this call's arguments.
        uint32_t code = fromEntry(r.entry, onFile ? &info : nullptr, &object);
        if (code) return fail(code);
        // The handle grants full access, yet MapViewOfFile also checks the object's writable flag,
        // so a read-only mapping still refuses write views.
        HANDLE h = insertHandle(object, FILE_MAP_ALL_ACCESS, inherit);
        if (!h) return nullptr;
        SetLastError(r.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return h;
    }

    object = std::shared_ptr<MappingObject>(new (std::nothrow) MappingObject);
    if (!object) return fail(ERROR_NOT_ENOUGH_MEMORY);
    object->writable = pageProtect == PAGE_READWRITE;
    if (onFile) {
        off_t fs = fileSize(info.fd);
        if (fs < 0) return fail(winErrorFromErrno(errno));
        if (size == 0) size = static_cast<uint64_t>(fs);
        if (size == 0) return fail(ERROR_FILE_INVALID);
        // Only a larger size reaches ftruncate; a smaller one would cut the file instead of
        // mapping part of it.
        if (size > static_cast<uint64_t>(fs) && ftruncate(info.fd, static_cast<off_t>(size)) != 0)
            return fail(winErrorFromErrno(errno));
        object->backing = kFile;
        // The mapping gets its own descriptor, so the caller may close the file handle straight
        // away.
        object->fd = fcntl(info.fd, F_DUPFD_CLOEXEC, 0);
        if (object->fd < 0) return fail(winErrorFromErrno(errno));
        object->dev = info.dev;
        object->ino = info.ino;
        object->size = size;
        object->registerFile();
    } else {
        object->fd = memfd_create("tvx-mapping", MFD_CLOEXEC);
        if (object->fd < 0) return fail(winErrorFromErrno(errno));
        // A size of 2^63 or more turns negative as off_t and fails with EINVAL, which is reported
        // as lack of memory like EFBIG.
        if (ftruncate(object->fd, static_cast<off_t>(size)) != 0)
            return fail(errno == EFBIG || errno == EINVAL ? ERROR_NOT_ENOUGH_MEMORY
                                                          : winErrorFromErrno(errno));
        object->size = size;
    }
    HANDLE h = insertHandle(object, FILE_MAP_ALL_ACCESS, inherit);
    if (!h) return nullptr;
    SetLastError(ERROR_SUCCESS);
    return h;
}

extern "C" HANDLE OpenFileMapping(uint32_t desiredAccess, BOOL inheritHandle, const char* name) {
    const bool needWrite = (desiredAccess & FILE_MAP_WRITE) != 0;
    NamedResult r = openNamed(name, NamedType::Mapping, needWrite);
    if (!r.entry) return fail(r.error);
    std::shared_ptr<MappingObject> object;
    // There is no file handle to offer here, so a file-backed mapping is opened by its stored
    // path.
    uint32_t code = fromEntry(r.entry, nullptr, &object);
    if (code) return fail(code);
    if (needWrite && !object->writable) return fail(ERROR_ACCESS_DENIED);
    // The handle keeps the requested access, and MapViewOfFile holds later views to it.
    HANDLE h = insertHandle(object, desiredAccess, inheritHandle != 0);
    if (!h) return nullptr;
    SetLastError(ERROR_SUCCESS);
    return h;
}

extern "C" void* MapViewOfFile(HANDLE mapping, uint32_t desiredAccess, uint32_t offsetHigh,
                               uint32_t offsetLow, size_t bytes) {
    uint32_t access = 0;
    auto m = lookupHandleAs<MappingObject>(mapping, ObjectKind::Mapping, &access);
    if (!m) return nullptr;
    // An exact comparison, because FILE_MAP_ALL_ACCESS also contains the copy bit: a bit test
    // would turn full-access views into private copies.
    const bool copy = desiredAccess == FILE_MAP_COPY;
    const bool write = !copy && (desiredAccess & FILE_MAP_WRITE) != 0;
    if ((write && (!m->writable || (access & FILE_MAP_WRITE) == 0)) ||
        ((access & (FILE_MAP_READ | FILE_MAP_WRITE | FILE_MAP_COPY)) == 0)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    if (offset % kGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // Subtracting after the first test cannot wrap, whereas offset + bytes could. With size 100000
    // and offset 65536, 34464 bytes remain, so a request for 40000 is refused.
    if (offset >= m->size || (bytes != 0 && bytes > m->size - offset)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const uint64_t length = bytes ? bytes : m->size - offset;
    // Checked again for each view, since the file can shrink after the mapping was made.
    if (fileSize(m->fd) < static_cast<off_t>(m->dataOffset + offset + length)) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    // A copy view is writable even on a read-only mapping: MAP_PRIVATE keeps its changes in this
    // process and out of the file.
    const int prot = PROT_READ | (write || copy ? PROT_WRITE : 0);
    void* p = mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, m->fd,
                   static_cast<off_t>(m->dataOffset + offset));
    if (p == MAP_FAILED) {
        SetLastError(winErrorFromErrno(errno));
        return nullptr;
    }
    // Without an entry the view could never be unmapped by address, so it is undone when there is
    // no memory for one. The local m still holds a reference, so the mapping's destructor cannot
    // run under the lock.
    try {
        std::lock_guard<std::mutex> g(registryLock());
        views().emplace(p, View{m, static_cast<size_t>(length)});
    } catch (const std::bad_alloc&) {
        munmap(p, length);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return p;
}

extern "C" BOOL UnmapViewOfFile(const void* baseAddress) {
    View view;
    {
        std::lock_guard<std::mutex> g(registryLock());
        // Only the exact address returned by MapViewOfFile is found; one inside the view is
        // refused.
        auto it = views().find(baseAddress);
        if (it == views().end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        view = std::move(it->second);
        // The entry goes before munmap. Once the address is free, another thread's mmap may
        // receive it, and an old entry would keep the new view from being recorded.
        views().erase(it);
    }
    munmap(const_cast<void*>(baseAddress), view.length);
    view.mapping.reset();  // may release the mapping (and take the namespace lock)
    return TRUE;
}

extern "C" BOOL winMappingSize(HANDLE mapping, uint64_t* size) {
    auto m = lookupHandleAs<MappingObject>(mapping, ObjectKind::Mapping);
    if (!m || size == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *size = m->size;
    return TRUE;
}
