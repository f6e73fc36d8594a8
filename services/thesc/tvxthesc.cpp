// The thesaurus compiler's main flow (tvxthesc.h): options, the definition
// file's name, the engine's records and call, the mapping of its status.
#include "tvxthesc.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "host/host_trace.h"
#include "tvxconui.h"
#include "tvxenginetrace.h"
#include "tvxutil.h"
#include "zol_assert.h"
#include "zol_filename.h"

// The fields this program sets or reads, where the engine's records hold them.
static_assert(offsetof(HvkCNETRegistParams, kind) == 0 && offsetof(HvkCNETRegistParams, format) == 1);
// These checks stop the build when a field moves; without them the engine would read or write the
// wrong bytes through the pointers it is given.
static_assert(offsetof(HvkCNETRegistParams, path) == 32);
static_assert(offsetof(HvkCNETCodePage, codePage) == 0 && sizeof(HvkCNETCodePage) == 16);
static_assert(offsetof(HvkCNETOptions, flags) == 0 && sizeof(HvkCNETOptions) == 16);
static_assert(offsetof(HvkCNETStatus, retcode) == 0 && offsetof(HvkCNETStatus, errcode) == 4);
static_assert(offsetof(HvkCNETStatus, errline) == 8 && offsetof(HvkCNETStatus, errfname1) == 12);
// errfname1 starts at 12, so 512 bytes lie between the starts of the two names.
static_assert(offsetof(HvkCNETStatus, errfname2) == 524);

namespace {

constexpr uint32_t kMainFlow = 1003;
constexpr uint32_t kCodePage = 1004;
constexpr uint32_t kCheckFile = 1005;
constexpr uint32_t kRegistError = 1006;
constexpr uint32_t kTraceStatus = 1007;

constexpr uint32_t kMessageBuffer = 2048;
// The tests use >=, so 259 bytes are the longest accepted and fill 260 together with the
// terminating zero.
constexpr size_t kMaxName = 260;  // a name or directory of this many bytes is too long
constexpr size_t kMaxBaseName = 256;

// Several ccsids may share one dictionary code page: 932, 942, 943 and 5039 all give 1. Each ccsid
// has one row, so the order of the rows does not matter.
struct CodePageRow {
    int32_t ccsid;
    uint8_t codePage;
};
constexpr CodePageRow kCodePages[] = {
    {932, 1},   {942, 1},   {943, 1},   {5039, 1},  {954, 35},  {950, 2},   {949, 3},   {970, 3},   {1363, 3},
    {1381, 9},  {1383, 9},  {1386, 9},  {850, 5},   {819, 7},   {1208, 34}, {1250, 16}, {1251, 17}, {1252, 8},
    {1253, 18}, {1254, 19}, {1255, 20}, {1256, 21}, {1257, 22}, {1258, 23}, {874, 24},
};

// The engine's failures as messages: for a return code, or for the error
// code of a definition-file error (567); any other code is 864.
enum class Inserts { none, file, fileAndSecond, fileAndLine };
// inserts has to match what the message expects, since setRegistError adds the inserts by this
// field alone.
struct RegistRow {
    uint32_t code;
    int32_t message;
    uint8_t reason;
    Inserts inserts;
};
// Codes with the same meaning for the user share message and reason, as 511 and 10004 do. The
// reasons end at 20 here and go on from 21 in the next table, with 29 and 30 for codes found in
// neither, so a reason names one group of failures.
constexpr RegistRow kRegistRows[] = {
    {510, 112, 1, Inserts::file},          {513, 112, 1, Inserts::file},
    {514, 112, 1, Inserts::file},          {10003, 112, 1, Inserts::file},
    {10006, 112, 1, Inserts::file},        {10007, 112, 1, Inserts::file},
    {511, 111, 2, Inserts::file},          {10004, 111, 2, Inserts::file},
    {512, 227, 3, Inserts::file},          {10005, 227, 3, Inserts::file},
    {515, 225, 4, Inserts::file},          {10008, 225, 4, Inserts::file},
    {516, 224, 5, Inserts::fileAndSecond}, {10009, 224, 5, Inserts::fileAndSecond},
    {517, 223, 6, Inserts::file},          {10010, 223, 6, Inserts::file},
    {520, 105, 7, Inserts::none},          {10011, 105, 7, Inserts::none},
    {530, 849, 9, Inserts::file},          {531, 849, 9, Inserts::file},
    {540, 850, 11, Inserts::file},         {541, 851, 12, Inserts::file},
    {542, 852, 13, Inserts::file},         {10023, 852, 13, Inserts::file},
    {543, 847, 14, Inserts::file},         {544, 853, 15, Inserts::file},
    {551, 855, 17, Inserts::file},         {10140, 865, 19, Inserts::file},
    {10141, 866, 20, Inserts::file},
};
// Looked up by the status's error code, not its return code, so the small numbers here cannot
// clash with the table above.
constexpr RegistRow kDefinitionRows[] = {
    {1, 856, 21, Inserts::file},        {2, 857, 22, Inserts::fileAndLine},
    {3, 858, 23, Inserts::fileAndLine}, {4, 858, 23, Inserts::fileAndLine},
    {5, 858, 23, Inserts::fileAndLine}, {6, 859, 24, Inserts::fileAndLine},
    {7, 860, 25, Inserts::fileAndLine}, {8, 861, 26, Inserts::fileAndLine},
    {9, 862, 27, Inserts::fileAndLine}, {10, 863, 28, Inserts::fileAndLine},
};

// Taking the array by reference keeps its length, so a table can grow without a count to maintain.
// Null means that the code has no row.
template <size_t N>
const RegistRow* findRow(const RegistRow (&rows)[N], uint32_t code) {
    for (const RegistRow& row : rows)
        if (row.code == code) return &row;
    return nullptr;
}

void setError(int32_t message, uint32_t function, uint64_t reason, TvxError& error) {
    TvxErrorSetTvxError(message, tvxThescProbe(function), reason, &error.ivErrorInfo);
}

// The entry has to exist before the insert is added, as the insert goes to the current entry.
void setError(int32_t message, uint32_t function, uint64_t reason, const char* insert, TvxError& error) {
    setError(message, function, reason, error);
    TvxErrorAddMsgString(insert, &error.ivErrorInfo);
}

// Judges the current entry alone by the lowest bit of its kind: clear is an error, set is not.
// Informational messages therefore do not make the run fail.
bool holdsError(const TvxError& error) { return (error.currentEntry().kind & 1) == 0; }

// A name that fills the whole field has no terminating zero, so the search for the end is bounded
// by the field's size.
std::string fileField(const char (&field)[HVK_CNET_FNAME_FIELD]) {
    return std::string(field, strnlen(field, sizeof field));
}

void traceText(uint32_t function, uint32_t point, const std::string& text) {
    if (hostTraceMask() != 0)
        hostTraceData(tvxThescProbe(function), point, 1, text.size(), text.data(), 0, nullptr);
}

void traceBuildStamp() {
    std::string date, time, label, level;
    TvxUtilities::getQRNSValues(date, time, label, level);
    traceText(kMainFlow, 1, date + " " + time + " " + label + " " + level);
}

}  // namespace

