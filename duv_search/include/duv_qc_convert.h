/* What the operands of a query share when they are converted for it: a
 * zeroed work buffer of the library's memory, a converter opened for the
 * source CCSID an operand needs, one conversion checked through the
 * converter's error record, and the rule for a language that is not set.
 *
 * A converter belongs to the query and stays set to the last CCSID an
 * operand needed; an operand re-opens it only when the CCSID differs. */
#ifndef DUV_QC_CONVERT_H
#define DUV_QC_CONVERT_H

#include <stdint.h>

#include "duvapi.h"
#include "zol_cpconv.h"
#include "zol_lang.h"

/* Zeroed bytes of the memory manager, released with the object. */
class DuvClQcBuffer {
public:
    explicit DuvClQcBuffer(uint64_t ullSize);
    ~DuvClQcBuffer();
    DuvClQcBuffer(const DuvClQcBuffer&) = delete;
    DuvClQcBuffer& operator=(const DuvClQcBuffer&) = delete;

    char* get() const { return iv_pchData; }
    uint64_t size() const { return iv_ullSize; }

private:
    char* iv_pchData;
    uint64_t iv_ullSize;
};

/* Opens the converter's source side for the CCSID unless it is set to it;
 * reason 11 when there is no route, with the CCSID's name as context (its
 * number for one the CCSID table lacks). */
void duvQcPrepareConverter(ZolClCodePage2UnicodeConverter& rclConverter, const ZolClCCSID& clCCSID);

/* Converts ullLength bytes into a target of ullRoom bytes and answers the
 * bytes written; a conversion error is raised as the library exception. */
uint64_t duvQcConvert(const ZolClConverterABase& clConverter, char* pTarget, uint64_t ullRoom,
                      const void* pSource, uint64_t ullLength);

/* A refusal whose context is a caller's text: as many of its bytes as the
 * context holds, up to a zero byte. Reports pszOrigin as the thrower. */
[[noreturn]] void duvQcThrowWithText(DuvEnReasonCode enReason, const char* pchText, uint64_t ullLength,
                                     const char* pszOrigin);

/* The language of an operand that has none: unrecognised language and
 * territory. */
ZolClLanguage duvQcUnsetLanguage();
/* A language counts as set unless its language or its territory is
 * unrecognised. */
bool duvQcLanguageIsSet(const ZolClLanguage& clLanguage);

#endif
