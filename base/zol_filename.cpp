// File names, locations and path rules. Every object keeps its text in its
// own buffer; the part pointers always point into that buffer, so copies
// move them to the same offsets in the copy.
#include "zol_filename.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "win/win_version.h"
#include "zol_envvar.h"
#include "zol_random.h"
#include "zol_utils.h"

namespace {

int compareN(const char* a, const char* b, size_t n, bool caseSensitive) {
    return caseSensitive ? std::strncmp(a, b, n) : strncasecmp(a, b, n);
}

int compare(const char* a, const char* b, bool caseSensitive) {
    return caseSensitive ? std::strcmp(a, b) : strcasecmp(a, b);
}

char* lastOf(char* from, char c) {
    char* hit = std::strrchr(from, c);
    return hit;
}

}  // namespace

namespace {

// A path property over a text that another object owns.
class PathView : public ZolClPathProperty {
public:
    explicit PathView(char* pszText) { init(pszText); }
    char separator() const { return getPathSep(m_enStyle); }
};

}  // namespace

// ---------------------------------------------------------------- path property

ZolClPathProperty::ZolEnPathStyle ZolClPathProperty::getStyle(const char* pszText) {
    if (std::isalpha(static_cast<unsigned char>(pszText[0])) && pszText[1] == ':') return backslashStyle;
    if (std::strchr(pszText, '\\') != nullptr) return backslashStyle;
    return slashStyle;
}

void ZolClPathProperty::init(char* pszText) {
    m_pszFullText = pszText;
    determinePath();
    // A bare "\\server\share" has nothing behind its server part to decide.
    m_enStyle = m_pszPathStart != m_pszFullText && *m_pszPathStart == '\0' ? backslashStyle
                                                                           : getStyle(m_pszPathStart);
}

void ZolClPathProperty::determinePath() {
    m_pszPathStart = m_pszFullText;
    char* t = m_pszFullText;
    if (t[0] != '\\' || t[1] != '\\' || t[2] == '\0') return;
    char* serverEnd = std::strchr(t + 3, '\\');  // the server has at least one character
    if (serverEnd == nullptr) return;
    char* shareEnd = std::strchr(serverEnd + 1, '\\');
    m_pszPathStart = shareEnd != nullptr ? shareEnd : serverEnd + std::strlen(serverEnd);
}

void ZolClPathProperty::rebase(const ZolClPathProperty& other, char* pszNewText) {
    m_pszFullText = pszNewText;
    m_pszPathStart = pszNewText + (other.m_pszPathStart - other.m_pszFullText);
    m_enStyle = other.m_enStyle;
}

bool ZolClPathProperty::hasDrive() const { return m_pszPathStart[0] != '\0' && m_pszPathStart[1] == ':'; }

bool ZolClPathProperty::isAbsolute() const {
    if (m_pszPathStart != m_pszFullText) return true;
    if (m_enStyle == slashStyle) return m_pszPathStart[0] == '/';
    return hasDrive() && m_pszPathStart[2] == '\\';
}

bool ZolClPathProperty::isNormalized() const { return std::strchr(m_pszPathStart, '\\') == nullptr; }

void ZolClPathProperty::normalizePath(char* pszText) {
    for (char* p = pszText; *p != '\0'; ++p)
        if (*p == '\\') *p = '/';
}

// ---------------------------------------------------------------- file names

ZolClFilenameABase::ZolClFilenameABase() { clear(); }

ZolClFilenameABase::ZolClFilenameABase(const char* pszName) {
    clear();
    init(pszName);
}

ZolClFilenameABase::ZolClFilenameABase(const char* pchName, size_t ulLength) {
    clear();
    if (pchName == nullptr || ulLength > MAX_NAME) return;
    char text[MAX_NAME + 1];
    size_t n = strnlen(pchName, ulLength);
    std::memcpy(text, pchName, n);
    text[n] = '\0';
    init(text);
}

