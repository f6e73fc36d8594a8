// Small utilities. The system error names are the errno names of this
// platform, sorted by code so that lookups can bisect.
#include "zol_utils.h"

#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "win/win_kernel.h"

// Gathers small helpers that mostly stand alone: number-to-text conversion, string search and
// copying, clock readings, error-name lookup and resource-key building. The integer converters all
// end in writeDecimal, the signed ones by way of writeSigned, and write into a buffer the caller
// supplies. ZolClTiming::init sets the counter frequency that wallClockTime later divides by.
// ZolClResourceKeyABase builds its text part by part through add, in an array inside the object,
// with m_pszKeyPart pointing into that same array. The lookup tables are constants checked at
// compile time.
const char* zolLibraryGetLevel(void) { return "ZOLLibR5-28"; }
const char* zolLibraryGetTod(void) { return "Oct  8 2009"; }
bool zolLibraryIsShipCode(void) { return true; }

namespace {

// Digits from the lowest upward, then reversed; the magnitude is taken as
// unsigned so that the most negative value of each width comes out right.
int writeDecimal(uint64_t magnitude, bool negative, char* out) {
    char* p = out;
    if (negative) *p++ = '-';
    char* digits = p;
    // The body runs before the test, so zero still yields one digit, "0".
    do {
        *p++ = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    *p = '\0';
    // Only the digits are reversed; a minus sign stays in front. For -120 the buffer goes from
    // "-021" to "-120", and the result is 4, not counting the terminator.
    std::reverse(digits, p);
    return static_cast<int>(p - out);
}

int writeSigned(int64_t v, char* out) {
    // Negating v directly would overflow for the lowest int64_t. The unsigned subtraction wraps
    // instead: -5 converts to 2^64 - 5, and 0 minus that is 5.
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    return writeDecimal(magnitude, v < 0, out);
}

}  // namespace

// All five converters return the text length without the terminator. The caller's buffer must hold
// the longest value: 12 bytes for 32-bit signed ("-2147483648" plus terminator), 11 for 32-bit
// unsigned and 21 for either 64-bit form.
int zolItoa(int iValue, char* pszBuffer) { return writeSigned(iValue, pszBuffer); }
int zolLtoa(int32_t lValue, char* pszBuffer) { return writeSigned(lValue, pszBuffer); }
int zolULtoa(uint32_t ulValue, char* pszBuffer) { return writeDecimal(ulValue, false, pszBuffer); }
int zolI64toa(int64_t llValue, char* pszBuffer) { return writeSigned(llValue, pszBuffer); }
int zolW64toa(uint64_t ullValue, char* pszBuffer) { return writeDecimal(ullValue, false, pszBuffer); }

char* zolStrFind(const char* pszText, const char* pszPattern, bool bIgnoreCase) {
    if (!bIgnoreCase) return const_cast<char*>(std::strstr(pszText, pszPattern));
    // tolower is undefined for negative values other than EOF, so bytes from 0x80 up must pass
    // through unsigned char. Folding goes byte by byte, by the current C locale.
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    for (const char* start = pszText;; ++start) {
        const char* t = start;
        const char* p = pszPattern;
        while (*p != '\0' && *t != '\0' && lower(*t) == lower(*p)) {
            ++t;
            ++p;
        }
        // The pattern is tested before the text, so a match ending exactly at the end of the text
        // counts, and an empty pattern matches at the start, as with strstr.
        if (*p == '\0') return const_cast<char*>(start);
        if (*t == '\0') return nullptr;  // the rest of the text is too short
    }
}

// The terminator ends the scan and is not compared, so counting '\0' gives 0.
uint32_t zolStrCount(const char* pszText, char c) {
    uint32_t n = 0;
    for (; *pszText != '\0'; ++pszText)
        if (*pszText == c) ++n;
    return n;
}

// The target needs room for the copied characters plus a terminator. The stop character is not
// copied: "key=val" with '=' gives "key" and 3. The caller can look at pszSource[3] to tell a stop
// from the end of the text.
uint32_t zolStrCopyUntil(char* pszTarget, const char* pszSource, char cStop) {
    uint32_t n = 0;
    while (pszSource[n] != '\0' && pszSource[n] != cStop) {
        pszTarget[n] = pszSource[n];
        ++n;
    }
    pszTarget[n] = '\0';
    return n;
}

// F_GETFD succeeds for any open descriptor, so each of them counts as binary, whatever flags it
// was opened with.
bool zolFileIsOpenedInBinaryMode(int iDescriptor) { return fcntl(iDescriptor, F_GETFD) != -1; }
bool zolFileIsOpenedInTextMode(int iDescriptor) { return !zolFileIsOpenedInBinaryMode(iDescriptor); }
bool zolFileIsOpenedInBinaryMode(std::istream&) { return true; }
bool zolFileIsOpenedInBinaryMode(std::ostream&) { return true; }
bool zolFileIsOpenedInTextMode(std::istream&) { return false; }
bool zolFileIsOpenedInTextMode(std::ostream&) { return false; }

// The id is taken once, at construction, so an object handed to another thread still reports the
// thread that made it.
ZolClThreadProperty::ZolClThreadProperty() : m_ulThreadId(GetCurrentThreadId()) {}
ZolClProcessProperty::ZolClProcessProperty() : m_ulProcessId(GetCurrentProcessId()) {}

uint32_t zolGetTimeStamp(void) { return GetTickCount(); }

void ZolClTiming::init(bool bUsePerformanceCounter) {
    m_llStart = m_llStop = m_llElapsed = m_llTotal = 0;
    m_llFrequency = 0;
    // A frequency of zero marks the counter as not in use, so a failed query resets whatever it
    // may have stored.
    if (bUsePerformanceCounter && !QueryPerformanceFrequency(&m_llFrequency)) m_llFrequency = 0;
}

// Returns seconds: a count of 25 at a frequency of 10 gives 2.5, which integer division would cut
// to 2. With no counter, or when reading it fails, the result is 0.0.
double ZolClTiming::wallClockTime() const {
    int64_t count = 0;
    if (m_llFrequency == 0 || !QueryPerformanceCounter(&count)) return 0.0;
    return static_cast<double>(count) / static_cast<double>(m_llFrequency);
}

namespace {

struct SysErrorName {
    int code;
    const char* name;
};

// A new row goes where its number belongs, not its name. Names sharing a number, such as EAGAIN
// and EWOULDBLOCK on Linux, can have only one row.
constexpr SysErrorName kSysErrorNames[] = {
    {0, "NO_ERROR"},
    {EPERM, "EPERM"},
    {ENOENT, "ENOENT"},
    {ESRCH, "ESRCH"},
    {EINTR, "EINTR"},
    {EIO, "EIO"},
    {ENXIO, "ENXIO"},
    {E2BIG, "E2BIG"},
    {ENOEXEC, "ENOEXEC"},
    {EBADF, "EBADF"},
    {ECHILD, "ECHILD"},
    {EAGAIN, "EAGAIN"},
    {ENOMEM, "ENOMEM"},
    {EACCES, "EACCES"},
    {EFAULT, "EFAULT"},
    {ENOTBLK, "ENOTBLK"},
    {EBUSY, "EBUSY"},
    {EEXIST, "EEXIST"},
    {EXDEV, "EXDEV"},
    {ENODEV, "ENODEV"},
    {ENOTDIR, "ENOTDIR"},
    {EISDIR, "EISDIR"},
    {EINVAL, "EINVAL"},
    {ENFILE, "ENFILE"},
    {EMFILE, "EMFILE"},
    {ENOTTY, "ENOTTY"},
    {ETXTBSY, "ETXTBSY"},
    {EFBIG, "EFBIG"},
    {ENOSPC, "ENOSPC"},
    {ESPIPE, "ESPIPE"},
    {EROFS, "EROFS"},
    {EMLINK, "EMLINK"},
    {EPIPE, "EPIPE"},
    {EDOM, "EDOM"},
    {ERANGE, "ERANGE"},
    {EDEADLK, "EDEADLK"},
    {ENAMETOOLONG, "ENAMETOOLONG"},
    {ENOLCK, "ENOLCK"},
    {ENOSYS, "ENOSYS"},
    {ENOTEMPTY, "ENOTEMPTY"},
    {ELOOP, "ELOOP"},
    {ENOMSG, "ENOMSG"},
    {EIDRM, "EIDRM"},
    {ECHRNG, "ECHRNG"},
    {EL2NSYNC, "EL2NSYNC"},
    {EL3HLT, "EL3HLT"},
    {EL3RST, "EL3RST"},
    {ELNRNG, "ELNRNG"},
    {EUNATCH, "EUNATCH"},
    {ENOCSI, "ENOCSI"},
    {EL2HLT, "EL2HLT"},
    {EBADE, "EBADE"},
    {EBADR, "EBADR"},
    {EXFULL, "EXFULL"},
    {ENOANO, "ENOANO"},
    {EBADRQC, "EBADRQC"},
    {EBADSLT, "EBADSLT"},
    {EBFONT, "EBFONT"},
    {ENOSTR, "ENOSTR"},
    {ENODATA, "ENODATA"},
    {ETIME, "ETIME"},
    {ENOSR, "ENOSR"},
    {ENONET, "ENONET"},
    {ENOPKG, "ENOPKG"},
    {EREMOTE, "EREMOTE"},
    {ENOLINK, "ENOLINK"},
    {EADV, "EADV"},
    {ESRMNT, "ESRMNT"},
    {ECOMM, "ECOMM"},
    {EPROTO, "EPROTO"},
    {EMULTIHOP, "EMULTIHOP"},
    {EDOTDOT, "EDOTDOT"},
    {EBADMSG, "EBADMSG"},
    {EOVERFLOW, "EOVERFLOW"},
    {ENOTUNIQ, "ENOTUNIQ"},
    {EBADFD, "EBADFD"},
    {EREMCHG, "EREMCHG"},
    {ELIBACC, "ELIBACC"},
    {ELIBBAD, "ELIBBAD"},
    {ELIBSCN, "ELIBSCN"},
    {ELIBMAX, "ELIBMAX"},
    {ELIBEXEC, "ELIBEXEC"},
    {EILSEQ, "EILSEQ"},
    {ERESTART, "ERESTART"},
    {ESTRPIPE, "ESTRPIPE"},
    {EUSERS, "EUSERS"},
    {ENOTSOCK, "ENOTSOCK"},
    {EDESTADDRREQ, "EDESTADDRREQ"},
    {EMSGSIZE, "EMSGSIZE"},
    {EPROTOTYPE, "EPROTOTYPE"},
    {ENOPROTOOPT, "ENOPROTOOPT"},
    {EPROTONOSUPPORT, "EPROTONOSUPPORT"},
    {ESOCKTNOSUPPORT, "ESOCKTNOSUPPORT"},
    {EOPNOTSUPP, "EOPNOTSUPP"},
    {EPFNOSUPPORT, "EPFNOSUPPORT"},
    {EAFNOSUPPORT, "EAFNOSUPPORT"},
    {EADDRINUSE, "EADDRINUSE"},
    {EADDRNOTAVAIL, "EADDRNOTAVAIL"},
    {ENETDOWN, "ENETDOWN"},
    {ENETUNREACH, "ENETUNREACH"},
    {ENETRESET, "ENETRESET"},
    {ECONNABORTED, "ECONNABORTED"},
    {ECONNRESET, "ECONNRESET"},
    {ENOBUFS, "ENOBUFS"},
    {EISCONN, "EISCONN"},
    {ENOTCONN, "ENOTCONN"},
    {ESHUTDOWN, "ESHUTDOWN"},
    {ETOOMANYREFS, "ETOOMANYREFS"},
    {ETIMEDOUT, "ETIMEDOUT"},
    {ECONNREFUSED, "ECONNREFUSED"},
    {EHOSTDOWN, "EHOSTDOWN"},
    {EHOSTUNREACH, "EHOSTUNREACH"},
    {EALREADY, "EALREADY"},
    {EINPROGRESS, "EINPROGRESS"},
    {ESTALE, "ESTALE"},
    {EUCLEAN, "EUCLEAN"},
    {ENOTNAM, "ENOTNAM"},
    {ENAVAIL, "ENAVAIL"},
    {EISNAM, "EISNAM"},
    {EREMOTEIO, "EREMOTEIO"},
    {EDQUOT, "EDQUOT"},
    {ENOMEDIUM, "ENOMEDIUM"},
    {EMEDIUMTYPE, "EMEDIUMTYPE"},
    {ECANCELED, "ECANCELED"},
    {ENOKEY, "ENOKEY"},
    {EKEYEXPIRED, "EKEYEXPIRED"},
    {EKEYREVOKED, "EKEYREVOKED"},
    {EKEYREJECTED, "EKEYREJECTED"},
    {EOWNERDEAD, "EOWNERDEAD"},
    {ENOTRECOVERABLE, "ENOTRECOVERABLE"},
    {ERFKILL, "ERFKILL"},
    {EHWPOISON, "EHWPOISON"},
};

// The comparison is strict, so a duplicate code fails as well as a misplaced one.
constexpr bool sortedByCode() {
    for (size_t i = 1; i < std::size(kSysErrorNames); ++i)
        if (kSysErrorNames[i - 1].code >= kSysErrorNames[i].code) return false;
    return true;
}
static_assert(sortedByCode(), "the error-name table must be sorted by code");

// Key characters pass unchanged; any other byte v becomes kKeyChars[v % 65].
constexpr char kKeyChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-@";
// Leaves out the terminator, so the remainder can never select '\0' and cut a key short.
constexpr size_t kKeyCharCount = sizeof(kKeyChars) - 1;
// 26 + 26 + 10 + 3 characters. The length is also the divisor for replaced bytes, so changing it
// would change existing keys: today a space (32) becomes 'G' and ':' (58) becomes '6'.
static_assert(kKeyCharCount == 65);

}  // namespace

const char* zolWinGetErrorAsString(int iCode) {
    const auto* end = std::end(kSysErrorNames);
    const auto* it = std::lower_bound(std::begin(kSysErrorNames), end, iCode,
                                      [](const SysErrorName& row, int code) { return row.code < code; });
    // lower_bound gives the first row whose code is not below iCode, which may be a neighbour or
    // the end, so both are ruled out. A code of -1 lands on the NO_ERROR row and yields null. The
    // names are literals and must not be freed.
    return it != end && it->code == iCode ? it->name : nullptr;
}

// Kind "ZOL", key "My Key" and instance "01" give "ZOL:MyGKey:01", with m_pszKeyPart at
// "MyGKey:01".
ZolClResourceKeyABase::ZolClResourceKeyABase(const char* pszKind, const char* pszKey, const char* pszInstance)
    : m_ullLength(0), m_szKey{}, m_pszKeyPart(m_szKey) {
    add(pszKind);
    // Must come between the two add calls, while the length is still that of the kind alone.
    m_pszKeyPart = m_szKey + m_ullLength;
    add(pszKey);
    if (*m_pszKeyPart == ':') ++m_pszKeyPart;  // past the ":" (absent after an empty kind)
    // A null instance adds nothing, but an empty one still adds a trailing ':'.
    if (pszInstance != nullptr) add(pszInstance);
}

// m_pszKeyPart is rebuilt as the same offset into this object's own array. A plain member copy
// would leave it pointing into the other object.
ZolClResourceKeyABase::ZolClResourceKeyABase(const ZolClResourceKeyABase& other)
    : m_ullLength(other.m_ullLength), m_pszKeyPart(m_szKey + (other.m_pszKeyPart - other.m_szKey)) {
    std::memcpy(m_szKey, other.m_szKey, sizeof(m_szKey));
}

ZolClResourceKeyABase& ZolClResourceKeyABase::operator=(const ZolClResourceKeyABase& other) {
    if (this != &other) {
        m_ullLength = other.m_ullLength;
        std::memcpy(m_szKey, other.m_szKey, sizeof(m_szKey));
        m_pszKeyPart = m_szKey + (other.m_pszKeyPart - other.m_szKey);
    }
    return *this;
}

ZolClResourceKeyABase::~ZolClResourceKeyABase() = default;
ZolClResourceKeySemaphore::~ZolClResourceKeySemaphore() = default;

// A prefix test: text that goes on after the key still matches, and an empty key matches
// everything. The key holds converted characters, so text must use the same form to match.
bool ZolClResourceKeyABase::matches(const char* pszText) const {
    return std::strncmp(pszText, m_szKey, m_ullLength) == 0;
}

void ZolClResourceKeyABase::add(const char* pszPart) {
    // One byte is kept back for the terminator. Parts that do not fit are cut off without notice.
    const size_t room = sizeof(m_szKey) - 1;
    size_t n = m_ullLength;
    if (n != 0 && n < room) m_szKey[n++] = ':';
    // A null part counts as empty, though the separator above has already been written if the key
    // was not empty.
    for (const char* p = pszPart != nullptr ? pszPart : ""; *p != '\0' && n < room; ++p) {
        // Unsigned, so that bytes from 0x80 up give an index from 0 to 64 and not a negative one.
        unsigned char v = static_cast<unsigned char>(*p);
        if (v == '\\')
            m_szKey[n++] = ':';
        else if (v != 0 && std::memchr(kKeyChars, v, kKeyCharCount) != nullptr)
            m_szKey[n++] = static_cast<char>(v);
        else
            m_szKey[n++] = kKeyChars[v % kKeyCharCount];
    }
    m_szKey[n] = '\0';
    m_ullLength = n;
}
