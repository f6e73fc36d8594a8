/* Message catalogs and messages.
 *
 * A catalog is a message library, loaded by name (lib<name>.so, searched in
 * the installation's lib/ first) and read in the user's language, or, when
 * that library cannot be loaded, an in-memory string table compiled into the
 * program. Entry 0 of a table is "[ZOL_MSGTAB_SIGNATURE] <count>"; entry n
 * holds message n. A missing message or catalog never fails: the message
 * text says so, with the id and the catalog's file name.
 *
 * Placeholders of table texts: "%%" gives "%", "%1" to "%10" the inserts
 * (a null insert reads "???"), any other number and a lone "%" give "???".
 * Texts are cut at 4096 characters. The process locale is never touched.
 *
 * Catalogs and messages are used by one thread at a time. */
#ifndef ZOL_MSGCAT_H
#define ZOL_MSGCAT_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "zol_export.h"

#ifdef __cplusplus
class ZolClMessageCatalog;
typedef ZolClMessageCatalog ZolMsgCatCatalog;
#else
typedef struct ZolClMessageCatalog ZolMsgCatCatalog;
#endif

/* The handle of the plain interface (a catalog proxy). */
typedef void* ZolMsgCatHandle;

/* Null when the message library cannot be loaded. */
ZOL_CAPI ZolMsgCatHandle zolMsgCatOpen(const char* pszFilename);
/* Uses the catalog without owning it; null when its library is not loaded. */
ZOL_CAPI ZolMsgCatHandle zolMsgCatOpenAttach(ZolMsgCatCatalog* pclCatalog);
/* Always a handle: without the library it answers from the table. */
ZOL_CAPI ZolMsgCatHandle zolMsgCatOpenOrUseStringTable(const char* pszFilename, const char* const* ppszTable,
                                                       uint32_t ulCount);
ZOL_CAPI bool zolMsgCatIsValid(ZolMsgCatHandle hCatalog, uint32_t ulId);
/* The text stays valid until the next fetch through the same handle. */
ZOL_CAPI const char* zolMsgCatGet(ZolMsgCatHandle hCatalog, uint32_t ulId);
/* The inserts follow, ended by a null pointer; at most ten are taken. */
ZOL_CAPI const char* zolMsgCatGetVar(ZolMsgCatHandle hCatalog, uint32_t ulId, ...);
ZOL_CAPI uint32_t zolMsgCatGetLanguage(ZolMsgCatHandle hCatalog);
/* Null is ignored. */
ZOL_CAPI void zolMsgCatClose(ZolMsgCatHandle hCatalog);

#ifdef __cplusplus

#include "zol_file.h"

class ZOL_EXPORT ZolClMessageCatalog : public ZolClFile {
public:
    enum { MAX_TEXT = 4096 };

    /* The library's own catalog "zolmsg50". */
    ZolClMessageCatalog();
    /* The name's extension is replaced: "dir/name.x" loads "dir/libname.so". */
    explicit ZolClMessageCatalog(const ZolClFilename& name);
    ~ZolClMessageCatalog() override;

    ZolClMessageCatalog(const ZolClMessageCatalog&) = delete;
    ZolClMessageCatalog& operator=(const ZolClMessageCatalog&) = delete;

    static bool isValidMessageId(uint32_t ulId) { return ulId != 0; }

    /* The table must outlive the catalog; it is used only while no library
     * is loaded. ulCount counts entry 0. A table is refused (none is in use
     * afterwards) unless entry 0 is the signature with a count of at least
     * ulCount: nothing past the table's own entries is ever read. */
    void useStringTable(const char* const* ppszTable, uint32_t ulCount);

    bool isLoaded() const { return m_fLoaded; }
    bool isDefaultCatalog() const { return m_fDefaultCatalog; }
    uint32_t getLanguage() const { return m_ulLanguage; }
    /* Message 1 exists in the language chosen. */
    bool isLanguageConfirmed() const { return m_fLanguageConfirmed; }

private:
    friend class ZolClMessage;

    void load();
    /* -1 when the library has no such message in the catalog's language. */
    long formatFromModule(uint32_t ulId, const char* const* ppszInserts, char* pszBuffer,
                          size_t ulSize) const;

