/* Ini file reader: the in-memory model, the value rules and the cursors. */

#include "zol_inifile.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "win/win_env.h"
#include "zol_memmgr.h"

namespace {

// Text is cut into lines by parse, which builds a linked list of sections, each owning a linked
// list of options that hold name, value and comment in one fixed character area. Values are
// decoded once, while a line is read (quotes, escapes, environment variables, trailing comment),
// and turned into numbers, characters or booleans only when asked for. Lookups go through cursors,
// or through the file's current section, which getSection must set before the getOption calls.
// Deleting empties a section or option but leaves it linked, so positions held elsewhere stay
// usable. Names compare without regard to case throughout.
inline bool isWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

inline bool sameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The digit's value 0 to 15, or -1, which ends the loop reading a hexadecimal escape.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* atol of a 32-bit long: saturates like it. */
int32_t toLong(const char* s) {
    while (isWhite(*s)) ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    int64_t mag = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        mag = mag * 10 + (*s - '0');
        // Capped one above INT32_MAX so that "-2147483648" still converts exactly, while
        // "2147483648" becomes 2147483647 below. The cap is applied after each digit, so however
        // many digits follow, the product cannot overflow 64 bits.
        if (mag > 2147483648LL) mag = 2147483648LL;
    }
    if (neg) return mag >= 2147483648LL ? INT32_MIN : static_cast<int32_t>(-mag);
    return mag > INT32_MAX ? INT32_MAX : static_cast<int32_t>(mag);
}

/* strtoul of a 32-bit unsigned long: out of range gives the maximum, a
 * minus negates modulo 2^32. */
uint32_t toULong(const char* s) {
    while (isWhite(*s)) ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    uint64_t mag = 0;
    bool overflow = false;
    for (; *s >= '0' && *s <= '9'; ++s) {
        mag = mag * 10 + static_cast<uint64_t>(*s - '0');
        // Overflow is remembered separately because a capped value must not be negated later: "-1"
        // gives 4294967295 by wrapping, and "-4294967296" gives the same number by saturation.
        if (mag > UINT32_MAX) overflow = true, mag = UINT32_MAX;
    }
    if (overflow) return UINT32_MAX;
    return neg ? static_cast<uint32_t>(0u - static_cast<uint32_t>(mag)) : static_cast<uint32_t>(mag);
}

/* The value's character; a lone single quote (what the reader makes of a
 * quoted single quote) stands for itself. *ppszRest: the text behind it. */
char toChar(const char* pszValue, const char** ppszRest) {
    if (pszValue[0] == '\'') {
        // Tested before the quoted form is decoded, since there is no character behind this quote
        // to decode.
        if (pszValue[1] == '\0') {
            *ppszRest = pszValue + 1;
            return '\'';
        }
        const char* p = pszValue;
        char c = zolIniFileGetQuotedCharacter(p);
        *ppszRest = p;
        return c;
    }
    *ppszRest = pszValue;
    return pszValue[0];
}

// Any other text, the empty one and "2" included, counts as false; a misspelt value is not
// reported.
bool toBool(const char* pszValue) {
    static const char* const s_apszTrue[] = {"ON", "TRUE", "YES", "1", "OK"};
    for (const char* t : s_apszTrue)
        if (sameName(pszValue, t)) return true;
    return false;
}

/* Copies at most ulMax characters and a NUL; returns the characters copied. */
size_t copyCut(char* pszTarget, const char* pszSource, size_t ulMax) {
    // The target needs room for ulMax + 1 characters. strnlen keeps the scan of the source within
    // the limit as well.
    size_t n = strnlen(pszSource, ulMax);
    memcpy(pszTarget, pszSource, n);
    pszTarget[n] = '\0';
    return n;
}

}  // namespace

