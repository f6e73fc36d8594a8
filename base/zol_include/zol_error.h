/* Error model of the base library: error ids, classes, severities, actions,
 * the two error records and the exception classes.
 *
 * Exceptions do not own their texts: cause and module must outlive the
 * exception (string literals in practice); copies share the pointers. */
#ifndef ZOL_ERROR_H
#define ZOL_ERROR_H

#include <stdint.h>

#include "zol_export.h"

/* Error ids, grouped by facility; 0 is no error. */
enum {
    ZOL_NO_ERROR = 0,

    ZOL_CONUI_USAGE = 201,
    ZOL_CONUI_ARG_MISSING = 202,
    ZOL_CONUI_ARG_EXPECTING_VALUE = 203,
    ZOL_CONUI_ARG_VALUE_TYPE_MISMATCH = 204,
    ZOL_CONUI_MSGCAT_CORRUPTED = 205,

    ZOL_INIFILE_INVAL_SECTION = 1000001,
    ZOL_INIFILE_INVAL_OPTION = 1000002,
    ZOL_INIFILE_INVAL_WHITESPACE = 1000003,
    ZOL_INIFILE_LINE_TOO_LONG = 1000004,

    ZOL_DIRECTORY_EXPANSION_FAILED = 1000101,
    ZOL_DIRECTORY_COULD_NOT_CHANGE = 1000102,
    ZOL_DIRECTORY_COULD_NOT_CREATE = 1000103,
    ZOL_DIRECTORY_COULD_NOT_REMOVE = 1000104,
    ZOL_DIRECTORY_COULD_NOT_DETACH = 1000105,

    ZOL_PROCESS_COULD_NOT_KILL = 1000201,
    ZOL_PROCESS_COULD_NOT_LAUNCH = 1000202,

    ZOL_THREAD_COULD_NOT_KILL = 1000301,
    ZOL_THREAD_COULD_NOT_LAUNCH = 1000302,
    ZOL_THREAD_COULD_NOT_SUSPEND = 1000303,
    ZOL_THREAD_COULD_NOT_RESUME = 1000304,

    ZOL_FILE_COULD_NOT_COPY = 1000401,
    ZOL_FILE_COULD_NOT_REMOVE = 1000402,
    ZOL_FILE_COULD_NOT_COPY_SELF = 1000403,
    ZOL_FILE_COULD_NOT_RENAME = 1000404,

    ZOL_DIRWALK_COULD_NOT_INIT = 1000601,
    ZOL_DIRWALK_NO_CONTINUATION = 1000602,

    ZOL_TRACEFORMAT_COULD_NOT_OPEN = 1000701,
    ZOL_TRACEFORMAT_UNEXPECTED_EOF = 1000702,
    ZOL_TRACEFORMAT_FILE_CORRUPTED = 1000703,

    ZOL_MEMORYPOOL_COULD_NOT_GROW = 1000801,
    ZOL_MEMORYPOOL_CHUNK_TOO_BIG = 1000802,

    ZOL_CPCONVERTER_UNSUPPORTED = 1000901,
    ZOL_CPCONVERTER_INVALID_SEQ = 1000902,
    ZOL_CPCONVERTER_TOO_BIG = 1000903,
    ZOL_CPCONVERTER_INCOMPLETE = 1000904,
    ZOL_CPCONVERTER_BAD_DESCR = 1000905,
    ZOL_CPCONVERTER_NO_TMP_BUFFER = 1000906,

    ZOL_MEMMGR_USER_OUT_OF_MEMORY = 1001001,
    ZOL_MEMMGR_RUNTIME_OUT_OF_MEMORY = 1001002,
    ZOL_MEMMGR_NO_USER_REALLOC_FUNC = 1001003,
    ZOL_MEMMGR_ZERO_SIZE_OBJECT = 1001004,

