// TvxErrorTrace: the current entry as trace points of the function that set
// it (when the host's trace mask is on) and, on request, as one record group
// of the diagnostic log at level 2.
#include <cstring>

#include "host/host.h"
#include "tvxerror_entry.h"

using namespace tvxerr;

namespace {

// Sends one error entry to two host outputs, a trace and a diagnostic log. The entry point picks
// the record's current entry, hands it to either path, both or neither, and returns 0 in each
// case. Both paths send the general data first and then choose further data by the entry's kind,
// so a new kind needs a case in both switches for its own data to show up in both. The entry is
// only read, never changed.
constexpr uint32_t kAppData = 9339413;
constexpr uint32_t kLogLevel = 2;

// Holds probe and point, so that a call names only byte lengths and addresses. The lengths must
// match the fields behind the addresses, as in the 2-byte return code and the 6-byte state of a
// diagnostic record.
struct Tracer {
    uint64_t probe;
    uint32_t point;
    void one(size_t length, const void* data) const {
        hostTraceData(probe, point, 1, length, data, 0, nullptr);
    }
    void two(size_t l1, const void* d1, size_t l2, const void* d2) const {
        hostTraceData(probe, point, 2, l1, d1, l2, d2);
    }
};

void traceEntry(const TvxErrorEntry& e) {
    const Tracer t{e.functionId, static_cast<uint32_t>(e.reason)};
    t.two(4, &e.kind, 4, &e.errorCode);
    t.one(4, &e.insertCount);
    // The second bound keeps the index below TVX_ERROR_INSERTS whatever insertCount says. The
    // count itself has just been traced as it stands.
    for (int i = 0; i < e.insertCount && i < TVX_ERROR_INSERTS; ++i)
        t.one(static_cast<size_t>(e.insertLengths[i]), e.insertTexts[i]);
    t.one(4, &e.traceCount);
    for (const TvxErrorTraceNode* n = e.traceFirst; n != nullptr; n = n->next)
        t.one(std::strlen(n->text), n->text);
    switch (e.kind) {
        case TVX_ERROR_XDQ: {
            int32_t number = 0;
            // The first record lies inside the entry and the others follow through next, so an XDQ
            // entry traces at least one. Each record gives three points: two records make six,
            // with the numbers 0 and 1.
            for (const TvxErrorDiagRecord* d = &e.diag; d != nullptr; d = d->next, ++number) {
                t.one(4, &number);
                t.two(2, &d->returnCode, 6, d->sqlState);
                t.two(4, &d->nativeError, static_cast<size_t>(d->textLength), d->messageText);
            }
            break;
        }
        case TVX_ERROR_PX5:
            t.two(4, &e.px5.returnCode, 4, &e.px5.reasonCode);
            t.two(4, &e.px5.engineCode, 4, &e.px5.action);
            // Both strings are optional. strlen needs a real pointer, so a null one gives no trace
            // point.
            if (e.px5.context) t.one(std::strlen(e.px5.context), e.px5.context);
            if (e.px5.origin) t.one(std::strlen(e.px5.origin), e.px5.origin);
            break;
        case TVX_ERROR_HVK:
            t.two(4, &e.hvkStatus.retcode, 4, &e.hvkStatus.errcode);
            break;
        case TVX_ERROR_CNET:
            t.two(4, &e.cnetStatus.retcode, 4, &e.cnetStatus.errcode);
            break;
        case TVX_ERROR_SYSTEM:
            t.two(4, &e.system.code, 4, &e.system.errNumber);
            break;
        case TVX_ERROR_LOCKMGR:
            t.two(4, &e.lockError.reasonCode, 4, &e.lockError.systemCode);
            break;
        default:
            break;
    }
}

struct LogItem {
    const char* label;
    uint32_t type;
    size_t length;
    const void* data;
};

// The message text is built first because the second pair needs its length. The pairs hold
// pointers into the entry and the local buffer, not copies.
void logEntry(const TvxErrorEntry& e) {
    hostInitAppData(kAppData);
    char message[1024];
    std::memset(message, 0, sizeof message);
    // The inserts go to the message call as parallel arrays with 32-bit lengths. Places beyond
    // insertCount stay null with length 0.
    int32_t lengths[TVX_ERROR_INSERTS] = {};
    const char* texts[TVX_ERROR_INSERTS] = {};
    for (int i = 0; i < e.insertCount && i < TVX_ERROR_INSERTS; ++i) {
        texts[i] = e.insertTexts[i];
        lengths[i] = static_cast<int32_t>(e.insertLengths[i]);
    }
    hostGetMessage("tvxadm.mo", e.errorCode, texts, lengths, message, sizeof message,
                   HOST_MSG_PROCESS_CODEPAGE);
    // Ends the text whatever the call left in the last byte, so the strlen below yields 1023 at
    // most. If nothing was written, the zeroed buffer gives an empty message.
    message[sizeof message - 1] = '\0';

    HostKernelBlock* kernel = hostKernelBlock();
    // The outcome in sqlca is not looked at: the entry is logged whether or not the configuration
    // could be had.
    if (kernel != nullptr && kernel->instanceConfigState != 1) {
        HostSqlca sqlca;
        hostSqlcaInit(&sqlca);
        hostGetInstanceConfig(0, nullptr, &sqlca);
    }

    // Two fixed pairs, then up to two pairs of the source's data.
    LogItem items[4] = {
        {"TVX reason ", HOST_LOG_NUMBER, 4, &e.errorCode},
        {"Message ", HOST_LOG_TEXT, std::strlen(message), message},
        {nullptr, 0, 0, nullptr},
        {nullptr, 0, 0, nullptr},
    };
    const char* label = nullptr;
    switch (e.kind) {
        case TVX_ERROR_XDQ:
            label = "XDQ data ";
            items[2] = {label, HOST_LOG_TEXT, std::strlen(e.diag.sqlState), e.diag.sqlState};
            // The bound stops the count at the end of the array, even for a text that fills it
            // without a final NUL.
            items[3] = {label, HOST_LOG_TEXT, strnlen(e.diag.messageText, sizeof e.diag.messageText),
                        e.diag.messageText};
            break;
        case TVX_ERROR_PX5:
            label = "PX5 data ";
            items[2] = {label, HOST_LOG_NUMBER, 4, &e.px5.returnCode};
            items[3] = {label, HOST_LOG_NUMBER, 4, &e.px5.reasonCode};
            break;
        case TVX_ERROR_HVK:
            label = "HVK data ";
            items[2] = {label, HOST_LOG_NUMBER, 4, &e.hvkStatus.retcode};
            items[3] = {label, HOST_LOG_NUMBER, 4, &e.hvkStatus.errcode};
            break;
        case TVX_ERROR_CNET:
            label = "CNET data ";
            items[2] = {label, HOST_LOG_NUMBER, 4, &e.cnetStatus.retcode};
            items[3] = {label, HOST_LOG_NUMBER, 4, &e.cnetStatus.errcode};
            break;
        case TVX_ERROR_LOCKMGR:
            label = "Lock-Mgr data ";
            items[2] = {label, HOST_LOG_NUMBER, 4, &e.lockError.reasonCode};
            items[3] = {label, HOST_LOG_NUMBER, 4, &e.lockError.systemCode};
            break;
        default:
            break;
    }
    // A label means that the kind has data of its own. Each pair is two log items, a label and a
    // value: a PX5 entry logs 4 pairs as 8 items, a system entry, which has no case above, 2 pairs
    // as 4.
    const uint32_t pairs = label ? 4 : 2;
    // The log reads only itemCount items: unused trailing pairs are not looked at.
    hostLogError(1, static_cast<uint32_t>(e.functionId), 0, static_cast<uint32_t>(e.reason), kLogLevel,
                 2 * pairs, HOST_LOG_LABEL, std::strlen(items[0].label), items[0].label, items[0].type,
                 items[0].length, items[0].data, HOST_LOG_LABEL, std::strlen(items[1].label), items[1].label,
                 items[1].type, items[1].length, items[1].data, HOST_LOG_LABEL,
                 label ? std::strlen(label) : size_t{0}, static_cast<const void*>(items[2].label),
                 items[2].type, items[2].length, items[2].data, HOST_LOG_LABEL,
                 label ? std::strlen(label) : size_t{0}, static_cast<const void*>(items[3].label),
                 items[3].type, items[3].length, items[3].data);
}

}  // namespace

extern "C" uint32_t TvxErrorTrace(const TvxErrorInfo* rec, bool log) {
    if (rec == nullptr) return 0;
    const TvxErrorEntry& e = currentEntry(*rec);
    // A zero mask skips the walk over inserts, nodes and records. The log does not depend on the
    // mask.
    if (hostTraceMask() != 0) traceEntry(e);
    if (log) logEntry(e);
    return 0;
}
