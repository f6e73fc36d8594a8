/* Message catalogs, messages and the plain catalog interface. */

#include "zol_msgcat.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "win/win_library.h"
#include "win/win_message.h"
#include "zol_memmgr.h"

namespace {

const char kUnknown[] = "???";
const char kNoMessage[] = "UNABLE TO LOAD MESSAGE #%1 FROM CATALOG: ";
const char kNoCatalog[] = "UNABLE TO LOAD MESSAGE CATALOG: ";
constexpr uint16_t kEnglishUS = 1033;

/* "dir/name.ext" as the message library "dir/libname.so". */
ZolClFilename libraryName(const ZolClFilename& name) {
    ZolClFilename mapped(name);
    if (*mapped.getBaseName() == '\0') return mapped;
    if (*mapped.getExtension() != '\0' && !mapped.setNewExtension("")) return ZolClFilename();
    std::string file = std::string("lib") + mapped.getBaseName() + ".so";
    if (!mapped.setNewName(file.c_str())) return ZolClFilename();  // never a cut name
    return mapped;
}

/* The entry count a table's signature states, 0 without a signature. */
uint32_t statedCount(const char* pszEntry0) {
    static const char kSignature[] = "[ZOL_MSGTAB_SIGNATURE] ";
    if (pszEntry0 == nullptr || strncmp(pszEntry0, kSignature, sizeof kSignature - 1) != 0) return 0;
    uint64_t n = 0;
    const char* p = pszEntry0 + sizeof kSignature - 1;
    for (; *p >= '0' && *p <= '9' && n <= UINT32_MAX; ++p) n = n * 10 + static_cast<uint64_t>(*p - '0');
    return *p == '\0' && n <= UINT32_MAX ? static_cast<uint32_t>(n) : 0;
}

}  // namespace

/* ---- catalogs ---- */

void ZolClMessageCatalog::useStringTable(const char* const* ppszTable, uint32_t ulCount) {
    bool fFits = ppszTable != nullptr && ulCount > 0 && ulCount <= statedCount(ppszTable[0]);
    m_ppszStringTable = fFits ? ppszTable : nullptr;
    m_ulStringTableCount = fFits ? ulCount : 0;
}

ZolClMessageCatalog::ZolClMessageCatalog()
    : ZolClFile(libraryName(ZolClFilename("zolmsg50")), nullptr),
      m_hModule(nullptr),
      m_fLoaded(false),
      m_fDefaultCatalog(true),
      m_ppszStringTable(nullptr),
      m_ulStringTableCount(0),
      m_ulLanguage(kEnglishUS),
      m_fLanguageConfirmed(false) {
    load();
}

ZolClMessageCatalog::ZolClMessageCatalog(const ZolClFilename& name)
    : ZolClFile(libraryName(name), nullptr),
      m_hModule(nullptr),
      m_fLoaded(false),
      m_fDefaultCatalog(false),
      m_ppszStringTable(nullptr),
      m_ulStringTableCount(0),
      m_ulLanguage(kEnglishUS),
      m_fLanguageConfirmed(false) {
    load();
}

ZolClMessageCatalog::~ZolClMessageCatalog() {
    if (m_fLoaded) winFreeLibrary(m_hModule);
    m_hModule = nullptr;
}

void ZolClMessageCatalog::load() {
    const char* name = getAsCString();
    if (*name == '\0') return;
    // A bare name is searched (installation first, never the current
    // directory); what the search misses is left to the system loader.
    char found[ZolClFilenameABase::MAX_NAME + 1];
    if (strchr(name, '/') == nullptr && winSearchPath(name, WIN_SEARCH_LIBRARY, found, sizeof found) != 0)
        name = found;
    int err = 0;
    m_hModule = winLoadLibrary(name, &err);
    if (m_hModule == nullptr) {
        setError(static_cast<uint32_t>(err), ZOL_EC_RESOURCE_MISSING);
        return;
    }
    m_fLoaded = true;

    char probe[MAX_TEXT + 1];
    m_ulLanguage = winGetUserDefaultLangID();
    m_fLanguageConfirmed = true;
    if (formatFromModule(1, nullptr, probe, sizeof probe) >= 0) return;
    m_ulLanguage = winGetSystemDefaultLangID();
    if (formatFromModule(1, nullptr, probe, sizeof probe) >= 0) return;
    m_ulLanguage = kEnglishUS;
    m_fLanguageConfirmed = false;
}