// Called with p on the character behind the backslash; p ends behind the escape. At the end of the
// text p stays where it is, so that the caller's loop still sees the NUL and stops.
char zolIniFileGetEscCharacter(const char*& p) {
    char c = *p;
    switch (c) {
        case '\0':
            return '\0';
        case 'a':
            ++p;
            return '\a';
        case 'b':
            ++p;
            return '\b';
        case 'f':
            ++p;
            return '\f';
        case 'n':
            ++p;
            return '\n';
        case 'r':
            ++p;
            return '\r';
        case 't':
            ++p;
            return '\t';
        case 'v':
            ++p;
            return '\v';
        case 'x': {
            ++p;
            unsigned v = 0;
            // Takes all hexadecimal digits that follow, not just two, and keeps the low eight
            // bits: "x141" runs through 0x01, 0x14 and 0x141 and yields 0x41, the letter A. A
            // hexadecimal escape therefore also swallows a following letter such as B or C.
            for (int d; (d = hexDigit(*p)) >= 0; ++p) v = (v << 4 | static_cast<unsigned>(d)) & 0xFFu;
            return static_cast<char>(v);
        }
        default:
            break;
    }
    if (c >= '0' && c <= '9') {
        unsigned v = 0;
        // Octal, again with as many digits as follow and only the low eight bits kept: "101" gives
        // 1, 8, 65, the letter A.
        for (; *p >= '0' && *p <= '7'; ++p) v = (v << 3 | static_cast<unsigned>(*p - '0')) & 0xFFu;
        return static_cast<char>(v);
    }
    // A character without a special meaning stands for itself, which is how an escaped quote or
    // backslash gets into a value.
    ++p;
    return c;
}

// Expects p on the opening quote and leaves it behind the closing one. Because the character is
// taken before any closing quote is looked for, three single quotes in a row yield one single
// quote.
char zolIniFileGetQuotedCharacter(const char*& p) {
    ++p;
    if (*p == '\0') return '\0';
    char c;
    if (*p == '\\') {
        ++p;
        c = zolIniFileGetEscCharacter(p);
    } else {
        c = *p++;
    }
    if (*p != '\0') ++p;  // the closing quote, whatever it is
    return c;
}

/* ---- options ---- */

void* ZolClIniFileOption::operator new(size_t size) { return ZolClMemoryManager::allocate(size); }
// Options come from ZolClMemoryManager through the operator new above, so they have to go back to
// the same manager.
void ZolClIniFileOption::operator delete(void* block) { ZolClMemoryManager::free(block); }

// Parses one line. White space is dropped from the whole name, inside it too, so "my key = 1" is
// stored under "mykey". Without an equals sign the value stays null, which is how parse recognises
// an invalid option.
ZolClIniFileOption::ZolClIniFileOption(const char* pszLine) : m_pclNext(nullptr) {
    const char* eq = strchr(pszLine, '=');
    const char* end = eq ? eq : pszLine + strlen(pszLine);
    char* o = m_achText;
    for (const char* s = pszLine; s < end && o < m_achText + LINE_MAX_LEN; ++s)
        if (!isWhite(*s)) *o++ = *s;
    *o = '\0';
    if (eq == nullptr) {
        m_pszValue = nullptr;
        m_pszComment = o;
        return;
    }
    m_pszValue = o + 1;
    processValue(eq + 1, m_pszValue);
}

// Stores name and value as given: quotes, semicolons and variable references are not interpreted
// here, unlike in the constructor that takes a line. Null texts become empty ones, so the value is
// never null.
ZolClIniFileOption::ZolClIniFileOption(const char* pszName, const char* pszValue)
    : m_pclNext(nullptr), m_pszValue(nullptr), m_pszComment(nullptr) {
    memset(m_achText, 0, VALUE_LIMIT);
    rebuild(pszName ? pszName : "", pszValue ? pszValue : "", "");
}

ZolClIniFileOption::~ZolClIniFileOption() {
    ZolClIniFileOption* p = m_pclNext;
    while (p != nullptr) {
        ZolClIniFileOption* next = p->m_pclNext;
        // Frees the whole list behind this option in a loop. The link is cut before each delete;
        // otherwise every destructor would start on the rest of the list itself and a long list
        // would nest calls deeply. Deleting a single option from a list means unlinking it first.
        p->m_pclNext = nullptr;
        delete p;
        p = next;
    }
}

