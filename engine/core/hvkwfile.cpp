/* Work files; see hvkwfile.h. */
#include "hvkwfile.h"

#include <errno.h>

#include "hvkstatus.h"

int32_t hvk_WorkFileOpen(HvkWorkFile* w, const char* mode, int32_t errcode, HvkStatus* status) {
    w->file = hvk_BufOpen(w->path, mode);
    w->position = 0;
    if (w->file == nullptr) {
        // errno is copied at once because it is both recorded and returned: the result is 0 or the
        // system error, not HVK_RC_OPEN.
        int e = errno;
        hvk_FailFile(status, HVK_RC_OPEN, errcode, w->path, e);
        return e;
    }
    return 0;
}

int hvk_WorkFileIsOpen(const HvkWorkFile* w) { return w->file != nullptr ? 1 : 0; }

int32_t hvk_WorkFileReadAt(HvkWorkFile* w, int32_t position, void* dst, int32_t length, int32_t errcode,
                           HvkStatus* status) {
    HvkBufFile* f = w->file;
    if (position == HVK_WORK_END) {
        if (hvk_BufSeek(f, 0, 2) != 0) {
            hvk_FailFile(status, HVK_RC_SEEK, errcode, w->path, errno);
            return -1;
        }
        w->position = static_cast<int32_t>(hvk_BufTell(f));
    } else if (position >= 0 && position != w->position) {
        // Reached only when the wanted position differs from the tracked one, so consecutive reads
        // cause no seek.
        if (hvk_BufSeek(f, position, 0) != 0) {
            hvk_FailFile(status, HVK_RC_SEEK, errcode, w->path, errno);
            return -1;
        }
        w->position = position;
    }
    if (dst == nullptr || length < 1) return w->position;
    // The length is requested as one item, so any answer but 1 is a failure and leaves position
    // unmoved. Reading 20 bytes at 100 returns 120.
    if (hvk_BufRead(dst, static_cast<uint32_t>(length), 1, f) != 1) {
        hvk_FailFile(status, HVK_RC_READ, errcode, w->path, errno);
        return -1;
    }
    w->position += length;
    return w->position;
}

void hvk_WorkFileWrite(HvkWorkFile* w, const void* data, int32_t length, int32_t errcode, HvkStatus* status) {
    if (data == nullptr || length < 1) return;
    // Data goes wherever the file stands; position is counted along and not used to seek here.
    if (hvk_BufWrite(data, static_cast<uint32_t>(length), 1, w->file) != 1) {
        hvk_FailFile(status, HVK_RC_WRITE, errcode, w->path, errno);
        return;
    }
    w->position += length;
}

void hvk_WorkFileClose(HvkWorkFile* w, int32_t errcode, HvkStatus* status) {
    if (w->file != nullptr) hvk_BufCloseChecked(w->file, "", errcode, status);
    // The handle is dropped whatever the close reported, while path stays for hvk_WorkFileRemove.
    w->file = nullptr;
    w->position = 0;
}

void hvk_WorkFileRemove(HvkWorkFile* w, int32_t errcode, HvkStatus* status) {
    if (w->path[0] == '\0') return;
    // A null status lets the caller ignore a failed deletion.
    if (hvk_RemoveFile(w->path) != 0 && status != nullptr)
        hvk_FailFile(status, HVK_RC_DELETE, errcode, w->path, errno);
}
