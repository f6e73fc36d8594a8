/* The search functions the host calls from SQL (libTVXUE.so): the scalar
 * match, count and score functions and the two table functions. Every
 * argument is a pointer, in the order of host_routine.h. */
#ifndef LIB_UE_TVXUE_SEARCH_H
#define LIB_UE_TVXUE_SEARCH_H

#include <stdint.h>

#include "host/host_routine.h"
#include "tvxue_export.h"

/* key, index name, not read, index properties, search argument, result,
 * null indicators of the five arguments and of the result, SQLSTATE,
 * function name, specific name, message, scratchpad, call type, database
 * information. */
TVXUE_CAPI void TvxTextSearchSF_C1(const HostBinary* key, const char* indexName, const char* notRead,
                                   const HostBinary* props, const char* searchArgument, int32_t* result,
                                   const int16_t* keyNull, const int16_t* indexNameNull,
                                   const int16_t* notReadNull, const int16_t* propsNull,
                                   const int16_t* searchArgumentNull, int16_t* resultNull, char* sqlstate,
                                   const char* functionName, const char* specificName, char* message,
                                   HostScratchpad* scratchpad, const HostCallType* callType,
                                   const HostDbInfo* dbinfo);
TVXUE_CAPI void TvxTextSearchSF_N1(const HostBinary* key, const char* indexName, const char* notRead,
                                   const HostBinary* props, const char* searchArgument, int32_t* result,
                                   const int16_t* keyNull, const int16_t* indexNameNull,
                                   const int16_t* notReadNull, const int16_t* propsNull,
                                   const int16_t* searchArgumentNull, int16_t* resultNull, char* sqlstate,
                                   const char* functionName, const char* specificName, char* message,
                                   HostScratchpad* scratchpad, const HostCallType* callType,
                                   const HostDbInfo* dbinfo);
TVXUE_CAPI void TvxTextSearchSF_S1(const HostBinary* key, const char* indexName, const char* notRead,
                                   const HostBinary* props, const char* searchArgument, double* result,
                                   const int16_t* keyNull, const int16_t* indexNameNull,
                                   const int16_t* notReadNull, const int16_t* propsNull,
                                   const int16_t* searchArgumentNull, int16_t* resultNull, char* sqlstate,
                                   const char* functionName, const char* specificName, char* message,
                                   HostScratchpad* scratchpad, const HostCallType* callType,
                                   const HostDbInfo* dbinfo);

/* index name, not read, index properties, search argument, access plan,
 * key; results key, match flag, match count, score; null indicators of the
 * six inputs and the four results; SQLSTATE, names, message, scratchpad,
 * call type, database information. */
TVXUE_CAPI void TvxTextSearchTF(const char* indexName, const char* notRead, const HostBinary* props,
                                const char* searchArgument, const HostBinary* plan, const HostBinary* key,
                                HostBinary* keyOut, int32_t* matchOut, int32_t* countOut, double* scoreOut,
                                const int16_t* indexNameNull, const int16_t* notReadNull,
                                const int16_t* propsNull, const int16_t* searchArgumentNull,
                                const int16_t* planNull, const int16_t* keyNull, int16_t* keyOutNull,
                                int16_t* matchOutNull, int16_t* countOutNull, int16_t* scoreOutNull,
                                char* sqlstate, const char* functionName, const char* specificName,
                                char* message, HostScratchpad* scratchpad, const HostCallType* callType,
                                const HostDbInfo* dbinfo);

/* As TvxTextSearchTF with ResultFirstRow, ResultNumberRows and NumberOfHits
 * after the key, and the total number of hits, the word-count text and the
 * occurrence positions (a LOB whose length holds its capacity on entry)
 * after the score. */
TVXUE_CAPI void TvxTextSearch_BE1(
    const char* indexName, const char* notRead, const HostBinary* props, const char* searchArgument,
    const HostBinary* plan, const HostBinary* key, const int32_t* firstRow, const int32_t* numberOfRows,
    const int32_t* numberOfHits, HostBinary* keyOut, int32_t* matchOut, int32_t* countOut, double* scoreOut,
    int32_t* totalOut, char* wordCountOut, HostLob* positionsOut, const int16_t* indexNameNull,
    const int16_t* notReadNull, const int16_t* propsNull, const int16_t* searchArgumentNull,
    const int16_t* planNull, const int16_t* keyNull, const int16_t* firstRowNull,
    const int16_t* numberOfRowsNull, const int16_t* numberOfHitsNull, int16_t* keyOutNull,
    int16_t* matchOutNull, int16_t* countOutNull, int16_t* scoreOutNull, int16_t* totalOutNull,
    int16_t* wordCountOutNull, int16_t* positionsOutNull, char* sqlstate, const char* functionName,
    const char* specificName, char* message, HostScratchpad* scratchpad, const HostCallType* callType,
    const HostDbInfo* dbinfo);

#endif