// Decodes the text to pszDestination inside m_achText and puts the comment behind it. The
// destination is the start of the value for a new option and its end for a continuation line.
// Characters beyond the limit are dropped silently. Escapes count only within quotes, so an
// unquoted path keeps its backslashes. Example: the text "a " in double quotes, followed by spaces
// and "; c", gives the value "a " with its blank and the comment "c".
void ZolClIniFileOption::processValue(const char* s, char* pszDestination) {
    char* const areaEnd = m_achText + TEXT_SIZE;
    // Room for the value's NUL and the comment's NUL stays free.
    char* limit = m_pszValue + VALUE_LIMIT;
    if (limit > areaEnd - 2) limit = areaEnd - 2;
    char* o = pszDestination < limit ? pszDestination : limit;
    // Moved forward after quoted text and substituted variables, whose trailing white space
    // belongs to the value. For a continuation line it starts at the end of the earlier text,
    // which is thus never trimmed again.
    char* keep = o;  // trailing white space is removed back to here at most
    auto put = [&](char c) {
        if (o < limit) *o++ = c;
    };

    while (isWhite(*s)) ++s;
    bool fComment = false;
    while (*s != '\0') {
        char c = *s;
        if (c == ';') {
            fComment = true;
            ++s;
            break;
        }
        if (c == '"') {
            ++s;
            // Semicolons, single quotes and variable references are plain characters in here. A
            // missing closing quote ends the quoted part at the end of the line.
            while (*s != '\0' && *s != '"') {
                if (*s == '\\') {
                    ++s;
                    put(zolIniFileGetEscCharacter(s));
                } else {
                    put(*s++);
                }
            }
            if (*s == '"') ++s;
            keep = o;
            continue;
        }
        if (c == '\'') {
            if (s[1] == '\0') {
                ++s;
                break;
            }
            put(zolIniFileGetQuotedCharacter(s));
            keep = o;
            continue;
        }
        if (c == '$' && s[1] == '(') {
            const char* close = strchr(s + 2, ')');
            if (close != nullptr) {
                // The variable's text is copied as it is, without another round of decoding, so
                // quotes or semicolons in it stay literal. An unset variable contributes nothing.
                // Without a closing parenthesis the dollar sign falls through and is stored as an
                // ordinary character.
                std::string name(s + 2, close);
                const char* v = winGetEnv(name.c_str());
                if (v != nullptr) {
                    while (*v != '\0') put(*v++);
                    keep = o;
                }
                s = close + 1;
                continue;
            }
        }
        put(c);
        ++s;
    }
    while (o > keep && isWhite(o[-1])) --o;
    *o = '\0';
    // Without a comment the pointer rests on the value's own NUL, so the comment reads as empty
    // rather than null.
    if (!fComment) {
        m_pszComment = o;
        return;
    }
    while (isWhite(*s)) ++s;
    m_pszComment = o + 1;
    // The comment gets whatever the area has left. In the tightest case the value ends at areaEnd
    // - 2, the comment starts at areaEnd - 1, the count is 0 and just its NUL is written.
    copyCut(m_pszComment, s, static_cast<size_t>(areaEnd - m_pszComment - 1));
}

// Joins a continuation line directly to the value: leading white space is skipped, so "ab"
// continued by "  cd" becomes "abcd"; a blank between them has to be quoted. The comment of the
// earlier line is overwritten and replaced by that of the new one, if any.
void ZolClIniFileOption::appendOptionValue(const char* pszText) {
    if (m_pszValue == nullptr) return;
    processValue(pszText, m_pszValue + strlen(m_pszValue));
}

void ZolClIniFileOption::rebuild(const char* pszName, const char* pszValue, const char* pszComment) {
    // The arguments may lie in the area itself.
    char tmp[TEXT_SIZE];
    // Name and value share the first VALUE_LIMIT characters here, so a long name leaves less room
    // for the value, and what does not fit is cut silently. Example: "a", "1" and "c" lie at
    // offsets 0, 2 and 4 and use 6 bytes with their NULs.
    size_t n = copyCut(tmp, pszName, VALUE_LIMIT - 2);
    char* value = tmp + n + 1;
    size_t v = copyCut(value, pszValue, static_cast<size_t>(tmp + VALUE_LIMIT - 1 - value));
    char* comment = value + v + 1;
    copyCut(comment, pszComment, static_cast<size_t>(tmp + TEXT_SIZE - 1 - comment));
    size_t used = static_cast<size_t>(comment - tmp) + strlen(comment) + 1;
    memcpy(m_achText, tmp, used);
    // Both pointers are recomputed from their offsets because the texts may have moved within the
    // area.
    m_pszValue = m_achText + (value - tmp);
    m_pszComment = m_achText + (comment - tmp);
}

void ZolClIniFileOption::setNewValue(const char* pszValue) {
    // A longer value must not run into the comment: the text is laid out anew.
    rebuild(getName(), pszValue ? pszValue : "", m_pszComment ? m_pszComment : "");
}

// Name, value and comment all become the same empty text. The option is not unlinked, so cursors
// standing on it stay valid and a walk through the section still visits it, now with an empty
// name.
void ZolClIniFileOption::clear() {
    m_achText[0] = '\0';
    m_pszValue = m_achText;
    m_pszComment = m_achText;
}

/* ---- sections ---- */

void* ZolClIniFileSection::operator new(size_t size) { return ZolClMemoryManager::allocate(size); }
void ZolClIniFileSection::operator delete(void* block) { ZolClMemoryManager::free(block); }

