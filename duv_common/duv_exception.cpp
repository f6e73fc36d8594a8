// Builds the exception that carries codes, context and engine status, and converts status values
// of the engine and the base library into it. Both conversions work alike: a status without error
// returns at once, otherwise a table gives the reason, message lines are appended to the context,
// the location is set and the exception is thrown. A code or id that is in no table still throws,
// with a general reason and its number in the context.
#define DUV_SOURCE "duv_common/duv_exception"

#include "duv_exception.h"

#include <string.h>

#include <algorithm>
#include <iterator>

#include "duv_msgtab.h"
#include "duv_trace.h"

DuvClException::DuvClException(DuvEnReasonCode enReason, const char* pszText)
    : DuvClException(DuvEnReturnCode_Error, enReason, DuvEnErrorAction_Inform, pszText) {}

// The text goes both to the base class and into the context, where messages can be appended to it.
// A null text leaves the context empty.
DuvClException::DuvClException(DuvEnReturnCode enReturnCode, DuvEnReasonCode enReason,
                               DuvEnErrorAction enAction, const char* pszText)
    : ZolClExceptionABase(pszText) {
    setCodes(enReturnCode, enReason, enAction);
    setContext(pszText);
}

// Throwing by value needs this copy. Both bases are copied, so the handler gets its own context
// buffer and its own status record.
DuvClException::DuvClException(const DuvClException& other)
    : ZolClExceptionABase(other), DuvClErrorData(other) {}

DuvClException::~DuvClException() = default;

void duvThrow(DuvClException& exception, const char* pszOrigin, int32_t lLine) {
    // The throw below copies the object, so the location has to be set before it; a later change
    // would not reach the handler.
    exception.setLocation(pszOrigin, lLine);
    const char* pszText = exception.getReturnCode() != DuvEnReturnCode_Success ? exception.getContext() : "";
    duvTraceData(ZOL_TRACE_DETAIL_LOW, DUV_COMP_ERROR, ZOL_TRACE_CSTRING, pszOrigin, "DuvClException",
                 pszText, strlen(pszText));
    throw exception;
}

// ---------------------------------------------------------------- engine status