// codePage is written only when the ccsid is found: 1208 gives 34 and the result 0, while 437 has
// no row and gives 145 with the number as insert.
uint32_t getDictionaryCodePage(int32_t ccsid, uint8_t& codePage, TvxError& error) {
    uint32_t result = 1;
    TvxFunctionTrace trace(tvxThescProbe(kCodePage), result);
    for (const CodePageRow& row : kCodePages) {
        if (row.ccsid != ccsid) continue;
        codePage = row.codePage;
        return result = 0;
    }
    setError(145, kCodePage, 1, error);
    TvxErrorAddMsgLong(ccsid, &error.ivErrorInfo);
    return result;
}

// Splits the name at its last "/" and last ".". "/data/words.def" gives the directory "/data/",
// with its slash, and the name "words"; "words.def" gives "." and "words". The caller's buffers
// need room for 260 bytes of directory and 256 of name. They are filled as the parts become known,
// so after a failure they may be partly set.
uint32_t checkDefinitionFile(const char* pFileName, char* pDirectory, char* pName, TvxError& error) {
    uint32_t result = 1;
    TvxFunctionTrace trace(tvxThescProbe(kCheckFile), result);
    if (pFileName == NULL) zol__assert("(pFileName != NULL)", __FILE__, __LINE__);
    const std::string name(pFileName);
    if (name.size() >= kMaxName) {
        setError(844, kCheckFile, 1, pFileName, error);
        return result;
    }
    const size_t slash = name.rfind('/');
    const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string directory = slash == std::string::npos ? "." : name.substr(0, fileStart);
    if (directory.size() >= kMaxName) {
        setError(844, kCheckFile, 2, directory.c_str(), error);
        return result;
    }
    std::memcpy(pDirectory, directory.c_str(), directory.size() + 1);
    // A name that ends in "/" names a directory and leaves nothing to compile. An empty file name
    // ends here too.
    if (fileStart == name.size()) {
        setError(845, kCheckFile, 2, error);
        return result;
    }
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a directory: "/a.b/words" keeps the name "words".
    // Only the last extension goes, so "w.v2.def" gives "w.v2", while ".def" gives an empty name
    // and fails below.
    const size_t baseEnd = dot == std::string::npos || dot < fileStart ? name.size() : dot;
    const std::string base = name.substr(fileStart, baseEnd - fileStart);
    if (base.size() >= kMaxBaseName) {
        setError(846, kCheckFile, 3, base.c_str(), error);
        return result;
    }
    std::memcpy(pName, base.c_str(), base.size() + 1);
    if (base.empty()) {
        setError(845, kCheckFile, 4, error);
        return result;
    }
    // Tested last and with the full name including its extension, so errors in the form of the
    // name are reported before a missing file.
    if (!ZolClFilenameABase(pFileName).isExistent()) {
        setError(847, kCheckFile, 5, pFileName, error);
        return result;
    }
    return result = 0;
}

