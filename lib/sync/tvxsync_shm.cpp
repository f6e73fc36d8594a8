// Named shared memory backed by the paging file or by a file.
#include <stdio.h>
#include <string.h>

#include <new>

#include "host/host_kobj.h"
#include "host/host_trace.h"
#include "tvxsync_common.h"
#include "tvxsync_implement.h"
#include "win/win_filehandle.h"
#include "win/win_kernel.h"

using tvxsync::kPointBase;

TvxShmImplement::TvxShmImplement(TvxSharedMemory& owner)
    : ivKernelName(nullptr),
      ivSecurity{},
      ivDescriptor{},
      ivOwner(owner),
      ivMapping(nullptr),
      ivMappedSize(0) {}

// Frees the kernel name; the view and the mapping are not touched here, as close() releases them.
TvxShmImplement::~TvxShmImplement() { delete[] ivKernelName; }

void TvxShmImplement::fail(uint32_t state, bool system) {
    tvxsync::setFailure(ivOwner.ivErrorState, ivOwner.ivSystemCode, state, system);
}

void TvxShmImplement::trace(uint64_t point, const char* call) {
    if (hostTraceMask() == 0) return;
    // The caller reads the call's last error after the trace.
    const uint32_t code = GetLastError();
    // Uses points 1 to 14 directly above the base, below the range that starts at 0x40 for events
    // and mutexes.
    TvxSxmImplement::traceFunction(kPointBase + point, call, static_cast<int32_t>(code));
    SetLastError(code);
}

bool TvxShmImplement::rename(const char* name) {
    const bool named = tvxsync::replaceNames(ivOwner.ivName, ivKernelName, name);
    trace(1, "TvxSxmImplement::newNameExtension()");
    if (!named) fail(0x8005, true);
    return named;
}