namespace {

// Several codes may share a reason, as 11 and 520 do, but a code may appear only once, since the
// search takes the first match.
struct CodeReason {
    int32_t lCode;
    DuvEnReasonCode enReason;
};

// Engine return code to reason; codes not listed give 27.
const CodeReason s_astHvkReasons[] = {
    {0, DuvEnReasonCode_Success},
    {1, DuvEnReasonCode_Invalid_handle},
    {11, DuvEnReasonCode_Out_of_memory},
    {520, DuvEnReasonCode_Out_of_memory},
    {50, DuvEnReasonCode_Operation_not_supported},
    {131, DuvEnReasonCode_Operation_not_supported},
    {135, DuvEnReasonCode_Operation_not_supported},
    {999, DuvEnReasonCode_Operation_not_supported},
    {15, DuvEnReasonCode_Invalid_calling_sequence},
    {21, DuvEnReasonCode_Invalid_calling_sequence},
    {17, DuvEnReasonCode_Unexpected_error},
    {531, DuvEnReasonCode_Io_access_denied},
    {3, DuvEnReasonCode_Io_open_error},
    {510, DuvEnReasonCode_Io_open_error},
    {4, DuvEnReasonCode_Io_read_error},
    {511, DuvEnReasonCode_Io_read_error},
    {5, DuvEnReasonCode_Io_write_error},
    {512, DuvEnReasonCode_Io_write_error},
    {6, DuvEnReasonCode_Io_seek_error},
    {513, DuvEnReasonCode_Io_seek_error},
    {7, DuvEnReasonCode_Io_tell_error},
    {514, DuvEnReasonCode_Io_tell_error},
    {10, DuvEnReasonCode_Io_close_error},
    {517, DuvEnReasonCode_Io_close_error},
    {9, DuvEnReasonCode_Io_rename_error},
    {516, DuvEnReasonCode_Io_rename_error},
    {8, DuvEnReasonCode_Io_remove_error},
    {141, DuvEnReasonCode_Io_remove_error},
    {515, DuvEnReasonCode_Io_remove_error},
    {140, DuvEnReasonCode_Io_mkdir_error},
    {2, DuvEnReasonCode_Invalid_argument},
    {551, DuvEnReasonCode_Invalid_argument},
    {114, DuvEnReasonCode_Too_many_items},
    {119, DuvEnReasonCode_Too_many_items},
    {151, DuvEnReasonCode_Stopwordfile_contains_invalid_data},
    {20, DuvEnReasonCode_Index_not_found},
    {543, DuvEnReasonCode_Index_not_found},
    {29, DuvEnReasonCode_Index_invalid_name},
    {35, DuvEnReasonCode_Index_invalid_name},
    {16, DuvEnReasonCode_Index_corrupted},
    {19, DuvEnReasonCode_Index_corrupted},
    {541, DuvEnReasonCode_Index_corrupted},
    {544, DuvEnReasonCode_Index_already_exists},
    {153, DuvEnReasonCode_Docmap_duplicate_docid},
    {519, DuvEnReasonCode_Unexpected_end_of_file},
    {542, DuvEnReasonCode_Version_conflict_detected},
    {521, DuvEnReasonCode_Buffer_overflow},
    {502, DuvEnReasonCode_Invalid_name},
    {552, DuvEnReasonCode_Term_not_found},
};

// What follows the message of an engine return code on its line.
enum HvkValue { NOTHING, FILE1, FILE1_FILE2, STOPWORD_LINE };

// The message that explains one engine return code, and which fields of the status record are
// written behind it. This table and the reason table are independent: code 22 has a message but no
// reason entry, so it is reported as reason 27 together with message 71, while code 1 has a reason
// but no message.
struct HvkMessage {
    int32_t lCode;
    uint32_t ulMessage;
    HvkValue enValue;
};

// The entries are in order of code, but the search is linear and does not rely on it.
const HvkMessage s_astHvkMessages[] = {
    {2, 64, NOTHING},                             // Invalid input parameter
    {3, 30, FILE1},                               // File open failed
    {4, 31, FILE1},                               // File read failed
    {5, 37, FILE1},                               // File write failed
    {6, 35, FILE1},                               // a seek failure, worded "File write failed"
    {7, 36, FILE1},                               // File position cannot be obtained
    {8, 32, FILE1},                               // File remove failed
    {9, 34, FILE1_FILE2},                         // File rename failed
    {10, 29, FILE1},                              // File close failed
    {11, 42, NOTHING},                            // The system ran out of storage
    {15, 41, NOTHING},                            // Invalid calling sequence
    {16, 55, NOTHING},                            // Index data are invalid
    {19, 55, NOTHING},        {20, 57, NOTHING},  // Index does not exist
    {22, 71, NOTHING},                            // Previous result cannot be used
    {23, 58, NOTHING},                            // Mismatch of index and product version
    {25, 68, NOTHING},                            // Empty query
    {29, 59, NOTHING},                            // Index name is invalid
    {30, 76, NOTHING},                            // Document number overflow
    {31, 77, NOTHING},                            // Document is too big
    {35, 70, NOTHING},                            // Invalid filename
    {101, 61, NOTHING},                           // Character normalization failed
    {107, 70, NOTHING},                           // Invalid filename
    {111, 72, NOTHING},                           // Illegal usage of character masks
    {113, 73, NOTHING},                           // Ranking cannot be done if result file is used
    {114, 66, NOTHING},                           // Attribute number is too big
    {116, 67, NOTHING},                           // Attribute value is incorrect
    {118, 65, NOTHING},                           // Attribute data are too long
    {119, 75, NOTHING},                           // Attribute number overflow
    {127, 69, NOTHING},                           // Handle to previous result contains ranked data ...
    {129, 43, NOTHING},                           // The system needs more memory than allowed
    {130, 43, NOTHING},       {140, 38, FILE1},   // Directory creation failed
    {141, 39, FILE1},                             // Directory removal failed
    {150, 40, NOTHING},                           // Callback function failed
    {151, 62, STOPWORD_LINE},                     // Stopword file '%1' contains invalid character(s) ...
    {152, 44, FILE1},                             // Error in unified buffer management
    {154, 43, NOTHING},                           // The system needs more memory than allowed
};

// The status record's names are NUL-terminated within their fields.
std::ostream& writeName(std::ostream& os, const char (&achName)[HVK_FNAME_FIELD]) {
    // The parameter is a reference to the array, so sizeof is the size of the field and not of a
    // pointer. The length is bounded by it, and a name that fills the whole field is not read past
    // its end.
    return os.write(achName, static_cast<std::streamsize>(strnlen(achName, sizeof achName)));
}

// Appends the line that explains the return code, with file names or a value where the table asks
// for them. A code without an entry adds nothing; its number is already in the context by then.
void addHvkMessage(DuvClException& exception, const HvkStatus& stStatus) {
    const HvkMessage* pstMessage =
        std::find_if(std::begin(s_astHvkMessages), std::end(s_astHvkMessages),
                     [&](const HvkMessage& m) { return m.lCode == stStatus.retcode; });
    if (pstMessage == std::end(s_astHvkMessages)) return;
    switch (pstMessage->enValue) {
        case NOTHING:
            exception.addMessage(pstMessage->ulMessage);
            break;
        case FILE1:
            // addMessage returns the context stream, so the name continues the message's own line.
            // Code 3 with the name a.dat gives the text of message 30 followed by : 'a.dat'.
            writeName(exception.addMessage(pstMessage->ulMessage) << ": '", stStatus.errfname1) << "'";
            break;
        case FILE1_FILE2:
            // The inner call writes the first name and hands the stream to the outer one, which
            // writes the second, giving : 'a' - 'b' behind the message.
            writeName(writeName(exception.addMessage(pstMessage->ulMessage) << ": '", stStatus.errfname1)
                          << "' - '",
                      stStatus.errfname2)
                << "'";
            break;
        case STOPWORD_LINE: {
            // Here the name is an insert within the message text and has to be a terminated
            // string. The extra byte guarantees the terminator even when the name fills its field.
            char szName[HVK_FNAME_FIELD + 1];
            memcpy(szName, stStatus.errfname1, HVK_FNAME_FIELD);
            szName[HVK_FNAME_FIELD] = '\0';
            exception.addMessage(pstMessage->ulMessage, szName) << ": " << stStatus.errvalue;
            break;
        }
    }
}

}  // namespace

