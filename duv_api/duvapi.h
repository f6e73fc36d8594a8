/* The index library's boundary: every exported duv function, the handle
 * types, the code enumerations and the callback types that cross it.
 *
 * Plain C (C11). Handles are pointers to incomplete types named after the
 * objects behind them; callers never look inside. Enumerations are 32-bit
 * signed values, flags are one byte (0 false, anything else true), sizes
 * and lengths of buffers are unsigned 64-bit. Each code enumeration is
 * written once as a list (the values and their name texts both come from
 * it). Every declaration lives here once; no other header repeats one. */
#ifndef DUVAPI_H
#define DUVAPI_H

#include <stddef.h>
#include <stdint.h>

#include "hvkapi.h"

#define DUV_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
#define DUV_CAPI extern "C" DUV_EXPORT
#else
#define DUV_CAPI DUV_EXPORT
#endif

#if defined(__cplusplus)
#define DUV_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define DUV_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* Enumerations are 32-bit signed in C; C++ fixes that type, so that any
 * 32-bit value a caller passes is a value of the enumeration. */
#ifdef __cplusplus
#define DUV_ENUM_BASE : int32_t
#else
#define DUV_ENUM_BASE
#endif

/* ---- Handles ------------------------------------------------------------ */

#ifdef __cplusplus
#define DUV_HANDLE(object, handle) \
    class object;                  \
    typedef object* handle
#else
#define DUV_HANDLE(object, handle) typedef struct object* handle
#endif

DUV_HANDLE(DuvClErrorInfo, DuvTyErrorInfoHandle);
DUV_HANDLE(DuvClContext, DuvTyContextHandle);
DUV_HANDLE(DuvClIndex, DuvTyIndexHandle);
DUV_HANDLE(DuvClIndexSearch, DuvTyIndexSearchHandle);
DUV_HANDLE(DuvClListHandle, DuvTyListHandle);
DUV_HANDLE(DuvClListIterator, DuvTyIteratorHandle);
DUV_HANDLE(DuvClCpConverterHandle, DuvTyCpConverterHandle);

/* ---- Plain types -------------------------------------------------------- */

typedef uint16_t DuvTyCCSID;
#ifdef __cplusplus
typedef char16_t DuvTyUTF16Unit;
#else
typedef uint16_t DuvTyUTF16Unit;
#endif
typedef uint16_t DuvTyFieldNumber;
typedef uint64_t DuvTyDocumentNumber;
typedef uint64_t DuvTyDocumentCount;
typedef uint32_t DuvTyMemorySize;
typedef int32_t DuvTyTermOffset;
typedef uint16_t DuvTyPrecision;
typedef uint16_t DuvTySegmentIndicator;
typedef int16_t DuvTyRankWeight;
typedef uint8_t DuvTyFlag;

/* ---- Codes -------------------------------------------------------------- */

#define DUV_RETURN_CODES(X) \
    X(0, Success)           \
    X(4, Warning)           \
    X(8, Error)             \
    X(16, Error_Handle)

#define DUV_ERROR_ACTIONS(X)     \
    X(100000, Ignore)            \
    X(100001, Inform)            \
    X(100002, ReProcessDocument) \
    X(100003, Rollback)          \
    X(100004, Terminate)         \
    X(100005, Abort)

/* Values missing from the list (34, 37, 41 to 45, 51 to 99, ...) are no
 * reason codes and have no name text. */
#define DUV_REASON_CODES(X)                     \
    X(0, Success)                               \
    X(1, Invalid_handle)                        \
    X(2, Out_of_memory)                         \
    X(3, Permission_denied)                     \
    X(4, Operation_not_supported)               \
    X(5, Operation_not_enabled)                 \
    X(6, Invalid_calling_sequence)              \
    X(7, Unexpected_error)                      \
    X(8, Invalid_language)                      \
    X(9, Language_not_supported)                \
    X(10, Invalid_ccsid)                        \
    X(11, Ccsid_not_supported)                  \
    X(12, Invalid_docid)                        \
    X(13, Document_format_not_supported)        \
    X(14, Invalid_document_format)              \
    X(15, Io_access_denied)                     \
    X(16, Io_open_error)                        \
    X(17, Io_read_error)                        \
    X(18, Io_write_error)                       \
    X(19, Io_seek_error)                        \
    X(20, Io_tell_error)                        \
    X(21, Io_close_error)                       \
    X(22, Io_rename_error)                      \
    X(23, Io_remove_error)                      \
    X(24, Io_mkdir_error)                       \
    X(25, Invalid_argument)                     \
    X(26, Directory_not_found)                  \
    X(27, Unexpected_hvk_rc)                    \
    X(28, Unexpected_zol_rc)                    \
    X(29, Empty_document)                       \
    X(30, Argument_not_supported)               \
    X(31, Invalid_date_attribute)               \
    X(32, Invalid_number_attribute)             \
    X(33, Invalid_string_attribute)             \
    X(35, Invalid_utf8_char)                    \
    X(36, Attribute_truncated)                  \
    X(38, Too_many_warnings)                    \
    X(39, Stackoverflow)                        \
    X(40, Too_many_items)                       \
    X(46, Iterator_invalid)                     \
    X(47, Function_not_supported)               \
    X(48, Stopwordfile_not_found)               \
    X(49, Stopwordfile_empty)                   \
    X(50, Stopwordfile_contains_invalid_data)   \
    X(100, Index_not_found)                     \
    X(101, Index_invalid_name)                  \
    X(102, Index_invalid_directory)             \
    X(103, Index_corrupted)                     \
    X(104, Index_already_exists)                \
    X(109, Index_rollback_required)             \
    X(110, Index_ini_file_missing_section)      \
    X(111, Index_ini_file_missing_option)       \
    X(112, Index_ini_file_invalid_option_data)  \
    X(113, Index_ini_file_invalid_version)      \
    X(200, Docmodel_invalid_name)               \
    X(201, Docmodel_invalid_field_name)         \
    X(202, Docmodel_model_unknown)              \
    X(203, Docmodel_model_already_exists)       \
    X(204, Docmodel_models_overflow)            \
    X(205, Docmodel_item_overflow)              \
    X(206, Docmodel_invalid_parameter)          \
    X(207, Docmodel_invalid_parameter_value)    \
    X(208, Docmodel_missing_parameter)          \
    X(209, Docmodel_syntax_error)               \
    X(210, Docmodel_xpath_invalid)              \
    X(211, Docmodel_xpath_invalid_axis)         \
    X(212, Docmodel_xpath_invalid_nodetest)     \
    X(213, Docmodel_mdx_file_corrupted)         \
    X(214, Docmodel_mox_file_corrupted)         \
    X(215, Docmodel_nested_attributes)          \
    X(216, Docmodel_tag_too_long)               \
    X(217, Docmodel_duplicate_field_definition) \
    X(218, Docmodel_duplicate_attr_definition)  \
    X(300, Docmap_corrupted)                    \
    X(301, Docmap_invalid_docnumber)            \
    X(302, Docmap_invalid_docid)                \
    X(303, Docmap_docid_not_found)              \
    X(304, Docmap_docnumber_not_found)          \
    X(305, Docmap_docnumber_overflow)           \
    X(306, Docmap_duplicate_docid)              \
    X(340, Invalid_term_strength)               \
    X(341, Invalid_relation_number)             \
    X(342, Invalid_relation_type)               \
    X(343, Specified_phrase_too_long)           \
    X(344, Unexpected_end_of_file)              \
    X(345, Version_conflict_detected)           \
    X(346, Buffer_overflow)                     \
    X(347, Invalid_name)                        \
    X(348, Term_not_found)                      \
    X(349, Empty_definition_file)               \
    X(350, Resource_does_not_exist)             \
    X(351, No_block_start_in_definition_file)   \
    X(352, Relationship_specified_incorrectly)  \
    X(353, Relationship_number_out_of_range)    \
    X(360, Invalid_single_character_mask)       \
    X(361, Invalid_multiple_character_mask)     \
    X(362, Too_many_operands_for_operator)      \
    X(363, Invalid_operator)                    \
    X(364, Invalid_rank_formula)                \
    X(365, Invalid_proximity_identifier)        \
    X(366, Query_under_construction)            \
    X(367, Invalid_search_scope_specified)      \
    X(368, Invalid_call_to_add_field_name)      \
    X(369, Index_compliance_rule_restored)      \
    X(370, Masking_not_supported)               \
    X(371, Empty_query)                         \
    X(372, Invalid_min_comparison)              \
    X(373, Invalid_max_comparison)              \
    X(374, Empty_index)                         \
    X(375, Invalid_usage_of_operator_mode)      \
    X(380, Search_threshold_met)                \
    X(381, Query_contains_stop_words)           \
    X(401, Map_corrupted)                       \
    X(402, Map_invalid_name)                    \
    X(403, Map_name_not_found)                  \
    X(404, Map_out_of_range)                    \
    X(500, Cpconverter_invalid_sequence)        \
    X(501, Cpconverter_too_big)                 \
    X(502, Cpconverter_incomplete)              \
    X(503, Cpconverter_bad_descr)               \
    X(600, Xmlparser_async_entity)              \
    X(602, Xmlparser_bad_char_ref)              \
    X(603, Xmlparser_binary_entity_ref)         \
    X(604, Xmlparser_can_not_create_expat)      \
    X(605, Xmlparser_duplicate_attribute)       \
    X(607, Xmlparser_external_entity_ref)       \
    X(608, Xmlparser_invalid_token)             \
    X(609, Xmlparser_junk_after_doc_element)    \
    X(610, Xmlparser_misplaced_xml_pi)          \
    X(611, Xmlparser_no_elements)               \
    X(612, Xmlparser_no_memory)                 \
    X(614, Xmlparser_param_entity_ref)          \
    X(615, Xmlparser_partial_char)              \
    X(616, Xmlparser_recursive_entity_ref)      \
    X(617, Xmlparser_syntax_error)              \
    X(618, Xmlparser_tag_mismatch)              \
    X(619, Xmlparser_unclosed_cdata_section)    \
    X(620, Xmlparser_unclosed_token)            \
    X(621, Xmlparser_undefined_entity)          \
    X(622, Xmlparser_unexpected_error)          \
    X(631, Htmlparser_invalid_meta_statement)   \
    X(632, Htmlparser_undefined_entity)         \
    X(650, Gpp_same_start_tags)                 \
    X(651, Gpp_start_tag_contains_other)        \
    X(652, Gpp_end_tags_conflict)               \
    X(653, Gpp_end_tag_pending)                 \
    X(654, Gpp_no_model_used)                   \
    X(670, Unable_to_load_INSO_library)         \
    X(671, Unable_to_load_procedure)            \
    X(672, INSO_error)                          \
    X(673, INSO_unexpected_data)                \
    X(700, Highlight_occurrences_not_sorted)    \
    X(701, Highlight_occurrences_invalid_data)