    ZOL_ICU_UNEXPECTED_ICU_ERROR = 1001101,
    ZOL_ICU_ILLEGAL_ARGUMENT_ERROR = 1001102,
    ZOL_ICU_MISSING_RESOURCE_ERROR = 1001103,
    ZOL_ICU_INVALID_FORMAT_ERROR = 1001104,
    ZOL_ICU_FILE_ACCESS_ERROR = 1001105,
    ZOL_ICU_INTERNAL_PROGRAM_ERROR = 1001106,
    ZOL_ICU_MESSAGE_PARSE_ERROR = 1001107,
    ZOL_ICU_MEMORY_ALLOCATION_ERROR = 1001108,
    ZOL_ICU_INDEX_OUTOFBOUNDS_ERROR = 1001109,
    ZOL_ICU_PARSE_ERROR = 1001110,
    ZOL_ICU_INVALID_TABLE_FORMAT = 1001111,
    ZOL_ICU_INVALID_TABLE_FILE = 1001112,
    ZOL_ICU_UNSUPPORTED_ERROR = 1001113,
    ZOL_ICU_RESOURCE_TYPE_MISMATCH = 1001114,
    ZOL_ICU_ILLEGAL_ESCAPE_SEQUENCE = 1001115,
    ZOL_ICU_UNSUPPORTED_ESCAPE_SEQ = 1001116,
    ZOL_ICU_NO_SPACE_AVAILABLE = 1001117,
    ZOL_ICU_ERROR_LIMIT = 1001118
};

typedef enum ZolEnErrorClass {
    ZOL_EC_UNKNOWN = 0,
    ZOL_EC_FUNCTION_NOT_SUPPORTED = 1,
    ZOL_EC_FUNCTION_NOT_ENABLED = 2,
    ZOL_EC_USER_ERROR = 100,
    ZOL_EC_USER_DATA_ERROR = 101,
    ZOL_EC_OUT_OF_MEMORY = 200,
    ZOL_EC_RESOURCE_EXHAUSTED = 201,
    ZOL_EC_INVALID_DATA = 202,
    ZOL_EC_DATA_OUT_OF_BOUNDS = 203,
    ZOL_EC_INVALID_POINTER = 204,
    ZOL_EC_UNKNOWN_PROCESS = 205,
    ZOL_EC_RESOURCE_MISSING = 206,
    ZOL_EC_LOGIC = 300,
    ZOL_EC_INCONSISTENT_SITUATION = 301,
    ZOL_EC_COMMUNICATION_PROBLEM = 400,
    ZOL_EC_IO_PROBLEM = 500,
    ZOL_EC_IO_WRITE_PROBLEM = 501,
    ZOL_EC_IO_READ_PROBLEM = 502,
    ZOL_EC_IO_PERMISSION_DENIED = 503,
    ZOL_EC_IO_NOT_EXISTENT = 504,
    ZOL_EC_IO_ALREADY_IN_USE = 505,
    ZOL_EC_IO_STILL_IN_USE = 506,
    ZOL_EC_IO_INVALID_NAME = 507,
    ZOL_EC_HARDWARE_PROBLEM = 900,
    ZOL_EC_HARDWARE_SETUP = 901,
    ZOL_EC_HARDWARE_PERFORMANCE = 902,
    ZOL_EC_HARDWARE_NOT_SUPPORTED = 903,
    ZOL_EC_FORCE32 = 0x7fffffff
} ZolEnErrorClass;

typedef enum ZolEnErrorSeverity {
    ZOL_ES_NONE = 0,
    ZOL_ES_INFO = 1,
    ZOL_ES_WARNING = 2,
    ZOL_ES_NORMAL = 5,
    ZOL_ES_FATAL = 6,
    ZOL_ES_INTERNAL = 7,
    ZOL_ES_CRITICAL = 8,
    ZOL_ES_PANIC = 10,
    ZOL_ES_FORCE32 = 0x7fffffff
} ZolEnErrorSeverity;

typedef enum ZolEnErrorAction {
    ZOL_EA_IGNORE = 0,
    ZOL_EA_INFORM = 1,
    ZOL_EA_WARN = 2,
    ZOL_EA_RETRY = 3,
    ZOL_EA_RETRYDELAY = 4,
    ZOL_EA_USER = 5,
    ZOL_EA_TERMINATE = 6,
    ZOL_EA_ABORT = 8,
    ZOL_EA_PANIC = 10,
    ZOL_EA_FORCE32 = 0x7fffffff
} ZolEnErrorAction;

/* The short record operations fill in instead of throwing; all zero = no error. */
typedef struct _ZolStError {
    uint32_t ulErrorId;
    ZolEnErrorClass enErrorClass;
} _ZolStError;

