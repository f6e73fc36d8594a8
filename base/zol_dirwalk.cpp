// Directory walks over the platform's directory search. The walker keeps
// the walked location's text in its name buffer and writes each entry's
// name behind it.
#include "zol_dirwalk.h"

#include <cstring>
#include <new>

#include "win/win_dir.h"
#include "win/win_file.h"
#include "zol_directory.h"
#include "zol_memmgr.h"

// One open search and its current entry. Both name getters point into the same buffer, so a step
// to the next entry overwrites names obtained earlier; callers that need them longer must copy
// them.
class ZolClOSSDirectoryWalker {
public:
    ZolClOSSDirectoryWalker(const ZolClLocation& location, _ZolStError* pstError);
    ~ZolClOSSDirectoryWalker();
    // A copy would keep a name pointer into the other object's buffer, and both destructors would
    // close the same search.
    ZolClOSSDirectoryWalker(const ZolClOSSDirectoryWalker&) = delete;
    ZolClOSSDirectoryWalker& operator=(const ZolClOSSDirectoryWalker&) = delete;

    bool isValid() const { return m_bValid; }
    bool setToNext();
    bool isDirectory() const { return (m_stFindData.ulAttributes & WIN_FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool isHidden() const { return (m_stFindData.ulAttributes & WIN_FILE_ATTRIBUTE_HIDDEN) != 0; }
    bool isReadOnly() const { return (m_stFindData.ulAttributes & WIN_FILE_ATTRIBUTE_READONLY) != 0; }
    bool isCurrentDirectory() const { return isDirectory() && std::strcmp(m_pszNamePart, ".") == 0; }
    // Exactly "..": a name such as "..x" is an ordinary entry.
    bool isParentDirectory() const { return isDirectory() && std::strcmp(m_pszNamePart, "..") == 0; }
    bool isSubDirectory() const { return isDirectory() && !isCurrentDirectory() && !isParentDirectory(); }
    const char* getNameWithPath() const { return m_szName; }
    const char* getNameWithoutPath() const { return m_pszNamePart; }

private:
    enum { NAME_SIZE = 264 };

    // Ends the walk with an error. Emptying the name part leaves just the location's text in the
    // buffer, so no stale entry name is seen.
    void fail(uint32_t ulErrorId) {
        m_pstError->ulErrorId = ulErrorId;
        m_pstError->enErrorClass = ZOL_EC_IO_PROBLEM;
        m_bValid = false;
        *m_pszNamePart = '\0';
    }
    bool takeEntry();

    char m_szName[NAME_SIZE];
    // Points into m_szName just behind the location's text, where each entry name is written.
    char* m_pszNamePart;
    bool m_bValid;
    // Belongs to the walk that created the walker and must outlive it.
    _ZolStError* m_pstError;
    // Stays null when the search could not be opened; the destructor closes it only otherwise.
    WinFindHandle* m_hSearch;
    WinFindData m_stFindData;
};

ZolClOSSDirectoryWalker::ZolClOSSDirectoryWalker(const ZolClLocation& location, _ZolStError* pstError)
    : m_pszNamePart(m_szName), m_bValid(false), m_pstError(pstError), m_hSearch(nullptr), m_stFindData{} {
    m_szName[0] = '\0';
    size_t n = location.getLength();
    // Leaves room for the three pattern characters and the terminator. The longest location
    // accepted has 260 characters: 260 + 3 + 1 fills the 264 bytes exactly.
    if (n + 3 >= NAME_SIZE) {
        fail(ZOL_DIRWALK_COULD_NOT_INIT);
        return;
    }
    std::memcpy(m_szName, location.getAsCString(), n);
    // The four bytes include the terminator. The pattern sits where the entry names go and is
    // overwritten by the first one.
    std::memcpy(m_szName + n, "*.*", 4);
    m_pszNamePart = m_szName + n;
    int err = 0;
    m_hSearch = winFindFirstFile(m_szName, &m_stFindData, &err);
    if (m_hSearch == nullptr) {
        fail(ZOL_DIRWALK_COULD_NOT_INIT);
        return;
    }
    // Must come before takeEntry, which resets it when the first name does not fit; the other
    // order would revive a failed walker.
    m_bValid = true;
    takeEntry();
}

ZolClOSSDirectoryWalker::~ZolClOSSDirectoryWalker() {
    if (m_hSearch != nullptr) winFindClose(m_hSearch);
}

bool ZolClOSSDirectoryWalker::takeEntry() {
    // One byte is kept for the terminator. Behind the five characters of "/tmp/" an entry name may
    // have 264 - 1 - 5 = 258 characters.
    size_t room = static_cast<size_t>(m_szName + NAME_SIZE - 1 - m_pszNamePart);
    size_t n = std::strlen(m_stFindData.szName);
    if (n > room) {
        // A name that does not fit ends the whole walk; it is neither shortened nor skipped.
        fail(ZOL_DIRWALK_NO_CONTINUATION);
        return false;
    }
    std::memcpy(m_pszNamePart, m_stFindData.szName, n + 1);
    return true;
}

bool ZolClOSSDirectoryWalker::setToNext() {
    // Also keeps a null search handle from reaching winFindNextFile after a failed start.
    if (!m_bValid) return false;
    int rc = winFindNextFile(m_hSearch, &m_stFindData);
    if (rc != 0) {
        // Running out of entries is the normal end and leaves the error untouched. After setToNext
        // returns false, the error tells a finished walk from a broken one.
        if (rc != WIN_FIND_END) {
            fail(ZOL_DIRWALK_NO_CONTINUATION);
        } else {
            m_bValid = false;
            *m_pszNamePart = '\0';
        }
        return false;
    }
    return takeEntry();
}

// ---------------------------------------------------------------- the walk

ZolClDirectoryWalk::ZolClDirectoryWalk(const ZolClLocation& location) : m_pclWalker(nullptr), m_stError{} {
    start(location);
}

ZolClDirectoryWalk::ZolClDirectoryWalk(const ZolClDirectory& directory) : m_pclWalker(nullptr), m_stError{} {
    start(directory.getLocation());
}

// Builds the walker in memory from the memory manager and hands it the address of m_stError, which
// the constructors have already initialised. Errors of later steps therefore appear directly in
// this walk.
void ZolClDirectoryWalk::start(const ZolClLocation& location) {
    void* memory = ZolClMemoryManager::allocate(sizeof(ZolClOSSDirectoryWalker));
    m_pclWalker = new (memory) ZolClOSSDirectoryWalker(location, &m_stError);
}

ZolClDirectoryWalk::~ZolClDirectoryWalk() {
    // Counterpart of the placement new in start(): the destructor is called by hand to close the
    // search, then the memory goes back to the manager it came from. A plain delete would use the
    // wrong allocator.
    m_pclWalker->~ZolClOSSDirectoryWalker();
    ZolClMemoryManager::free(m_pclWalker);
}

bool ZolClDirectoryWalk::isValid() const { return m_pclWalker->isValid(); }
bool ZolClDirectoryWalk::isDirectory() const { return m_pclWalker->isDirectory(); }
bool ZolClDirectoryWalk::isSubDirectory() const { return m_pclWalker->isSubDirectory(); }
bool ZolClDirectoryWalk::isParentDirectory() const { return m_pclWalker->isParentDirectory(); }
bool ZolClDirectoryWalk::isCurrentDirectory() const { return m_pclWalker->isCurrentDirectory(); }
bool ZolClDirectoryWalk::isHidden() const { return m_pclWalker->isHidden(); }
bool ZolClDirectoryWalk::isReadOnly() const { return m_pclWalker->isReadOnly(); }
bool ZolClDirectoryWalk::setToNext() { return m_pclWalker->setToNext(); }
const char* ZolClDirectoryWalk::getNameWithPath() const { return m_pclWalker->getNameWithPath(); }
const char* ZolClDirectoryWalk::getNameWithoutPath() const { return m_pclWalker->getNameWithoutPath(); }

bool ZolClDirectoryWalk::matchesWildcardPattern(const char* pszPattern) const {
    // The pattern is held against the entry's bare name, so the directory's path cannot influence
    // the match.
    return zolMatchesWildcardPattern(pszPattern, m_pclWalker->getNameWithoutPath(), false);
}