void setRegistError(const HvkCNETStatus& status, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxThescProbe(kRegistError), result);
    const uint32_t code = static_cast<uint32_t>(status.retcode);
    const RegistRow* row = nullptr;
    uint64_t unknownReason = 30;
    if (code == HVK_CNET_RC_DEFINITION) {
        row = findRow(kDefinitionRows, static_cast<uint32_t>(status.errcode));
        unknownReason = 29;
    } else {
        row = findRow(kRegistRows, code);
    }
    // The insert is the return code even when it was the error code that had no row; the error
    // code itself goes to the trace.
    if (row == nullptr) {
        setError(864, kRegistError, unknownReason, std::to_string(code).c_str(), error);
        traceRegistStatus(status);
        return;
    }
    setError(row->message, kRegistError, row->reason, error);
    // The order of the inserts is fixed: the file name first, then the second file or the line.
    if (row->inserts == Inserts::none) return;
    TvxErrorAddMsgString(fileField(status.errfname1).c_str(), &error.ivErrorInfo);
    if (row->inserts == Inserts::fileAndSecond)
        TvxErrorAddMsgString(fileField(status.errfname2).c_str(), &error.ivErrorInfo);
    if (row->inserts == Inserts::fileAndLine)
        TvxErrorAddMsgString(std::to_string(status.errline).c_str(), &error.ivErrorInfo);
}

void traceRegistStatus(const HvkCNETStatus& status) {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxThescProbe(kTraceStatus), result);
    // Leaves before the names are copied when no trace is active.
    if (hostTraceMask() == 0) return;
    const uint64_t probe = tvxThescProbe(kTraceStatus);
    hostTraceData(probe, 1, 2, sizeof status.retcode, &status.retcode, sizeof status.errcode,
                  &status.errcode);
    // The line is traced only when the engine has set one; 0 stands for none.
    if (status.errline != 0) hostTraceData(probe, 2, 1, sizeof status.errline, &status.errline, 0, nullptr);
    const std::string first = fileField(status.errfname1);
    const std::string second = fileField(status.errfname2);
    hostTraceData(probe, 3, 2, first.size(), first.data(), second.size(), second.data());
}

int tvxThescExitStatus(const TvxError& error) {
    if (!holdsError(error)) return 0;
    // A process exit status may keep only its low eight bits, so they are taken here: 847 gives
    // 79. An error code that is a multiple of 256, such as 768, would read as success and gives
    // 255 instead.
    const int low = error.currentEntry().errorCode & 0xFF;
    return low == 0 ? 255 : low;
}

