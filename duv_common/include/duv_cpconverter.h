/* The object behind a code-page converter handle: a base-library
 * converter from one CCSID to another and the error information of the
 * context it was opened on. */
#ifndef DUV_CPCONVERTER_H
#define DUV_CPCONVERTER_H

#include "duvapi.h"

class DuvClErrorInfo;
class ZolClCodePage2CodePageConverter;

class DUV_EXPORT DuvClCpConverterHandle {
public:
    /* Opens the conversion route; isSupported tells whether there is one. */
    DuvClCpConverterHandle(DuvTyCCSID usSource, DuvTyCCSID usTarget, DuvClErrorInfo* pclErrorInfo);
    virtual ~DuvClCpConverterHandle();
    DuvClCpConverterHandle(const DuvClCpConverterHandle&) = delete;
    DuvClCpConverterHandle& operator=(const DuvClCpConverterHandle&) = delete;

    bool isSupported() const;
    /* Converts the whole source; throws the reason of a conversion error
     * after storing the bytes written in rullWritten. A size above
     * INT64_MAX (a negative count) is reason 25, nothing read or written. */
    void convert(const char* pSource, uint64_t ullSourceSize, char* pTarget, uint64_t ullCapacity,
                 uint64_t& rullWritten);
    DuvClErrorInfo* getErrorInfo() const { return iv_pclErrorInfo; }

private:
    ZolClCodePage2CodePageConverter* iv_pclConverter;
    DuvClErrorInfo* iv_pclErrorInfo;
};

#endif