#define DUV_ENUMERATOR_RC(value, name) DuvEnReturnCode_##name = value,
#define DUV_ENUMERATOR_EA(value, name) DuvEnErrorAction_##name = value,
#define DUV_ENUMERATOR_RS(value, name) DuvEnReasonCode_##name = value,

typedef enum DuvEnReturnCode DUV_ENUM_BASE { DUV_RETURN_CODES(DUV_ENUMERATOR_RC) } DuvEnReturnCode;
typedef enum DuvEnErrorAction DUV_ENUM_BASE { DUV_ERROR_ACTIONS(DUV_ENUMERATOR_EA) } DuvEnErrorAction;
typedef enum DuvEnReasonCode DUV_ENUM_BASE { DUV_REASON_CODES(DUV_ENUMERATOR_RS) } DuvEnReasonCode;

#undef DUV_ENUMERATOR_RC
#undef DUV_ENUMERATOR_EA
#undef DUV_ENUMERATOR_RS

DUV_STATIC_ASSERT(sizeof(DuvEnReturnCode) == 4, "32-bit return code");
DUV_STATIC_ASSERT(sizeof(DuvEnErrorAction) == 4, "32-bit action");
DUV_STATIC_ASSERT(sizeof(DuvEnReasonCode) == 4, "32-bit reason code");

/* What duvGetInfo answers. */
typedef enum DuvEnInfoType DUV_ENUM_BASE {
    DuvEnInfoType_ApiName = 100000,
    DuvEnInfoType_Version = 100001,
    DuvEnInfoType_BuildLabel = 100002,
    DuvEnInfoType_BuildDate = 100003,
    DuvEnInfoType_LegalNotice = 100004,
    DuvEnInfoType_EngineMarker = 100005,
    DuvEnInfoType_Banner = 42
} DuvEnInfoType;

/* The type of an attribute. */
typedef enum DuvEnAttributeType DUV_ENUM_BASE {
    DuvEnAttributeType_String = 100000,
    DuvEnAttributeType_Number = 100001,
    DuvEnAttributeType_Date = 100002
} DuvEnAttributeType;

/* The format of a document, and the kind of document model that serves
 * it (TEXT has no model). */
typedef enum DuvEnDocumentFormat DUV_ENUM_BASE {
    DuvEnDocumentFormat_Text = 100000,
    DuvEnDocumentFormat_Html = 100001,
    DuvEnDocumentFormat_Xml = 100002,
    DuvEnDocumentFormat_Structured = 100003,
    DuvEnDocumentFormat_Inso = 100004
} DuvEnDocumentFormat;

/* The order of a ranking callback's results: 0 or 1, as the search side
 * reads it. */
typedef int32_t DuvEnSortOrder;

/* The twelve timings of an index search, 100000 to 100011. */
typedef int32_t DuvEnTimingSearchType;

/* ---- Callbacks ---------------------------------------------------------- */

/* Called on every recording into the error information (warnings and
 * return code 0 included), on the thread of the recording call. */
typedef void (*DuvPfuErrorCallback)(DuvTyErrorInfoHandle hErrorInfo, void* pvUserData);

/* Receives every trace record of the library: user data, detail level
 * (0 off, 1 low, 2 medium, 3 high), component id, data type, location,
 * label, data and its length in bytes. */
typedef void (*DuvPfuTraceCallback)(void* pvUserData, int32_t lDetail, uint16_t usComponentId,
                                    int32_t lDataType, const char* pszLocation, const char* pszLabel,
                                    const void* pvData, size_t ulLength);

/* The memory callbacks of the base library, through which the library gets
 * and returns all of its memory. The allocator answers null on failure. */
typedef void* (*DuvPfuAllocator)(size_t ulSize);
typedef void* (*DuvPfuReallocator)(void* pvBlock, size_t ulSize);
typedef void (*DuvPfuDeallocator)(void* pvBlock);

/* Date and number readers that replace the built-in parsers: the text and
 * its length in units, the language and territory numbers, the user data,
 * the results; true with *pfValid set when a value was read. */
typedef DuvTyFlag (*DuvPfuDateCallback)(const DuvTyUTF16Unit* pText, uint64_t ullLength, int32_t lLanguage,
                                        int32_t lTerritory, void* pvUserData, uint16_t* pusDay,
                                        uint16_t* pusMonth, uint16_t* pusYear, DuvTyFlag* pfValid,
                                        uint64_t* pullParsedLength);
typedef DuvTyFlag (*DuvPfuNumberCallback)(const DuvTyUTF16Unit* pText, uint64_t ullLength, int32_t lLanguage,
                                          int32_t lTerritory, void* pvUserData, double* pdValue,
                                          DuvTyFlag* pfValid, uint64_t* pullParsedLength);
/* Ranking and skip-document-set callbacks go to the engine as they are. */
typedef HvkRankFn DuvPfuRankingCallback;
typedef HvkSkipFn DuvPfuSkipDocumentSetCallback;

/* ---- Error information -------------------------------------------------
 * The root of every handle tree: each call on a handle of the tree records
 * its outcome here. The readers show reason, action and context only while
 * the return code is not 0; the origin (source location of the last
 * recording) is shown whatever the return code. */

DUV_CAPI DuvEnReturnCode duvHandleNewErrorInfo(DuvTyErrorInfoHandle* phErrorInfo);
/* Delete every handle of the tree first. */
DUV_CAPI DuvEnReturnCode duvHandleDeleteErrorInfo(DuvTyErrorInfoHandle* phErrorInfo);
DUV_CAPI DuvEnReturnCode duvErrorInfoGetReturnCode(DuvTyErrorInfoHandle hErrorInfo);
DUV_CAPI DuvEnReasonCode duvErrorInfoGetReasonCode(DuvTyErrorInfoHandle hErrorInfo);
DUV_CAPI DuvEnErrorAction duvErrorInfoGetAction(DuvTyErrorInfoHandle hErrorInfo);
/* Valid until the next call that records into the object. */
DUV_CAPI const char* duvErrorInfoGetContext(DuvTyErrorInfoHandle hErrorInfo);
DUV_CAPI const char* duvErrorInfoGetOrigin(DuvTyErrorInfoHandle hErrorInfo);
DUV_CAPI HvkStatus* duvErrorInfoGetHVKStatus(DuvTyErrorInfoHandle hErrorInfo);
DUV_CAPI int32_t duvErrorInfoGetHVKCode(DuvTyErrorInfoHandle hErrorInfo);
/* The number of warnings that ends a call with reason 38; 0 is no limit. */
DUV_CAPI DuvEnReturnCode duvErrorInfoSetWarningThreshold(DuvTyErrorInfoHandle hErrorInfo,
                                                         uint64_t ullNumberOfWarnings);
