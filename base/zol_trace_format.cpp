// Trace formatter.
#include "zol_trace_format.h"

#include <cstring>
#include <fstream>
#include <ios>
#include <new>
#include <ostream>

#include "zol_error.h"
#include "zol_memmgr.h"
#include "zol_msgcat.h"
#include "zol_strep.h"

namespace {

struct TypeName {
    const char* shortName;
    const char* longName;
};

constexpr TypeName kTypeNames[] = {
    {"", ""},
    {"FE", "FUNCTION ENTRY"},
    {"FX", "FUNCTION EXIT"},
    {"ND", "NO DATA"},
    {"DA", "DATA"},
    {"DA", "DATA"},
    {"DA", "DATA"},
    {"p", "Address"},
    {"cpsz", "C string"},
    {"wc", "Unicode"},
    {"b", "bool"},
    {"i8", "signed integer (8 bits)"},
    {"w8", "unsigned integer (8 bits)"},
    {"i16", "signed integer (16 bits)"},
    {"w16", "unsigned integer (16 bits)"},
    {"i32", "signed integer (32 bits)"},
    {"w32", "unsigned integer (32 bits)"},
    {"i64", "signed integer (64 bits)"},
    {"w64", "unsigned integer (64 bits)"},
    {"f", "float"},
    {"d", "double"},
    {"ld", "long double"},
};

[[noreturn]] void raise(uint32_t ulId, ZolEnErrorClass enClass, const char* pszLocation, int32_t lLine) {
    ZolClExceptionFatal exc(ulId, enClass, ZOL_EA_TERMINATE, "");
    exc.setLocation(pszLocation, lLine);
    throw exc;
}

[[noreturn]] void raiseEof(const char* pszLocation, int32_t lLine) {
    raise(ZOL_TRACEFORMAT_UNEXPECTED_EOF, ZOL_EC_IO_READ_PROBLEM, pszLocation, lLine);
}

[[noreturn]] void raiseCorrupt(const char* pszLocation, int32_t lLine) {
    raise(ZOL_TRACEFORMAT_FILE_CORRUPTED, ZOL_EC_INVALID_DATA, pszLocation, lLine);
}

uint64_t littleEndian(const unsigned char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

}  // namespace

ZolClTraceFormatter::ZolClTraceFormatter(const ZolClTraceEnvironment& env, const ZolClTraceFilter* pFilter)
    : iv_ullEntryCount(0),
      iv_bNesting(false),
      iv_bFunctionHeaders(true),
      iv_bSubsequentFunctionHeaders(true),
      iv_bHex(false),
      iv_bBinary(false),
      m_rEnv(env),
      m_pFilter(pFilter != nullptr
                    ? pFilter
                    : (env.getSettings() != nullptr ? &env.getSettings()->getFilter() : nullptr)),
      m_pclCatalog(nullptr),
      m_pclMessage(nullptr),
      m_pOut(nullptr),
      m_lDepth(0),
      m_pszFormat(env.getFormatString()),
      m_pszIndent(nullptr) {}

ZolClTraceFormatter::~ZolClTraceFormatter() {
    m_pclCatalog = nullptr;
    if (m_pclMessage != nullptr) {
        m_pclMessage->~ZolClMessage();
        ZolClMemoryManager::free(m_pclMessage);
        m_pclMessage = nullptr;
    }
    m_pOut = nullptr;
}

void ZolClTraceFormatter::attachZolMessageCatalog(ZolClMessageCatalog& catalog) {
    m_pclCatalog = &catalog;
    if (m_pclMessage == nullptr) {
        void* p = ZolClMemoryManager::allocate(sizeof(ZolClMessage));
        m_pclMessage = new (p) ZolClMessage(catalog, 189);
    }
}

const char* ZolClTraceFormatter::getMessage(uint32_t ulId) const {
    if (m_pclCatalog != nullptr && m_pclMessage != nullptr) {
        if (m_pclMessage->getMessageId() != ulId) m_pclMessage->setNewMessageId(ulId);
        return m_pclMessage->getText();
    }
    switch (ulId) {
        case 189:
            return "Bytes";
        case 190:
            return " *** Clipped ***";
        case 191:
            return "*** Illegal NULL pointer ***";
        case 192:
            return "Nesting level: ";
        default:
            return nullptr;
    }
}

const char* ZolClTraceFormatter::getTypeAsShortCString(ZolEnTraceDataType enType) {
    if (enType < 0 || enType > ZOL_TRACE_LONG_DOUBLE)
        raise(ZOL_TRACEFORMAT_FILE_CORRUPTED, ZOL_EC_DATA_OUT_OF_BOUNDS, "zol_trace_format:149", 149);
    return kTypeNames[enType].shortName;
}

const char* ZolClTraceFormatter::getTypeAsLongCString(ZolEnTraceDataType enType) {
    if (enType < 0 || enType > ZOL_TRACE_LONG_DOUBLE)
        raise(ZOL_TRACEFORMAT_FILE_CORRUPTED, ZOL_EC_DATA_OUT_OF_BOUNDS, "zol_trace_format:149", 149);
    return kTypeNames[enType].longName;
}

void ZolClTraceFormatter::displayBuffer(const char* pchText, uint64_t ullLength) const {
    m_pOut->write(pchText, static_cast<std::streamsize>(ullLength));
}

void ZolClTraceFormatter::displayIndent() const {
    if (m_pszIndent == nullptr) return;
    for (int32_t i = 0; i < m_lDepth; ++i) *m_pOut << m_pszIndent;
}

void ZolClTraceFormatter::newLine() const {
    *m_pOut << '\n';
    displayIndent();
}

void ZolClTraceFormatter::skipEntry(std::istream& is, uint64_t ullLength) const {
    if (is.eof()) raiseEof("zol_trace_format:186", 186);
    if (is.fail()) return;
    is.seekg(static_cast<std::streamoff>(ullLength), std::ios::cur);
}

void ZolClTraceFormatter::formatAdrs(std::istream& is) const {
    unsigned char b[8];
    for (unsigned char& c : b) {
        const int ch = is.get();
        if (ch == std::char_traits<char>::eof()) raiseEof("zol_trace_format:247", 247);
        c = static_cast<unsigned char>(ch);
    }
    const uint64_t v = littleEndian(b, 8);
    *m_pOut << ZolClStrepAddress(reinterpret_cast<const void*>(static_cast<uintptr_t>(v))).getAsCString();
}

void ZolClTraceFormatter::formatHexDump(std::istream& is, uint64_t ullLength) const {
    if (ullLength == 0) return;
    *m_pOut << '\n';
    unsigned char line[16];
    size_t n = 0;
    uint64_t offset = 0;
    for (uint64_t i = 0; i < ullLength; ++i) {
        const int ch = is.get();
        if (ch == std::char_traits<char>::eof()) raiseEof("zol_trace_format:277", 277);
        line[n++] = static_cast<unsigned char>(ch);
        if (n == 16) {
            displayIndent();
            *m_pOut << ZolClStrepHexDump(offset, line, 16).getAsCString() << '\n';
            offset += 16;
            n = 0;
        }
    }
    if (n > 0) {
        displayIndent();
        *m_pOut << ZolClStrepHexDump(offset, line, n).getAsCString();
    }
}

void ZolClTraceFormatter::formatCString(std::istream& is, uint64_t ullLength) const {
    *m_pOut << '"';
    for (uint64_t i = 0; i < ullLength; ++i) {
        const int ch = is.get();
        if (ch == std::char_traits<char>::eof()) raiseEof("zol_trace_format:323", 323);
        m_pOut->put(static_cast<char>(ch));
    }
    *m_pOut << '"';
}

void ZolClTraceFormatter::formatData(std::istream& is, ZolEnTraceDataType enType, uint64_t ullLength) const {
    if (is.eof()) raiseEof("zol_trace_format:342", 342);
    std::ostream& os = *m_pOut;
    switch (enType) {
        case ZOL_TRACE_DATA:
        case ZOL_TRACE_DATA_CLIPPED:
        case ZOL_TRACE_UNICODE:
            formatHexDump(is, ullLength);
            return;
        case ZOL_TRACE_ADDRESS:
            if (ullLength != 8) raiseCorrupt("zol_trace_format:364", 364);
            formatAdrs(is);
            return;
        case ZOL_TRACE_CSTRING:
            formatCString(is, ullLength);
            return;
        default:
            break;
    }
    if (ullLength > 127) raiseCorrupt("zol_trace_format:377", 377);
    // Room for the widest value, zero-filled where a record is shorter.
    unsigned char b[128] = {};
    is.read(reinterpret_cast<char*>(b), static_cast<std::streamsize>(ullLength));
    if (static_cast<uint64_t>(is.gcount()) != ullLength) raiseEof("zol_trace_format:377", 377);
    switch (enType) {
        case ZOL_TRACE_FUNCTION_ENTRY:
        case ZOL_TRACE_FUNCTION_EXIT:
            if (ullLength != 4)
                raiseCorrupt(
                    enType == ZOL_TRACE_FUNCTION_ENTRY ? "zol_trace_format:398" : "zol_trace_format:416",
                    enType == ZOL_TRACE_FUNCTION_ENTRY ? 398 : 416);
            m_lDepth = static_cast<int32_t>(littleEndian(b, 4));
            if (iv_bNesting)
                os << (enType == ZOL_TRACE_FUNCTION_ENTRY ? getMessage(192) : "Nesting level: ") << std::dec
                   << m_lDepth;
            return;
        case ZOL_TRACE_NO_DATA:
            if (ullLength != 0) raiseCorrupt("zol_trace_format:433", 433);
            return;
        case ZOL_TRACE_DATA_NULL:
            os << getMessage(191);
            return;
        case ZOL_TRACE_BOOL:
            os << (b[0] != 0 ? "TRUE" : "FALSE");
            break;
        case ZOL_TRACE_I8:
        case ZOL_TRACE_W8:
            os << std::uppercase << "0x" << std::hex << static_cast<unsigned>(b[0]) << "/" << std::dec
               << static_cast<unsigned>(b[0]);
            if (isprint(b[0])) os << "/'" << static_cast<char>(b[0]) << "'";
            break;
        case ZOL_TRACE_I16:
            os << std::dec << static_cast<int16_t>(littleEndian(b, 2));
            break;
        case ZOL_TRACE_W16:
            os << std::dec << static_cast<uint16_t>(littleEndian(b, 2));
            break;
        case ZOL_TRACE_I32:
            os << std::dec << static_cast<int32_t>(littleEndian(b, 4));
            break;
        case ZOL_TRACE_W32:
            os << std::dec << static_cast<uint32_t>(littleEndian(b, 4));
            break;
        case ZOL_TRACE_I64:
            os << std::dec << static_cast<int64_t>(littleEndian(b, 8));
            break;
        case ZOL_TRACE_W64:
            os << std::dec << littleEndian(b, 8);
            break;
        case ZOL_TRACE_FLOAT: {
            float f;
            memcpy(&f, b, sizeof f);
            os << f;
            break;
        }
        case ZOL_TRACE_DOUBLE:
        case ZOL_TRACE_LONG_DOUBLE: {
            // A long double is recorded in 8 bytes.
            double d;
            memcpy(&d, b, sizeof d);
            os << d;
            break;
        }
        default:
            raise(ZOL_TRACEFORMAT_FILE_CORRUPTED, ZOL_EC_INVALID_DATA, "zol_trace_format:541", 541);
    }
    if (iv_bHex) {
        newLine();
        os << "HEX: " << ZolClStrepHexDump(b, ullLength).getAsCString();
    }
}

bool ZolClTraceFormatter::formatEntry(std::istream& is, const char* pszFormat, char* pszPrevOrigin) const {
    ZolClTraceFileEntry entry(m_rEnv);
    if (!entry.read(is)) return false;
    const ZolEnTraceDataType enType = entry.getType();
    const uint64_t ullLength = entry.getSizeOfDumpData();
    if (!iv_bFunctionHeaders && (enType == ZOL_TRACE_FUNCTION_ENTRY || enType == ZOL_TRACE_FUNCTION_EXIT)) {
        skipEntry(is, ullLength);
        return true;
    }
    if (m_pFilter != nullptr &&
        (!m_pFilter->matchesDetail(entry.getDetail()) || !m_pFilter->matchesCompId(entry.getComponentId()) ||
         !m_pFilter->matchesProcessId(entry.getProcessId()) ||
         !m_pFilter->matchesThreadId(entry.getThreadId()))) {
        skipEntry(is, ullLength);
        return true;
    }

    bool bShowOrigin = true;
    const uint64_t ullOrigin = entry.getOriginLength();
    if (!iv_bSubsequentFunctionHeaders && enType != ZOL_TRACE_FUNCTION_ENTRY) {
        if (strncmp(pszPrevOrigin, entry.getOrigin(), ullOrigin) == 0) {
            bShowOrigin = false;
        } else {
            memcpy(pszPrevOrigin, entry.getOrigin(), ullOrigin + 1);
        }
    }

    std::ostream& os = *m_pOut;
    bool bDataDone = false;
    for (const char* p = pszFormat != nullptr ? pszFormat : ""; *p != 0; ++p) {
        if (is.eof()) raiseEof("zol_trace_format:644", 644);
        if (*p == '%') {
            const char c = *++p;
            if (c == 0) break;
            switch (c) {
                case '%':
                    os << '%';
                    break;
                case 'x':
                case 'X':
                    os << (c == 'x' ? getTypeAsShortCString(enType) : getTypeAsLongCString(enType));
                    if (enType == ZOL_TRACE_DATA || enType == ZOL_TRACE_DATA_CLIPPED) {
                        os << " (" << std::dec << ullLength << ' ' << getMessage(189) << ')';
                        if (enType == ZOL_TRACE_DATA_CLIPPED) os << getMessage(190);
                    }
                    break;
                case 'c':
                    os << std::dec << entry.getComponentId();
                    break;
                case 'p':
                    os << std::dec << entry.getProcessId();
                    break;
                case 's':
                    os << entry.getTimeStamp();
                    break;
                case 't':
                    os << entry.getThreadId();
                    break;
                case 'l': {
                    const char* d = ZolClTraceFilter::getDetailAsCString(entry.getDetail());
                    os << (d != nullptr ? d : "");
                    break;
                }
                case 'f':
                    if (bShowOrigin) displayBuffer(entry.getOrigin(), ullOrigin);
                    break;
                case 'm':
                    displayBuffer(entry.getMessage(), entry.getMessageLength());
                    break;
                case 'd':
                    // A second %d has nothing left to show.
                    if (!bDataDone) formatData(is, enType, ullLength);
                    bDataDone = true;
                    break;
                case 'n':
                    newLine();
                    break;
                default:
                    os << '%';
                    break;
            }
        } else if (*p == '\\') {
            const char c = *++p;
            if (c == 0) break;
            if (c == 'n')
                newLine();
            else if (c == 't')
                os << '\t';
            else
                os << c;  // a backslash writes itself
        } else {
            os << *p;
        }
    }
    if (!bDataDone) skipEntry(is, ullLength);
    return true;
}

void ZolClTraceFormatter::format(std::ostream& os) const {
    std::ifstream is(m_rEnv.getFilename().getAsCString(), std::ios::in | std::ios::binary);
    iv_ullEntryCount = 0;
    m_pOut = &os;
    char szPrevOrigin[ZolClTraceFileEntry::TEXT_SIZE + 1] = {};
    if (!is.is_open())
        raise(ZOL_TRACEFORMAT_COULD_NOT_OPEN, ZOL_EC_IO_PERMISSION_DENIED, "zol_trace_format:837", 837);
    if (is.peek() == std::char_traits<char>::eof()) return;
    while (formatEntry(is, m_pszFormat, szPrevOrigin)) {
        ++iv_ullEntryCount;
        if (is.eof()) break;
    }
}