    void* m_hModule;
    bool m_fLoaded;
    bool m_fDefaultCatalog;
    const char* const* m_ppszStringTable;
    uint32_t m_ulStringTableCount;
    uint32_t m_ulLanguage;
    bool m_fLanguageConfirmed;
};

class ZOL_EXPORT ZolClMessage {
public:
    enum { INLINE_TEXT = 80, INSERTS = 10 };

    ZolClMessage(ZolClMessageCatalog& catalog, uint32_t ulId);
    ZolClMessage(ZolClMessageCatalog& catalog, uint32_t ulId, const char* pszInsert1,
                 const char* pszInsert2 = nullptr, const char* pszInsert3 = nullptr,
                 const char* pszInsert4 = nullptr, const char* pszInsert5 = nullptr,
                 const char* pszInsert6 = nullptr, const char* pszInsert7 = nullptr,
                 const char* pszInsert8 = nullptr, const char* pszInsert9 = nullptr,
                 const char* pszInsert10 = nullptr);
    /* Exactly ten insert pointers. */
    ZolClMessage(ZolClMessageCatalog& catalog, uint32_t ulId, const char* const* ppszInserts);
    ~ZolClMessage();

    ZolClMessage(const ZolClMessage&) = delete;
    /* Copies text, id and found flag; the catalog stays this message's. */
    ZolClMessage& operator=(const ZolClMessage& other);

    const char* setNewMessageId(uint32_t ulId);
    const char* setNewMessageId(uint32_t ulId, const char* pszInsert1, const char* pszInsert2 = nullptr,
                                const char* pszInsert3 = nullptr, const char* pszInsert4 = nullptr,
                                const char* pszInsert5 = nullptr, const char* pszInsert6 = nullptr,
                                const char* pszInsert7 = nullptr, const char* pszInsert8 = nullptr,
                                const char* pszInsert9 = nullptr, const char* pszInsert10 = nullptr);

    const char* getText() const { return m_pszText; }
    uint32_t getMessageId() const { return m_ulMessageId; }
    bool isFound() const { return m_fFound; }
    /* The text lies in the message object itself (at most 80 characters). */
    bool isTextInline() const { return m_pszText == m_szBuffer; }

private:
    const char* loadMessage(const char* const* ppszInserts);
    void setText(const char* pszText, size_t ulLength);
    void freeText();
    /* Placeholder replacement into at most ulTargetLength characters and a
     * NUL; answers the characters written. */
    static size_t replaceVars(char* pszTarget, size_t ulTargetLength, const char* pszSource,
                              const char* const* ppszInserts, uint32_t ulInsertCount);

    ZolClMessageCatalog& m_rclCatalog;
    char m_szBuffer[INLINE_TEXT + 1];
    char* m_pszText;
    uint32_t m_ulMessageId;
    bool m_fFound;
};

class ZOL_EXPORT ZolClMessageCatalogProxy {
public:
    enum { BUFFER_SIZE = 4104 };

    explicit ZolClMessageCatalogProxy(const ZolClFilename& name);
    /* Installs the table when the library does not load. */
    ZolClMessageCatalogProxy(const ZolClFilename& name, const char* const* ppszTable, uint32_t ulCount);
    /* Uses the catalog without owning it. */
    explicit ZolClMessageCatalogProxy(ZolClMessageCatalog* pclCatalog);
    ~ZolClMessageCatalogProxy();

    ZolClMessageCatalogProxy(const ZolClMessageCatalogProxy&) = delete;
    ZolClMessageCatalogProxy& operator=(const ZolClMessageCatalogProxy&) = delete;

    bool isValidMessageId(uint32_t ulId);
    /* Valid until the next getMessage on this proxy. */
    const char* getMessage(uint32_t ulId);
    const char* getMessage(uint32_t ulId, const char* const* ppszInserts);
    uint32_t getLanguage() const { return m_pclCatalog->getLanguage(); }

    ZolClMessageCatalog* getCatalog() const { return m_pclCatalog; }

private:
    const char* keep(const ZolClMessage& message);

    bool m_fOwnsCatalog;
    ZolClMessageCatalog* m_pclCatalog;
    char m_szText[BUFFER_SIZE];
};

#endif /* __cplusplus */

#endif
