// libtvxduv20.so shows the duv functions by name beside the engine's, and
// the classes the thesaurus library builds on; the rest stays inside.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "duvapi.h"

// Checks which symbols the built shared library offers to a program that loads it at run time. One
// table of names drives the test: its length is compared with the count this C function returns,
// and each name is then looked up with dlsym. A few functions are also called through the pointers
// found, to show that they work and not just exist. The test ends with C++ symbols, some that must
// be visible to other libraries and some that must not be.
extern "C" int duvapiC11CountExports(void);

namespace {

// The names are spelled as dlsym needs them, without C++ mangling, so a function that lost its C
// linkage would no longer be found. The length of the table counts as well: adding or removing an
// entry without the same change in the count from duvapiC11CountExports fails the test, and an
// entry given twice is counted twice.
const char* const kExports[] = {
    "duvHandleNewErrorInfo",
    "duvHandleDeleteErrorInfo",
    "duvErrorInfoGetReturnCode",
    "duvErrorInfoGetReasonCode",
    "duvErrorInfoGetAction",
    "duvErrorInfoGetContext",
    "duvErrorInfoGetOrigin",
    "duvErrorInfoGetHVKStatus",
    "duvErrorInfoGetHVKCode",
    "duvErrorInfoSetWarningThreshold",
    "duvErrorInfoRegisterCallback",
    "duvErrorInfoGetReturnCodeAsCString",
    "duvErrorInfoGetReasonCodeAsCString",
    "duvErrorInfoGetActionAsCString",
    "duvHandleNewContext",
    "duvHandleDeleteContext",
    "duvContextRegisterDateCallback",
    "duvContextRegisterNumberCallback",
    "duvContextRegisterSkipDocumentSetCallback",
    "duvContextRegisterRankingCallback",
    "duvIndexSearchGetTimes",
    "duvGetInfo",
    "duvTraceRegisterCallback",
    "duvTraceEnable",
    "duvTraceDisable",
    "duvMemoryHandlerRegisterCallback",
    "duvHandleNewCpConverter",
    "duvCpConverterConvert",
    "duvHandleDeleteCpConverter",
    "duvHandleDeleteList",
    "duvListObtainNumberOfElements",
    "duvHandleNewIterator",
    "duvHandleDeleteIterator",
    "duvListIteratorIsValid",
    "duvListIteratorIsAtFirst",
    "duvListIteratorIsAtLast",
    "duvListIteratorSetToFirst",
    "duvListIteratorSetToLast",
    "duvListIteratorSetToNext",
    "duvListIteratorSetToPrevious",
    "duvHandleNewIndex",
    "duvHandleDeleteIndex",
    "duvIndexIsExistent",
    "duvIndexGetKey",
    "duvIndexGetName",
    "duvIndexGetDirectory",
    "duvIndexGetWorkingDirectory",
    "duvIndexObtainNumberOfDocuments",
    "duvIndexObtainMergeIsRecommended",
    "duvIndexSetWorkingDirectory",
    "duvIndexAddDocumentModel",
    "duvIndexSetDefaultDocumentModel",
    "duvIndexSetDisplayLog",
    "duvIndexSetHighPerfMode",
    "duvIndexCreate",
    "duvIndexDestroy",
    "duvIndexClear",
    "duvIndexRename",
    "duvIndexCopy",
    "duvIndexMove",
    "duvFillHvkSysParm",
    "duvFillHvkCreateParm",
    "duvIndexLoad",
    "duvConfigFileMigrateR1R3",
    "duvConfigFileWriteAsR3File",
    "duvConfigFileSetMaxDocIDLength",
    "duvHandleNewIndexSearch",
    "duvHandleDeleteIndexSearch",
    "duvDocMapObtainDocumentIds",
    "duvGetMaxDocNameSize",
    "duvGetMaxDocNumber",
    "duvDocMapIdToNumber",
    "duvDocMapNumberToId",
    "duvHandleNewDocumentID",
    "duvHandleDeleteDocumentID",
    "duvDocumentIDSetName",
    "duvDocumentIDSetNumber",
    "duvDocumentIDObtainName",
    "duvDocumentIDObtainNumber",
    "duvDocumentIDSetNameMapping",
    "duvDocumentIDRetrieveByName",
    "duvHandleNewIndexUpdate",
    "duvHandleDeleteIndexUpdate",
    "duvIndexUpdateIsPending",
    "duvIndexUpdateDocument",
    "duvIndexUpdateRemoveDocument",
    "duvIndexUpdateProcess",
    "duvIndexUpdateCommit",
    "duvIndexUpdateRollback",
    "duvIndexUpdateSetDateAttribute",
    "duvIndexUpdateSetNumberAttribute",
    "duvIndexUpdateSetStringAttribute",
    "duvIndexUpdateGetTimes",
    "duvIndexUpdateGetStatistics",
    "duvHandleNewIndexMerge",
    "duvHandleDeleteIndexMerge",
    "duvIndexMergeProcess",
    "duvIndexMergeCommit",
    "duvIndexMergeRollback",
    "duvIndexMergeGetTimes",
    "duvIndexMergeGetStatistics",
    "duvHandleNewSearchString",
    "duvHandleDeleteSearchString",
    "duvSearchStringSetCCSIDAndLanguage",
    "duvSearchStringSetNewValue",
    "duvSearchStringRespectCase",
    "duvSearchStringSetMasks",
    "duvSearchStringResetToDefault",
    "duvHandleNewSearchTerm",
    "duvHandleDeleteSearchTerm",
    "duvSearchTermSetNewSearchString",
    "duvSearchTermRespectKoreanWordBoundary",
    "duvSearchTermCompareStemForms",
    "duvSearchTermPreferMasks",
    "duvSearchTermSetPrecision",
    "duvSearchTermSetWeight",
    "duvSearchTermSetField",
    "duvSearchTermSetFieldWeight",
    "duvSearchTermAddField",
    "duvSearchTermAddFieldWeight",
    "duvSearchTermResetToDefault",
    "duvHandleNewNumericAttributeCondition",
    "duvHandleDeleteNumericAttributeCondition",
    "duvNumericAttributeConditionReset",
    "duvNumericAttributeConditionSetValues",
    "duvNumericAttributeConditionSetCCSIDAndLanguage",
    "duvHandleNewStringAttribute",
    "duvHandleDeleteStringAttribute",
    "duvStringAttributeReset",
    "duvStringAttributeSetName",
    "duvStringAttributeSetSearchString",
    // Map displays, name-map utilities, release-3 name-map migration.
    "duvDisplayDex",
    "duvDisplayDix",
    "duvDisplayDel",
    "duvNameMapProcess",
    "duvNameMapFinalize",
    "duvNameMapMerge",
    "duvDisplayFieldNameMap",
    "duvDisplayAttributeNameMap",
    "duv32To64FieldNameMap",
    "duv32To64AttributeNameMap",
    "duvHandleNewNameMapMigrationR3",
    "duvHandleDeleteNameMapMigrationR3",
    "duvNameMapMigrationR3Prepare",
    "duvNameMapMigrationR3SetCursorToFirst",
    "duvNameMapMigrationR3CursorIsValid",
    "duvNameMapMigrationR3ObtainCurrentName",
    "duvNameMapMigrationR3SetCurrentName",
    "duvNameMapMigrationR3SetCursorToNext",
    "duvNameMapMigrationR3Process",
    "duvNameMapMigrationR3Commit",
    "duvNameMapMigrationR3Rollback",
    // Highlighting.
    "duvHandleNewHighlighter",
    "duvHandleDeleteHighlighter",
    "duvHighlighterAddField",
    "duvHighlighterProcessDocument",
    "duvHighlightElementObtainData",
    "duvHandleNewQuery",
    "duvHandleDeleteQuery",
    "duvQuerySetNewIndex",
    "duvQueryResetToDefault",
    "duvQuerySetNewCCSIDAndLanguage",
    "duvQuerySetProcessingThreshold",
    "duvQueryDoRank",
    "duvQuerySetScope",
    "duvQueryAddSearchTerm",
    "duvQueryAddStringAttribute",
    "duvQueryAddNumericAttributeCondition",
    "duvQueryAddBooleanOperator",
    "duvQueryAddProximityOperator",
    "duvQueryProcess",
    "duvHandleNewQueryEstimate",
    "duvHandleDeleteQueryEstimate",
    "duvQueryEstimateProcess",
    "duvHandleNewQueryResult",
    "duvHandleDeleteQueryResult",
    "duvQueryResultSetLimit",
    "duvQueryResultSetMemorySize",
    "duvQueryResultSetDataForm",
    "duvQueryResultSetStatisticsOnly",
    "duvQueryResultSetSaveToFile",
    "duvQueryResultSetDocCountByTerm",
    "duvQueryResultObtainStatus",
    "duvQueryResultObtainStatistics",
    "duvQueryResultObtainTermCount",
    "duvQueryResultObtainDocCountByTerm",
    "duvQueryResultElementObtainData",
};

// The order runs from the table to live calls to mangled names, all on one library handle. The
// mangled names follow the Itanium C++ ABI: those starting with _ZTI are type information, which
// another library needs to derive from a class or catch it, and the others starting with _Z are
// functions with their parameter types encoded. A changed parameter list therefore changes the
// name to look for.
TEST(Tvxduv20Exports, TheDuvFunctionsAreFoundByName) {
    // The cast gives both sides the same signed type. A mismatch is recorded without ending the
    // test, so the lookups below can still show which name is absent.
    EXPECT_EQ(static_cast<int>(std::size(kExports)), duvapiC11CountExports());
    // RTLD_NOW resolves the library's undefined functions during the load, so a missing one fails
    // here and not at a later call. RTLD_LOCAL keeps its symbols out of the lookups of libraries
    // loaded afterwards, so the names have to be asked for through this handle.
    void* library = dlopen(TVXDUV20_PATH, RTLD_NOW | RTLD_LOCAL);
    // Nothing below makes sense without a handle, so a failed load ends the test and dlerror gives
    // the loader's reason.
    ASSERT_NE(nullptr, library) << dlerror();
    // Each absent name is reported by itself and the loop goes on, so one run lists all of them.
    for (const char* name : kExports) EXPECT_NE(nullptr, dlsym(library, name)) << name;
    EXPECT_NE(nullptr, dlsym(library, "HVKgetIndexInfo"));

    // Called through the loaded library: a whole small tree.
    using NewInfo = DuvEnReturnCode (*)(DuvTyErrorInfoHandle*);
    using DeleteInfo = DuvEnReturnCode (*)(DuvTyErrorInfoHandle*);
    using GetInfo = const char* (*)(DuvEnInfoType);
    // dlsym returns an untyped pointer, so the compiler cannot compare these aliases with the real
    // functions; they have to be kept equal to the declarations in duvapi.h by hand.
    auto newInfo = reinterpret_cast<NewInfo>(dlsym(library, "duvHandleNewErrorInfo"));
    auto deleteInfo = reinterpret_cast<DeleteInfo>(dlsym(library, "duvHandleDeleteErrorInfo"));
    auto getInfo = reinterpret_cast<GetInfo>(dlsym(library, "duvGetInfo"));
    DuvTyErrorInfoHandle info = nullptr;
    // The new handle comes back through the pointer, and the delete call takes the address of the
    // same variable. Creation has to succeed before there is anything to delete.
    ASSERT_EQ(DuvEnReturnCode_Success, newInfo(&info));
    EXPECT_EQ(DuvEnReturnCode_Success, deleteInfo(&info));
    // Compares the characters, not the pointers. This call takes no handle, so it works after the
    // error information has been deleted.
    EXPECT_STREQ("DUV_ENGINE_HVK_ONLY", getInfo(DuvEnInfoType_EngineMarker));

    // Classes other libraries derive from or catch.
    for (const char* name :
         {"_ZTI14DuvClException", "_ZTI14DuvClErrorInfo", "_ZTI14DuvClErrorData", "_ZTI15DuvClListHandle",
          "_ZTI17DuvClListIterator", "_ZTI13DuvClListBody", "_Z18duvThrowOnHvkErrorPKciRK9HvkStatus"})
        EXPECT_NE(nullptr, dlsym(library, name)) << name;
    // The frame's own helpers stay inside.
    for (const char* name : {"_Z10duvRefuseR14DuvClErrorInfoPKc15DuvEnReasonCode",
                             "_Z24duvFrameRecordUnexpectedR14DuvClErrorInfoPKc"})
        EXPECT_EQ(nullptr, dlsym(library, name)) << name;
    // Closed last, because the function pointers and the text returned by duvGetInfo may point
    // into the library and must not be used once it is unloaded.
    dlclose(library);
}

}  // namespace
