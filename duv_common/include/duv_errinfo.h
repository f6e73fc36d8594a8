/* The error-information object behind an error-information handle: the
 * root of a handle tree, into which every call on a handle of the tree
 * records its outcome.
 *
 * A recording stores origin, return code, reason and action (the context
 * text is set beforehand, by the exception conversions or by nobody), calls
 * the error callback, and counts warnings: when the warnings of one call
 * reach the threshold, the recording throws reason 38 instead of
 * returning. Not shared between threads: one tree, one thread at a time. */
#ifndef DUV_ERRINFO_H
#define DUV_ERRINFO_H

#include <stdint.h>

#include "duv_errdata.h"

class DuvClException;
class ZolClException;

class DUV_EXPORT DuvClErrorInfo : public DuvClErrorData {
public:
    DuvClErrorInfo();
    ~DuvClErrorInfo() override;

    /* Records an error (return code 8) or a warning (4) and answers the
     * return code recorded; throws reason 38 at the warning threshold. */
    DuvEnReturnCode setError(const char* pszOrigin, DuvEnReasonCode enReason, DuvEnReturnCode enReturnCode,
                             DuvEnErrorAction enAction);
    /* Record a caught exception: its context text, then setError. */
    DuvEnReturnCode setFromException(DuvClException& exception);
    DuvEnReturnCode setFromZolException(ZolClException& exception);
    /* Stores reason 7 with return code 8 and action Inform and nothing
     * else: no callback, no warning rule. Used where recording itself
     * failed. */
    void storeUnexpectedError(const char* pszOrigin) noexcept;

    /* The start of a call: return code and warning count back to 0. */
    void clearForCall() {
        setReturnCode(DuvEnReturnCode_Success);
        iv_ullWarningCount = 0;
    }

    void registerCallback(DuvPfuErrorCallback pfuCallback, void* pvUserData) {
        iv_pfuCallback = pfuCallback;
        iv_pvCallbackUserData = pvUserData;
    }
    void unregisterCallback() { registerCallback(nullptr, nullptr); }
    void invokeCallback() {
        if (iv_pfuCallback != nullptr) iv_pfuCallback(this, iv_pvCallbackUserData);
    }

    const char* getOrigin() const { return iv_pszOrigin; }
    uint64_t getWarningCount() const { return iv_ullWarningCount; }
    uint64_t getWarningThreshold() const { return iv_ullWarningThreshold; }
    void setWarningThreshold(uint64_t ullThreshold) { iv_ullWarningThreshold = ullThreshold; }

private:
    const char* iv_pszOrigin;
    uint64_t iv_ullWarningCount;
    DuvPfuErrorCallback iv_pfuCallback;
    void* iv_pvCallbackUserData;
    uint64_t iv_ullWarningThreshold;
};

#endif