// Makes a new mapping and its view. The address, id, mapping and mapped size are stored at the
// very end, so a failure on the way leaves ivId at 0 and create() can be called again.
void TvxShmImplement::create(int32_t size) {
    TvxSharedMemory& o = ivOwner;
    if (o.ivId != 0) return fail(0x8009, false);
    // Passed on unchanged for unnamed backing, this value tells the mapping call to use the paging
    // file.
    HANDLE file = INVALID_HANDLE_VALUE;
    if (o.ivFileMapped) {
        // CREATE_NEW fails when the file exists. The DeleteFile calls below rely on that: they
        // remove a file that this call has made, not one that was there before.
        file = CreateFile(o.ivName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &ivSecurity, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        trace(3, "::CreateFile()");
        if (file == INVALID_HANDLE_VALUE) return fail(0x8002, true);
        o.ivSize = static_cast<uint32_t>(size);
        uint32_t state = 0;
        // Moving the pointer to size and setting the end of file there gives the file its length,
        // so size 4096 makes a file of 4096 bytes. The mapping below depends on it.
        if (SetFilePointer(file, size, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
            trace(4, "::SetFilePointer()");
            state = 0x800A;
        } else if (!SetEndOfFile(file)) {
            trace(5, "::SetEndOfFile()");
            state = 0x800B;
        }
        if (state != 0) {
            // Recorded before the clean-up, whose calls may change the last error.
            fail(state, true);
            CloseHandle(file);
            DeleteFile(o.ivName);
            return;
        }
    }
    // Zero makes the mapping take the file's current length, which was set above. The paging file
    // has no length to take, so the size must be given.
    const uint32_t sizeLow = o.ivFileMapped ? 0 : static_cast<uint32_t>(size);
    HANDLE mapping = hostCreateFileMapping(file, &ivSecurity, PAGE_READWRITE, 0, sizeLow, ivKernelName);
    trace(6, "::CreateFileMapping()");
    uint32_t state = 0;
    if (mapping == nullptr) {
        state = 0x8007;
        fail(state, true);
    } else if (GetLastError() == ERROR_ALREADY_EXISTS) {
        fail(0x8007, true);
        state = 0x8007;
        CloseHandle(mapping);
        mapping = nullptr;
    }
    void* view = nullptr;
    if (mapping != nullptr) {
        // A length of 0 maps everything from the offset to the end of the mapping.
        view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
        trace(7, "::MapViewOfFile()");
        if (view == nullptr) {
            fail(0x8004, true);
            state = 0x8004;
            CloseHandle(mapping);
            mapping = nullptr;
        }
    }
    if (o.ivFileMapped) {
        // The mapping keeps its own reference to the file, so the handle can go on success as
        // well. On failure it is closed first and the new file is then deleted.
        CloseHandle(file);
        if (state != 0) DeleteFile(o.ivName);
    }
    if (state != 0) return;
    ivMapping = mapping;
    ivMappedSize = o.ivFileMapped ? o.ivSize : sizeLow;
    o.ivStartAddress = view;
    o.ivId = tvxsync::handleValue(mapping);
}

// Attaches to memory that exists already. Unlike create(), it accepts a mapping whose name is in
// use, and a failure never deletes the file.
void TvxShmImplement::open() {
    TvxSharedMemory& o = ivOwner;
    HANDLE mapping = nullptr;
    if (o.ivFileMapped) {
        HANDLE file = CreateFile(o.ivName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        trace(8, "::CreateFile()");
        if (file == INVALID_HANDLE_VALUE) return fail(0x8004, true);
        const uint32_t size = GetFileSize(file, nullptr);
        trace(9, "::GetFileSize()");
        if (size == INVALID_FILE_SIZE) {
            fail(0x800A, true);
            o.ivSize = 0;
            CloseHandle(file);
            return;
        }
        o.ivSize = size;
        // Sizes of 0 cover the whole file, whatever length was read above.
        mapping = hostCreateFileMapping(file, &ivSecurity, PAGE_READWRITE, 0, 0, ivKernelName);
        trace(10, "::CreateFileMapping()");
        CloseHandle(file);
        if (mapping == nullptr) return fail(0x8007, true);
    } else {
        mapping = hostOpenFileMapping(FILE_MAP_WRITE, FALSE, ivKernelName);
        trace(11, "::OpenFileMapping()");
        if (mapping == nullptr) return fail(0x8004, true);
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    trace(12, "::MapViewOfFile()");
    if (view == nullptr) {
        fail(0x8004, true);
        CloseHandle(mapping);
        return;
    }
    uint64_t size = 0;
    // An unknown size is not an error: the view is usable all the same, and mappedSize() then
    // returns 0.
    if (winMappingSize(mapping, &size) == FALSE) size = 0;
    ivMapping = mapping;
    ivMappedSize = size;
    o.ivStartAddress = view;
    o.ivId = tvxsync::handleValue(mapping);
}

void TvxShmImplement::close() {
    TvxSharedMemory& o = ivOwner;
    // Tests the address and not the id, so an id set with setId() alone gives 0x8001 and stays
    // set.
    if (o.ivStartAddress == nullptr) return fail(0x8001, false);
    // A failed unmap is recorded, but the mapping is still closed and the fields are cleared. A
    // failed CloseHandle is traced and does not change the error state.
    if (!UnmapViewOfFile(o.ivStartAddress)) {
        trace(13, "::UnmapViewOfFile()");
        fail(0x8004, true);
    }
    if (ivMapping != nullptr && !CloseHandle(ivMapping)) trace(14, "::CloseHandle()");
    ivMapping = nullptr;
    ivMappedSize = 0;
    o.ivStartAddress = nullptr;
    o.ivId = 0;
}

// Forgets the mapping without unmapping or closing it: the view stays in the process, and a later
// close() reports 0x8001.
void TvxShmImplement::destroy() {
    ivOwner.ivErrorState = 0;
    ivOwner.ivStartAddress = nullptr;
    ivOwner.ivId = 0;
    ivMapping = nullptr;
    ivMappedSize = 0;
}

namespace {
// Must run before rename(), which hands ivName to replaceNames() as the old name; until here the
// pointer has no value.
void initialise(TvxSharedMemory& m, TvxMemoryType type) {
    m.ivSystemCode = 0;
    m.ivErrorState = 0;
    m.ivStartAddress = nullptr;
    m.ivName = nullptr;
    m.ivId = 0;
    m.ivFileMapped = type == TVX_SHM_MAPPED;
    m.ivSize = 0;
    m.ivIdString = nullptr;
}

// Called after a successful rename. The return value is the system code, and a code recorded
// earlier is kept.
void secure(TvxSharedMemory& m) {
    TvxShmImplement& impl = *m.ivImplement;
    const int32_t rc = hostInitSecurityAttributes(15, HOST_SCOPE_GROUP, &impl.ivSecurity);
    if (rc != 0) {
        if (m.ivSystemCode == 0) m.ivSystemCode = static_cast<uint32_t>(rc);
        m.ivErrorState = 0x8007;
    }
}
}  // namespace

TvxSharedMemory::TvxSharedMemory(const char* name, TvxMemoryType type) {
    new (ivImplement.place()) TvxShmImplement(*this);
    initialise(*this, type);
    if (name == nullptr || *name == '\0') {
        ivErrorState = 0x8002;
        return;
    }
    if (!ivImplement->rename(name)) return;
    secure(*this);
}

TvxSharedMemory::TvxSharedMemory(TvxMemoryType type) {
    new (ivImplement.place()) TvxShmImplement(*this);
    initialise(*this, type);
    if (GetTickCount() == 0) {
        ivErrorState = 0x8002;
        return;
    }
    char name[16] = "TVX";
    int64_t counter = 0;
    // Uses the low 32 bits as eight hex digits: 0x123456789 gives "TVX23456789", 11 characters and
    // a NUL in the 16 bytes. If the counter cannot be read, the name stays "TVX".
    if (QueryPerformanceCounter(&counter))
        snprintf(name, sizeof name, "TVX%.8X", static_cast<unsigned>(counter & 0xFFFFFFFF));
    if (!ivImplement->rename(name)) return;
    secure(*this);
}

// Does not unmap anything; a caller that wants the view released calls close() first.
TvxSharedMemory::~TvxSharedMemory() {
    delete[] ivName;
    delete[] ivIdString;
    ivImplement->~TvxShmImplement();
}

// An id that came from setId() has no mapping behind it, so the size is 0 for it too.
uint64_t TvxSharedMemory::mappedSize() const { return ivId ? ivImplement->ivMappedSize : 0; }

void TvxSharedMemory::create(int32_t size) {
    ivErrorState = 0;
    ivImplement->create(size);
}

void TvxSharedMemory::open() {
    ivErrorState = 0;
    ivImplement->open();
}

void TvxSharedMemory::close() {
    ivErrorState = 0;
    ivImplement->close();
}

void TvxSharedMemory::destroy() { ivImplement->destroy(); }

void TvxSharedMemory::setName(const char* name) {
    ivErrorState = 0;
    if (name == nullptr || *name == '\0') {
        ivErrorState = 0x8002;
        return;
    }
    ivImplement->rename(name);
}

// Builds the key that setIdString() reads. The object owns the string, which stays valid until the
// next call that rebuilds it or the destructor.
const char* TvxSharedMemory::getIdString() {
    if (ivId == 0) {
        ivErrorState = 0x8001;
        return nullptr;
    }
    delete[] ivIdString;
    const size_t n = strlen(ivName);
    // Room for the prefix, the name and the NUL: "ab" needs 4 bytes and becomes "Uab". On failure
    // the member becomes null, so the old block is not freed twice.
    ivIdString = new (std::nothrow) char[n + 2];
    if (ivIdString == nullptr) {
        ivImplement->fail(0x8005, true);
        return nullptr;
    }
    ivIdString[0] = ivFileMapped ? 'M' : 'U';
    memcpy(ivIdString + 1, ivName, n + 1);
    return ivIdString;
}

void TvxSharedMemory::setIdString(const char* key) {
    ivErrorState = 0;
    if (key == nullptr || *key == '\0') {
        ivErrorState = 0x8002;
        return;
    }
    // "Mab" selects file backing and the name "ab". The first character is dropped whatever it is,
    // and a key of one character leaves an empty name, which setName() answers with 0x8002.
    if (key[0] == 'M') ivFileMapped = true;
    setName(key + 1);
}

// Records the number and maps nothing: ivStartAddress stays null, and create() then refuses with
// 0x8009 because an id is set.
void TvxSharedMemory::setId(uint32_t id) {
    ivErrorState = 0;
    if (ivId != 0) {
        ivErrorState = 0x8001;
        return;
    }
    ivId = id;
}
