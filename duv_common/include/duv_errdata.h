/* The error data that every library exception carries and that the
 * error-information object behind a handle is made of: return code,
 * reason code, action and a context text composed of catalog messages.
 *
 * The context text lives in a 513-byte buffer: at most 512 characters and
 * a NUL. The context stream writes into the first 512 bytes; once they are
 * used up the stream fails and takes nothing more until the context is
 * replaced (setContext, setContextMessage). A message that does not fit
 * whole leaves the text cut at 512 characters, its last three shown as
 * "...". Messages are separated by line ends; setContext ends its text
 * with one. */
#ifndef DUV_ERRDATA_H
#define DUV_ERRDATA_H

#include <stdint.h>

#include <ostream>
#include <streambuf>

#include "duvapi.h"

class ZolClMessageCatalog;

/* The put area of a context stream: a fixed run of bytes. */
class DUV_EXPORT DuvClContextBuffer : public std::streambuf {
public:
    void reset(char* pchStart, size_t ulSize) { setp(pchStart, pchStart + ulSize); }
    void seek(int iPosition) {
        setp(pbase(), epptr());
        pbump(iPosition);
    }
    int64_t position() const { return pptr() - pbase(); }
};

class DUV_EXPORT DuvClErrorData {
public:
    enum { CONTEXT_SIZE = 512 };

    DuvClErrorData();
    DuvClErrorData(const DuvClErrorData& other);
    DuvClErrorData& operator=(const DuvClErrorData& other) {
        assign(other);
        return *this;
    }
    virtual ~DuvClErrorData();

    /* Codes, context text and its write position, engine status record;
     * the message catalog stays this object's own. */
    void assign(const DuvClErrorData& other);

    DuvEnReturnCode getReturnCode() const { return iv_enReturnCode; }
    DuvEnReasonCode getReasonCode() const { return iv_enReasonCode; }
    DuvEnErrorAction getAction() const { return iv_enAction; }
    const char* getContext() const { return iv_achContext; }
    void setCodes(DuvEnReturnCode enReturnCode, DuvEnReasonCode enReasonCode, DuvEnErrorAction enAction) {
        iv_enReturnCode = enReturnCode;
        iv_enReasonCode = enReasonCode;
        iv_enAction = enAction;
    }
    void setReturnCode(DuvEnReturnCode enReturnCode) { iv_enReturnCode = enReturnCode; }

    /* The write position of the context stream (the length of the text),
     * -1 once the stream has failed. */
    int64_t getContextPosition() const;

    /* Replaces the context: the text and a line end; null leaves it empty. */
    void setContext(const char* pszText);
    /* Replaces the context with message ulMessage followed by the text. */
    void setContextMessage(uint32_t ulMessage, const char* pszText);
    /* Appends message ulMessage (inserts 1 to 3; the others read "???") on
     * a line of its own and answers the stream, on which a value may follow. */
    std::ostream& addMessage(uint32_t ulMessage, const char* pszInsert1 = nullptr,
                             const char* pszInsert2 = nullptr, const char* pszInsert3 = nullptr);
    /* Makes the catalog on first use; ends a non-empty context's last line. */
    void prepareMessage();

    /* The own engine status record, made on first use; cleared first while
     * the return code is 0. */
    HvkStatus& getHvkStatus();
    void setHvkStatus(const HvkStatus& stStatus);
    bool hasHvkStatus() const { return iv_pstHvkStatus != nullptr; }

private:
    void clearContext();

    DuvEnReturnCode iv_enReturnCode;
    DuvEnReasonCode iv_enReasonCode;
    DuvEnErrorAction iv_enAction;
    char iv_achContext[CONTEXT_SIZE + 1];
    DuvClContextBuffer iv_clContextBuffer;
    std::ostream iv_clContextStream;
    ZolClMessageCatalog* iv_pclMessageCatalog;
    HvkStatus* iv_pstHvkStatus;
};

#endif