/* A null callback unregisters. */
DUV_CAPI DuvEnReturnCode duvErrorInfoRegisterCallback(DuvTyErrorInfoHandle hErrorInfo,
                                                      DuvPfuErrorCallback pfuCallback, void* pvUserData);
/* Name texts (static); null for a value without a name. */
DUV_CAPI const char* duvErrorInfoGetReturnCodeAsCString(DuvTyErrorInfoHandle hErrorInfo);
DUV_CAPI const char* duvErrorInfoGetReasonCodeAsCString(DuvTyErrorInfoHandle hErrorInfo);
DUV_CAPI const char* duvErrorInfoGetActionAsCString(DuvTyErrorInfoHandle hErrorInfo);

/* ---- Context -------------------------------------------------------------
 * Made on an error information, which it reports into; carries the
 * caller's search callbacks. Outlives every index handle opened on it. */

DUV_CAPI DuvEnReturnCode duvHandleNewContext(DuvTyContextHandle* phContext, DuvTyErrorInfoHandle hErrorInfo);
DUV_CAPI DuvEnReturnCode duvHandleDeleteContext(DuvTyContextHandle* phContext);
DUV_CAPI DuvEnReturnCode duvContextRegisterDateCallback(DuvTyContextHandle hContext,
                                                        DuvPfuDateCallback pfuCallback, void* pvUserData);
DUV_CAPI DuvEnReturnCode duvContextRegisterNumberCallback(DuvTyContextHandle hContext,
                                                          DuvPfuNumberCallback pfuCallback, void* pvUserData);
/* A null callback clears the registration. */
DUV_CAPI DuvEnReturnCode duvContextRegisterSkipDocumentSetCallback(DuvTyContextHandle hContext,
                                                                   DuvPfuSkipDocumentSetCallback pfuCallback,
                                                                   void* pvUserData);
/* Sort order 0 or 1; a null callback clears the registration. */
DUV_CAPI DuvEnReturnCode duvContextRegisterRankingCallback(DuvTyContextHandle hContext,
                                                           DuvPfuRankingCallback pfuCallback,
                                                           DuvEnSortOrder enSortOrder, void* pvUserData);
DUV_CAPI double duvIndexSearchGetTimes(DuvTyIndexSearchHandle hIndexSearch, DuvEnTimingSearchType enType);

/* ---- Index handles -------------------------------------------------------
 * One text index, named by a plain file name (no "/", "\", "." or control
 * character) and the directory that holds it. Made on a context, which
 * receives its errors and must outlive it; making the handle touches no
 * file. Returned texts stay valid until the handle is deleted or the value
 * changes; the directories end with a separator. */

DUV_CAPI DuvEnReturnCode duvHandleNewIndex(DuvTyContextHandle hContext, const char* pszIndexName,
                                           const char* pszIndexDirectory, DuvTyIndexHandle* phIndex);
DUV_CAPI DuvEnReturnCode duvHandleDeleteIndex(DuvTyIndexHandle* phIndex);
/* True while the index's configuration file exists. */
DUV_CAPI DuvTyFlag duvIndexIsExistent(DuvTyIndexHandle hIndex);
DUV_CAPI const char* duvIndexGetKey(DuvTyIndexHandle hIndex);
DUV_CAPI const char* duvIndexGetName(DuvTyIndexHandle hIndex);
DUV_CAPI const char* duvIndexGetDirectory(DuvTyIndexHandle hIndex);
DUV_CAPI const char* duvIndexGetWorkingDirectory(DuvTyIndexHandle hIndex);
/* 0 for an index that was never updated. */
DUV_CAPI DuvEnReturnCode duvIndexObtainNumberOfDocuments(DuvTyIndexHandle hIndex,
                                                         DuvTyDocumentCount* pullNumberOfDocuments);
DUV_CAPI DuvEnReturnCode duvIndexObtainMergeIsRecommended(DuvTyIndexHandle hIndex, DuvTyFlag* pfRecommended);
/* Work files go to the owner-only sub-directory "TMP_<index name>" of an
 * existing directory; destroy removes it when this handle made it. */
DUV_CAPI DuvEnReturnCode duvIndexSetWorkingDirectory(DuvTyIndexHandle hIndex, const char* pszDirectory);
DUV_CAPI DuvEnReturnCode duvIndexAddDocumentModel(DuvTyIndexHandle hIndex, const char* pszModelName,
                                                  const char* pszModelDefinition,
                                                  uint64_t ullDefinitionLength);
/* Every format but TEXT. */
DUV_CAPI DuvEnReturnCode duvIndexSetDefaultDocumentModel(DuvTyIndexHandle hIndex,
                                                         DuvEnDocumentFormat enFormat,
                                                         const char* pszModelName);
/* Per handle, never stored: the engine's progress display and its
 * high-performance update mode. */
DUV_CAPI DuvEnReturnCode duvIndexSetDisplayLog(DuvTyIndexHandle hIndex, DuvTyFlag fDisplay);
DUV_CAPI DuvEnReturnCode duvIndexSetHighPerfMode(DuvTyIndexHandle hIndex, DuvTyFlag fHighPerfMode);

/* ---- Index administration and configuration -----------------------------
 * Each administration function is one step on the engine index and then
 * one on every component file; all but create need an existing index.
 * The caller's configuration file is copied: it may be removed after
 * create. A rename or move refuses a target where a file of the index
 * already lies, before anything moves. Destroy removes the configuration
 * file last, so a destroy that failed can be repeated. */

DUV_CAPI DuvEnReturnCode duvIndexCreate(DuvTyIndexHandle hIndex, const char* pszConfigFileName);
DUV_CAPI DuvEnReturnCode duvIndexDestroy(DuvTyIndexHandle hIndex);
/* Keeps the configuration, stop words and models; empties the rest. */
DUV_CAPI DuvEnReturnCode duvIndexClear(DuvTyIndexHandle hIndex);
DUV_CAPI DuvEnReturnCode duvIndexRename(DuvTyIndexHandle hIndex, const char* pszNewIndexName);
/* The handle keeps referring to the source. */
DUV_CAPI DuvEnReturnCode duvIndexCopy(DuvTyIndexHandle hIndex, const char* pszTargetDirectory);
DUV_CAPI DuvEnReturnCode duvIndexMove(DuvTyIndexHandle hIndex, const char* pszTargetDirectory);
/* The engine records from the configuration as the handle holds it (read
 * at the last load, else the defaults); neither loads the index. */
DUV_CAPI DuvEnReturnCode duvFillHvkSysParm(DuvTyIndexHandle hIndex, HvkSysParm* pstSysParm);
DUV_CAPI DuvEnReturnCode duvFillHvkCreateParm(DuvTyIndexHandle hIndex, HvkCreateParm* pstCreateParm);
/* Reads the configuration and opens the component files once. */
DUV_CAPI DuvEnReturnCode duvIndexLoad(DuvTyIndexHandle hIndex);
/* Writes "<name>.ini" from a first-release "<name>.ipa", which stays. */
DUV_CAPI DuvEnReturnCode duvConfigFileMigrateR1R3(const char* pszIndexName, const char* pszIndexDirectory,
                                                  DuvTyContextHandle hContext);
/* Rewrites the configuration file from the values the handle holds. */
DUV_CAPI DuvEnReturnCode duvConfigFileWriteAsR3File(DuvTyIndexHandle hIndex);
/* In memory only, until duvConfigFileWriteAsR3File; 0 to 65535. */
DUV_CAPI DuvEnReturnCode duvConfigFileSetMaxDocIDLength(int32_t lMaxDocIDLength, DuvTyIndexHandle hIndex);

/* ---- Code-page converters ------------------------------------------------
 * Opened on a context, whose error information they report into. */

DUV_CAPI DuvEnReturnCode duvHandleNewCpConverter(DuvTyContextHandle hContext, DuvTyCCSID usSourceCCSID,
                                                 DuvTyCCSID usTargetCCSID,
                                                 DuvTyCpConverterHandle* phConverter);
/* Converts the whole source in one call; *pullTargetSize is the capacity in
 * and the bytes written out, also when the conversion reports an error. */
DUV_CAPI DuvEnReturnCode duvCpConverterConvert(DuvTyCpConverterHandle hConverter, const char* pSource,
                                               uint64_t ullSourceSize, char* pTarget,
                                               uint64_t* pullTargetSize);
DUV_CAPI DuvEnReturnCode duvHandleDeleteCpConverter(DuvTyCpConverterHandle* phConverter);

/* ---- Lists and iterators -------------------------------------------------
 * Lists come from the functions that return them. An iterator may outlive
 * its list: its queries then answer false and deleting it gives 16 (it is
 * freed all the same). Delete iterators before their list where possible. */

