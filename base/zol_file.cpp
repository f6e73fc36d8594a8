// Files and the sleep functions. Copy, removal and renaming share one retry
// rule for files that another process holds.
#include "zol_file.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

#include "win/win_file.h"
#include "zol_envvar.h"

namespace {

constexpr int kAttempts = 360;  // the first and 359 retries, about 30 minutes
constexpr int32_t kPauseSeconds = 5;

// Only a file in use is worth waiting for; a missing file or a refused
// permission will not change by itself.
bool isInUse(int err) { return err == EBUSY || err == ETXTBSY || err == EAGAIN; }

// Runs the attempt until it succeeds, fails for another reason or the
// attempts are spent; the answer is the last error (0 on success).
template <class Attempt, class OnFailure>
int withRetry(Attempt attempt, OnFailure onFailure) {
    for (int i = 1;; ++i) {
        int err = attempt();
        if (err == 0) return 0;
        onFailure(err);
        if (!isInUse(err) || i == kAttempts) return err;
        zolSleepSeconds(kPauseSeconds);
    }
}

}  // namespace

// ---------------------------------------------------------------- sleeping

void zolSleepMilliSeconds(int32_t lMilliSeconds) {
    if (lMilliSeconds > 0) winSleep(static_cast<uint32_t>(lMilliSeconds));
}

void zolSleepSeconds(int32_t lSeconds) {
    if (lSeconds > 0) winSleep(static_cast<uint32_t>(lSeconds) * 1000u);
}

void zolSleepMinutes(int32_t lMinutes) {
    if (lMinutes > 0) zolSleepSeconds(static_cast<int32_t>(static_cast<uint32_t>(lMinutes) * 60u));
}

void zolSleepHours(int32_t lHours) {
    if (lHours > 0) zolSleepMinutes(static_cast<int32_t>(static_cast<uint32_t>(lHours) * 60u));
}

// ---------------------------------------------------------------- file base

ZolClFileABase::~ZolClFileABase() = default;

bool ZolClFileABase::isRelativePath(const char* pszText) { return zolIsRelativePath(pszText); }

bool ZolClFileABase::expandRelativePath(char* pszText) { return zolExpandRelativePath(pszText); }

int64_t ZolClFileABase::getDateTimeOfCreation(const char* pszName) {
    WinFileStatus st{};
    return winGetFileStatus(pszName, &st) == 0 ? st.llCreation : 0;
}

int64_t ZolClFileABase::getDateTimeOfLastAccess(const char* pszName) {
    WinFileStatus st{};
    return winGetFileStatus(pszName, &st) == 0 ? st.llLastAccess : 0;
}

int64_t ZolClFileABase::getDateTimeOfLastModification(const char* pszName) {
    WinFileStatus st{};
    return winGetFileStatus(pszName, &st) == 0 ? st.llLastModification : 0;
}

// ---------------------------------------------------------------- plain file

ZolClFile::ZolClFile(const ZolClFilenameABase& name, const char* pszDefaultType)
    : m_clName(name), m_stError{0, ZOL_EC_UNKNOWN} {
    if (pszDefaultType != nullptr && *m_clName.getExtension() == '\0' && *m_clName.getAsCString() != '\0' &&
        !m_clName.setNewExtension(pszDefaultType))
        m_clName = ZolClFilename();  // never a cut name: it could name another file
}

ZolClFile::~ZolClFile() = default;

const char* ZolClFile::getAsCString() const { return m_clName.getAsCString(); }

ZolClFile::operator const char*() const { return m_clName.getAsCString(); }

bool ZolClFile::isExistent() const { return m_clName.isExistent(); }

bool ZolClFile::isDirectory() const { return false; }

bool ZolClFile::isFile() const { return true; }

int64_t ZolClFile::getDateTimeOfCreation() const {
    return ZolClFileABase::getDateTimeOfCreation(m_clName.getAsCString());
}

int64_t ZolClFile::getDateTimeOfLastAccess() const {
    return ZolClFileABase::getDateTimeOfLastAccess(m_clName.getAsCString());
}

int64_t ZolClFile::getDateTimeOfLastModification() const {
    return ZolClFileABase::getDateTimeOfLastModification(m_clName.getAsCString());
}

bool ZolClFile::isHidden() const {
    return (winGetFileAttributes(m_clName.getAsCString()) & WIN_FILE_ATTRIBUTE_HIDDEN) != 0;
}

