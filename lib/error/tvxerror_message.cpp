// Message texts of an error record and its SQLSTATE.
//
// Every walk fetches one text per entry from the message file (the entry's
// error code is the message number, its inserts fill the placeholders) and
// appends it to the caller's buffer, cut to the space left. The buffer's
// last byte is always zero; the result is the bytes placed, or the whole
// buffer size when the texts filled it.
#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "tvxerror_entry.h"

using namespace tvxerr;

namespace {

constexpr uint32_t kAppData = 9339413;
constexpr uint32_t kMessageWork = 2048;
constexpr size_t kUtf8Block = 6144;

// The entry's text from the message file into work (zero-terminated).
int32_t fetchText(const char* file, const TvxErrorEntry& e, char* work, uint32_t workSize, int32_t codePage) {
    int32_t lengths[TVX_ERROR_INSERTS] = {};
    const char* texts[TVX_ERROR_INSERTS] = {};
    for (int i = 0; i < e.insertCount && i < TVX_ERROR_INSERTS; ++i) {
        texts[i] = e.insertTexts[i];
        lengths[i] = static_cast<int32_t>(e.insertLengths[i]);
    }
    work[0] = '\0';
    return hostGetMessage(file, e.errorCode, texts, lengths, work, workSize, codePage);
}

// The caller's buffer with the space left in it.
class Output {
public:
    Output(char* buffer, uint32_t size) : ivBuffer(buffer), ivSize(size), ivLeft(size) {}
    bool full() const { return ivLeft == 0; }
    void append(const char* text, size_t length) {
        const size_t n = length < ivLeft ? length : ivLeft;
        std::memcpy(ivBuffer + (ivSize - ivLeft), text, n);
        ivLeft -= static_cast<uint32_t>(n);
    }
    void lineFeed() {
        if (ivLeft >= 2) append("\n", 1);
    }
    uint32_t finish() {
        if (ivLeft > 0) ivBuffer[ivSize - ivLeft] = '\0';
        ivBuffer[ivSize - 1] = '\0';
        return ivSize - ivLeft;
    }

private:
    char* ivBuffer;
    uint32_t ivSize;
    uint32_t ivLeft;
};

// One entry's text in UTF-8: the file's bytes converted from the process's
// code page into the work block. Returns the converted length.
size_t utf8Text(const char* file, const TvxErrorEntry& e, char* block) {
    char work[kMessageWork];
    const int32_t rc = fetchText(file, e, work, sizeof work, HOST_MSG_NO_CONVERSION);
    int32_t processCp = 0;
    if ((rc == 0 || rc > 0 || rc == HOST_RC_MSG_TRUNCATED) && hostGetCodePage(&processCp, nullptr) == 0) {
        size_t left = kUtf8Block - 1;
        const size_t length = rc > 0 ? static_cast<size_t>(rc) : strnlen(work, sizeof work);
        const int32_t crc =
            hostGetCodePageConvert(static_cast<uint32_t>(processCp), 1208, work, length, block, &left, 0);
        if (crc == 0 || crc == HOST_RC_CP_SUBSTITUTED || crc == HOST_RC_CP_OVERFLOW) {
            block[kUtf8Block - 1 - left] = '\0';
            return kUtf8Block - 1 - left;
        }
        return 0;
    }
    // A text the host could not deliver (its own ASCII notice) is shown as it is.
    const size_t n = strnlen(work, sizeof work);
    std::memcpy(block, work, n);
    block[n] = '\0';
    return n;
}

// Walks the entries from `first` towards `last` (step +1 or -1).
uint32_t walk(const char* file, const TvxErrorInfo& rec, uint32_t bufferSize, char* buffer, bool oldestFirst,
              int32_t codePage, bool lineFeeds, bool utf8) {
    if (buffer == nullptr || bufferSize == 0) return 0;
    hostInitAppData(kAppData);
    char* block = nullptr;
    if (utf8) {
        block = static_cast<char*>(hostGetMemoryBlock(kUtf8Block, "tvxerror", 1538));
        if (block == nullptr) return 0;
    }
    Output out(buffer, bufferSize);
    const int last = rec.current < TVX_ERROR_HISTORY ? rec.current : TVX_ERROR_HISTORY - 1;
    for (int k = 0; k <= last; ++k) {
        if (out.full()) break;
        const TvxErrorEntry& e = rec.entries[oldestFirst ? k : last - k];
        if (utf8) {
            const size_t n = utf8Text(file, e, block);
            out.append(block, n);
        } else {
            char work[kMessageWork];
            fetchText(file, e, work, sizeof work, codePage);
            out.append(work, strnlen(work, sizeof work));
        }
        if (lineFeeds && k < last) out.lineFeed();
    }
    hostMemFree(block);
    return out.finish();
}

}  // namespace

extern "C" {

uint32_t TvxErrorGenerateMessage(const char* messageFile, const TvxErrorInfo* rec, uint32_t bufferSize,
                                 char* buffer, bool oldestFirst) {
    if (rec == nullptr) return 0;
    return walk(messageFile, *rec, bufferSize, buffer, oldestFirst, HOST_MSG_PROCESS_CODEPAGE, true,
                TvxError::cvGenerateMessageInUTF8);
}

uint32_t TvxErrorGenerateMessageNoConv(const char* messageFile, const TvxErrorInfo* rec, uint32_t bufferSize,
                                       char* buffer) {
    if (rec == nullptr) return 0;
    return walk(messageFile, *rec, bufferSize, buffer, false, HOST_MSG_NO_CONVERSION, false, false);
}

uint32_t TvxErrorGenerateMessageWithCodepage(const char* messageFile, const TvxErrorInfo* rec,
                                             int32_t codePage, uint32_t bufferSize, char* buffer) {
    if (rec == nullptr) return 0;
    return walk(messageFile, *rec, bufferSize, buffer, false, codePage, false, false);
}

char* TvxErrorMapToSQLSTATE(const TvxErrorInfo* rec, char* buffer, uint32_t bufferSize) {
    if (buffer == nullptr || bufferSize == 0) return buffer;
    char state[16];
    const TvxErrorEntry* e = rec ? &currentEntry(*rec) : nullptr;
    const uint32_t code = e ? static_cast<uint32_t>(e->errorCode) : 0;
    if (e == nullptr || e->kind == TVX_ERROR_NONE)
        std::snprintf(state, sizeof state, "00000");
    else if (!isError(e->kind))
        std::snprintf(state, sizeof state, "01H%02u", code < 100 ? code : 0u);
    else
        std::snprintf(state, sizeof state, "%05u", 38600u + (code < 400 ? code : 0u));
    std::snprintf(buffer, bufferSize, "%s", state);
    buffer[bufferSize - 1] = '\0';
    return buffer;
}

}  // extern "C"