DUV_CAPI DuvEnReturnCode duvHandleDeleteList(DuvTyListHandle* phList);
DUV_CAPI DuvEnReturnCode duvListObtainNumberOfElements(DuvTyListHandle hList, uint64_t* pullCount);
DUV_CAPI DuvEnReturnCode duvHandleNewIterator(DuvTyListHandle hList, DuvTyIteratorHandle* phIterator);
DUV_CAPI DuvEnReturnCode duvHandleDeleteIterator(DuvTyIteratorHandle* phIterator);
DUV_CAPI DuvTyFlag duvListIteratorIsValid(DuvTyIteratorHandle hIterator);
DUV_CAPI DuvTyFlag duvListIteratorIsAtFirst(DuvTyIteratorHandle hIterator);
DUV_CAPI DuvTyFlag duvListIteratorIsAtLast(DuvTyIteratorHandle hIterator);
DUV_CAPI DuvTyFlag duvListIteratorSetToFirst(DuvTyIteratorHandle hIterator);
DUV_CAPI DuvTyFlag duvListIteratorSetToLast(DuvTyIteratorHandle hIterator);
DUV_CAPI DuvTyFlag duvListIteratorSetToNext(DuvTyIteratorHandle hIterator, uint64_t ullCount);
DUV_CAPI DuvTyFlag duvListIteratorSetToPrevious(DuvTyIteratorHandle hIterator, uint64_t ullCount);

/* ---- Highlighting --------------------------------------------------------
 * A highlighter is made on an index handle (which must outlive it) and
 * reports into that index's error information. It parses a document again
 * the way indexing did (TEXT or XML, UTF-8 only), finds the given
 * occurrences in it and returns a highlight list (list type 100004), which
 * the caller owns, walks with the list and iterator functions and deletes
 * with duvHandleDeleteList; the list does not depend on the highlighter.
 * Offsets are byte offsets into the caller's document buffer (a byte-order
 * mark included), ends exclusive. */

DUV_HANDLE(DuvClHighlighter, DuvTyHighlighterHandle);

/* One occurrence as a search's hit information gives it: group (at least
 * 0), number of its first word (at least 0, each greater than the one
 * before), word count (at least 1), level (0 to 100), scan rule (0 or 1;
 * the first occurrence's rule serves them all). */
typedef struct DuvStHighlightOccurrence {
    int32_t lGroup;
    int32_t lWordNumber;
    uint16_t usWordCount;
    uint8_t bLevel;
    uint8_t bScanRule;
} DuvStHighlightOccurrence;
DUV_STATIC_ASSERT(sizeof(DuvStHighlightOccurrence) == 12, "highlight occurrence record");
DUV_STATIC_ASSERT(offsetof(DuvStHighlightOccurrence, usWordCount) == 8, "word count behind the numbers");
DUV_STATIC_ASSERT(offsetof(DuvStHighlightOccurrence, bScanRule) == 11, "scan rule last");

/* llTruncation: the context window on either side, in characters;
 * llTruncationMax: how far a window may widen to reach a word boundary. */
DUV_CAPI DuvEnReturnCode duvHandleNewHighlighter(DuvTyIndexHandle hIndex, int64_t llTruncation,
                                                 int64_t llTruncationMax,
                                                 DuvTyHighlighterHandle* phHighlighter);
DUV_CAPI DuvEnReturnCode duvHandleDeleteHighlighter(DuvTyHighlighterHandle* phHighlighter);
/* Restricts every later document to the field (and what it holds); a
 * name the index does not know is warning 403 and selects nothing. */
DUV_CAPI DuvEnReturnCode duvHighlighterAddField(DuvTyHighlighterHandle hHighlighter,
                                                const char* cpszFieldName);
/* *phList must be null on entry; it receives the list on success and on a
 * warning. A null model name is the index's default model. */
DUV_CAPI DuvEnReturnCode duvHighlighterProcessDocument(DuvTyHighlighterHandle hHighlighter,
                                                       const char* pchDocument, uint64_t ullDocumentLength,
                                                       DuvEnDocumentFormat enDocumentFormat,
                                                       DuvTyCCSID tyDocumentCCSID, const char* cpszModelName,
                                                       const DuvStHighlightOccurrence* astOccurrences,
                                                       uint64_t uOccCount, DuvTyListHandle* phList);
/* The element under an iterator over a highlight list: its kind (100000
 * character data, 100001 comment, 100002 start tag, 100003 processing
 * instruction), the occurrence's start and end and its window's start and
 * end. lWindow is not read. 16 for an iterator whose list is deleted. */
DUV_CAPI DuvEnReturnCode duvHighlightElementObtainData(DuvTyIteratorHandle hIterator, int32_t lWindow,
                                                       int32_t* plKind, uint64_t* pullStartOffset,
                                                       uint64_t* pullEndOffset, uint64_t* pullWindowStart,
                                                       uint64_t* pullWindowEnd);

/* ---- Library information, trace and memory ------------------------------ */

/* A static text, or null for a type the library does not know. */
DUV_CAPI const char* duvGetInfo(DuvEnInfoType enType);
DUV_CAPI DuvEnReturnCode duvTraceRegisterCallback(DuvPfuTraceCallback pfuCallback, void* pvUserData,
                                                  DuvTyErrorInfoHandle hErrorInfo);
DUV_CAPI DuvEnReturnCode duvTraceEnable(DuvTyErrorInfoHandle hErrorInfo);
DUV_CAPI DuvEnReturnCode duvTraceDisable(DuvTyErrorInfoHandle hErrorInfo);
/* Installs the callbacks at once, for every later allocation and release
 * of the base library and the index library; a null reallocator is
 * allowed. Memory obtained earlier goes back through whatever deallocator
 * is installed when it is released, the error information given to this
 * call included: installing first, before anything else is made, and
 * releasing earlier objects safely stay the caller's rules. */
DUV_CAPI DuvEnReturnCode duvMemoryHandlerRegisterCallback(DuvPfuAllocator pfuAllocator,
                                                          DuvPfuReallocator pfuReallocator,
                                                          DuvPfuDeallocator pfuDeallocator,
                                                          DuvTyErrorInfoHandle hErrorInfo);

/* ---- Document identities and the document maps --------------------------
 * A document's name is the key of its row: counted bytes of any value, not
 * terminated, 1 to MaxDocumentIDLength of them (the index's configuration,
 * duvGetMaxDocNameSize). Its number is the engine's; 0 is never a
 * document. No buffer size is passed: a caller's name buffer holds
 * MaxDocumentIDLength bytes a name. An index-search handle reads the
 * index it was made on, which must outlive it, and reports into that
 * index's error information. */

DUV_HANDLE(DuvClDocumentId, DuvTyDocumentIDHandle);

/* pbName is read for input; duvDocMapNumberToId writes the name through
 * it. */
typedef struct DuvStDocumentId {
    const uint8_t* pbName;
    uint16_t usLength;
#ifdef __cplusplus
    uint8_t abPadding[6] = {};
#else
    uint8_t abPadding[6];
#endif
} DuvStDocumentId;
DUV_STATIC_ASSERT(sizeof(DuvStDocumentId) == 16, "document identifier record");
DUV_STATIC_ASSERT(offsetof(DuvStDocumentId, pbName) == 0, "name pointer first");
DUV_STATIC_ASSERT(offsetof(DuvStDocumentId, usLength) == 8, "length behind the pointer");
DUV_STATIC_ASSERT(offsetof(DuvStDocumentId, abPadding) == 10, "explicit padding");

/* A document-ID handle: one document's name, number or both, of the index
 * it was made on (deleted before that index handle). Names are converted
 * through the document maps, or, without name mapping, are the decimal
 * text of the number: optional leading white space and digits, at most
 * 2147483646. With fixed-size IDs a mapped name is exactly
 * MaxDocumentIDLength bytes. */
DUV_CAPI DuvEnReturnCode duvHandleNewDocumentID(DuvTyIndexHandle hIndex, DuvTyDocumentIDHandle* phDocumentId);
DUV_CAPI DuvEnReturnCode duvHandleDeleteDocumentID(DuvTyDocumentIDHandle* phDocumentId);
DUV_CAPI DuvEnReturnCode duvDocumentIDSetName(DuvTyDocumentIDHandle hDocumentId, const uint8_t* pbName,
                                              uint64_t ullLength);
/* 0 to 2147483646. */
DUV_CAPI DuvEnReturnCode duvDocumentIDSetNumber(DuvTyDocumentIDHandle hDocumentId,
                                                DuvTyDocumentNumber tyNumber);
/* The name stays in the handle's buffer until the handle next changes. */
DUV_CAPI DuvEnReturnCode duvDocumentIDObtainName(DuvTyDocumentIDHandle hDocumentId, const uint8_t** ppbName,
                                                 uint64_t* pullLength);