ZolClIniFileSection::ZolClIniFileSection(const char* pszName)
    : m_pclNext(nullptr), m_pclFirstOption(nullptr), m_pclLastOption(nullptr) {
    if (pszName == nullptr) pszName = "";
    setName(pszName, pszName + strnlen(pszName, NAME_MAX_LEN));
}

ZolClIniFileSection::ZolClIniFileSection(const char* pchBegin, const char* pchEnd)
    : m_pclNext(nullptr), m_pclFirstOption(nullptr), m_pclLastOption(nullptr) {
    setName(pchBegin, pchEnd);
}

// Deletes its options and all sections behind it, unlinking each before its delete for the same
// reason as in the option list. The file needs to delete just its first section.
ZolClIniFileSection::~ZolClIniFileSection() {
    delete m_pclFirstOption;
    ZolClIniFileSection* p = m_pclNext;
    while (p != nullptr) {
        ZolClIniFileSection* next = p->m_pclNext;
        p->m_pclNext = nullptr;
        delete p;
        p = next;
    }
}

// Takes a range because a name cut out of a header line is not terminated. Longer names are cut to
// NAME_MAX_LEN; getExistingSection cuts in the same way, so that a long header still finds its
// section.
void ZolClIniFileSection::setName(const char* pchBegin, const char* pchEnd) {
    size_t n = static_cast<size_t>(pchEnd - pchBegin);
    if (n > NAME_MAX_LEN) n = NAME_MAX_LEN;
    memcpy(m_szName, pchBegin, n);
    m_szName[n] = '\0';
}

// The section stays in the file's list with an empty name, but its options are freed: option
// cursors made from it must not be used afterwards. The last pointer has to be reset together with
// the first, as it would otherwise refer to a freed option.
void ZolClIniFileSection::deleteContents() {
    m_szName[0] = '\0';
    delete m_pclFirstOption;
    m_pclFirstOption = m_pclLastOption = nullptr;
}

// Accepts null, a single option or a whole chain and walks to its end to find the last one. A list
// already held is not freed.
void ZolClIniFileSection::setFirstOption(ZolClIniFileOption* pclOption) {
    m_pclFirstOption = m_pclLastOption = pclOption;
    while (m_pclLastOption != nullptr && m_pclLastOption->getNext() != nullptr)
        m_pclLastOption = m_pclLastOption->getNext();
}

// Takes over the option, or a chain of them, and must not be given null once the section has
// options. Keeping the last option saves walking the list for each line loaded.
void ZolClIniFileSection::appendOption(ZolClIniFileOption* pclOption) {
    if (m_pclFirstOption == nullptr) {
        setFirstOption(pclOption);
        return;
    }
    m_pclLastOption->appendOption(pclOption);
    m_pclLastOption = pclOption;
    while (m_pclLastOption->getNext() != nullptr) m_pclLastOption = m_pclLastOption->getNext();
}

/* ---- cursors ---- */

ZolClIniFileSectionCursor::ZolClIniFileSectionCursor(const ZolClIniFile& file)
    : m_pclFile(&file), m_pclFirst(file.m_pclFirstSection), m_pclCurrent(m_pclFirst) {}

ZolClIniFileSectionCursor::~ZolClIniFileSectionCursor() = default;

bool ZolClIniFileSectionCursor::setToFirst() {
    m_pclCurrent = m_pclFirst;
    return m_pclCurrent != nullptr;
}

// Past the end the cursor stays invalid and keeps answering false until setToFirst or setTo places
// it again.
bool ZolClIniFileSectionCursor::setToNext() {
    if (m_pclCurrent != nullptr) m_pclCurrent = m_pclCurrent->getNext();
    return m_pclCurrent != nullptr;
}

bool ZolClIniFileSectionCursor::matches(const char* pszName) const {
    return m_pclCurrent != nullptr && pszName != nullptr && sameName(m_pclCurrent->getName(), pszName);
}

// A section that already matches is kept, so with two sections of one name a cursor on the second
// stays there; from elsewhere the search finds the first. A miss or a null name leaves the cursor
// invalid instead of at its old place.
bool ZolClIniFileSectionCursor::setTo(const char* pszName) {
    if (matches(pszName)) return true;
    m_pclCurrent = nullptr;
    if (pszName == nullptr) return false;
    for (ZolClIniFileSection* s = m_pclFirst; s != nullptr; s = s->getNext())
        if (sameName(s->getName(), pszName)) {
            m_pclCurrent = s;
            return true;
        }
    return false;
}

ZolClIniFileOptionCursor::ZolClIniFileOptionCursor(const ZolClIniFile& file)
    : ZolClIniFileOptionCursor(file, file.m_pclCurrentSection) {}