/* The full error record. */
typedef struct _ZolStUserError {
    uint32_t ulErrorId;
    ZolEnErrorClass enErrorClass;
    ZolEnErrorSeverity enSeverity;
    ZolEnErrorAction enAction;
} _ZolStUserError;

/* Entry of the built-in console message table that holds a value's printed
 * name, 0 for a value without one. */
ZOL_CAPI uint32_t zolErrorGetIdAsMessageId(uint32_t ulErrorId);
ZOL_CAPI uint32_t zolErrorGetClassAsMessageId(ZolEnErrorClass enClass);
ZOL_CAPI uint32_t zolErrorGetSeverityAsMessageId(ZolEnErrorSeverity enSeverity);
ZOL_CAPI uint32_t zolErrorGetActionAsMessageId(ZolEnErrorAction enAction);

#ifdef __cplusplus

class ZOL_EXPORT ZolClExceptionABase {
public:
    explicit ZolClExceptionABase(const char* pszCause = nullptr)
        : m_pszCause(pszCause ? pszCause : ""), m_pszModule(nullptr), m_lLine(0) {}
    ZolClExceptionABase(const ZolClExceptionABase&) = default;
    ZolClExceptionABase& operator=(const ZolClExceptionABase&) = default;
    virtual ~ZolClExceptionABase();

    virtual bool isZolException() const = 0;
    virtual const char* getCause() const { return m_pszCause; }

    const char* getModule() const { return m_pszModule; }
    int32_t getLine() const { return m_lLine; }
    /* Raisers store where they were before throwing. */
    void setLocation(const char* pszModule, int32_t lLine) {
        m_pszModule = pszModule;
        m_lLine = lLine;
    }

protected:
    const char* m_pszCause;
    const char* m_pszModule;
    int32_t m_lLine;
};

class ZOL_EXPORT ZolClException : public ZolClExceptionABase {
public:
    ZolClException(uint32_t ulErrorId, ZolEnErrorClass enClass, ZolEnErrorSeverity enSeverity,
                   ZolEnErrorAction enAction, const char* pszCause = nullptr)
        : ZolClExceptionABase(pszCause),
          m_ulErrorId(ulErrorId),
          m_enClass(enClass),
          m_enSeverity(enSeverity),
          m_enAction(enAction) {}
    explicit ZolClException(const _ZolStUserError& stError, const char* pszCause = nullptr)
        : ZolClException(stError.ulErrorId, stError.enErrorClass, stError.enSeverity, stError.enAction,
                         pszCause) {}
    ZolClException(const ZolClException&) = default;
    ZolClException& operator=(const ZolClException&) = default;
    ~ZolClException() override;

    bool isZolException() const override { return true; }

    uint32_t getErrorId() const { return m_ulErrorId; }
    ZolEnErrorClass getErrorClass() const { return m_enClass; }
    ZolEnErrorSeverity getSeverity() const { return m_enSeverity; }
    ZolEnErrorAction getAction() const { return m_enAction; }

protected:
    uint32_t m_ulErrorId;
    ZolEnErrorClass m_enClass;
    ZolEnErrorSeverity m_enSeverity;
    ZolEnErrorAction m_enAction;
};

/* Conditions the library cannot recover from (above all: no memory). */
class ZOL_EXPORT ZolClExceptionFatal : public ZolClException {
public:
    ZolClExceptionFatal(uint32_t ulErrorId, ZolEnErrorClass enClass, ZolEnErrorAction enAction,
                        const char* pszCause)
        : ZolClException(ulErrorId, enClass, ZOL_ES_FATAL, enAction, pszCause) {}
    ZolClExceptionFatal(const ZolClExceptionFatal&) = default;
    ZolClExceptionFatal& operator=(const ZolClExceptionFatal&) = default;
    ~ZolClExceptionFatal() override;

    bool isZolException() const override { return true; }
};

/* Throws after storing the raiser's location ("file:line"). */
#define ZOL_STRINGIFY2(x) #x
#define ZOL_STRINGIFY(x) ZOL_STRINGIFY2(x)
#define ZOL_THROW(exc)                                                             \
    do {                                                                           \
        auto zol_exc_ = (exc);                                                     \
        zol_exc_.setLocation(__FILE_NAME__ ":" ZOL_STRINGIFY(__LINE__), __LINE__); \
        throw zol_exc_;                                                            \
    } while (0)

#endif /* __cplusplus */

#endif