/* A name the maps do not hold is given the next number. */
DUV_CAPI DuvEnReturnCode duvDocumentIDObtainNumber(DuvTyDocumentIDHandle hDocumentId,
                                                   DuvTyDocumentNumber* ptyNumber);
/* Touches no error information. */
DUV_CAPI DuvEnReturnCode duvDocumentIDSetNameMapping(DuvTyDocumentIDHandle hDocumentId, DuvTyFlag fMapNames);
/* Reason 303 and an empty handle for a name the index does not hold or
 * has removed, and always without name mapping. */
DUV_CAPI DuvEnReturnCode duvDocumentIDRetrieveByName(DuvTyDocumentIDHandle hDocumentId, const uint8_t* pbName,
                                                     uint64_t ullLength);

/* Prepares the document maps; warning 374 (return code 4) and still a
 * usable handle for an index without documents. */
DUV_CAPI DuvEnReturnCode duvHandleNewIndexSearch(DuvTyIndexHandle hIndex,
                                                 DuvTyIndexSearchHandle* phIndexSearch);
DUV_CAPI DuvEnReturnCode duvHandleDeleteIndexSearch(DuvTyIndexSearchHandle* phIndexSearch);

/* Name i of the ullCount numbers goes to pbNames + i * MaxDocumentIDLength
 * (the buffer holds ullCount * MaxDocumentIDLength bytes; the rest of a
 * slot is left as it was), its length to pusLengths[i] (ullCount values;
 * with fixed-size IDs every slot is filled whole, the lengths are not
 * written and may be null). fAscending: the numbers come in ascending
 * order and need no sort. A failure keeps the slots filled before it. */
DUV_CAPI DuvEnReturnCode duvDocMapObtainDocumentIds(DuvTyIndexSearchHandle hIndexSearch, uint64_t ullCount,
                                                    const DuvTyDocumentNumber* ptyNumbers,
                                                    uint16_t* pusLengths, uint8_t* pbNames,
                                                    DuvTyFlag fAscending);
DUV_CAPI DuvEnReturnCode duvGetMaxDocNameSize(DuvTyIndexSearchHandle hIndexSearch, uint16_t* pusSize);
/* Reason 100 for an index that has never numbered a document. */
DUV_CAPI DuvEnReturnCode duvGetMaxDocNumber(DuvTyIndexHandle hIndex, DuvTyDocumentNumber* ptyNumber);

/* 0 in *ptyNumber for a name the index does not hold or has removed. */
DUV_CAPI DuvEnReturnCode duvDocMapIdToNumber(DuvTyIndexSearchHandle hIndexSearch,
                                             const DuvStDocumentId* pstId, DuvTyDocumentNumber* ptyNumber);
/* Up to MaxDocumentIDLength bytes through pstId->pbName, the length to
 * pstId->usLength; a removed document's number still gives its name. */
DUV_CAPI DuvEnReturnCode duvDocMapNumberToId(DuvTyIndexSearchHandle hIndexSearch,
                                             DuvTyDocumentNumber tyNumber, DuvStDocumentId* pstId);

/* ---- Index update and merge -------------------------------------------- */

DUV_HANDLE(DuvClIndexUpdate, DuvTyIndexUpdateHandle);
DUV_HANDLE(DuvClIndexMerge, DuvTyIndexMergeHandle);

/* Timings and statistics of updates (100002 to 100025, 100000 to 100003)
 * and merges (100000 to 100009, 100000 to 100003): none is measured. */
typedef int32_t DuvEnTimingUpdateType;
typedef int32_t DuvEnStatisticsUpdateType;
typedef int32_t DuvEnTimingMergeType;
typedef int32_t DuvEnStatisticsMergeType;

/* Reason 25 for a null result pointer, checked before anything is written
 * through it. */
DUV_CAPI DuvEnReturnCode duvHandleNewIndexUpdate(DuvTyIndexHandle hIndex,
                                                 DuvTyIndexUpdateHandle* phIndexUpdate);
/* Rolls back an open batch first; the handle is always freed. */
DUV_CAPI DuvEnReturnCode duvHandleDeleteIndexUpdate(DuvTyIndexUpdateHandle* phIndexUpdate);
/* From the first step of a batch until its commit or rollback; 0 for a
 * null handle. Touches no error information. */
DUV_CAPI DuvTyFlag duvIndexUpdateIsPending(DuvTyIndexUpdateHandle hIndexUpdate);
/* The model name may be null; the language is a code such as "en_US". A
 * length of 0 is warning 29 and the document goes in without text. */
DUV_CAPI DuvEnReturnCode duvIndexUpdateDocument(DuvTyIndexUpdateHandle hIndexUpdate,
                                                DuvTyDocumentIDHandle hDocumentId,
                                                DuvEnDocumentFormat enFormat, const char* pszModelName,
                                                const char* pchBuffer, uint64_t ullLength, DuvTyCCSID usCcsid,
                                                const char* pszLanguage);
DUV_CAPI DuvEnReturnCode duvIndexUpdateRemoveDocument(DuvTyIndexUpdateHandle hIndexUpdate,
                                                      DuvTyDocumentIDHandle hDocumentId);
DUV_CAPI DuvEnReturnCode duvIndexUpdateProcess(DuvTyIndexUpdateHandle hIndexUpdate);
DUV_CAPI DuvEnReturnCode duvIndexUpdateCommit(DuvTyIndexUpdateHandle hIndexUpdate);
DUV_CAPI DuvEnReturnCode duvIndexUpdateRollback(DuvTyIndexUpdateHandle hIndexUpdate);
DUV_CAPI DuvEnReturnCode duvIndexUpdateSetDateAttribute(DuvTyIndexUpdateHandle hIndexUpdate,
                                                        DuvTyDocumentIDHandle hDocumentId,
                                                        const char* pszName, uint16_t usDay, uint16_t usMonth,
                                                        uint16_t usYear);
DUV_CAPI DuvEnReturnCode duvIndexUpdateSetNumberAttribute(DuvTyIndexUpdateHandle hIndexUpdate,
                                                          DuvTyDocumentIDHandle hDocumentId,
                                                          const char* pszName, double dValue);
DUV_CAPI DuvEnReturnCode duvIndexUpdateSetStringAttribute(DuvTyIndexUpdateHandle hIndexUpdate,
                                                          DuvTyDocumentIDHandle hDocumentId,
                                                          const char* pszName, const char* pchValue,
                                                          uint64_t ullLength, DuvTyCCSID usCcsid);
/* 0.0 for every type. */
DUV_CAPI double duvIndexUpdateGetTimes(DuvTyIndexUpdateHandle hIndexUpdate, DuvEnTimingUpdateType enType);
DUV_CAPI double duvIndexUpdateGetStatistics(DuvTyIndexUpdateHandle hIndexUpdate,
                                            DuvEnStatisticsUpdateType enType);

/* Reason 25 for a null result pointer, checked before anything is written
 * through it. */
DUV_CAPI DuvEnReturnCode duvHandleNewIndexMerge(DuvTyIndexHandle hIndex, DuvTyIndexMergeHandle* phIndexMerge);
/* Rolls back a processed merge neither committed nor rolled back (a
 * failure is recorded); the handle is always freed. */
DUV_CAPI DuvEnReturnCode duvHandleDeleteIndexMerge(DuvTyIndexMergeHandle* phIndexMerge);
DUV_CAPI DuvEnReturnCode duvIndexMergeProcess(DuvTyIndexMergeHandle hIndexMerge);
DUV_CAPI DuvEnReturnCode duvIndexMergeCommit(DuvTyIndexMergeHandle hIndexMerge);
DUV_CAPI DuvEnReturnCode duvIndexMergeRollback(DuvTyIndexMergeHandle hIndexMerge);
/* 16.0 for a null handle, else 0.0 for every type. */
DUV_CAPI double duvIndexMergeGetTimes(DuvTyIndexMergeHandle hIndexMerge, DuvEnTimingMergeType enType);
DUV_CAPI double duvIndexMergeGetStatistics(DuvTyIndexMergeHandle hIndexMerge,
                                           DuvEnStatisticsMergeType enType);

/* ---- Field and attribute names, attribute values -----------------------
 * On an index-search handle, reporting into its error information. A name
 * the map does not hold gives number 1 and warning 403 (return code 4),
 * whose context is "Field or attribute name to be mapped" and the name.
 * Numbers (100001) and dates (100002) share one numbering in map "an",
 * strings (100000) have map "as"; any other type is reason 25. Languages
 * are a two-letter code, optionally "_" or "-" and a territory ("en",
 * "en_US", "x-all"); an unknown one is reason 8. Dates and numbers are read
 * by the context's registered callback, else by the built-in reader: only
 * true with the valid flag set is a value (else reason 31 for a date, 32
 * for a number). A date codes as year * 10000 + month * 100 + day. */

