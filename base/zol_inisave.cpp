/* Ini file writer. */

#include "zol_inisave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kLineEnd[] = "\r\n";

inline bool isCntrl(char c) { return std::iscntrl(static_cast<unsigned char>(c)) != 0; }
inline bool isWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
inline bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

/* Whether the reader would give the value back as it stands. */
bool needsQuotes(const char* v) {
    size_t n = strlen(v);
    if (n == 0 || isWhite(v[0]) || isWhite(v[n - 1])) return true;
    for (const char* p = v; *p != '\0'; ++p) {
        if (*p == ';' || *p == '"' || *p == '\'' || isCntrl(*p)) return true;
        if (p[0] == '$' && p[1] == '(') return true;
    }
    return false;
}

/* The escape of a character that has no letter of its own: "\x" and two
 * digits, or null. */
bool isHexEscaped(char c) {
    switch (c) {
        case '\a':
        case '\b':
        case '\f':
        case '\n':
        case '\r':
        case '\t':
        case '\v':
            return false;
        default:
            return isCntrl(c);
    }
}

}  // namespace

ZolClIniFileSave::ZolClIniFileSave(const ZolClFilenameABase& name) : ZolClIniFile(name), m_fOpened(false) {}

ZolClIniFileSave::~ZolClIniFileSave() {
    if (m_ofsOut.good()) m_ofsOut.flush();
}

void ZolClIniFileSave::openOnce(std::ofstream& out) {
    if (m_fOpened) return;
    m_fOpened = true;
    if (out.is_open()) {
        out.setstate(std::ios::failbit);
        return;
    }
    // Binary: the line ends are written as the bytes they are on disk.
    out.open(getAsCString(), std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
}

bool ZolClIniFileSave::save() {
    if (m_fOpened) return save(m_ofsOut);
    m_fOpened = true;
    if (m_ofsOut.is_open()) {
        m_ofsOut.setstate(std::ios::failbit);
        return false;
    }
    // The first copy is written beside the file and moved into place, so a
    // failed write never loses the old file. Later copies are appended to
    // the file, which the stream then names.
    std::string target = getAsCString();
    char resolved[PATH_MAX];
    if (realpath(target.c_str(), resolved) != nullptr) target = resolved;
    struct stat st;
    bool fExists = stat(target.c_str(), &st) == 0;
    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = target + ".new" + std::to_string(getpid()) + "_" + std::to_string(attempt);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        m_ofsOut.setstate(std::ios::failbit);
        return false;
    }
    if (fExists) (void)fchmod(fd, st.st_mode & 07777);
    close(fd);
    m_ofsOut.open(temp, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    bool fOk = save(m_ofsOut) && rename(temp.c_str(), target.c_str()) == 0;
    if (!fOk) {
        unlink(temp.c_str());
        m_ofsOut.setstate(std::ios::badbit);
    }
    return fOk;
}

bool ZolClIniFileSave::save(std::ofstream& out) {
    m_fOpened = true;
    for (const ZolClIniFileSection* s = getFirstSection(); s != nullptr; s = s->getNext()) {
        if (s->isDeleted()) continue;
        saveSection(out, s->getName(), nullptr);
        for (const ZolClIniFileOption* o = s->getFirstOption(); o != nullptr; o = o->getNext())
            if (!o->isDeleted()) saveOption(out, o->getName(), o->getValue(), o->getComment());
    }
    if (out.good()) out.flush();
    return isGood(out);
}

bool ZolClIniFileSave::saveSection(std::ofstream& out, const char* pszName, const char* pszComment) {
    openOnce(out);
    out << kLineEnd << '[' << (pszName ? pszName : "") << ']';
    saveComment(out, pszComment);
    return isGood(out);
}

void ZolClIniFileSave::saveOption(std::ofstream& out, const char* pszName) {
    out << (pszName ? pszName : "") << "\t= ";
}

bool ZolClIniFileSave::saveOption(std::ofstream& out, const char* pszName, const char* pszValue,
                                  const char* pszComment) {
    if (pszValue == nullptr) pszValue = "";
    openOnce(out);
    saveOption(out, pszName);
    if (!needsQuotes(pszValue)) {
        out << pszValue;
    } else {
        out << '"';
        for (const char* p = pszValue; *p != '\0'; ++p) {
            if (*p == '"') {
                out << "\\\"";
                continue;
            }
            saveChar(out, *p);
            // The reader would take a following hex digit into the number:
            // end the quoted string and start the next one.
            if (isHexEscaped(*p) && isHex(p[1])) out << "\"\"";
        }
        out << '"';
    }
    saveComment(out, pszComment);
    return isGood(out);
}

bool ZolClIniFileSave::saveOption(std::ofstream& out, const char* pszName, int32_t lValue,
                                  const char* pszComment) {
    openOnce(out);
    saveOption(out, pszName);
    char buf[16];
    snprintf(buf, sizeof buf, "%d", static_cast<int>(lValue));
    out << buf;
    saveComment(out, pszComment);
    return isGood(out);
}

bool ZolClIniFileSave::saveOption(std::ofstream& out, const char* pszName, uint32_t ulValue,
                                  const char* pszComment) {
    openOnce(out);
    saveOption(out, pszName);
    char buf[16];
    snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(ulValue));
    out << buf;
    saveComment(out, pszComment);
    return isGood(out);
}

bool ZolClIniFileSave::saveOption(std::ofstream& out, const char* pszName, char cValue,
                                  const char* pszComment) {
    openOnce(out);
    saveOption(out, pszName);
    out << '\'';
    saveChar(out, cValue);
    out << '\'';
    saveComment(out, pszComment);
    return isGood(out);
}

bool ZolClIniFileSave::saveOptionBool(std::ofstream& out, const char* pszName, bool fValue,
                                      const char* pszComment) {
    openOnce(out);
    saveOption(out, pszName);
    out << (fValue ? getStringTrue() : getStringFalse());
    saveComment(out, pszComment);
    return isGood(out);
}

void ZolClIniFileSave::saveComment(std::ofstream& out, const char* pszComment) const {
    if (pszComment != nullptr && *pszComment != '\0') out << "\t; " << pszComment;
    out << kLineEnd;
}

void ZolClIniFileSave::saveChar(std::ofstream& out, char c) const {
    switch (c) {
        case '\a':
            out << "\\a";
            return;
        case '\b':
            out << "\\b";
            return;
        case '\f':
            out << "\\f";
            return;
        case '\n':
            out << "\\n";
            return;
        case '\r':
            out << "\\r";
            return;
        case '\t':
            out << "\\t";
            return;
        case '\v':
            out << "\\v";
            return;
        case '\\':
            out << "\\\\";
            return;
        default:
            break;
    }
    if (isCntrl(c)) {
        char buf[8];
        snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
        out << buf;
        return;
    }
    out << c;
}