ZolClFilenameABase::ZolClFilenameABase(const char* pszPath, const char* pszBase, const char* pszExtension) {
    clear();
    init(pszPath, pszBase, pszExtension);
}

ZolClFilenameABase::ZolClFilenameABase(const ZolClFilenameABase& other) : ZolClPathProperty() {
    std::memcpy(m_szName, other.m_szName, sizeof m_szName);
    rebase(other, m_szName);
    m_pszBase = m_szName + (other.m_pszBase - other.m_szName);
    m_pszExtension = m_szName + (other.m_pszExtension - other.m_szName);
    m_ullLength = other.m_ullLength;
}

ZolClFilenameABase& ZolClFilenameABase::operator=(const ZolClFilenameABase& other) {
    if (this != &other) {
        std::memcpy(m_szName, other.m_szName, sizeof m_szName);
        rebase(other, m_szName);
        m_pszBase = m_szName + (other.m_pszBase - other.m_szName);
        m_pszExtension = m_szName + (other.m_pszExtension - other.m_szName);
        m_ullLength = other.m_ullLength;
    }
    return *this;
}

void ZolClFilenameABase::clear() {
    std::memset(m_szName, 0, sizeof m_szName);
    ZolClPathProperty::init(m_szName);
    m_pszBase = m_pszExtension = m_szName;
    m_ullLength = 0;
}

bool ZolClFilenameABase::init(const char* pszName) {
    if (pszName == nullptr) pszName = "";
    size_t n = std::strlen(pszName);
    if (n > MAX_NAME) return false;
    std::memmove(m_szName, pszName, n + 1);  // the text may be our own
    ZolClPathProperty::init(m_szName);
    determineParts();
    return true;
}

bool ZolClFilenameABase::init(const char* pszPath, const char* pszBase, const char* pszExtension) {
    // Built beside the buffer: the parts may point into it, and a refused
    // name must leave it as it was.
    char text[MAX_NAME + 1];
    std::memset(text, 0, sizeof text);
    const char* path = pszPath != nullptr ? pszPath : "";
    const char* base = pszBase != nullptr ? pszBase : "";
    size_t n = std::strlen(path);
    if (n > MAX_NAME) return false;
    std::memcpy(text, path, n);
    PathView probe(text);
    char sep = probe.separator();
    if (n != 0 && text[n - 1] != sep) {
        if (n + 1 > MAX_NAME) return false;
        text[n++] = sep;
    }
    size_t b = std::strlen(base);
    if (n + b > MAX_NAME) return false;
    std::memcpy(text + n, base, b);
    n += b;
    if (pszExtension != nullptr) {
        size_t dot = pszExtension[0] == '.' ? 0 : 1;
        size_t e = std::strlen(pszExtension);
        if (n + dot + e > MAX_NAME) return false;
        if (dot != 0) text[n++] = '.';
        std::memcpy(text + n, pszExtension, e);
        n += e;
    }
    text[n] = '\0';

    std::memcpy(m_szName, text, sizeof m_szName);
    m_pszFullText = m_szName;
    rebase(probe, m_szName);  // the path alone decides the style
    determineParts();
    return true;
}

void ZolClFilenameABase::determineParts() {
    m_ullLength = std::strlen(m_szName);
    char* slash = lastOf(m_pszPathStart, '\\');
    if (slash == nullptr) slash = lastOf(m_pszPathStart, '/');
    m_pszBase = slash != nullptr ? slash + 1 : m_pszPathStart;
    determineExtension();
}

void ZolClFilenameABase::determineExtension() {
    char* dot = lastOf(m_pszBase, '.');
    m_pszExtension = dot != nullptr ? dot : m_szName + m_ullLength;
}

bool ZolClFilenameABase::isExistent() const { return m_szName[0] != '\0' && access(m_szName, F_OK) == 0; }