DUV_CAPI DuvEnReturnCode duvFieldMapNameToNumber(DuvTyIndexSearchHandle hIndexSearch,
                                                 const char* pszFieldName, DuvTyFieldNumber* pusNumber);
DUV_CAPI DuvEnReturnCode duvAttributeMapNameToNumber(DuvTyIndexSearchHandle hIndexSearch,
                                                     const char* pszAttributeName, DuvEnAttributeType enType,
                                                     uint16_t* pusNumber);
/* ullLength counts UTF-16 units. */
DUV_CAPI DuvEnReturnCode duvAttributeMapDate(DuvTyIndexSearchHandle hIndexSearch, const DuvTyUTF16Unit* pText,
                                             uint64_t ullLength, const char* pszLanguage, uint16_t* pusDay,
                                             uint16_t* pusMonth, uint16_t* pusYear);
DUV_CAPI DuvEnReturnCode duvAttributeCodeDate(DuvTyIndexSearchHandle hIndexSearch, uint16_t usDay,
                                              uint16_t usMonth, uint16_t usYear, double* pdCodedDate);
DUV_CAPI DuvEnReturnCode duvAttributeMapNumber(DuvTyIndexSearchHandle hIndexSearch,
                                               const DuvTyUTF16Unit* pText, uint64_t ullLength,
                                               const char* pszLanguage, double* pdValue);

/* ---- Normalizer handles ----------------------------------------------------
 * Texts normalized the way the index of an index-search handle stores its
 * words (its Unicode normalization, umlaut and accent options), for a CCSID
 * and a language; a language beginning with "th" (any case) gets Thai word
 * separation, and no language (null or empty) is the language of the
 * index's configuration. Made on an index-search handle, which must outlive
 * it, and reporting into its error information. */

DUV_HANDLE(DuvClNormalizerHandle, DuvTyNormalizerHandle);

DUV_CAPI DuvEnReturnCode duvHandleNewNormalizer(DuvTyIndexSearchHandle hIndexSearch, DuvTyCCSID usCCSID,
                                                const char* pszLanguage, DuvTyNormalizerHandle* phNormalizer);
/* *pullTargetLength: the target's capacity in units in, the units written
 * out. A target too small is no error: what fitted is written. Size the
 * target as 3 units a source unit. */
DUV_CAPI DuvEnReturnCode duvNormalizerProcess(DuvTyNormalizerHandle hNormalizer, const char* pszLanguage,
                                              const DuvTyUTF16Unit* pSource, uint64_t ullSourceLength,
                                              DuvTyUTF16Unit* pTarget, uint64_t* pullTargetLength);
DUV_CAPI DuvEnReturnCode duvHandleDeleteNormalizer(DuvTyNormalizerHandle* phNormalizer);
/* ---- Search strings, search terms and attribute conditions --------------
 * The operands of a query. A search string is a text of 1 to 128 bytes in
 * a code page of the caller's choice with its CCSID, language, case rule
 * and masks (each mask 1 to 6 bytes of that code page); search terms and
 * string attribute conditions take a copy of it, so later changes do not
 * reach them. A search string and a search term report into the error
 * information given at their creation (which outlives them and every copy
 * of them); attribute conditions into that of their context. CCSID,
 * language, case rule and masks that were not set are taken from the query
 * and the index when the operand is converted. Flags are true only when
 * they equal 1. */

DUV_HANDLE(DuvClQcSearchString, DuvTySearchStringHandle);
DUV_HANDLE(DuvClQcSearchTerm, DuvTySearchTermHandle);
DUV_HANDLE(DuvClQcNumAttribute, DuvTyNumericAttributeConditionHandle);
DUV_HANDLE(DuvClQcStringAttribute, DuvTyStringAttributeHandle);

/* The comparison of a bound: the minimum takes GreaterThan or
 * GreaterEqual, the maximum LessThan or LessEqual. */
typedef enum DuvEnAttributeComparison DUV_ENUM_BASE {
    DuvEnAttributeComparison_GreaterThan = 0,
    DuvEnAttributeComparison_GreaterEqual = 1,
    DuvEnAttributeComparison_LessThan = 2,
    DuvEnAttributeComparison_LessEqual = 3
} DuvEnAttributeComparison;

DUV_CAPI DuvEnReturnCode duvHandleNewSearchString(const char* pValue, uint64_t ullLength,
                                                  DuvTySearchStringHandle* phSearchString,
                                                  DuvTyErrorInfoHandle* phErrorInfo);
/* Keeps the return code recorded before. */
DUV_CAPI DuvEnReturnCode duvHandleDeleteSearchString(DuvTySearchStringHandle* phSearchString);
/* The values stay stored when refused (8 invalid language, 10 invalid CCSID). */
DUV_CAPI DuvEnReturnCode duvSearchStringSetCCSIDAndLanguage(DuvTySearchStringHandle hSearchString,
                                                            DuvTyCCSID usCCSID, const char* pszLanguage);
/* Keeps the return code recorded before. */
DUV_CAPI DuvEnReturnCode duvSearchStringSetNewValue(DuvTySearchStringHandle hSearchString, const char* pValue,
                                                    uint64_t ullLength);
DUV_CAPI DuvEnReturnCode duvSearchStringRespectCase(DuvTySearchStringHandle hSearchString,
                                                    DuvTyFlag fRespect);
/* A refused mask records the warning 360 or 361 and returns 8; an empty or
 * null mask clears both masks first. */
DUV_CAPI DuvEnReturnCode duvSearchStringSetMasks(DuvTySearchStringHandle hSearchString,
                                                 const char* pSingleCharMask,
                                                 uint64_t ullSingleCharMaskLength, const char* pMultiCharMask,
                                                 uint64_t ullMultiCharMaskLength);
/* Empties the value and forgets CCSID, language and masks; the case rule
 * stays. */
DUV_CAPI DuvEnReturnCode duvSearchStringResetToDefault(DuvTySearchStringHandle hSearchString);

DUV_CAPI DuvEnReturnCode duvHandleNewSearchTerm(DuvTySearchStringHandle hSearchString,
                                                DuvTySearchTermHandle* phSearchTerm,
                                                DuvTyErrorInfoHandle* phErrorInfo);
/* Keeps the return code recorded before. */
DUV_CAPI DuvEnReturnCode duvHandleDeleteSearchTerm(DuvTySearchTermHandle* phSearchTerm);
DUV_CAPI DuvEnReturnCode duvSearchTermSetNewSearchString(DuvTySearchTermHandle hSearchTerm,
                                                         DuvTySearchStringHandle hSearchString);
DUV_CAPI DuvEnReturnCode duvSearchTermRespectKoreanWordBoundary(DuvTySearchTermHandle hSearchTerm,
                                                                DuvTyFlag fRespect);
DUV_CAPI DuvEnReturnCode duvSearchTermCompareStemForms(DuvTySearchTermHandle hSearchTerm, DuvTyFlag fCompare);
DUV_CAPI DuvEnReturnCode duvSearchTermPreferMasks(DuvTySearchTermHandle hSearchTerm, DuvTyFlag fPrefer);
/* 1 to 100; 100 matches exactly. */
DUV_CAPI DuvEnReturnCode duvSearchTermSetPrecision(DuvTySearchTermHandle hSearchTerm,
                                                   DuvTyPrecision usPrecision);
/* 0 to 32767. */
DUV_CAPI DuvEnReturnCode duvSearchTermSetWeight(DuvTySearchTermHandle hSearchTerm, DuvTyRankWeight sWeight);
/* Set replaces the list by the one name; add appends to a list that a set
 * made (reason 368 before) and keeps the return code recorded before. */
DUV_CAPI DuvEnReturnCode duvSearchTermSetField(DuvTySearchTermHandle hSearchTerm, const char* pszFieldName);
DUV_CAPI DuvEnReturnCode duvSearchTermSetFieldWeight(DuvTySearchTermHandle hSearchTerm,
                                                     const char* pszFieldName, DuvTyRankWeight sWeight);
DUV_CAPI DuvEnReturnCode duvSearchTermAddField(DuvTySearchTermHandle hSearchTerm, const char* pszFieldName);
DUV_CAPI DuvEnReturnCode duvSearchTermAddFieldWeight(DuvTySearchTermHandle hSearchTerm,
                                                     const char* pszFieldName, DuvTyRankWeight sWeight);
/* Options and field lists back to their state after creation; the text and
 * its settings stay. */
DUV_CAPI DuvEnReturnCode duvSearchTermResetToDefault(DuvTySearchTermHandle hSearchTerm);

/* Bounds are texts in the condition's code page, parsed as dates for the
 * type Date and as numbers otherwise, by the context's callbacks or the
 * built-in readers, when the condition is added to a query. Both
 * comparisons are checked before anything changes (372, 373). */