ZolClIniFileOptionCursor::ZolClIniFileOptionCursor(const ZolClIniFileSectionCursor& sections)
    : ZolClIniFileOptionCursor(*sections.m_pclFile, sections.m_pclCurrent) {}

// The other constructors end here. A null section, as when nothing is current, gives a cursor that
// is simply invalid.
ZolClIniFileOptionCursor::ZolClIniFileOptionCursor(const ZolClIniFile& file,
                                                   const ZolClIniFileSection* pclSection)
    : m_pclFile(&file),
      m_pclFirst(pclSection ? pclSection->getFirstOption() : nullptr),
      m_pclCurrent(m_pclFirst) {}

ZolClIniFileOptionCursor::~ZolClIniFileOptionCursor() = default;

bool ZolClIniFileOptionCursor::setToFirst() {
    m_pclCurrent = m_pclFirst;
    return m_pclCurrent != nullptr;
}

bool ZolClIniFileOptionCursor::setToNext() {
    if (m_pclCurrent != nullptr) m_pclCurrent = m_pclCurrent->getNext();
    return m_pclCurrent != nullptr;
}

bool ZolClIniFileOptionCursor::matches(const char* pszName) const {
    return m_pclCurrent != nullptr && pszName != nullptr && sameName(m_pclCurrent->getName(), pszName);
}

// Searches like the section cursor. A section loaded with "a=1" and then "a=2" keeps both options,
// and a search by a fresh cursor finds the first, value 1.
bool ZolClIniFileOptionCursor::setTo(const char* pszName) {
    if (matches(pszName)) return true;
    m_pclCurrent = nullptr;
    if (pszName == nullptr) return false;
    for (ZolClIniFileOption* o = m_pclFirst; o != nullptr; o = o->getNext())
        if (sameName(o->getName(), pszName)) {
            m_pclCurrent = o;
            return true;
        }
    return false;
}

// Leaves lValue untouched when there is no value, so the caller can preset a default. Text that
// does not start with a number gives 0 and is not told apart from a real 0.
const char* ZolClIniFileOptionCursor::getValue(int32_t& lValue) const {
    const char* v = getValue();
    if (v != nullptr) lValue = toLong(v);
    return v;
}

const char* ZolClIniFileOptionCursor::getValue(uint32_t& ulValue) const {
    const char* v = getValue();
    if (v != nullptr) ulValue = toULong(v);
    return v;
}

const char* ZolClIniFileOptionCursor::getValue(char& cValue) const {
    const char* v = getValue();
    if (v == nullptr) return nullptr;
    const char* rest;
    cValue = toChar(v, &rest);
    return rest;
}

const char* ZolClIniFileOptionCursor::getValueBool(bool& fValue) const {
    const char* v = getValue();
    if (v != nullptr) fValue = toBool(v);
    return v;
}

/* ---- the file ---- */

ZolClIniFile::ZolClIniFile(const ZolClFilenameABase& name)
    : ZolClFile(name, ".INI"),
      m_pclFirstSection(nullptr),
      m_pclLastSection(nullptr),
      m_ulLineCount(0),
      m_pclCurrentSection(nullptr),
      m_pfuErrorHandler(nullptr),
      m_pErrorHandlerData(nullptr) {}

ZolClIniFile::~ZolClIniFile() { delete m_pclFirstSection; }

// Reads the whole file first, then parses it; sections are added behind those already present. A
// true result does not mean that every line was good: without an error handler bad lines are
// skipped, and only the error record tells of the first one.
bool ZolClIniFile::load(bool fContinuationLines) {
    m_ulLineCount = 0;
    // Clearing the record matters beyond a fresh start: error() stores a bad line only while no
    // error is recorded.
    setError(ZOL_NO_ERROR, ZOL_EC_UNKNOWN);
    FILE* f = fopen(getAsCString(), "rb");
    if (f == nullptr) {
        setError(ZOL_NO_ERROR, errno == ENOENT   ? ZOL_EC_IO_NOT_EXISTENT
                               : errno == EACCES ? ZOL_EC_IO_PERMISSION_DENIED
                                                 : ZOL_EC_IO_READ_PROBLEM);
        return false;
    }
    std::string text;
    char buffer[16384];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    // Has to be asked before fclose, after which the stream may not be used. A read that failed
    // halfway is rejected as a whole rather than parsed in part.
    bool fReadError = ferror(f) != 0;
    fclose(f);
    if (fReadError) {
        setError(ZOL_NO_ERROR, ZOL_EC_IO_READ_PROBLEM);
        return false;
    }
    return parse(text.data(), text.size(), '\n', true, true, fContinuationLines);
}