namespace {

// Steps 3 to 16 of a run; returns when a step stops it.
void compile(const TvxConsoleUI& ui, TvxRegistFunction regist, bool& quiet, char* message, TvxError& error) {
    // The help messages stay in error for the caller to print.
    if (ui.handleHelp(error) != TVX_CONUI_NO_HELP) return;
    if (ui.hasArgSwitch("-copyright")) return;
    // Set after the two checks above, so with "-h -quiet" quiet is still false and the help is
    // printed.
    quiet = ui.hasArgSwitch("-quiet");
    // Recorded first because the printer puts out the oldest entry first: this message then heads
    // the later ones.
    if (!quiet) TvxErrorSetTvxInformational(832, tvxThescProbe(kMainFlow), 1, &error.ivErrorInfo);

    const char* fileName = nullptr;
    if (ui.hasArgString("-f", 0, false, "", fileName, error) != TVX_CONUI_FOUND) return;
    int32_t ccsid = 0;
    // The switch is required, so 850 never reaches the code page lookup as a default: a missing or
    // non-numeric value ends the run here.
    if (ui.hasArgNumval("-ccsid", 0, false, 850, ccsid, error) != TVX_CONUI_FOUND) return;
    uint8_t codePage = 0;
    if (getDictionaryCodePage(ccsid, codePage, error) != 0) return;
    // "-quiet" wins over "-v".
    const bool verbose = !quiet && ui.hasArgSwitch("-v");

    const char* target = nullptr;
    // The long form is looked at only when "-t" has no value. Null then means that the definition
    // file's own directory is the target.
    if (ui.hasArgString("-t", 0, true, "", target, error) != TVX_CONUI_FOUND &&
        ui.hasArgString("-targetDirectory", 0, true, "", target, error) != TVX_CONUI_FOUND)
        target = nullptr;

    char directory[TVX_THESC_NAME_BUFFER] = {0};
    char name[TVX_THESC_NAME_BUFFER] = {0};
    // Needed even when a target is given, because it also yields the dictionary's name and tests
    // that the file exists.
    if (checkDefinitionFile(fileName, directory, name, error) != 0) return;
    if (target != nullptr) {
        const size_t length = std::strlen(target);
        if (length >= kMaxName) {
            setError(844, kMainFlow, 2, target, error);
            return;
        }
        // Replaces the definition file's directory by the target exactly as given; whether it
        // exists is not tested here.
        std::memcpy(directory, target, length + 1);
    }

    HvkCNETRegistParams params;
    std::memset(&params, 0, sizeof params);
    params.kind = 2;
    // Points into the parser, which the caller keeps alive until the engine has returned.
    params.path = fileName;
    HvkCNETCodePage page;
    std::memset(&page, 0, sizeof page);
    page.codePage = codePage;
    HvkCNETOptions options;
    std::memset(&options, 0, sizeof options);
    options.flags =
        verbose ? HVK_CNET_OPT_REPLACE | HVK_CNET_OPT_PROGRESS | HVK_CNET_OPT_WARNINGS : HVK_CNET_OPT_REPLACE;
    HvkCNETStatus status;
    std::memset(&status, 0, sizeof status);

    if (verbose) {
        TvxErrorSetTvxInformational(831, tvxThescProbe(kMainFlow), 3, &error.ivErrorInfo);
        TvxErrorAddMsgString(name, &error.ivErrorInfo);
        TvxErrorAddMsgString(directory, &error.ivErrorInfo);
        TvxErrorAddMsgLong(ccsid, &error.ivErrorInfo);
        // Printed before the engine runs, as it announces the work. The buffer and the error
        // object are cleared afterwards, so the final print shows the outcome alone and does not
        // repeat these messages.
        ui.printCatalogMessage(error, kMessageBuffer, message);
        std::memset(message, 0, kMessageBuffer);
        error.reset();
    }

    regist(name, directory, &params, &page, &options, nullptr, &status);

    // The outcome is taken from the status record, not from the call.
    if (status.retcode == 0) {
        if (!quiet) TvxErrorSetTvxInformational(1, tvxThescProbe(kMainFlow), 5, &error.ivErrorInfo);
        return;
    }
    setRegistError(status, error);
    traceText(kMainFlow, 2, name);
    traceText(kMainFlow, 3, directory);
}

}  // namespace

int tvxThesaurusCompile(int argc, const char* const* argv, TvxRegistFunction regist) {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxThescProbe(kMainFlow), result);
    char message[kMessageBuffer] = {0};
    TvxError error;
    // Done before the parser runs, so the trace begins with the build stamp and the callback is
    // registered by the time the engine is called.
    if (hostTraceMask() != 0) {
        traceBuildStamp();
        engineRegisterTraceCallback();
    }
    bool quiet = false;
    int exitStatus = 0;
    {
        TvxConsoleUI ui(argc, argv);
        compile(ui, regist, quiet, message, error);
        if (ui.hasArgSwitch("-copyright")) {
            // displayCopyright lets exceptions through, so they are stopped here and the exit
            // status still comes from error.
            try {
                ui.displayCopyright();
            } catch (...) {
                // The level display is silent on failure.
            }
        } else if (!quiet || holdsError(error)) {
            // "-quiet" holds back informational messages only; an error is printed in any case.
            ui.printCatalogMessage(error, kMessageBuffer, message);
        }
        // Has to be read before the reset below clears the entry it is taken from.
        exitStatus = tvxThescExitStatus(error);
    }
    error.reset();
    result = static_cast<uint32_t>(exitStatus);
    return exitStatus;
}