DuvEnReasonCode DuvClHvkStatus::getReasonCode() const {
    // The table is not sorted, so it is searched from the front.
    for (const CodeReason& e : s_astHvkReasons)
        if (e.lCode == iv_rstStatus.retcode) return e.enReason;
    return DuvEnReasonCode_Unexpected_hvk_rc;
}

// Returns 0 or throws; no other value comes back. The context gets six fixed lines, plus the
// explaining one after the second when the code has a message. Return code 4 gives the read-error
// reason and seven lines; 511 gives the same reason but six lines, as it has no message entry.
int32_t duvThrowOnHvkError(const char* pszOrigin, int32_t lLine, const HvkStatus& stStatus) {
    if (stStatus.retcode == 0) return 0;
    const DuvClHvkStatus clStatus(stStatus);
    DuvClException clException(clStatus.getReturnCode(), clStatus.getReasonCode(), DuvEnErrorAction_Inform,
                               nullptr);
    // The record is copied into the exception, so the caller may reuse its status afterwards.
    clException.setHvkStatus(stStatus);
    clException.addMessage(DUV_MSG_KERNEL_RETURN_CODE) << ": " << stStatus.retcode;
    clException.addMessage(DUV_MSG_KERNEL_ERROR_CODE) << ": " << stStatus.errcode;
    addHvkMessage(clException, stStatus);
    // The cast makes the value print as a number even if the field is of a character type.
    clException.addMessage(DUV_MSG_PROCESSED_INDEX_TYPE)
        << ": " << static_cast<int>(stStatus.processed_index);
    clException.addMessage(DUV_MSG_ERRNO) << ": " << stStatus.system_errno;
    clException.addMessage(DUV_MSG_KERNEL_ERROR_INFO) << ": " << stStatus.errvalue;
    clException.addMessage(DUV_MSG_CONTEXT) << ": " << static_cast<int>(stStatus.retrieve_status);
    // The exception is thrown here directly and not through duvThrow, so the trace record written
    // there is not made for engine errors.
    clException.setLocation(pszOrigin, lLine);
    throw clException;
}

// ---------------------------------------------------------------- base-library errors