bool ZolClFilenameABase::isStyleFAT_8_3() const {
    if (m_enStyle != backslashStyle) return false;
    if (std::strlen(m_pszExtension) > 4 || m_pszExtension - m_pszBase > 8) return false;
    const char* p = m_pszPathStart;
    if (hasDrive()) {
        if (!std::isalpha(static_cast<unsigned char>(p[0]))) return false;
        p += 2;
    }
    int sinceSep = 0;
    for (; p < m_pszExtension; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (sinceSep > 8) return false;  // a directory of 9 or more fails at its end
        if (c == '\\') {
            sinceSep = 0;
            continue;
        }
        if (!std::isalnum(c) && std::strchr("<>:;.\"|/*", c) != nullptr) return false;
        ++sinceSep;
    }
    return true;
}

void ZolClFilenameABase::extractPath(char* pszBuffer, bool bKeepSeparator) const {
    if (m_pszPathStart == m_pszBase) {
        pszBuffer[0] = '\0';
        return;
    }
    size_t n = static_cast<size_t>(m_pszBase - m_szName);
    if (!bKeepSeparator) --n;
    std::memcpy(pszBuffer, m_szName, n);
    pszBuffer[n] = '\0';
}

void ZolClFilenameABase::extractBaseName(char* pszBuffer) const {
    size_t n = static_cast<size_t>(m_pszExtension - m_pszBase);
    std::memcpy(pszBuffer, m_pszBase, n);
    pszBuffer[n] = '\0';
}

void ZolClFilenameABase::extractServer(char* pszBuffer) const {
    size_t n =
        m_szName[0] == '\\' && m_szName[1] == '\\' ? static_cast<size_t>(m_pszPathStart - m_szName) : 0;
    std::memcpy(pszBuffer, m_szName, n);
    pszBuffer[n] = '\0';
}

bool ZolClFilenameABase::matchesPath(const ZolClFilenameABase& other) const {
    size_t n = static_cast<size_t>(m_pszBase - m_pszPathStart);
    return compareN(m_pszPathStart, other.m_pszPathStart, n, m_enStyle == slashStyle) == 0;
}

bool ZolClFilenameABase::matchesBase(const ZolClFilenameABase& other) const {
    size_t mine = static_cast<size_t>(m_pszExtension - m_pszBase);
    size_t theirs = static_cast<size_t>(other.m_pszExtension - other.m_pszBase);
    return compareN(m_pszBase, other.m_pszBase, mine > theirs ? mine : theirs, m_enStyle == slashStyle) == 0;
}

bool ZolClFilenameABase::matchesExtension(const char* pszExtension) const {
    const char* mine = m_pszExtension;
    if (*mine != '\0' && pszExtension[0] != '.') ++mine;
    return compare(mine, pszExtension, m_enStyle == slashStyle) == 0;
}

bool ZolClFilenameABase::matchesWildcardPattern(const char* pszPattern) const {
    return zolMatchesWildcardPattern(pszPattern, m_pszBase, m_enStyle == slashStyle);
}

// ---------------------------------------------------------------- changeable names

ZolClFilename::ZolClFilename(const ZolClLocation& location, const char* pszBase, const char* pszExtension) {
    init(location.getAsCString(), pszBase, pszExtension);
}

bool ZolClFilename::setNewPath(const ZolClLocation& location) { return setNewPath(location.getAsCString()); }

bool ZolClFilename::setNewPath(const char* pszPath) {
    char name[MAX_NAME + 1];
    std::strcpy(name, m_pszBase);
    return init(pszPath, name, nullptr);
}

bool ZolClFilename::setNew(const ZolClLocation& location, const char* pszName) {
    return init(location.getAsCString(), pszName, nullptr);
}

bool ZolClFilename::setNewName(const char* pszName) {
    ZolClLocation here(*this, false);
    return init(here.getAsCString(), pszName, nullptr);
}