long ZolClMessageCatalog::formatFromModule(uint32_t ulId, const char* const* ppszInserts, char* pszBuffer,
                                           size_t ulSize) const {
    return winFormatMessageFromModule(m_hModule, ulId, static_cast<uint16_t>(m_ulLanguage), ppszInserts,
                                      ppszInserts ? ZolClMessage::INSERTS : 0, pszBuffer, ulSize);
}

/* ---- messages ---- */

ZolClMessage::ZolClMessage(ZolClMessageCatalog& catalog, uint32_t ulId)
    : m_rclCatalog(catalog), m_pszText(m_szBuffer), m_ulMessageId(ulId), m_fFound(false) {
    m_szBuffer[0] = '\0';
    loadMessage(nullptr);
}

ZolClMessage::ZolClMessage(ZolClMessageCatalog& catalog, uint32_t ulId, const char* i1, const char* i2,
                           const char* i3, const char* i4, const char* i5, const char* i6, const char* i7,
                           const char* i8, const char* i9, const char* i10)
    : m_rclCatalog(catalog), m_pszText(m_szBuffer), m_ulMessageId(ulId), m_fFound(false) {
    m_szBuffer[0] = '\0';
    const char* const inserts[INSERTS] = {i1, i2, i3, i4, i5, i6, i7, i8, i9, i10};
    loadMessage(inserts);
}

ZolClMessage::ZolClMessage(ZolClMessageCatalog& catalog, uint32_t ulId, const char* const* ppszInserts)
    : m_rclCatalog(catalog), m_pszText(m_szBuffer), m_ulMessageId(ulId), m_fFound(false) {
    m_szBuffer[0] = '\0';
    loadMessage(ppszInserts);
}

ZolClMessage::~ZolClMessage() { freeText(); }

void ZolClMessage::freeText() {
    if (m_pszText != m_szBuffer) ZolClMemoryManager::free(m_pszText);
    m_pszText = m_szBuffer;
    m_szBuffer[0] = '\0';
}

void ZolClMessage::setText(const char* pszText, size_t ulLength) {
    if (ulLength <= INLINE_TEXT) {
        memmove(m_szBuffer, pszText, ulLength);
        m_szBuffer[ulLength] = '\0';
        m_pszText = m_szBuffer;
        return;
    }
    char* block = static_cast<char*>(ZolClMemoryManager::allocate(ulLength + 1));
    memcpy(block, pszText, ulLength);
    block[ulLength] = '\0';
    m_pszText = block;
}

ZolClMessage& ZolClMessage::operator=(const ZolClMessage& other) {
    if (this == &other) return *this;
    size_t n = strlen(other.m_pszText);
    char* old = m_pszText != m_szBuffer ? m_pszText : nullptr;
    m_pszText = m_szBuffer;
    setText(other.m_pszText, n);  // may throw: the old block is freed only after
    ZolClMemoryManager::free(old);
    m_ulMessageId = other.m_ulMessageId;
    m_fFound = other.m_fFound;
    return *this;
}

const char* ZolClMessage::setNewMessageId(uint32_t ulId) {
    m_ulMessageId = ulId;
    return loadMessage(nullptr);
}

const char* ZolClMessage::setNewMessageId(uint32_t ulId, const char* i1, const char* i2, const char* i3,
                                          const char* i4, const char* i5, const char* i6, const char* i7,
                                          const char* i8, const char* i9, const char* i10) {
    m_ulMessageId = ulId;
    const char* const inserts[INSERTS] = {i1, i2, i3, i4, i5, i6, i7, i8, i9, i10};
    return loadMessage(inserts);
}

