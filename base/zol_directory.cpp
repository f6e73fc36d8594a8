// Directories. The location is kept absolute with '/' separators; the
// operations edit a copy of its text and assign it back, so the location
// always re-derives its length and style.
#include "zol_directory.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "win/win_dir.h"
#include "win/win_file.h"

namespace {

// One character more than the longest location text, for the terminator. The unchecked string
// copies below depend on a location never holding more than MAX_TEXT characters.
constexpr size_t kText = ZolClLocation::MAX_TEXT + 1;

// Removes what lies below the directory (a text ending with '/'), depth
// first; false at the first entry that cannot be removed. Works on the
// names as the file system gives them: a name is never normalised or
// expanded (a name ending in ".." would otherwise climb out of the tree),
// and a symbolic link is removed itself, never entered.
bool removeTree(const std::string& dir) {
    WinFindData data{};
    int err = 0;
    // The pattern is made by plain appending, so dir must end with '/'; the recursive call adds
    // it.
    WinFindHandle* h = winFindFirstFile((dir + "*").c_str(), &data, &err);
    if (h == nullptr) return false;
    bool ok = true;
    do {
        const char* name = data.szName;
        // Entering either of these would leave the directory or loop in it. continue still runs
        // the loop condition, so the search moves on.
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        std::string entry = dir + name;
        bool realDir = (data.ulAttributes & WIN_FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                       (data.ulAttributes & WIN_FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (realDir) {
            // The contents go first, then the directory itself. If anything inside remains, the
            // removal of the directory is not tried.
            ok = removeTree(entry + "/") && winRemoveDirectory(entry.c_str()) == 0;
        } else {
            ok = winRemoveFile(entry.c_str()) == 0;  // a read-only file stops the removal
        }
    } while (ok && winFindNextFile(h, &data) == 0);
    // Reached after success and failure alike. Every level of the recursion keeps its own search
    // open until its entries are done.
    winFindClose(h);
    return ok;
}

}  // namespace

ZolClDirectory::ZolClDirectory() : m_clLocation(""), m_stError{} {
    char cwd[262];
    size_t n = winGetCurrentDirectory(cwd, sizeof cwd);
    if (n == 0) {
        // The location stays empty, which is the mark of an unusable directory that
        // refuseWhenUnexpanded tests for.
        setError(ZOL_DIRECTORY_EXPANSION_FAILED, ZOL_EC_IO_INVALID_NAME);
        return;
    }
    m_clLocation = cwd;
}

ZolClDirectory::ZolClDirectory(const ZolClLocation& location)
    : m_clLocation(location.getAsCString(), true), m_stError{} {
    expandRelativeDirectory();
}

ZolClDirectory::ZolClDirectory(const char* pszText) : m_clLocation(pszText, true), m_stError{} {
    // A text the location refused (too long) must not turn into the
    // current directory.
    if (pszText != nullptr && *pszText != '\0' && m_clLocation.getLength() == 0) {
        setError(ZOL_DIRECTORY_EXPANSION_FAILED, ZOL_EC_IO_INVALID_NAME);
        return;
    }
    expandRelativeDirectory();
}

ZolClDirectory::ZolClDirectory(const ZolClDirectory& other)
    : ZolClFileABase(other), m_clLocation(other.getAsCString(), true), m_stError{} {
    // An unusable original gives an unusable copy with its own error. Expanding the empty text
    // instead could turn the copy into a real directory.
    if (m_clLocation.getLength() == 0) {
        setError(ZOL_DIRECTORY_EXPANSION_FAILED, ZOL_EC_IO_INVALID_NAME);
        return;
    }
    expandRelativeDirectory();
}

ZolClDirectory::~ZolClDirectory() = default;

bool ZolClDirectory::isRelativeDirectory(const char* pszText) { return isRelativePath(pszText); }

bool ZolClDirectory::expandRelativeDirectory(char* pszText) { return expandRelativePath(pszText); }

void ZolClDirectory::expandRelativeDirectory() {
    char text[kText];
    std::strcpy(text, m_clLocation.getAsCString());
    if (isRelativePath(text) && !expandRelativePath(text)) {
        setError(ZOL_DIRECTORY_EXPANSION_FAILED, ZOL_EC_IO_INVALID_NAME);
        // Emptying the text makes the assignment below clear the location too, so no relative path
        // survives a failed expansion.
        text[0] = '\0';
    }
    m_clLocation = text;
    if (std::strcmp(m_clLocation.getAsCString(), text) != 0) {
        // Refused by the location: do not keep the unexpanded text.
        setError(ZOL_DIRECTORY_EXPANSION_FAILED, ZOL_EC_IO_INVALID_NAME);
        m_clLocation = "";
    }
}

// Returns true when the operation must not go on, and sets the error itself. Operations call it
// first, so that an empty path does not reach the file system.
bool ZolClDirectory::refuseWhenUnexpanded() {
    if (m_clLocation.getLength() != 0) return false;
    setError(ZOL_DIRECTORY_EXPANSION_FAILED, ZOL_EC_IO_INVALID_NAME);
    return true;
}

const char* ZolClDirectory::getAsCString() const { return m_clLocation.getAsCString(); }

ZolClDirectory::operator const char*() const { return m_clLocation.getAsCString(); }

bool ZolClDirectory::isExistent() const { return m_clLocation.isExistent(); }

bool ZolClDirectory::isDirectory() const { return true; }

bool ZolClDirectory::isFile() const { return false; }

namespace {

// The location's text without its final separator ("/" stays "/").
std::string withoutFinalSeparator(const ZolClLocation& location) {
    // The last character is taken off without a look at it, which relies on directory texts ending
    // with a separator: "/tmp/" becomes "/tmp". An empty text stays empty.
    std::string text = location.getAsCString();
    if (text.size() > 1) text.pop_back();
    return text;
}

}  // namespace

int64_t ZolClDirectory::getDateTimeOfCreation() const {
    return ZolClFileABase::getDateTimeOfCreation(withoutFinalSeparator(m_clLocation).c_str());
}

int64_t ZolClDirectory::getDateTimeOfLastAccess() const {
    return ZolClFileABase::getDateTimeOfLastAccess(withoutFinalSeparator(m_clLocation).c_str());
}

int64_t ZolClDirectory::getDateTimeOfLastModification() const {
    return ZolClFileABase::getDateTimeOfLastModification(withoutFinalSeparator(m_clLocation).c_str());
}

// Makes missing parents as well. Each separator is turned into a terminator for a moment, so text
// is one level's path: "/a/b/" tries "/a" and then "/a/b". Levels made before a failure are left
// in place.
bool ZolClDirectory::create() {
    if (refuseWhenUnexpanded()) return false;
    // Set in advance, so that each early return below reports it; success clears it at the end.
    setError(ZOL_DIRECTORY_COULD_NOT_CREATE, ZOL_EC_IO_NOT_EXISTENT);
    char text[kText];
    std::strcpy(text, m_clLocation.getAsCString());
    size_t start = static_cast<size_t>(m_clLocation.getPathStart() - m_clLocation.getAsCString());
    // Steps past the root separator, since cutting there would leave no directory name to create.
    start += m_clLocation.hasDrive() ? 3 : 1;
    for (size_t i = start; i < m_clLocation.getLength(); ++i) {
        if (text[i] != '/') continue;
        text[i] = '\0';
        if (winAccess(text, 0) != 0) {
            int err = winCreateDirectory(text);
            // Another process may have made it meanwhile.
            if (err != 0 &&
                !(err == EEXIST && (winGetFileAttributes(text) & WIN_FILE_ATTRIBUTE_DIRECTORY) != 0))
                return false;
        }
        // Must be restored before the next level, or the longer path would still end here.
        text[i] = '/';
    }
    // The loop accepts anything that exists under a name, a plain file included, so the finished
    // path is checked to be a directory.
    uint32_t attributes = winGetFileAttributes(text);
    if (attributes == WIN_INVALID_FILE_ATTRIBUTES || (attributes & WIN_FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    setError(0, ZOL_EC_UNKNOWN);
    return true;
}

// The arguments of this and the next overload have no effect.
bool ZolClDirectory::create(uint32_t) { return create(); }

bool ZolClDirectory::create(uint32_t, uint32_t) { return create(); }

bool ZolClDirectory::remove() {
    if (refuseWhenUnexpanded()) return false;
    int err = winRemoveDirectory(m_clLocation.getAsCString());
    if (err != 0) {
        // Access denied and busy are reported as still in use, all other failures as an invalid
        // name.
        setError(ZOL_DIRECTORY_COULD_NOT_REMOVE,
                 err == EACCES || err == EBUSY ? ZOL_EC_IO_STILL_IN_USE : ZOL_EC_IO_INVALID_NAME);
        return false;
    }
    setError(0, ZOL_EC_UNKNOWN);
    return true;
}

bool ZolClDirectory::removeAll(bool bWithTree) {
    if (refuseWhenUnexpanded()) return false;
    // The result is not used: the remove() that follows decides both the return value and the
    // error.
    if (bWithTree) removeTree(m_clLocation.getAsCString());
    return remove();
}

bool ZolClDirectory::setAsCurrent() {
    if (refuseWhenUnexpanded()) return false;
    if (winSetCurrentDirectory(m_clLocation.getAsCString()) != 0) {
        setError(ZOL_DIRECTORY_COULD_NOT_CHANGE, ZOL_EC_IO_NOT_EXISTENT);
        return false;
    }
    setError(0, ZOL_EC_UNKNOWN);
    return true;
}

bool ZolClDirectory::attachSubDir(const ZolClLocation& location) {
    if (refuseWhenUnexpanded()) return false;
    char text[kText];
    size_t n = m_clLocation.getLength();
    const char* sub = location.getPathStart();
    size_t s = std::strlen(sub);
    // A total of exactly MAX_TEXT still fits, as the buffer has one more place for the terminator.
    if (n + s > ZolClLocation::MAX_TEXT) {
        setError(ZOL_DIRECTORY_EXPANSION_FAILED, ZOL_EC_IO_INVALID_NAME);
        return false;  // refused whole, the directory stays as it was
    }
    std::memcpy(text, m_clLocation.getAsCString(), n);
    std::memcpy(text + n, sub, s + 1);
    // Only the attached part is normalised; the directory's own text in front of it stays
    // untouched.
    ZolClPathProperty::normalizePath(text + n);
    m_clLocation = text;
    // Cleared before the expansion, which may set an error of its own; clearing afterwards would
    // hide it.
    setError(0, ZOL_EC_UNKNOWN);
    expandRelativeDirectory();
    return m_clLocation.getLength() != 0;
}

bool ZolClDirectory::detachLastSubDir() {
    if (refuseWhenUnexpanded()) return false;
    const char* full = m_clLocation.getAsCString();
    size_t start = static_cast<size_t>(m_clLocation.getPathStart() - full);
    size_t n = m_clLocation.getLength();
    size_t cut = 0;
    if (!m_clLocation.isRoot() && n >= 2) {
        // The scan starts in front of the final separator and goes back to the path start. For
        // "/a/b/" it finds the separator at index 2, so cut is 3 and "/a/" remains. A cut of 0
        // means there was nothing to detach.
        for (size_t i = n - 1; i-- > start;) {
            if (full[i] == '/') {
                cut = i + 1;
                break;
            }
        }
    }
    if (cut == 0) {
        setError(ZOL_DIRECTORY_COULD_NOT_DETACH, ZOL_EC_LOGIC);
        return false;
    }
    // full points into the location's own text, so the shortened text is built apart before it is
    // assigned.
    char text[kText];
    std::memcpy(text, full, cut);
    text[cut] = '\0';
    m_clLocation = text;
    setError(0, ZOL_EC_UNKNOWN);
    return true;
}

// Stops at the first failure and does not put back what is already detached: "/a/b/" with a count
// of 3 ends as "/" and returns false.
bool ZolClDirectory::detachSubDirs(uint32_t ulCount) {
    for (uint32_t i = 0; i < ulCount; ++i)
        if (!detachLastSubDir()) return false;
    setError(0, ZOL_EC_UNKNOWN);
    return true;
}

// The root's separator is counted too and taken off at the end: "/a/b/" has 3 separators and gives
// 2, "/" gives 0. The test against 0 keeps an empty location from wrapping around.
uint32_t ZolClDirectory::getNumOfSubDirs() const {
    uint32_t count = 0;
    for (const char* p = m_clLocation.getPathStart(); *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') ++count;
    return count > 0 ? count - 1 : 0;
}