bool ZolClFilename::setNewBaseName(const char* pszBase) {
    char extension[MAX_NAME + 1];
    std::strcpy(extension, m_pszExtension);
    ZolClFilename candidate(*this);
    ZolClLocation here(*this, false);
    if (!candidate.init(here.getAsCString(), pszBase, nullptr) || !candidate.setNewExtension(extension))
        return false;
    *this = candidate;
    return true;
}

bool ZolClFilename::setNewExtension(const char* pszExtension) {
    const char* ext = pszExtension != nullptr ? pszExtension : "";
    const bool append = *ext != '\0';  // "." alone still leaves the dot
    if (*ext == '.') ++ext;
    size_t at = static_cast<size_t>(m_pszExtension - m_szName);
    size_t e = std::strlen(ext);
    size_t total = append ? at + 1 + e : at;
    if (total > MAX_NAME) return false;
    if (append) {
        m_szName[at] = '.';
        std::memmove(m_szName + at + 1, ext, e);
    }
    m_szName[total] = '\0';
    m_ullLength = total;
    return true;
}

void ZolClFilename::removePath() {
    if (m_pszBase == m_szName) return;
    size_t n = std::strlen(m_pszBase);
    std::memmove(m_szName, m_pszBase, n + 1);
    m_pszPathStart = m_pszBase = m_szName;
    m_ullLength = n;
    determineExtension();
}

// ---------------------------------------------------------------- temporary and backup names

ZolClTmpFilename::ZolClTmpFilename() : ZolClFilenameABase(zolGetTmpDirectory(), "TMP", nullptr) {
    initPrefix("TMP");
}

ZolClTmpFilename::ZolClTmpFilename(const char* pszPrefix)
    : ZolClFilenameABase(zolGetTmpDirectory(), pszPrefix, nullptr) {
    initPrefix(pszPrefix);
}

ZolClTmpFilename::ZolClTmpFilename(const ZolClFilename& name, const char* pszPrefix)
    : ZolClFilenameABase(ZolClLocation(name, false).getAsCString(), pszPrefix, nullptr) {
    initPrefix(pszPrefix);
}

ZolClTmpFilename::ZolClTmpFilename(const char* pszPath, const char* pszPrefix)
    : ZolClFilenameABase(pszPath, pszPrefix, nullptr) {
    initPrefix(pszPrefix);
}

ZolClTmpFilename::ZolClTmpFilename(const ZolClLocation& location)
    : ZolClFilenameABase(location.getAsCString(), "TMP", nullptr) {
    initPrefix("TMP");
}

ZolClTmpFilename::ZolClTmpFilename(const ZolClLocation& location, const char* pszPrefix)
    : ZolClFilenameABase(location.getAsCString(), pszPrefix, nullptr) {
    initPrefix(pszPrefix);
}

void ZolClTmpFilename::initPrefix(const char* pszPrefix) {
    static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ@#!%_";
    constexpr uint32_t kAlphabetSize = sizeof(kAlphabet) - 1;
    constexpr int kAttempts = 10000;

    const char* prefix = pszPrefix != nullptr ? pszPrefix : "";
    size_t at = static_cast<size_t>(m_pszBase - m_szName);
    // A name refused for its length, or no room for the 12 characters.
    if (m_ullLength == 0 || at + 12 > MAX_NAME) {
        clear();
        return;
    }
    uint32_t pid = ZolClProcessProperty().getId();
    char digits[3] = {static_cast<char>('0' + pid % 10), static_cast<char>('0' + pid / 10 % 10),
                      static_cast<char>('0' + pid / 100 % 10)};
    size_t kept = std::strlen(prefix) < 5 ? std::strlen(prefix) : 5;

    ZolClRandomNumberGenerator random;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        char* p = m_szName + at;
        std::memmove(p, prefix, kept);
        uint32_t r = random.getRandomNumber();
        for (size_t i = 8; i > kept; --i) {
            p[i - 1] = kAlphabet[r % kAlphabetSize];
            r /= kAlphabetSize;
        }
        p[8] = '.';
        std::memcpy(p + 9, digits, 3);
        p[12] = '\0';
        m_ullLength = at + 12;
        determineExtension();
        // Created here and now, so no other process can take the name
        // between our test and our use.
        int fd = open(m_szName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return;
        }
        if (errno != EEXIST) break;
    }
    clear();
}

