/*
 * Fills status records so that the first failure wins, and checks dictionary names before paths
 * are built from them. The recording functions leave a record alone once its retcode is nonzero,
 * so a caller can go on cleaning up without losing the cause. A record has to be cleared before
 * its first use, because that test reads it.
 */
#include "cnet_status.h"

#include <string.h>

namespace {

// Longest name a file-name field keeps whole, and the tail of a longer one.
constexpr size_t kWholeName = HVK_CNET_FNAME_FIELD - 1;
// Three dots, 507 characters and the NUL take 511 bytes of the 512-byte field.
constexpr size_t kTail = 507;

bool dirFits(const char* dir, size_t dirLen, size_t nameLen) {
    if (dirLen > CNET_NAME_MAX) return false;
    // "<dir>/<name>.wdf", "<dir>/<name>.lk1" and the work files' "<dir>/<name>.$00"
    // are the longest: the directory, a '/', the name, four characters, NUL.
    const bool root = dirLen == 1 && dir[0] == '/';
    // The root's own '/' is the separator, so it counts 0. A name of 2047 characters leaves 26 for
    // another directory: 26 + 1 + 2047 + 4 + 1 = 2079.
    return (root ? 0 : dirLen) + 1 + nameLen + 4 + 1 <= CNET_PATH_FIELD;
}

bool simpleName(const char* name, size_t len) {
    if (len == 0 || len > CNET_NAME_MAX) return false;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    for (size_t i = 0; i < len; ++i) {
        // Unsigned, so bytes from 0x80 on are accepted; as negative values they would fall below
        // 0x20.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    }
    return true;
}

}  // namespace

void cnet_ClearStatus(HvkCNETStatus* st) { memset(st, 0, sizeof *st); }

void cnet_Fail(HvkCNETStatus* st, int32_t retcode, int32_t errcode) {
    // A null st is tested first because cnet_HasError reads through it.
    if (st == nullptr || cnet_HasError(st)) return;
    st->retcode = retcode;
    st->errcode = errcode;
}

void cnet_FailFile(HvkCNETStatus* st, int32_t retcode, int32_t errcode, const char* path, const char* path2) {
    if (st == nullptr || cnet_HasError(st)) return;
    st->retcode = retcode;
    st->errcode = errcode;
    if (path != nullptr) cnet_RecordFileName(st->errfname1, path);
    if (path2 != nullptr) cnet_RecordFileName(st->errfname2, path2);
}

void cnet_RecordFileName(char* field, const char* name) {
    const size_t len = strlen(name);
    if (len <= kWholeName) {
        memcpy(field, name, len + 1);
        return;
    }
    // The tail starts at the first '/' from the 507th-last character on,
    // the last character aside; without one it is the last 507.
    const char* tail = name + len - kTail;
    // For a name of 600 characters this searches indexes 93 to 598; a '/' at 200 leaves the dots
    // and 400 characters.
    const char* slash = static_cast<const char*>(memchr(tail, '/', kTail - 1));
    if (slash != nullptr) tail = slash;
    memcpy(field, "...", 3);
    memcpy(field + 3, tail, strlen(tail) + 1);
}

void cnet_CopyEngineStatus(const HvkStatus* es, HvkCNETStatus* st) {
    if (es->retcode == 0 || cnet_HasError(st)) return;
    st->retcode = es->retcode + HVK_CNET_RC_ENGINE;
    st->errcode = es->errcode + HVK_CNET_RC_ENGINE;
    strncpy(st->errfname1, es->errfname1, HVK_CNET_FNAME_FIELD - 1);
    // strncpy writes no NUL when the source fills the whole count.
    st->errfname1[HVK_CNET_FNAME_FIELD - 1] = '\0';
    strncpy(st->errfname2, es->errfname2, HVK_CNET_FNAME_FIELD - 1);
    st->errfname2[HVK_CNET_FNAME_FIELD - 1] = '\0';
}

const unsigned char* cnet_FirstNonZero(const void* area, size_t len) {
    const unsigned char* p = static_cast<const unsigned char*>(area);
    for (size_t i = 0; i < len; ++i)
        if (p[i] != 0) return p + i;
    return nullptr;
}

int cnet_CheckDictionaryNames(const char* name, const char* dir) {
    if (name == nullptr || dir == nullptr || dir[0] == '\0') return 0;
    const size_t nameLen = strlen(name);
    if (!simpleName(name, nameLen)) return 0;
    const char* tab = strchr(dir, '\t');
    if (tab == nullptr) return dirFits(dir, strlen(dir), nameLen) ? 1 : 0;
    const size_t firstLen = static_cast<size_t>(tab - dir);
    // A leading TAB is refused, while a TAB with nothing after it is accepted as a single
    // directory.
    if (firstLen == 0) return 0;
    const char* second = tab + 1;
    const size_t secondLen = strlen(second);
    if (!dirFits(dir, firstLen, nameLen)) return 0;
    if (secondLen != 0 && !dirFits(second, secondLen, nameLen)) return 0;
    return 1;
}