const char* ZolClMessage::loadMessage(const char* const* ppszInserts) {
    freeText();
    const char* inserts[INSERTS];
    for (int i = 0; i < INSERTS; ++i)
        inserts[i] = ppszInserts != nullptr && ppszInserts[i] != nullptr ? ppszInserts[i] : kUnknown;

    char text[ZolClMessageCatalog::MAX_TEXT + 1];
    size_t length = 0;
    m_fFound = false;
    const ZolClMessageCatalog& cat = m_rclCatalog;
    if (cat.m_fLoaded) {
        long n = cat.formatFromModule(m_ulMessageId, inserts, text, sizeof text);
        if (n >= 0) {
            m_fFound = true;
            length = static_cast<size_t>(n);
        }
    } else if (cat.m_ppszStringTable != nullptr && m_ulMessageId < cat.m_ulStringTableCount &&
               cat.m_ppszStringTable[m_ulMessageId] != nullptr) {
        length = replaceVars(text, ZolClMessageCatalog::MAX_TEXT, cat.m_ppszStringTable[m_ulMessageId],
                             inserts, INSERTS);
        m_fFound = true;
    }
    if (!m_fFound) {
        // A table that lacks the id names the message like a library would.
        bool fCatalogThere = cat.m_fLoaded || cat.m_ppszStringTable != nullptr;
        char id[12];
        snprintf(id, sizeof id, "%u", m_ulMessageId);
        const char* const idInsert[1] = {id};
        length = replaceVars(text, ZolClMessageCatalog::MAX_TEXT, fCatalogThere ? kNoMessage : kNoCatalog,
                             idInsert, 1);
        size_t room = ZolClMessageCatalog::MAX_TEXT - length;
        size_t n = strnlen(cat.getAsCString(), room);
        memcpy(text + length, cat.getAsCString(), n);
        length += n;
        text[length] = '\0';
    }
    setText(text, length);
    return m_pszText;
}

size_t ZolClMessage::replaceVars(char* pszTarget, size_t ulTargetLength, const char* pszSource,
                                 const char* const* ppszInserts, uint32_t ulInsertCount) {
    size_t pos = 0;
    auto put = [&](const char* p, size_t n) {
        if (n > ulTargetLength - pos) n = ulTargetLength - pos;
        memcpy(pszTarget + pos, p, n);
        pos += n;
    };
    const char* s = pszSource;
    while (*s != '\0' && pos < ulTargetLength) {
        if (*s != '%') {
            const char* q = strchr(s, '%');
            size_t n = q ? static_cast<size_t>(q - s) : strlen(s);
            put(s, n);
            s += n;
            continue;
        }
        ++s;
        if (*s == '%') {
            put("%", 1);
            ++s;
            continue;
        }
        uint64_t n = 0;
        bool digits = false;
        for (; *s >= '0' && *s <= '9'; ++s) {
            digits = true;
            if (n <= 0xFFFFFFFFu) n = n * 10 + static_cast<unsigned>(*s - '0');
        }
        const char* insert = kUnknown;
        if (digits && n >= 1 && n <= ulInsertCount && ppszInserts[n - 1] != nullptr)
            insert = ppszInserts[n - 1];
        put(insert, strlen(insert));
    }
    pszTarget[pos] = '\0';
    return pos;
}

/* ---- proxy ---- */

namespace {

ZolClMessageCatalog* newCatalog(const ZolClFilename& name) {
    void* memory = ZolClMemoryManager::allocate(sizeof(ZolClMessageCatalog));
    try {
        return new (memory) ZolClMessageCatalog(name);
    } catch (...) {
        ZolClMemoryManager::free(memory);
        throw;
    }
}

void deleteCatalog(ZolClMessageCatalog* pclCatalog) {
    if (pclCatalog == nullptr) return;
    pclCatalog->~ZolClMessageCatalog();
    ZolClMemoryManager::free(pclCatalog);
}

template <class... Args>
ZolClMessageCatalogProxy* newProxy(Args&&... args) {
    void* memory = ZolClMemoryManager::allocate(sizeof(ZolClMessageCatalogProxy));
    try {
        return new (memory) ZolClMessageCatalogProxy(static_cast<Args&&>(args)...);
    } catch (...) {
        ZolClMemoryManager::free(memory);
        throw;
    }
}

void deleteProxy(ZolClMessageCatalogProxy* pclProxy) {
    pclProxy->~ZolClMessageCatalogProxy();
    ZolClMemoryManager::free(pclProxy);
}

}  // namespace

ZolClMessageCatalogProxy::ZolClMessageCatalogProxy(const ZolClFilename& name)
    : m_fOwnsCatalog(true), m_pclCatalog(newCatalog(name)) {
    m_szText[0] = '\0';
}