bool ZolClIniFile::loadFromBuffer(const char* pszText, size_t ulLength, char cDelimiter,
                                  bool fNewSectionPerHeader, bool fContinuationLines) {
    setError(ZOL_NO_ERROR, ZOL_EC_UNKNOWN);
    if (pszText == nullptr) return true;
    // Length 0 means "up to the NUL", so the text must be terminated in that case.
    if (ulLength == 0) ulLength = strlen(pszText);
    return parse(pszText, ulLength, cDelimiter, false, fNewSectionPerHeader, fContinuationLines);
}

bool ZolClIniFile::parse(const char* pchText, size_t ulLength, char cDelimiter, bool fStripCarriageReturn,
                         bool fNewSectionPerHeader, bool fContinuationLines) {
    bool fResult = true;
    ZolClIniFileOption* pclLast = nullptr;
    char line[ZolClIniFileOption::LINE_MAX_LEN + 1];
    size_t pos = 0;
    while (pos < ulLength) {
        const char* begin = pchText + pos;
        const void* hit = memchr(begin, cDelimiter, ulLength - pos);
        size_t len = hit ? static_cast<size_t>(static_cast<const char*>(hit) - begin) : ulLength - pos;
        // Moves on before the carriage return is taken off, since pos has to count it. For
        // "a=1\nb=2" the first line has length 3 and pos becomes 4; the second has no delimiter
        // and ends at 7.
        pos += hit ? len + 1 : len;
        ++m_ulLineCount;
        if (fStripCarriageReturn && len > 0 && begin[len - 1] == '\r') --len;

        bool fGoOn = true;
        if (len > ZolClIniFileOption::LINE_MAX_LEN) {
            // A cut line would store a wrong value: drop it whole.
            fGoOn = error(ZOL_INIFILE_LINE_TOO_LONG);
            pclLast = nullptr;
        } else {
            memcpy(line, begin, len);
            line[len] = '\0';
            const char* q = line;
            while (isWhite(*q)) ++q;
            // Blank and comment lines leave pclLast alone, so a continuation line may still follow
            // them.
            if (*q == '\0' || *q == ';') continue;

            // A header must start in the first column; an indented one is handled as an indented
            // line further down. Text behind the closing bracket is ignored.
            if (line[0] == '[') {
                const char* close = strchr(line + 1, ']');
                if (close == nullptr) {
                    fGoOn = error(ZOL_INIFILE_INVAL_SECTION);
                } else {
                    ZolClIniFileSection* pclSection =
                        fNewSectionPerHeader ? nullptr : getExistingSection(line + 1, close);
                    if (pclSection == nullptr)
                        addSection(new ZolClIniFileSection(line + 1, close));
                    else
                        m_pclCurrentSection = pclSection;
                }
                // A continuation line must not reach back over a header into the previous section.
                pclLast = nullptr;
            } else if (m_pclCurrentSection == nullptr) {
                // Lines before the first header are ignored without an error, unless a section was
                // already current when parsing began.
                continue;
            } else if (isWhite(line[0])) {
                if (fContinuationLines && pclLast != nullptr) {
                    // An indented line belongs to the option before it, whatever it contains: an
                    // equals sign in it becomes part of the value.
                    pclLast->appendOptionValue(line);
                } else {
                    fGoOn = error(ZOL_INIFILE_INVAL_WHITESPACE);
                    pclLast = nullptr;
                }
            } else {
                ZolClIniFileOption* pclOption = new ZolClIniFileOption(line);
                if (pclOption->getValue() == nullptr) {
                    delete pclOption;
                    fGoOn = error(ZOL_INIFILE_INVAL_OPTION);
                } else {
                    m_pclCurrentSection->appendOption(pclOption);
                    pclLast = pclOption;
                }
            }
        }
        // The error handler asked to stop. What was read so far stays in the file.
        if (!fGoOn) {
            fResult = false;
            break;
        }
    }
    // Loading leaves no section current, so getOption finds nothing until getSection has been
    // called.
    m_pclCurrentSection = nullptr;
    return fResult;
}

// Answers whether parsing goes on: always without a handler, otherwise as the handler decides.
// Lines are counted from 1, as the count is raised before a line is examined.
bool ZolClIniFile::error(uint32_t ulErrorId) {
    // The first bad line stays in the record for callers without a handler.
    if (m_stError.ulErrorId == ZOL_NO_ERROR) setError(ulErrorId, ZOL_EC_USER_DATA_ERROR);
    if (m_pfuErrorHandler == nullptr) return true;
    _ZolStError st = {ulErrorId, ZOL_EC_USER_DATA_ERROR};
    return m_pfuErrorHandler(st, m_ulLineCount, m_pErrorHandlerData);
}

