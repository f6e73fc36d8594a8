/* The order-string rewrite of an expansion. */
#include <stdlib.h>
#include <string.h>

#include "cnet_expand.h"

namespace {

// Both digit sets are consecutive from digit0 (0x30 to 0x39, 0xF0 to 0xF9); isDigit and number
// rely on that.
constexpr CnetOrderSyntax kAscii{0x20, 0x30, '(', '+', ')'};
constexpr CnetOrderSyntax kEbcdic{0x40, 0xF0, 0x4D, 0x4E, 0x5D};

bool isEbcdic(uint8_t cp) { return (cp >= 10 && cp <= 15) || (cp >= 25 && cp <= 33); }

// A growing output text.
class Out {
public:
    ~Out() { free(buf_); }
    // Makes room for more bytes plus the terminator that release() writes. The add methods don't
    // check, so a reserve covering their bytes must come first. The first reserve(10, 512) grows
    // the buffer from 0 to 512. On failure the old buffer stays valid and the destructor frees it.
    bool reserve(size_t more, size_t atLeast) {
        if (len_ + more + 1 <= cap_) return true;
        size_t grow = more + 1 > atLeast ? more + 1 : atLeast;
        void* bigger = realloc(buf_, cap_ + grow);
        if (bigger == nullptr) return false;
        buf_ = static_cast<char*>(bigger);
        cap_ += grow;
        return true;
    }
    void add(const char* p, size_t n) {
        memcpy(buf_ + len_, p, n);
        len_ += n;
    }
    void add(char c) { buf_[len_++] = c; }
    // Passes the buffer to the caller, who frees it; at least one reserve must have succeeded
    // before.
    char* release() {
        buf_[len_] = '\0';
        char* p = buf_;
        buf_ = nullptr;
        return p;
    }

private:
    char* buf_ = nullptr;
    size_t cap_ = 0;
    size_t len_ = 0;
};

bool isDigit(const CnetOrderSyntax* s, uint8_t c) { return c >= s->digit0 && c <= s->digit0 + 9; }

bool separates(const CnetOrderSyntax* s, uint8_t c) { return c <= s->separator && c != 14 && c != 15; }

// The decimal digits of v in the syntax's digits, into out; their count.
size_t number(const CnetOrderSyntax* s, int64_t v, char* out) {
    // v must not be negative; the largest value has 19 digits. They come out lowest first, so 305
    // is stored as 5, 0, 3 and then reversed. The do loop makes 0 yield one digit.
    char tmp[24];
    size_t n = 0;
    do {
        tmp[n++] = static_cast<char>(s->digit0 + v % 10);
        v /= 10;
    } while (v > 0);
    for (size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}

// The group text of operand number N (1-based) with span sp.
size_t groupText(const CnetOrderSyntax* s, int64_t N, const CnetSpan& sp, char* out) {
    // The span is zero-based and excludes its end: N = 2 with first 5 and end 7 gives "( 2 + 6 + 7
    // )". An empty span leaves the bare number.
    size_t n = 0;
    if (sp.end <= sp.first) return number(s, N, out);
    const char blank = static_cast<char>(s->separator);
    out[n++] = static_cast<char>(s->open);
    out[n++] = blank;
    n += number(s, N, out + n);
    out[n++] = blank;
    for (int64_t k = int64_t{sp.first} + 1; k <= sp.end; ++k) {
        out[n++] = static_cast<char>(s->plus);
        out[n++] = blank;
        n += number(s, k, out + n);
        out[n++] = blank;
    }
    out[n++] = static_cast<char>(s->close);
    return n;
}

}  // namespace

const CnetOrderSyntax* cnet_OrderSyntaxOf(uint8_t cp) { return isEbcdic(cp) ? &kEbcdic : &kAscii; }

// Replaces the number that starts a word and copies everything else byte for byte. With n = 2, an
// empty span for 1 and {2, 4} for 2, "1 & 2" becomes "1 & ( 2 + 3 + 4 )". On failure *out stays
// null.
void cnet_RewriteOrder(const CnetOrderSyntax* syn, const char* order, int32_t n, const CnetSpan* spans,
                       int32_t errBase, char** out, HvkCNETStatus* st) {
    *out = nullptr;
    const auto* p = reinterpret_cast<const uint8_t*>(order);
    const size_t len = strlen(order);
    Out text;
    size_t copied = 0;  // order[0, copied) is in text
    for (size_t i = 0; i < len;) {
        if (separates(syn, p[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < len && !separates(syn, p[end])) ++end;
        if (isDigit(syn, p[i])) {
            // Accumulation stops once N exceeds INT32_MAX, so a long digit run can't overflow and
            // still fails the range check below.
            size_t d = i;
            int64_t N = 0;
            while (d < end && isDigit(syn, p[d]) && N <= INT32_MAX) N = N * 10 + (p[d++] - syn->digit0);
            if (N - 1 < 0 || N - 1 >= n) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4619 + errBase);
            const CnetSpan& sp = spans[N - 1];
            if (!text.reserve(i - copied, 512)) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4618 + errBase);
            text.add(order + copied, i - copied);
            // Room for "( N " and "+ k " per related operand and ")".
            const size_t room = 4 + 24 + static_cast<size_t>(sp.end - sp.first) * 26;
            if (!text.reserve(room, 256)) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4620);
            char* group = static_cast<char*>(malloc(room));
            if (group == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4620);
            const size_t g = groupText(syn, N, sp, group);
            text.add(group, g);
            free(group);
            // Copying resumes after the digits, not at the word's end, so characters attached to
            // the number are kept.
            copied = d;
        }
        i = end;
    }
    // Runs for an empty order too, which gives release() a buffer to terminate.
    if (!text.reserve(len - copied, 512)) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4618 + errBase);
    text.add(order + copied, len - copied);
    *out = text.release();
}