ZolClMessageCatalogProxy::ZolClMessageCatalogProxy(const ZolClFilename& name, const char* const* ppszTable,
                                                   uint32_t ulCount)
    : ZolClMessageCatalogProxy(name) {
    if (!m_pclCatalog->isLoaded()) m_pclCatalog->useStringTable(ppszTable, ulCount);
}

ZolClMessageCatalogProxy::ZolClMessageCatalogProxy(ZolClMessageCatalog* pclCatalog)
    : m_fOwnsCatalog(false), m_pclCatalog(pclCatalog) {
    m_szText[0] = '\0';
}

ZolClMessageCatalogProxy::~ZolClMessageCatalogProxy() {
    if (m_fOwnsCatalog) deleteCatalog(m_pclCatalog);
    m_pclCatalog = nullptr;
}

bool ZolClMessageCatalogProxy::isValidMessageId(uint32_t ulId) {
    return ZolClMessage(*m_pclCatalog, ulId).isFound();
}

const char* ZolClMessageCatalogProxy::keep(const ZolClMessage& message) {
    size_t n = strnlen(message.getText(), BUFFER_SIZE - 1);
    memcpy(m_szText, message.getText(), n);
    m_szText[n] = '\0';
    return m_szText;
}

const char* ZolClMessageCatalogProxy::getMessage(uint32_t ulId) {
    return keep(ZolClMessage(*m_pclCatalog, ulId));
}

const char* ZolClMessageCatalogProxy::getMessage(uint32_t ulId, const char* const* ppszInserts) {
    return keep(ZolClMessage(*m_pclCatalog, ulId, ppszInserts));
}

/* ---- plain interface ---- */

ZolMsgCatHandle zolMsgCatOpen(const char* pszFilename) {
    ZolClMessageCatalogProxy* proxy = newProxy(ZolClFilename(pszFilename ? pszFilename : ""));
    if (proxy->getCatalog()->isLoaded()) return proxy;
    deleteProxy(proxy);
    return nullptr;
}

ZolMsgCatHandle zolMsgCatOpenAttach(ZolMsgCatCatalog* pclCatalog) {
    if (pclCatalog == nullptr || !pclCatalog->isLoaded()) return nullptr;
    return newProxy(pclCatalog);
}

ZolMsgCatHandle zolMsgCatOpenOrUseStringTable(const char* pszFilename, const char* const* ppszTable,
                                              uint32_t ulCount) {
    return newProxy(ZolClFilename(pszFilename ? pszFilename : ""), ppszTable, ulCount);
}

bool zolMsgCatIsValid(ZolMsgCatHandle hCatalog, uint32_t ulId) {
    return hCatalog != nullptr && static_cast<ZolClMessageCatalogProxy*>(hCatalog)->isValidMessageId(ulId);
}

const char* zolMsgCatGet(ZolMsgCatHandle hCatalog, uint32_t ulId) {
    if (hCatalog == nullptr) return nullptr;
    return static_cast<ZolClMessageCatalogProxy*>(hCatalog)->getMessage(ulId);
}

const char* zolMsgCatGetVar(ZolMsgCatHandle hCatalog, uint32_t ulId, ...) {
    if (hCatalog == nullptr) return nullptr;
    const char* inserts[ZolClMessage::INSERTS] = {};
    va_list args;
    va_start(args, ulId);
    for (int i = 0; i < ZolClMessage::INSERTS; ++i) {
        const char* p = va_arg(args, const char*);
        if (p == nullptr) break;
        inserts[i] = p;
    }
    va_end(args);
    return static_cast<ZolClMessageCatalogProxy*>(hCatalog)->getMessage(ulId, inserts);
}

uint32_t zolMsgCatGetLanguage(ZolMsgCatHandle hCatalog) {
    if (hCatalog == nullptr) return 0;
    return static_cast<ZolClMessageCatalogProxy*>(hCatalog)->getLanguage();
}

void zolMsgCatClose(ZolMsgCatHandle hCatalog) {
    if (hCatalog == nullptr) return;
    deleteProxy(static_cast<ZolClMessageCatalogProxy*>(hCatalog));
}