ZolClBakFilename::ZolClBakFilename(const ZolClFilenameABase& name) : ZolClFilenameABase(name) {
    if (m_ullLength + 4 > MAX_NAME) {
        clear();
        return;
    }
    std::memcpy(m_szName + m_ullLength, ".BAK", 5);
    m_ullLength += 4;
}

// ---------------------------------------------------------------- locations

ZolClLocation::ZolClLocation(const char* pszText, bool bNormalize) {
    const char* t = pszText != nullptr ? pszText : "";
    set(t, std::strlen(t), bNormalize);
}

ZolClLocation::ZolClLocation(const char* pchText, size_t ulLength, bool bNormalize) {
    set(pchText != nullptr ? pchText : "", pchText != nullptr ? strnlen(pchText, ulLength) : 0, bNormalize);
}

ZolClLocation::ZolClLocation(const ZolClFilenameABase& name, bool bNormalize) {
    set(name.getAsCString(), static_cast<size_t>(name.getBaseName() - name.getAsCString()), bNormalize);
}

ZolClLocation::ZolClLocation(const ZolClLocation& other) : ZolClPathProperty() {
    std::memcpy(m_szText, other.m_szText, sizeof m_szText);
    rebase(other, m_szText);
    m_ulLength = other.m_ulLength;
}

ZolClLocation& ZolClLocation::operator=(const ZolClLocation& other) {
    if (this != &other) {
        std::memcpy(m_szText, other.m_szText, sizeof m_szText);
        rebase(other, m_szText);
        m_ulLength = other.m_ulLength;
    }
    return *this;
}

ZolClLocation& ZolClLocation::operator=(const char* pszText) {
    const char* t = pszText != nullptr ? pszText : "";
    char copy[MAX_TEXT + 1];
    size_t n = strnlen(t, MAX_TEXT + 1);
    if (n > MAX_TEXT) return *this;  // refused: keep the old location
    std::memcpy(copy, t, n);
    set(copy, n, false);
    return *this;
}

void ZolClLocation::set(const char* pchText, size_t ulLength, bool bNormalize) {
    std::memset(m_szText, 0, sizeof m_szText);
    if (ulLength <= MAX_TEXT) std::memmove(m_szText, pchText, ulLength);
    init(bNormalize);
}

void ZolClLocation::init(bool bNormalize) {
    ZolClPathProperty::init(m_szText);
    m_ulLength = static_cast<uint32_t>(std::strlen(m_szText));
    char sep = getPathSep(m_enStyle);
    if (m_ulLength != 0 && m_szText[m_ulLength - 1] != sep) {
        if (m_ulLength + 1 > MAX_TEXT) {
            std::memset(m_szText, 0, sizeof m_szText);
            ZolClPathProperty::init(m_szText);
            m_ulLength = 0;
            return;
        }
        m_szText[m_ulLength++] = sep;
        m_szText[m_ulLength] = '\0';
    }
    if (bNormalize) {
        normalizePath(m_pszPathStart);
        m_enStyle = getStyle(m_pszPathStart);
    }
}

bool ZolClLocation::isExistent() const { return m_szText[0] != '\0' && access(m_szText, F_OK) == 0; }

bool ZolClLocation::isRoot() const {
    if (!isAbsolute()) return false;
    if (m_pszPathStart != m_pszFullText) return std::strlen(m_pszPathStart) == 1;
    return hasDrive() ? m_ulLength == 3 : m_ulLength == 1;
}

// ---------------------------------------------------------------- plain functions

