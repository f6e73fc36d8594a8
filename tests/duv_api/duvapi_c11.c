/* duvapi.h is plain C11: this file includes it, names every export by
 * address and checks the widths that cross the boundary. */
#include "duvapi.h"

/* Checked while compiling, so a width that differs stops the build with the quoted text and no
   test has to run. These types cross the library boundary by value or in buffers, where caller and
   library must agree on the bytes: two UTF-16 units, for example, take 4. */
_Static_assert(sizeof(DuvTyUTF16Unit) == 2, "UTF-16 unit");
_Static_assert(sizeof(DuvTyCCSID) == 2, "CCSID");
_Static_assert(sizeof(DuvTyFieldNumber) == 2, "field number");
_Static_assert(sizeof(DuvTyFlag) == 1, "flag");
/* C leaves the integer type behind an enumeration to the implementation, so its size is pinned
   here. A build option that shrinks enumerations to the smallest fitting type would fail at this
   line. */
_Static_assert(sizeof(DuvEnInfoType) == 4, "enumeration");
/* Besides the value, this needs the bare enumerator name to be visible in C, without a scope or a
   cast; renaming or renumbering it breaks the build. */
_Static_assert(DuvEnReasonCode_Invalid_handle == 1, "enumerator spelling");
/* 100005 is above 65535, so this enumeration cannot fit in 16 bits. */
_Static_assert(DuvEnErrorAction_Abort == 100005, "enumerator spelling");

/* One common pointer type lets functions of different signatures stand in one array. C allows the
   cast between function pointer types, but a call through the wrong type is undefined, so the
   entries are only compared with null and never called. */
typedef void (*AnyFunction)(void);

/* Gives the number of listed functions whose address is not null. The explicit void makes this a
   prototype without parameters; empty parentheses in C11 would leave the arguments unchecked. */
int duvapiC11CountExports(void) {
    /* Each entry needs a declaration in duvapi.h to compile and a definition to link, so an export
       dropped from either side shows up before the program runs. A new export needs its own line
       here, which raises the result by one. */
    const AnyFunction exports[] = {
        (AnyFunction)duvHandleNewErrorInfo,
        (AnyFunction)duvHandleDeleteErrorInfo,
        (AnyFunction)duvErrorInfoGetReturnCode,
        (AnyFunction)duvErrorInfoGetReasonCode,
        (AnyFunction)duvErrorInfoGetAction,
        (AnyFunction)duvErrorInfoGetContext,
        (AnyFunction)duvErrorInfoGetOrigin,
        (AnyFunction)duvErrorInfoGetHVKStatus,
        (AnyFunction)duvErrorInfoGetHVKCode,
        (AnyFunction)duvErrorInfoSetWarningThreshold,
        (AnyFunction)duvErrorInfoRegisterCallback,
        (AnyFunction)duvErrorInfoGetReturnCodeAsCString,
        (AnyFunction)duvErrorInfoGetReasonCodeAsCString,
        (AnyFunction)duvErrorInfoGetActionAsCString,
        (AnyFunction)duvHandleNewContext,
        (AnyFunction)duvHandleDeleteContext,
        (AnyFunction)duvContextRegisterDateCallback,
        (AnyFunction)duvContextRegisterNumberCallback,
        (AnyFunction)duvContextRegisterSkipDocumentSetCallback,
        (AnyFunction)duvContextRegisterRankingCallback,
        (AnyFunction)duvIndexSearchGetTimes,
        (AnyFunction)duvGetInfo,
        (AnyFunction)duvTraceRegisterCallback,
        (AnyFunction)duvTraceEnable,
        (AnyFunction)duvTraceDisable,
        (AnyFunction)duvMemoryHandlerRegisterCallback,
        (AnyFunction)duvHandleNewCpConverter,
        (AnyFunction)duvCpConverterConvert,
        (AnyFunction)duvHandleDeleteCpConverter,
        (AnyFunction)duvHandleDeleteList,
        (AnyFunction)duvListObtainNumberOfElements,
        (AnyFunction)duvHandleNewIterator,
        (AnyFunction)duvHandleDeleteIterator,
        (AnyFunction)duvListIteratorIsValid,
        (AnyFunction)duvListIteratorIsAtFirst,
        (AnyFunction)duvListIteratorIsAtLast,
        (AnyFunction)duvListIteratorSetToFirst,
        (AnyFunction)duvListIteratorSetToLast,
        (AnyFunction)duvListIteratorSetToNext,
        (AnyFunction)duvListIteratorSetToPrevious,
        (AnyFunction)duvHandleNewIndex,
        (AnyFunction)duvHandleDeleteIndex,
        (AnyFunction)duvIndexIsExistent,
        (AnyFunction)duvIndexGetKey,
        (AnyFunction)duvIndexGetName,
        (AnyFunction)duvIndexGetDirectory,
        (AnyFunction)duvIndexGetWorkingDirectory,
        (AnyFunction)duvIndexObtainNumberOfDocuments,
        (AnyFunction)duvIndexObtainMergeIsRecommended,
        (AnyFunction)duvIndexSetWorkingDirectory,
        (AnyFunction)duvIndexAddDocumentModel,
        (AnyFunction)duvIndexSetDefaultDocumentModel,
        (AnyFunction)duvIndexSetDisplayLog,
        (AnyFunction)duvIndexSetHighPerfMode,
        (AnyFunction)duvIndexCreate,
        (AnyFunction)duvIndexDestroy,
        (AnyFunction)duvIndexClear,
        (AnyFunction)duvIndexRename,
        (AnyFunction)duvIndexCopy,
        (AnyFunction)duvIndexMove,
        (AnyFunction)duvFillHvkSysParm,
        (AnyFunction)duvFillHvkCreateParm,
        (AnyFunction)duvIndexLoad,
        (AnyFunction)duvConfigFileMigrateR1R3,
        (AnyFunction)duvConfigFileWriteAsR3File,
        (AnyFunction)duvConfigFileSetMaxDocIDLength,
        (AnyFunction)duvHandleNewIndexSearch,
        (AnyFunction)duvHandleDeleteIndexSearch,
        (AnyFunction)duvDocMapObtainDocumentIds,
        (AnyFunction)duvGetMaxDocNameSize,
        (AnyFunction)duvGetMaxDocNumber,
        (AnyFunction)duvDocMapIdToNumber,
        (AnyFunction)duvDocMapNumberToId,
        (AnyFunction)duvHandleNewDocumentID,
        (AnyFunction)duvHandleDeleteDocumentID,
        (AnyFunction)duvDocumentIDSetName,
        (AnyFunction)duvDocumentIDSetNumber,
        (AnyFunction)duvDocumentIDObtainName,
        (AnyFunction)duvDocumentIDObtainNumber,
        (AnyFunction)duvDocumentIDSetNameMapping,
        (AnyFunction)duvDocumentIDRetrieveByName,
        /* Highlighting. */
        (AnyFunction)duvHandleNewHighlighter,
        (AnyFunction)duvHandleDeleteHighlighter,
        (AnyFunction)duvHighlighterAddField,
        (AnyFunction)duvHighlighterProcessDocument,
        (AnyFunction)duvHighlightElementObtainData,
    };
    int n = 0;
    /* The bound comes from the array itself and follows added or removed lines. A comparison in C
       yields the int 0 or 1, so n grows by one for each non-null address: three entries with one
       null would give 2. */
    for (unsigned i = 0; i < sizeof exports / sizeof exports[0]; ++i) n += exports[i] != 0;
    return n;
}