DUV_CAPI DuvEnReturnCode duvHandleNewNumericAttributeCondition(
    const char* pszAttributeName, DuvEnAttributeType enType, const char* pMinValue,
    uint64_t ullMinValueLength, DuvEnAttributeComparison enMinComparison, const char* pMaxValue,
    uint64_t ullMaxValueLength, DuvEnAttributeComparison enMaxComparison,
    DuvTyNumericAttributeConditionHandle* phCondition, DuvTyContextHandle hContext);
/* Keeps the return code recorded before. */
DUV_CAPI DuvEnReturnCode
duvHandleDeleteNumericAttributeCondition(DuvTyNumericAttributeConditionHandle* phCondition);
/* Forgets CCSID and language. */
DUV_CAPI DuvEnReturnCode duvNumericAttributeConditionReset(DuvTyNumericAttributeConditionHandle hCondition);
/* Keeps the return code recorded before; CCSID and language stay. */
DUV_CAPI DuvEnReturnCode duvNumericAttributeConditionSetValues(
    DuvTyNumericAttributeConditionHandle hCondition, const char* pszAttributeName, DuvEnAttributeType enType,
    const char* pMinValue, uint64_t ullMinValueLength, DuvEnAttributeComparison enMinComparison,
    const char* pMaxValue, uint64_t ullMaxValueLength, DuvEnAttributeComparison enMaxComparison);
/* The values stay stored when refused (8 invalid language, 10 invalid CCSID). */
DUV_CAPI DuvEnReturnCode duvNumericAttributeConditionSetCCSIDAndLanguage(
    DuvTyNumericAttributeConditionHandle hCondition, DuvTyCCSID usCCSID, const char* pszLanguage);

/* Names are shorter than 65535 bytes. The value may take at most 128 bytes
 * in UTF-8, each mask one byte (checked when added to a query). */
DUV_CAPI DuvEnReturnCode duvHandleNewStringAttribute(DuvTySearchStringHandle hSearchString,
                                                     const char* pszAttributeName,
                                                     DuvTyStringAttributeHandle* phAttribute,
                                                     DuvTyContextHandle hContext);
/* Keeps the return code recorded before. */
DUV_CAPI DuvEnReturnCode duvHandleDeleteStringAttribute(DuvTyStringAttributeHandle* phAttribute);
/* Empties the name; the copied search string stays. */
DUV_CAPI DuvEnReturnCode duvStringAttributeReset(DuvTyStringAttributeHandle hAttribute);
DUV_CAPI DuvEnReturnCode duvStringAttributeSetName(DuvTyStringAttributeHandle hAttribute,
                                                   const char* pszAttributeName);
DUV_CAPI DuvEnReturnCode duvStringAttributeSetSearchString(DuvTyStringAttributeHandle hAttribute,
                                                           DuvTySearchStringHandle hSearchString);
/* ---- Map displays, name-map utilities, release-3 name-map migration -----
 * Tools for one index; the caller holds the index lock wherever a map
 * changes (duvNameMapFinalize, duvNameMapMerge and the migration). The
 * ten display and utility functions trace nothing and give 8 for a null
 * handle; the migration functions give 16. */

#include <stdio.h>

#ifdef __cplusplus
class ZolClConsoleUI;
#else
typedef struct ZolClConsoleUI ZolClConsoleUI;
#endif

/* Lines through the console object, names in hex form (fHex) on standard
 * output. fIndexOnly: the index entries; else fSingleBlock: block
 * ulBlock (0 prints its heading alone, one above the block count is
 * reason 25), else every block. */
DUV_CAPI DuvEnReturnCode duvDisplayDex(DuvTyIndexHandle hIndex, DuvTyFlag fIndexOnly, DuvTyFlag fSingleBlock,
                                       uint32_t ulBlock, ZolClConsoleUI* pclConsole, DuvTyFlag fHex);
DUV_CAPI DuvEnReturnCode duvDisplayDix(DuvTyIndexHandle hIndex, DuvTyFlag fIndexOnly, DuvTyFlag fSingleBlock,
                                       uint32_t ulBlock, ZolClConsoleUI* pclConsole, DuvTyFlag fHex);
/* Reason 304 (301 above the map) ends the listing at a deleted number the
 * number-to-name map does not hold. */
DUV_CAPI DuvEnReturnCode duvDisplayDel(DuvTyIndexHandle hIndex, ZolClConsoleUI* pclConsole);
/* Mode 1 numbers the name, any other removes it (303 for a name the maps
 * do not hold); pending until duvNameMapFinalize. 1 to MaxDocumentIDLength
 * bytes, else 25. */
DUV_CAPI DuvEnReturnCode duvNameMapProcess(DuvTyIndexHandle hIndex, const uint8_t* pbName, uint16_t usLength,
                                           DuvTyFlag fMode);
DUV_CAPI DuvEnReturnCode duvNameMapFinalize(DuvTyIndexHandle hIndex);
/* Rebuilds the maps without the deleted documents and commits them;
 * without deleted documents nothing changes. */
DUV_CAPI DuvEnReturnCode duvNameMapMerge(DuvTyIndexHandle hIndex);

/* "elementNumber elementName", then one line an element. The attribute
 * display prints the numeric attribute map. */
DUV_CAPI DuvEnReturnCode duvDisplayFieldNameMap(DuvTyIndexSearchHandle hIndexSearch, FILE* pFile);
DUV_CAPI DuvEnReturnCode duvDisplayAttributeNameMap(DuvTyIndexSearchHandle hIndexSearch, FILE* pFile);
/* The maps as held in memory, in the wide layout, to "<name>.<work
 * extension>.64" in the working directory ("tf$.64"; "an$.64" and
 * "as$.64"), replacing earlier copies. */
DUV_CAPI DuvEnReturnCode duv32To64FieldNameMap(DuvTyIndexSearchHandle hIndexSearch);
DUV_CAPI DuvEnReturnCode duv32To64AttributeNameMap(DuvTyIndexSearchHandle hIndexSearch);

/* The migration of a release-3 index's document maps to new names, a new
 * maximum length and, on request, fixed-size names; numbers are kept.
 * Order: new; prepare (deleted documents dropped); set the cursor to the
 * first entry; while it is valid: obtain the name, set the new one or
 * not (the document is dropped), step; process; commit, or rollback
 * after a failure; delete. Rollback and delete remove only the
 * migration's own files. */
DUV_HANDLE(DuvClNameMapMigrationR3, DuvTyNameMapMigrationR3Handle);

/* usNewMaxLength 1 to 4096. */
DUV_CAPI DuvEnReturnCode duvHandleNewNameMapMigrationR3(DuvTyIndexHandle hIndex, uint16_t usNewMaxLength,
                                                        DuvTyFlag fFixedSize,
                                                        DuvTyNameMapMigrationR3Handle* phMigration);
DUV_CAPI DuvEnReturnCode duvHandleDeleteNameMapMigrationR3(DuvTyNameMapMigrationR3Handle* phMigration);
DUV_CAPI DuvEnReturnCode duvNameMapMigrationR3Prepare(DuvTyNameMapMigrationR3Handle hMigration);
/* Reason 103 when the index has no maps. */
DUV_CAPI DuvEnReturnCode duvNameMapMigrationR3SetCursorToFirst(DuvTyNameMapMigrationR3Handle hMigration);
DUV_CAPI DuvEnReturnCode duvNameMapMigrationR3CursorIsValid(DuvTyNameMapMigrationR3Handle hMigration,
                                                            DuvTyFlag* pfValid);
/* The old name, not terminated, into a buffer of the old
 * MaxDocumentIDLength bytes. */
DUV_CAPI DuvEnReturnCode duvNameMapMigrationR3ObtainCurrentName(DuvTyNameMapMigrationR3Handle hMigration,
                                                                uint8_t* pbName, uint16_t* pusLength);
/* At most once an entry: 12 for a length of 0 or above the new maximum,
 * 302 for another length than the maximum with fixed-size names. */
DUV_CAPI DuvEnReturnCode duvNameMapMigrationR3SetCurrentName(DuvTyNameMapMigrationR3Handle hMigration,
                                                             const uint8_t* pbName,
                                                             const uint16_t* pusLength);
DUV_CAPI DuvEnReturnCode duvNameMapMigrationR3SetCursorToNext(DuvTyNameMapMigrationR3Handle hMigration);
DUV_CAPI DuvEnReturnCode duvNameMapMigrationR3Process(DuvTyNameMapMigrationR3Handle hMigration);
/* The new maps live and the configuration rewritten, or neither. */
DUV_CAPI DuvEnReturnCode duvNameMapMigrationR3Commit(DuvTyNameMapMigrationR3Handle hMigration);
DUV_CAPI DuvEnReturnCode duvNameMapMigrationR3Rollback(DuvTyNameMapMigrationR3Handle hMigration);