namespace {

// Pairs a base-library error id with its reason. A new id must go in at its sorted place, because
// the binary search could otherwise miss it or its neighbours. Some ids are listed with the same
// reason that an unlisted id gets.
struct IdReason {
    uint32_t ulId;
    DuvEnReasonCode enReason;
};

// Sorted by id; ids not listed give 28.
const IdReason s_astZolReasons[] = {
    {ZOL_NO_ERROR, DuvEnReasonCode_Success},
    {ZOL_INIFILE_INVAL_SECTION, DuvEnReasonCode_Index_ini_file_missing_section},
    {ZOL_INIFILE_INVAL_OPTION, DuvEnReasonCode_Index_ini_file_missing_option},
    {ZOL_INIFILE_INVAL_WHITESPACE, DuvEnReasonCode_Index_ini_file_invalid_option_data},
    {ZOL_DIRECTORY_EXPANSION_FAILED, DuvEnReasonCode_Unexpected_zol_rc},
    {ZOL_DIRECTORY_COULD_NOT_CHANGE, DuvEnReasonCode_Io_access_denied},
    {ZOL_DIRECTORY_COULD_NOT_CREATE, DuvEnReasonCode_Io_access_denied},
    {ZOL_DIRECTORY_COULD_NOT_REMOVE, DuvEnReasonCode_Io_access_denied},
    {ZOL_DIRECTORY_COULD_NOT_DETACH, DuvEnReasonCode_Unexpected_zol_rc},
    {ZOL_FILE_COULD_NOT_COPY, DuvEnReasonCode_Io_write_error},
    {ZOL_FILE_COULD_NOT_REMOVE, DuvEnReasonCode_Io_remove_error},
    {ZOL_FILE_COULD_NOT_COPY_SELF, DuvEnReasonCode_Unexpected_zol_rc},
    {ZOL_FILE_COULD_NOT_RENAME, DuvEnReasonCode_Io_rename_error},
    {ZOL_DIRWALK_COULD_NOT_INIT, DuvEnReasonCode_Unexpected_zol_rc},
    {ZOL_DIRWALK_NO_CONTINUATION, DuvEnReasonCode_Unexpected_zol_rc},
    {ZOL_MEMORYPOOL_COULD_NOT_GROW, DuvEnReasonCode_Out_of_memory},
    {ZOL_MEMORYPOOL_CHUNK_TOO_BIG, DuvEnReasonCode_Out_of_memory},
    {ZOL_CPCONVERTER_UNSUPPORTED, DuvEnReasonCode_Operation_not_supported},
    {ZOL_CPCONVERTER_INVALID_SEQ, DuvEnReasonCode_Cpconverter_invalid_sequence},
    {ZOL_CPCONVERTER_TOO_BIG, DuvEnReasonCode_Cpconverter_too_big},
    {ZOL_CPCONVERTER_INCOMPLETE, DuvEnReasonCode_Cpconverter_incomplete},
    {ZOL_CPCONVERTER_BAD_DESCR, DuvEnReasonCode_Cpconverter_bad_descr},
    {ZOL_CPCONVERTER_NO_TMP_BUFFER, DuvEnReasonCode_Out_of_memory},
    {ZOL_MEMMGR_USER_OUT_OF_MEMORY, DuvEnReasonCode_Out_of_memory},
    {ZOL_MEMMGR_RUNTIME_OUT_OF_MEMORY, DuvEnReasonCode_Out_of_memory},
};

}  // namespace

DuvEnReasonCode duvMapZolErrorId(uint32_t ulErrorId) {
    auto it = std::lower_bound(std::begin(s_astZolReasons), std::end(s_astZolReasons), ulErrorId,
                               [](const IdReason& e, uint32_t id) { return e.ulId < id; });
    // The search stops at the first id that is not smaller, which may be a different one, so the
    // id is compared before its reason is used.
    return it != std::end(s_astZolReasons) && it->ulId == ulErrorId ? it->enReason
                                                                    : DuvEnReasonCode_Unexpected_zol_rc;
}

DuvEnReasonCode DuvClZolStatus::getReasonCode() const { return duvMapZolErrorId(iv_ulErrorId); }

// Takes the common base class, so it serves both the exception built below and the error
// information that records a caught base-library exception. The lines are appended, so any context
// text has to be set beforehand.
void duvAddZolErrorMessages(DuvClErrorData& data, const DuvClZolStatus& status) {
    data.addMessage(DUV_MSG_ZOL_ERROR_ID) << ": " << status.getErrorId();
    data.addMessage(DUV_MSG_ZOL_ERROR_CLASS) << ": " << status.getErrorClass();
}

// Returns false when the status holds no error and throws otherwise, so true is never returned.
// Unlike the recording of a caught base-library exception, which adds id and class only for reason
// 28, this puts them in the context whatever the reason.
bool duvThrowOnZolError(const char* pszOrigin, int32_t lLine, const _ZolStError& stError) {
    const DuvClZolStatus clStatus(stError);
    if (!clStatus.isError()) return false;
    // Return code and action come from the status here, whereas engine errors get the fixed action
    // Inform.
    DuvClException clException(clStatus.getReturnCode(), clStatus.getReasonCode(), clStatus.getErrorAction(),
                               nullptr);
    duvAddZolErrorMessages(clException, clStatus);
    clException.setLocation(pszOrigin, lLine);
    throw clException;
}