const char* zolGetTmpDirectory(void) {
    // Windows has no empty variables: an empty value counts as unset.
    for (const char* name : {"TMP", "TEMP"}) {
        const char* v = ZolClEnvironmentVariableQueryOnly(name).getValue();
        if (v != nullptr && *v != '\0') return v;
    }
    return "/tmp";
}

bool zolMatchesWildcardPattern(const char* pszPattern, const char* pszText, bool bCaseSensitive) {
    // Greedy scan that returns to the last '*' on a mismatch: the answers of
    // the recursive definition in O(pattern x text) steps.
    auto same = [bCaseSensitive](char a, char b) {
        if (bCaseSensitive) return a == b;
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    const char* p = pszPattern;
    const char* t = pszText;
    const char* starP = nullptr;
    const char* starT = nullptr;
    while (*t != '\0') {
        if (*p == '*') {
            starP = ++p;
            starT = t;
        } else if (*p != '\0' && (*p == '?' || same(*p, *t))) {
            ++p;
            ++t;
        } else if (starP != nullptr) {
            p = starP;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

int32_t zolGetOperatingSystemId(void) {
    WinOsVersionInfo info;
    if (!winGetVersionEx(&info)) return 0;
    switch (info.ulPlatformId) {
        case WIN_VER_PLATFORM_WIN32_NT:
            return 512;
        case WIN_VER_PLATFORM_WIN32_WINDOWS:
            return 513;
        case WIN_VER_PLATFORM_WIN32S:
            return 514;
        default:
            return 0;
    }
}

bool zolIsRelativePath(const char* pszText) {
    char text[ZolClLocation::MAX_TEXT + 1];
    size_t n = strnlen(pszText, sizeof text - 1);
    std::memcpy(text, pszText, n);
    text[n] = '\0';
    PathView view(text);
    if (!view.isAbsolute()) return true;
    char dotSep[3] = {'.', view.separator(), '\0'};
    return std::strstr(pszText, dotSep) != nullptr;
}

bool zolExpandRelativePath(char* pszText) {
    constexpr size_t kWork = 264;
    char result[kWork];
    size_t w = 0;  // write position in the result
    const char* scan = pszText;
    bool drive = false;
    char sep;

    PathView view(pszText);
    if (!view.isAbsolute()) {
        char cwd[kWork];
        if (getcwd(cwd, 262) == nullptr) {
            *pszText = '\0';
            return false;
        }
        ZolClLocation here(cwd, false);
        if (here.getLength() == 0 || here.getLength() >= kWork) {
            *pszText = '\0';
            return false;
        }
        std::memcpy(result, here.getAsCString(), here.getLength() + 1);
        w = here.getLength() - 1;  // on the trailing separator
        sep = result[w];
    } else if (view.hasDrive()) {
        drive = true;
        sep = '\\';
        scan = view.getPathStart() + 3;
    } else {
        sep = view.separator();
        w = static_cast<size_t>(view.getPathStart() - pszText);
        std::memcpy(result, pszText, w);
        scan = *view.getPathStart() != '\0' ? view.getPathStart() + 1 : view.getPathStart();
    }

    for (const char* end; (end = std::strchr(scan, sep)) != nullptr; scan = end + 1) {
        size_t len = static_cast<size_t>(end - scan);
        if (len >= 2 && scan[len - 1] == '.' && scan[len - 2] == '.') {
            size_t back = w;
            while (back > 0 && result[back - 1] != sep) --back;
            if (w == 0 || back == 0) {
                *pszText = '\0';
                return false;
            }
            w = back - 1;
        } else if (len >= 1 && scan[len - 1] == '.') {
            continue;
        } else {
            if (w + 1 + len + 2 > kWork - (drive ? 2 : 0)) {
                *pszText = '\0';
                return false;
            }
            result[w] = sep;
            std::memcpy(result + w + 1, scan, len);
            w += 1 + len;
        }
    }
    result[w] = sep;
    result[w + 1] = '\0';
    std::memcpy(drive ? pszText + 2 : pszText, result, w + 2);
    return true;
}
