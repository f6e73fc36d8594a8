#include "cnet_dictfile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cnet_seams.h"

namespace {

constexpr const char* kExtensions[3][CNET_SLOTS] = {
    {"wdf", "wdv", "grf", "grv"},
    {"w1f", "w1v", "g1f", "g1v"},
    {"w2f", "w2v", "g2f", "g2v"},
};

bool copyField(char* out, const char* text, size_t len) {
    if (len >= CNET_PATH_FIELD) return false;
    memcpy(out, text, len);
    out[len] = '\0';
    return true;
}

bool buildPath(char* out, const char* dir, const char* name, const char* ext) {
    const int n = snprintf(out, CNET_PATH_FIELD, "%s/%s.%s", dir, name, ext);
    return n >= 0 && n < CNET_PATH_FIELD;
}

bool exists(const char* path) { return access(path, F_OK) == 0; }

// Fills d's paths for its set; false when one does not fit.
bool buildPaths(HvkCNETDictionary* d) {
    for (int s = 0; s < CNET_SLOTS; ++s) {
        const char* ext = kExtensions[d->set][s];
        char* path = d->slot[s].path;
        if (d->twoDirs) {
            if (buildPath(path, d->dir2, d->name, ext) && exists(path)) continue;
        }
        if (!buildPath(path, d->dir1, d->name, ext)) return false;
    }
    return true;
}

void setRoot(char* dir) {
    if (strcmp(dir, "/") == 0) dir[0] = '\0';
}

}  // namespace

bool cnet_FirstDirectory(const char* dir, char* out) {
    const char* tab = strchr(dir, '\t');
    if (!copyField(out, dir, tab != nullptr ? static_cast<size_t>(tab - dir) : strlen(dir))) return false;
    setRoot(out);
    return true;
}

bool cnet_SetupDictionary(HvkCNETDictionary* d, const char* name, const char* dir, int set) {
    memset(d, 0, sizeof *d);
    for (CnetFileSlot& f : d->slot) f.fp = nullptr;
    d->set = set;
    const size_t dirLen = strlen(dir);
    if (!copyField(d->name, name, strlen(name)) || dirLen >= sizeof d->dirArg) return false;
    memcpy(d->dirArg, dir, dirLen + 1);
    const char* tab = strchr(dir, '\t');
    if (tab != nullptr) {
        d->twoDirs = true;
        if (!copyField(d->dir1, dir, static_cast<size_t>(tab - dir)) ||
            !copyField(d->dir2, tab + 1, strlen(tab + 1)))
            return false;
    } else if (!copyField(d->dir1, dir, dirLen)) {
        return false;
    }
    setRoot(d->dir1);
    setRoot(d->dir2);
    return buildPaths(d);
}

void cnet_OpenDictionary(HvkCNETDictionary* d, const char* mode, HvkCNETStatus* st) {
    for (CnetFileSlot& f : d->slot) {
        f.fp = fopen(f.path, mode);
        if (f.fp == nullptr) return cnet_FailFile(st, HVK_CNET_RC_OPEN, 4357, f.path);
        struct stat sb;
        f.pos = 0;
        f.end = fstat(fileno(f.fp), &sb) == 0 ? sb.st_size : 0;
        f.lastOp = 0;
    }
    d->wordBuf = nullptr;
    d->wordCap = 0;
    d->groupBuf = nullptr;
    d->groupCap = 0;
    d->haveHeader = false;
}

void cnet_CloseDictionary(HvkCNETDictionary* d, HvkCNETStatus* st) {
    for (CnetFileSlot& f : d->slot) {
        if (f.fp == nullptr) continue;
        if (fclose(f.fp) != 0) cnet_FailFile(st, HVK_CNET_RC_CLOSE, 4358, f.path);
        f.fp = nullptr;
    }
    free(d->wordBuf);
    free(d->groupBuf);
    d->wordBuf = d->groupBuf = nullptr;
    d->wordCap = d->groupCap = 0;
    d->haveHeader = false;
}