ZolClIniFileSection* ZolClIniFile::getExistingSection(const char* pchBegin, const char* pchEnd) const {
    size_t n = static_cast<size_t>(pchEnd - pchBegin);
    if (n > ZolClIniFileSection::NAME_MAX_LEN) n = ZolClIniFileSection::NAME_MAX_LEN;
    // The length is compared too, as strncasecmp over n characters alone would take a header "net"
    // for the section "network".
    for (ZolClIniFileSection* s = m_pclFirstSection; s != nullptr; s = s->getNext())
        if (strlen(s->getName()) == n && strncasecmp(s->getName(), pchBegin, n) == 0) return s;
    return nullptr;
}

// Selects the section that findOption and addOption work on. Although const, it changes the
// object, so two users of one file can disturb each other's selection. A name that is not found
// clears the selection.
bool ZolClIniFile::getSection(const char* pszName) const {
    ZolClIniFileSectionCursor c(*this);
    m_pclCurrentSection = c.setTo(pszName) ? c.m_pclCurrent : nullptr;
    return m_pclCurrentSection != nullptr;
}

ZolClIniFileOption* ZolClIniFile::findOption(const char* pszName) const {
    if (m_pclCurrentSection == nullptr) return nullptr;
    ZolClIniFileOptionCursor c(*this, m_pclCurrentSection);
    return c.setTo(pszName) ? c.m_pclCurrent : nullptr;
}

// All getOption forms write their outputs only when the option exists and leave them as they were
// on false.
bool ZolClIniFile::getOption(const char* pszName, const char*& pszValue) const {
    ZolClIniFileOption* o = findOption(pszName);
    if (o == nullptr) return false;
    pszValue = o->getValue();
    return true;
}

bool ZolClIniFile::getOption(const char* pszName, const char*& pszValue, const char*& pszComment) const {
    ZolClIniFileOption* o = findOption(pszName);
    if (o == nullptr) return false;
    pszValue = o->getValue();
    pszComment = o->getComment();
    return true;
}

// The conversions need a non-null value. That holds for loaded options, because parse drops those
// without an equals sign, and for those made from a name and a value.
bool ZolClIniFile::getOption(const char* pszName, int32_t& lValue) const {
    ZolClIniFileOption* o = findOption(pszName);
    if (o == nullptr) return false;
    lValue = toLong(o->getValue());
    return true;
}

bool ZolClIniFile::getOption(const char* pszName, int32_t& lValue, const char*& pszComment) const {
    ZolClIniFileOption* o = findOption(pszName);
    if (o == nullptr) return false;
    lValue = toLong(o->getValue());
    pszComment = o->getComment();
    return true;
}

bool ZolClIniFile::getOption(const char* pszName, uint32_t& ulValue) const {
    ZolClIniFileOption* o = findOption(pszName);
    if (o == nullptr) return false;
    ulValue = toULong(o->getValue());
    return true;
}

bool ZolClIniFile::getOption(const char* pszName, uint32_t& ulValue, const char*& pszComment) const {
    ZolClIniFileOption* o = findOption(pszName);
    if (o == nullptr) return false;
    ulValue = toULong(o->getValue());
    pszComment = o->getComment();
    return true;
}

bool ZolClIniFile::getOption(const char* pszName, char& cValue) const {
    ZolClIniFileOption* o = findOption(pszName);
    if (o == nullptr) return false;
    const char* rest;
    cValue = toChar(o->getValue(), &rest);
    return true;
}

bool ZolClIniFile::getOption(const char* pszName, char& cValue, const char*& pszComment) const {
    ZolClIniFileOption* o = findOption(pszName);
    if (o == nullptr) return false;
    const char* rest;
    cValue = toChar(o->getValue(), &rest);
    pszComment = o->getComment();
    return true;
}

bool ZolClIniFile::getOptionBool(const char* pszName, bool& fValue) const {
    ZolClIniFileOption* o = findOption(pszName);
    if (o == nullptr) return false;
    fValue = toBool(o->getValue());
    return true;
}

bool ZolClIniFile::getOptionBool(const char* pszName, bool& fValue, const char*& pszComment) const {
    ZolClIniFileOption* o = findOption(pszName);
    if (o == nullptr) return false;
    fValue = toBool(o->getValue());
    pszComment = o->getComment();
    return true;
}