/* ---- Queries, query estimates and query results -------------------------
 * A query lives on an index search and reports into the error information
 * of its index's context. Operands and operators are added in postfix
 * order (operands numbered from 1); processing turns them into the
 * engine's mixed condition, searches into a query result and, for an
 * in-memory result, hands out a result list. A query estimate is a query
 * (its handle is accepted wherever a query handle is, cast in C) that
 * asks the engine how many documents the condition would find. */

DUV_HANDLE(DuvClQuery, DuvTyQueryHandle);
DUV_HANDLE(DuvClQueryEstimate, DuvTyQueryEstimateHandle);
DUV_HANDLE(DuvClQueryResult, DuvTyQueryResultHandle);

/* 0 to 2 join two items, 3 negates the item added last; other codes are
 * taken when added and refused (363) when the query is processed. */
typedef enum DuvEnOperator DUV_ENUM_BASE {
    DuvEnOperator_And = 0,
    DuvEnOperator_Or = 1,
    DuvEnOperator_AndNot = 2,
    DuvEnOperator_Not = 3
} DuvEnOperator;
/* The operator's window: 1 "F", 2 "P" (AND only), any other value "S". */
typedef int32_t DuvEnOperatorMode;
/* 0 to 7. */
typedef int32_t DuvEnRankFormula;
/* 0: the threshold counts as a result limit (stored negated); 1: as given. */
typedef int32_t DuvEnThresholdUnit;
/* 1 (the default): documents without their hits; 0: with them. */
typedef int32_t DuvEnResultDataForm;

/* Reason 8 (language) or 10 (CCSID) leaves the query created in the
 * variable, for the caller to delete. */
DUV_CAPI DuvEnReturnCode duvHandleNewQuery(DuvTyIndexSearchHandle hIndexSearch, const char* pszLanguage,
                                           DuvTyCCSID usCCSID, DuvTyQueryHandle* phQuery);
/* The query is freed and the variable cleared even when the engine's
 * release fails (reported). */
DUV_CAPI DuvEnReturnCode duvHandleDeleteQuery(DuvTyQueryHandle* phQuery);
/* Both need a processed query (366). */
DUV_CAPI DuvEnReturnCode duvQuerySetNewIndex(DuvTyQueryHandle hQuery, DuvTyIndexSearchHandle hIndexSearch);
DUV_CAPI DuvEnReturnCode duvQueryResetToDefault(DuvTyQueryHandle hQuery);
/* Not checked; converters and normalizer stay those of the creation. */
DUV_CAPI DuvEnReturnCode duvQuerySetNewCCSIDAndLanguage(DuvTyQueryHandle hQuery, const char* pszLanguage,
                                                        DuvTyCCSID usCCSID);
/* Count 0 to 2147483647. */
DUV_CAPI DuvEnReturnCode duvQuerySetProcessingThreshold(DuvTyQueryHandle hQuery, DuvTyDocumentCount tyCount,
                                                        DuvEnThresholdUnit enUnit);
DUV_CAPI DuvEnReturnCode duvQueryDoRank(DuvTyQueryHandle hQuery, DuvTyFlag fRank, DuvEnRankFormula enFormula);
/* A processed query result (367 otherwise) that outlives the searches. */
DUV_CAPI DuvEnReturnCode duvQuerySetScope(DuvTyQueryHandle hQuery, DuvTyQueryResultHandle hQueryResult);
DUV_CAPI DuvEnReturnCode duvQueryAddSearchTerm(DuvTyQueryHandle hQuery, DuvTySearchTermHandle hSearchTerm);
DUV_CAPI DuvEnReturnCode duvQueryAddStringAttribute(DuvTyQueryHandle hQuery,
                                                    DuvTyStringAttributeHandle hAttribute);
DUV_CAPI DuvEnReturnCode duvQueryAddNumericAttributeCondition(
    DuvTyQueryHandle hQuery, DuvTyNumericAttributeConditionHandle hCondition);
/* Reason 363 for AND, OR, AND NOT with fewer than two items before it and
 * for NOT before anything; 375 for mode 2 with another operator than AND. */
DUV_CAPI DuvEnReturnCode duvQueryAddBooleanOperator(DuvTyQueryHandle hQuery, DuvEnOperator enOperator,
                                                    DuvEnOperatorMode enMode);
/* Distance 0, 1 or 5 to 32 (365). */
DUV_CAPI DuvEnReturnCode duvQueryAddProximityOperator(DuvTyQueryHandle hQuery,
                                                      DuvTySegmentIndicator usDistance,
                                                      DuvEnOperatorMode enMode);
/* *phList receives the result list of an in-memory result, else null.
 * Warnings 380 (threshold met) and 381 (stop words) return 4. */
DUV_CAPI DuvEnReturnCode duvQueryProcess(DuvTyQueryHandle hQuery, DuvTyQueryResultHandle hQueryResult,
                                         DuvTyListHandle* phList);

DUV_CAPI DuvEnReturnCode duvHandleNewQueryEstimate(DuvTyIndexSearchHandle hIndexSearch,
                                                   const char* pszLanguage, DuvTyCCSID usCCSID,
                                                   DuvTyQueryEstimateHandle* phEstimate);
DUV_CAPI DuvEnReturnCode duvHandleDeleteQueryEstimate(DuvTyQueryEstimateHandle* phEstimate);
/* The estimate, capped at a limit other than 0, and the index's documents. */
DUV_CAPI DuvEnReturnCode duvQueryEstimateProcess(DuvTyQueryEstimateHandle hEstimate,
                                                 DuvTyDocumentCount tyLimit, DuvTyDocumentCount* ptyEstimate,
                                                 DuvTyDocumentCount* ptyDocuments);

/* Delete every list and iterator of a query result before it. */
DUV_CAPI DuvEnReturnCode duvHandleNewQueryResult(DuvTyQueryResultHandle* phQueryResult,
                                                 DuvTyContextHandle hContext);
DUV_CAPI DuvEnReturnCode duvHandleDeleteQueryResult(DuvTyQueryResultHandle* phQueryResult);
/* 0 (no limit) to 2147483647. */
DUV_CAPI DuvEnReturnCode duvQueryResultSetLimit(DuvTyQueryResultHandle hQueryResult,
                                                DuvTyDocumentCount tyLimit);
/* 0 to 2147483647 bytes. */
DUV_CAPI DuvEnReturnCode duvQueryResultSetMemorySize(DuvTyQueryResultHandle hQueryResult,
                                                     DuvTyMemorySize ulSize);
DUV_CAPI DuvEnReturnCode duvQueryResultSetDataForm(DuvTyQueryResultHandle hQueryResult,
                                                   DuvEnResultDataForm enDataForm);
/* Wins over a result file. */
DUV_CAPI DuvEnReturnCode duvQueryResultSetStatisticsOnly(DuvTyQueryResultHandle hQueryResult,
                                                         DuvTyFlag fStatisticsOnly);
/* At most 2048 bytes; null or empty: an in-memory result again. */
DUV_CAPI DuvEnReturnCode duvQueryResultSetSaveToFile(DuvTyQueryResultHandle hQueryResult,
                                                     const char* pszFileName);
DUV_CAPI DuvEnReturnCode duvQueryResultSetDocCountByTerm(DuvTyQueryResultHandle hQueryResult,
                                                         DuvTyFlag fEnable);
DUV_CAPI DuvEnReturnCode duvQueryResultObtainStatus(DuvTyQueryResultHandle hQueryResult, int32_t* plStatus);
/* Null addresses are skipped. */
DUV_CAPI DuvEnReturnCode duvQueryResultObtainStatistics(DuvTyQueryResultHandle hQueryResult,
                                                        DuvTyDocumentCount* ptyDocuments,
                                                        int32_t* plOccurrences, DuvTyFlag* pfRanked);
DUV_CAPI DuvEnReturnCode duvQueryResultObtainTermCount(DuvTyQueryResultHandle hQueryResult,
                                                       int32_t* plTermCount);
DUV_CAPI DuvEnReturnCode duvQueryResultObtainDocCountByTerm(DuvTyQueryResultHandle hQueryResult,
                                                            DuvTyTermOffset lTerm,
                                                            DuvTyDocumentCount* ptyDocuments);
/* The current element of a result-list iterator; the three outputs may be
 * null. Reason 46 off the list or for a list of an earlier processing of
 * its query result. */
DUV_CAPI DuvEnReturnCode duvQueryResultElementObtainData(DuvTyIteratorHandle hIterator,
                                                         DuvTyDocumentIDHandle hDocumentId,
                                                         int32_t* plOccurrences, double* pdScore,
                                                         double* pdRankValue);

#endif