void cnet_RenameDictionaryFiles(const HvkCNETDictionary* from, const HvkCNETDictionary* to,
                                HvkCNETStatus* st) {
    for (int s = 0; s < CNET_SLOTS; ++s) {
        const char* src = from->slot[s].path;
        const char* dst = to->slot[s].path;
        if (rename(src, dst) != 0 && rename(src, dst) != 0)
            return cnet_FailFile(st, HVK_CNET_RC_RENAME, 4360, src, dst);
        if (cnet_Step(CNET_STEP_RENAMED + s) != 0) return cnet_Fail(st, HVK_CNET_RC_INTERNAL, CNET_EC_STEP);
    }
    for (const CnetFileSlot& f : to->slot) cnet_SyncDirectoryOf(f.path);
}

void cnet_SyncDirectoryOf(const char* path) {
    char dir[CNET_PATH_FIELD];
    snprintf(dir, sizeof dir, "%s", path);
    char* slash = strrchr(dir, '/');
    if (slash == nullptr) {
        strcpy(dir, ".");
    } else {
        slash[slash == dir ? 1 : 0] = '\0';
    }
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

void cnet_RemoveDictionaryFiles(const HvkCNETDictionary* d, HvkCNETStatus* st) {
    for (const CnetFileSlot& f : d->slot) {
        if (unlink(f.path) != 0 && errno != ENOENT) cnet_FailFile(st, HVK_CNET_RC_DELETE, 4361, f.path);
    }
}

int cnet_FileExists(const char* path, int mode) { return access(path, mode); }

int cnet_FileRead(CnetFileSlot* f, int64_t offset, void* buf, size_t len) {
    const bool sequential = offset == -1 || (offset == f->pos && f->lastOp == 'R');
    if (offset == -1) offset = f->pos;
    if (!sequential || f->lastOp != 'R') {
        ++f->seeks;
        if (fseeko(f->fp, offset, SEEK_SET) != 0) return HVK_CNET_RC_SEEK;
        f->pos = offset;
    }
    f->lastOp = 'R';
    if (len == 0) return 0;
    const size_t got = fread(buf, 1, len, f->fp);
    f->pos += static_cast<int64_t>(got);
    if (got == len) return 0;
    return ferror(f->fp) ? HVK_CNET_RC_READ : HVK_CNET_RC_EOF;
}

int cnet_FileWrite(CnetFileSlot* f, int64_t offset, const void* buf, size_t len) {
    const bool sequential = offset == -1 || (offset == f->pos && f->lastOp == 'W');
    if (offset == -1) offset = f->pos;
    if (offset + static_cast<int64_t>(len) > CNET_FILE_LIMIT) return HVK_CNET_RC_WRITE;
    if (!sequential || f->lastOp != 'W') {
        ++f->seeks;
        if (fseeko(f->fp, offset, SEEK_SET) != 0) return HVK_CNET_RC_SEEK;
        f->pos = offset;
    }
    f->lastOp = 'W';
    if (len == 0) return 0;
    const size_t put = fwrite(buf, 1, len, f->fp);
    f->pos += static_cast<int64_t>(put);
    if (f->pos > f->end) f->end = f->pos;
    return put == len ? 0 : HVK_CNET_RC_WRITE;
}

int cnet_FileSeekEnd(CnetFileSlot* f) {
    // Already there after writing at the end: seeking would only flush.
    if (f->lastOp == 'W' && f->pos == f->end) return 0;
    ++f->seeks;
    if (fseeko(f->fp, 0, SEEK_END) != 0) return HVK_CNET_RC_SEEK;
    const off_t at = ftello(f->fp);
    if (at < 0) return HVK_CNET_RC_SEEK;
    f->pos = f->end = at;
    f->lastOp = 0;
    return 0;
}
