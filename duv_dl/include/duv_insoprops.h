/* The properties of filtered documents: the filter kit reports each one
 * under a number, the models and the parser name it by these names.
 *
 * duvInsoPropertyTable holds 95 entries sorted by name in byte order, with
 * numbers from 1 to 99 (0, 64, 65, 78 and 94 have none). The default-field
 * flag is set exactly for the document properties 1 to 62, which become
 * fields of their own name when a document has no model. */
#ifndef DUV_INSOPROPS_H
#define DUV_INSOPROPS_H

#include <stdint.h>

struct DuvStInsoProperty {
    const char* pszName;
    int32_t lNumber;
    uint8_t bDefaultField;
};

enum {
    DUV_INSO_PROPERTY_COUNT = 95,
    DUV_INSO_PROPERTY_MAX = 99,          /* the highest property number */
    DUV_INSO_DOCUMENT_PROPERTY_MAX = 62, /* the highest document property */
    DUV_INSO_UNKNOWN_PROPERTY = 63
};

extern const DuvStInsoProperty duvInsoPropertyTable[DUV_INSO_PROPERTY_COUNT];

/* The number of a name (exact bytes), 0 when no entry has it. */
int32_t duvInsoPropertyNumber(const char* pszName);
/* The name of a number, "" when no entry has it. */
const char* duvInsoPropertyName(int32_t lNumber);
/* The name of a filter kit result code, "unknown INSO error" for a code
 * without one. */
const char* duvInsoErrorName(int32_t lResult);

#endif