// Takes over the section and makes it current, so that the options parsed or added next go into
// it.
void ZolClIniFile::addSection(ZolClIniFileSection* pclSection) {
    if (m_pclLastSection == nullptr)
        m_pclFirstSection = pclSection;
    else
        m_pclLastSection->appendSection(pclSection);
    m_pclLastSection = pclSection;
    m_pclCurrentSection = pclSection;
}

// Does not look for an existing section of that name; a second one is appended, and a search from
// the start finds the earlier one.
bool ZolClIniFile::addSection(const char* pszName) {
    addSection(new ZolClIniFileSection(pszName));
    return true;
}

// Owns the option from here on in both cases, so the caller must not use it after a call without a
// current section. Unlike the overloads taking a name, it does not check for duplicates.
void ZolClIniFile::addOption(ZolClIniFileOption* pclOption) {
    if (m_pclCurrentSection == nullptr) {
        delete pclOption;
        return;
    }
    m_pclCurrentSection->appendOption(pclOption);
}

// Works on its own cursor and leaves the current section as it was. An unknown section leaves that
// cursor invalid, and the overload below then answers false.
bool ZolClIniFile::addOption(const char* pszSection, const char* pszName, const char* pszValue) {
    ZolClIniFileSectionCursor c(*this);
    c.setTo(pszSection);
    return addOption(c, pszName, pszValue);
}

bool ZolClIniFile::addOption(const ZolClIniFileSectionCursor& section, const char* pszName,
                             const char* pszValue) {
    if (!section.isValid() || pszName == nullptr) return false;
    // An existing name is refused, not overwritten; changing a value is left to setNewValue.
    for (ZolClIniFileOption* o = section.m_pclCurrent->getFirstOption(); o; o = o->getNext())
        if (sameName(o->getName(), pszName)) return false;
    section.m_pclCurrent->appendOption(new ZolClIniFileOption(pszName, pszValue));
    return true;
}

bool ZolClIniFile::setNewValue(const char* pszSection, const char* pszOption, const char* pszValue) {
    ZolClIniFileSectionCursor c(*this);
    c.setTo(pszSection);
    return setNewValue(c, pszOption, pszValue);
}

bool ZolClIniFile::setNewValue(const ZolClIniFileSectionCursor& section, const char* pszOption,
                               const char* pszValue) {
    if (!section.isValid()) return false;
    ZolClIniFileOptionCursor c(*this, section.m_pclCurrent);
    c.setTo(pszOption);
    return setNewValue(c, pszValue);
}

// The overloads above narrow section name to section cursor to option cursor and end here; a miss
// at any stage arrives as an invalid cursor and gives false. The cursor is const, but the option
// it stands on is changed.
bool ZolClIniFile::setNewValue(const ZolClIniFileOptionCursor& option, const char* pszValue) {
    if (!option.isValid()) return false;
    option.m_pclCurrent->setNewValue(pszValue);
    return true;
}

bool ZolClIniFile::deleteSection(const char* pszName) {
    ZolClIniFileSectionCursor c(*this);
    c.setTo(pszName);
    return deleteSection(c);
}

bool ZolClIniFile::deleteSection(const ZolClIniFileSectionCursor& section) {
    if (!section.isValid()) return false;
    // Empties the section without removing it from the list, so the cursor, the file's last
    // section and its current section keep pointing to a live object.
    section.m_pclCurrent->deleteContents();
    return true;
}

bool ZolClIniFile::deleteOption(const char* pszSection, const char* pszOption) {
    ZolClIniFileSectionCursor c(*this);
    c.setTo(pszSection);
    return deleteOption(c, pszOption);
}

bool ZolClIniFile::deleteOption(const ZolClIniFileSectionCursor& section, const char* pszOption) {
    if (!section.isValid()) return false;
    ZolClIniFileOptionCursor c(*this, section.m_pclCurrent);
    c.setTo(pszOption);
    return deleteOption(c);
}

bool ZolClIniFile::deleteOption(const ZolClIniFileOptionCursor& option) {
    if (!option.isValid()) return false;
    // With its name gone the option no longer counts as a duplicate, so addOption can add the same
    // name again, at the end of the section.
    option.m_pclCurrent->clear();
    return true;
}

// The user data is handed to the handler at each bad line and so must stay valid as long as files
// are loaded. Passing null removes the handler and its data together.
void ZolClIniFile::setErrorHandler(ZolPfuIniFileErrorHandler pfuHandler, void* pUserData) {
    m_pfuErrorHandler = pfuHandler;
    m_pErrorHandlerData = pfuHandler ? pUserData : nullptr;
}