bool ZolClFile::isReadOnly() const { return winAccess(m_clName.getAsCString(), 2) != 0; }

const char* ZolClFile::getFileType() const {
    const char* ext = m_clName.getExtension();
    return *ext == '.' ? ext + 1 : ext;
}

void ZolClFile::setReadOnly(bool bReadOnly) { winSetReadOnly(m_clName.getAsCString(), bReadOnly ? 1 : 0); }

uint64_t ZolClFile::getFileSize() const {
    WinFileStatus st{};
    return winGetFileStatus(m_clName.getAsCString(), &st) == 0 ? st.ullSize : 0;
}

bool ZolClFile::copyTo(const ZolClLocation& location, bool bKeepAttributes) {
    ZolClFilename target;
    if (!target.init(location.getAsCString(), m_clName.getBaseName(), nullptr)) {
        setError(ZOL_FILE_COULD_NOT_COPY, ZOL_EC_IO_INVALID_NAME);
        return false;
    }
    return copyTo(target, bKeepAttributes);
}

bool ZolClFile::copyTo(const ZolClFilenameABase& target, bool bKeepAttributes) {
    const char* source = m_clName.getAsCString();
    const char* to = target.getAsCString();
    bool same = m_clName.getPathStyle() == ZolClPathProperty::slashStyle ? std::strcmp(source, to) == 0
                                                                         : strcasecmp(source, to) == 0;
    if (same) {
        setError(ZOL_FILE_COULD_NOT_COPY_SELF, ZOL_EC_INCONSISTENT_SITUATION);
        return false;
    }
    setError(ZOL_FILE_COULD_NOT_COPY, ZOL_EC_UNKNOWN);
    int err = withRetry([&] { return winCopyFile(source, to); },
                        [&](int) { m_stError.enErrorClass = ZOL_EC_IO_PROBLEM; });
    if (err != 0) return false;
    if (!bKeepAttributes) winSetReadOnly(to, 0);
    setError(0, ZOL_EC_UNKNOWN);
    return true;
}

bool ZolClFile::remove() {
    const char* name = m_clName.getAsCString();
    // Only a plain file: a link has no write bits of its own, and changing
    // what it points to is not ours to do.
    if ((winGetFileAttributes(name) & (WIN_FILE_ATTRIBUTE_REPARSE_POINT | WIN_FILE_ATTRIBUTE_DIRECTORY)) == 0)
        winSetReadOnly(name, 0);
    int err = withRetry([&] { return winRemoveFile(name); },
                        [&](int e) {
                            setError(ZOL_FILE_COULD_NOT_REMOVE,
                                     e == ENOENT ? ZOL_EC_IO_NOT_EXISTENT : ZOL_EC_IO_PERMISSION_DENIED);
                        });
    if (err != 0) return false;
    setError(0, ZOL_EC_UNKNOWN);
    return true;
}

bool ZolClFile::renameAs(const ZolClFilenameABase& target) {
    const char* to = target.getAsCString();
    int err = withRetry([&] { return winMoveFile(m_clName.getAsCString(), to); },
                        [&](int) { m_stError.ulErrorId = ZOL_FILE_COULD_NOT_RENAME; });
    if (err != 0) {
        setError(ZOL_FILE_COULD_NOT_RENAME, winAccess(to, 0) == 0 || err == EEXIST
                                                ? ZOL_EC_IO_ALREADY_IN_USE
                                                : ZOL_EC_IO_PERMISSION_DENIED);
        return false;
    }
    m_clName = target;
    setError(0, ZOL_EC_UNKNOWN);
    return true;
}

bool ZolClFile::determineFileInEnvVarPath(ZolClFilename& name, const char* pszVariable) {
    if (name.isExistent()) return true;
    const char* value = ZolClEnvironmentVariableQueryOnly(pszVariable).getValue();
    if (value == nullptr) return false;
    char entry[ZolClLocation::MAX_TEXT + 1];
    for (const char* p = value; *p != '\0';) {
        size_t n = std::strcspn(p, ";:");
        // An entry too long for a location names no directory we can build.
        if (n != 0 && n <= ZolClLocation::MAX_TEXT - 1) {
            std::memcpy(entry, p, n);
            entry[n] = '\0';
            if (name.setNewPath(entry) && name.isExistent()) return true;
        }
        p += n;
        if (*p != '\0') ++p;
    }
    return false;
}
