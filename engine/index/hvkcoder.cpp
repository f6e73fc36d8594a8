/* Posting entry coders; the format is described in hvkcoder.h. */
#include "hvkcoder.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

// Size of the block the constructor allocates, and the least that ownBytes() allocates, so a list
// that stops being borrowed has room to be appended to.
constexpr int32_t kInitialBlock = 8160;
// Least amount by which grow() enlarges a block, so many short appends don't each cost a realloc.
constexpr int32_t kGrowStep = 4096;
// The scratch arrays of combine() are sized in multiples of this.
constexpr uint32_t kCombineStep = 30;

/* realloc that leaves the old block in place when it fails */
template <class T>
T* regrow(T* p, size_t n, int32_t ec) {
    // An n of 0 asks for one byte: realloc with size 0 may free the block and return null, which
    // would be taken here for a failure.
    void* q = realloc(p, n * sizeof(T) > 0 ? n * sizeof(T) : 1);
    if (q == nullptr) hvk_Throw(HVK_RC_MEMORY, ec);
    return static_cast<T*>(q);
}

}  // namespace

// Reverses the four bytes whatever the byte order of the host: 0x11223344 becomes 0x44332211.
uint32_t toBigEndian32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

// Swaps the low 16 bits and sign-extends the result, so a result with its top bit set comes back
// negative: 0x0080 gives 0x8000, returned as -32768.
int32_t toBigEndian16(int32_t v) {
    uint16_t u = (uint16_t)v;
    return (int16_t)(uint16_t)((u >> 8) | (u << 8));
}

// Number of bytes before the byte that carries the low four bits of the gap. A gap of 1 to 15
// needs none, because its nibble is non-zero and so can't be mistaken for a prefix. Must agree
// with what hvk_PutHeader() writes and hvk_GetHeader() recognises.
int hvk_GapPrefixSize(uint32_t s) {
    if (s == 0) return 4;
    if (s < 16) return 0;
    if (s < 256) return 1;
    if (s < 4096) return 2;
    if (s < 65536) return 3;
    return 6;
}

// Number of bytes after the nibble byte. Lengths up to 15 sit in its low nibble; from 16 on the
// nibble is 0 and the length follows, from 4096 on behind one more zero byte that marks the wider
// forms.
static int lenSuffixSize(uint32_t c) {
    if (c < 16) return 0;
    if (c < 256) return 1;
    if (c < 4096) return 2;
    if (c < 65536) return 3;
    return 5;
}

int hvk_HeaderSize(uint32_t gap, uint32_t len) { return hvk_GapPrefixSize(gap) + 1 + lenSuffixSize(len); }

// Writes the header for gap s and length c and returns the byte after it. The caller must have
// hvk_HeaderSize(s, c) bytes free at p. Example: gap 300 and length 20 give 00 12 C0 14, that is a
// zero marker, 300 >> 4, the low gap nibble 12 with an empty length nibble, and the length.
uint8_t* hvk_PutHeader(uint8_t* p, uint32_t s, uint32_t c) {
    // A gap of 0 repeats the document before it. Four zero bytes mark it, and the nibble byte that
    // follows has a zero high nibble, which is how the decoder tells it from the six-byte prefix.
    if (s == 0) {
        memset(p, 0, 4);
        p += 4;
    } else if (s < 16) {
    } else if (s < 256) {
        *p++ = (uint8_t)(s >> 4);
    } else if (s < 4096) {
        *p++ = 0;
        *p++ = (uint8_t)(s >> 4);
    } else if (s < 65536) {
        *p++ = 0;
        *p++ = (uint8_t)(s >> 12);
        *p++ = (uint8_t)(s >> 4);
    } else {
        *p++ = 0;
        *p++ = 0;
        *p++ = (uint8_t)(s >> 28);
        *p++ = (uint8_t)(s >> 20);
        *p++ = (uint8_t)(s >> 12);
        *p++ = (uint8_t)(s >> 4);
    }
    // The low four gap bits share this byte with the length; a zero low nibble announces a length
    // suffix.
    uint8_t x = (uint8_t)((s & 15) << 4);
    if (c < 16) {
        *p++ = (uint8_t)(x | c);
    } else if (c < 256) {
        *p++ = x;
        *p++ = (uint8_t)c;
    } else if (c < 4096) {
        *p++ = x;
        *p++ = (uint8_t)(c >> 8);
        *p++ = (uint8_t)c;
    } else if (c < 65536) {
        *p++ = x;
        *p++ = 0;
        *p++ = (uint8_t)(c >> 8);
        *p++ = (uint8_t)c;
    } else {
        *p++ = x;
        *p++ = 0;
        *p++ = (uint8_t)(c >> 24);
        *p++ = (uint8_t)(c >> 16);
        *p++ = (uint8_t)(c >> 8);
        *p++ = (uint8_t)c;
    }
    return p;
}

// Reads back what hvk_PutHeader() wrote and returns its size, or 0 when avail ends inside the
// header; the outputs are then left unset. The entry's position bytes are not checked against
// avail, so callers compare the size plus *len themselves. For 00 12 C0 14 the prefix is 2 bytes,
// the gap 18 * 16 + 12 = 300, the length 20 and the result 4.
int hvk_GetHeader(const uint8_t* p, size_t avail, uint32_t* gap, uint32_t* len, int* prefix) {
    if (avail < 1) return 0;
    int pre;
    uint32_t s;
    // A first byte of 16 or more has a non-zero high nibble, so it is the nibble byte itself with
    // a gap of 1 to 15.
    if (p[0] >= 16) {
        pre = 0;
        s = 0;
    } else if (p[0] != 0) {
        pre = 1;
        s = (uint32_t)p[0] << 4;
    } else {
        if (avail < 2) return 0;
        if (p[1] >= 16) {
            pre = 2;
            s = (uint32_t)p[1] << 4;
        } else if (p[1] != 0) {
            if (avail < 3) return 0;
            pre = 3;
            s = (uint32_t)p[1] << 12 | (uint32_t)p[2] << 4;
        } else {
            if (avail < 5) return 0;
            // Gap 0 and gaps from 65536 on both start with two zero bytes. A large gap has a bit
            // set at 16 or above, so p[2] or p[3] is non-zero or p[4] is at least 16. Gap 65536
            // gives p[4] = 0x10, while after a gap of 0 p[4] is the nibble byte, which is below
            // 16.
            if (p[2] == 0 && p[3] == 0 && p[4] < 16) {
                pre = 4;
                s = 0;
            } else {
                if (avail < 6) return 0;
                pre = 6;
                s = (uint32_t)p[2] << 28 | (uint32_t)p[3] << 20 | (uint32_t)p[4] << 12 | (uint32_t)p[5] << 4;
            }
        }
    }
    const uint8_t* q = p + pre;
    // From here on the nibble byte and the length suffix are read relative to q, with the bytes
    // left checked anew before each wider form.
    size_t left = avail - pre;
    if (left < 1) return 0;
    uint8_t x = q[0];
    s |= x >> 4;
    uint32_t c = x & 15;
    int suf = 0;
    if (c == 0) {
        if (left < 2) return 0;
        // The suffix describes itself by its first non-zero byte: 16 or more is a one-byte length,
        // 1 to 15 the high byte of a two-byte length, and 0 leads to the three- and five-byte
        // suffixes.
        if (q[1] >= 16) {
            c = q[1];
            suf = 1;
        } else if (q[1] != 0) {
            if (left < 3) return 0;
            c = (uint32_t)q[1] << 8 | q[2];
            suf = 2;
        } else {
            if (left < 3) return 0;
            // A three-byte suffix holds lengths from 4096 on, so its high byte is at least 16; a
            // smaller byte here is the top of a four-byte length.
            if (q[2] >= 16) {
                if (left < 4) return 0;
                c = (uint32_t)q[2] << 8 | q[3];
                suf = 3;
            } else {
                if (left < 6) return 0;
                c = (uint32_t)q[2] << 24 | (uint32_t)q[3] << 16 | (uint32_t)q[4] << 8 | q[5];
                suf = 5;
            }
        }
    }
    *gap = s;
    *len = c;
    if (prefix != nullptr) *prefix = pre;
    return pre + 1 + suf;
}

// Bytes hvk_PutPos() will write for v. combine() uses it to work out the length of an entry before
// writing it, so the two must keep the same limits.
int hvk_PosCodeSize(uint32_t v) {
    if (v < 64) return 1;
    if (v < 0x4000) return 2;
    if (v < 0x400000) return 3;
    if (v < 0x10000000) return 4;
    return 5;
}

// The top bits of the first byte give the size of the code: 11 for one byte, 10 for two, 01 for
// three. Example: 63 is FF, 64 is 80 40 and 300 is 81 2C. Returns the byte after the code.
uint8_t* hvk_PutPos(uint8_t* p, uint32_t v) {
    if (v < 64) {
        *p++ = (uint8_t)(0xC0 + v);
    } else if (v < 0x4000) {
        *p++ = (uint8_t)(0x80 + (v >> 8));
        *p++ = (uint8_t)v;
    } else if (v < 0x400000) {
        *p++ = (uint8_t)(0x40 + (v >> 16));
        *p++ = (uint8_t)(v >> 8);
        *p++ = (uint8_t)v;
    } else if (v < 0x10000000) {
        // A value below 0x10000000 has a first byte below 0x10 in big-endian order, so the plain
        // four bytes need no mark of their own.
        hvk_PutBE32(p, v);
        p += 4;
    } else {
        *p++ = 0x10;
        // Here the top byte could look like any other code, so a 0x10 byte goes in front and the
        // value follows in full.
        hvk_PutBE32(p, v);
        p += 4;
    }
    return p;
}

// Gets the size of a code from its first byte alone. The tests go from the largest value down, so
// 0x10 to 0x3F come out as five bytes and what is left, below 0x10, as four.
int hvk_PosCodeLen(uint8_t b) {
    if (b >= 0xC0) return 1;
    if (b >= 0x80) return 2;
    if (b >= 0x40) return 3;
    if (b >= 0x10) return 5;
    return 4;
}

// len must be what hvk_PosCodeLen() gave for p[0], with that many bytes readable; the size mark is
// subtracted from the first byte. 81 2C gives 1 * 256 + 44 = 300.
uint32_t hvk_GetPos(const uint8_t* p, int len) {
    switch (len) {
        case 1:
            return p[0] - 0xC0u;
        case 2:
            return (uint32_t)(p[0] - 0x80) << 8 | p[1];
        case 3:
            return (uint32_t)(p[0] - 0x40) << 16 | (uint32_t)p[1] << 8 | p[2];
        case 4:
            return hvk_GetBE32(p);
        default:
            // The five-byte form: the value starts behind the mark byte.
            return hvk_GetBE32(p + 1);
    }
}

/* ---- CHvkPostBuffer ---- */

CHvkPostBuffer::CHvkPostBuffer() {
    m_bytes = static_cast<uint8_t*>(malloc(kInitialBlock));
    if (m_bytes == nullptr) hvk_Throw(HVK_RC_MEMORY, 3301);
    m_capacity = kInitialBlock;
    // Cursor and end both at the start mean an empty list. Readers move the cursor, writers move
    // the end.
    m_cursor = m_end = m_bytes;
}

CHvkPostBuffer::~CHvkPostBuffer() {
    free(m_combFirst);
    free(m_combDiff);
    free(m_combAt);
    free(m_skipDocs);
    free(m_skipOffs);
    free(m_skipOut);
    // Borrowed bytes belong to the lender. The skip and combine arrays are the buffer's own in
    // either case.
    if (!m_borrowed) free(m_bytes);
}

// Lets the buffer read a list held elsewhere without copying it. The bytes, the jump table and the
// entry table are kept as pointers, so they must outlive the loan. Ends at the state of a fresh
// read from the first entry.
void CHvkPostBuffer::borrow(const uint8_t* bytes, uint32_t n, const uint32_t* docs, const uint32_t* offs,
                            uint32_t count, const HvkHeldEntry* entries, uint32_t entryCount) {
    // An empty table becomes null, since countNext() picks its walk by testing this pointer.
    m_entries = entryCount > 0 ? entries : nullptr;
    m_entryCount = entryCount;
    m_entryNext = 0;
    if (!m_borrowed) free(m_bytes);
    m_borrowed = true;
    // The const is cast away just to fit the member. Methods that write call unborrow() first,
    // which swaps in a block of the buffer's own.
    m_bytes = m_cursor = const_cast<uint8_t*>(bytes);
    m_end = m_bytes + n;
    // With the capacity equal to the held bytes there is no spare room, so entryShortfall(), which
    // does not call unborrow() itself, has to pass through grow() before it extends the list.
    m_capacity = (int32_t)n;
    m_jumpDocs = docs;
    m_jumpOffs = offs;
    m_jumpCount = count;
    m_jumpAt = 0;
    // Gaps count from the document before, and -1 stands before the first, so document 0 is stored
    // as gap 1.
    m_prev = -1;
    m_posLeft = 0;
    m_curPos = 0;
    m_ordinal = 0;
    m_needsMore = m_deletedFound = m_moreInput = 0;
    m_skipCount = 0;
}

// Ends a loan by moving to a block of the buffer's own. With keep the bytes and the read position
// carry over; without it the list comes out empty. The old m_bytes is not freed, so this may be
// called only while the bytes are borrowed.
void CHvkPostBuffer::ownBytes(bool keep) {
    // Lengths and offsets are taken before m_bytes changes, as the old pointers mean nothing in
    // the new block.
    const size_t n = keep ? (size_t)(m_end - m_bytes) : 0;
    const size_t cur = keep ? (size_t)(m_cursor - m_bytes) : 0;
    const size_t cap = std::max<size_t>(n, kInitialBlock);
    auto* own = static_cast<uint8_t*>(malloc(cap));
    if (own == nullptr) hvk_Throw(HVK_RC_MEMORY, 3301);
    if (n > 0) memcpy(own, m_bytes, n);
    m_borrowed = false;
    m_bytes = own;
    m_cursor = own + cur;
    m_end = own + n;
    m_capacity = (int32_t)cap;
    // The jump and entry tables hold offsets into the lent bytes. Once the list can be changed
    // those offsets could go wrong, so both tables are dropped.
    m_jumpDocs = m_jumpOffs = nullptr;
    m_jumpCount = m_jumpAt = 0;
    m_entries = nullptr;
    m_entryCount = m_entryNext = 0;
}

// Empties the buffer for another list but keeps its block and scratch arrays, so a reused buffer
// seldom allocates again.
void CHvkPostBuffer::reset() {
    unborrow(false);
    m_cursor = m_end = m_bytes;
    m_prev = -1;
    m_count = 0;
    m_last = 0;
    m_needsMore = m_deletedFound = m_moreInput = 0;
    m_curPos = 0;
    m_posLeft = 0;
    m_ordinal = 0;
    // The array of deleted numbers is the caller's: it is let go here, not freed.
    m_del = nullptr;
    m_delCount = 0;
    m_skipCount = 0;
}

// Back to the first entry of the same bytes. The jump table can be used again from its start, but
// deleted numbers that inDeletions() has dropped do not come back.
void CHvkPostBuffer::rewind() {
    m_jumpAt = 0;
    m_cursor = m_bytes;
    m_prev = -1;
    m_curPos = 0;
    m_posLeft = 0;
    m_ordinal = 0;
}

// Makes room for at least minCapacity bytes, keeping contents and cursor. Pointers into the old
// block, such as one returned by makeRoom(), are invalid afterwards.
void CHvkPostBuffer::grow(uint32_t minCapacity) {
    unborrow();
    // At least one step more than now, worked out in 64 bits so that it cannot wrap. With 8160
    // held and 8161 asked for, the larger of 8162 and 12256 is taken.
    int64_t want = std::max<int64_t>((int64_t)minCapacity + 1, (int64_t)m_capacity + kGrowStep);
    if (want > INT32_MAX) hvk_Throw(HVK_RC_MEMORY, 3302);
    // realloc may move the block, so cursor and end are carried over as offsets.
    ptrdiff_t cur = m_cursor - m_bytes, end = m_end - m_bytes;
    m_bytes = regrow(m_bytes, (size_t)want, 3302);
    m_capacity = (int32_t)want;
    m_cursor = m_bytes + cur;
    m_end = m_bytes + end;
}

// Drops the bytes already read, moves the unread ones to the front and returns the place for n
// more. m_end already covers those n bytes, so the caller must fill them before the list is read
// on.
uint8_t* CHvkPostBuffer::makeRoom(uint32_t n) {
    unborrow();
    uint32_t keep = unread();
    if (m_cursor != m_bytes) {
        // The two ranges can overlap, which rules out memcpy.
        memmove(m_bytes, m_cursor, keep);
        m_cursor = m_bytes;
        m_end = m_bytes + keep;
    }
    // The sum is made in 64 bits for the test, as keep + n could wrap in 32.
    if ((uint64_t)keep + n > (uint64_t)m_capacity) grow(keep + n);
    uint8_t* at = m_end;
    m_end += n;
    return at;
}

// Adds bytes as they are: no gap is adjusted and m_prev stays, so the data must continue the list
// where it ends. Unlike makeRoom() it keeps the bytes already read.
void CHvkPostBuffer::appendRaw(const uint8_t* data, uint32_t len) {
    if (len == 0) return;
    unborrow();
    if ((uint64_t)held() + len > (uint64_t)m_capacity) grow(held() + len);
    memcpy(m_end, data, len);
    m_end += len;
}

// Documents must be asked for in ascending order, because the numbers passed over are lost. With
// 3, 7, 9 left and doc 7, the 3 goes, 7 stays in front and the answer is true; a second entry for
// 7 would match again.
bool CHvkPostBuffer::inDeletions(int32_t doc) {
    // Drop the deleted numbers below doc; the rest of the array is ahead of us.
    const int32_t* first = std::lower_bound(m_del, m_del + m_delCount, doc);
    m_delCount -= (int32_t)(first - m_del);
    m_del = first;
    return m_delCount > 0 && m_del[0] == doc;
}

// Cursor and m_prev have to move together, since the next gap counts from the document skipped
// here.
void CHvkPostBuffer::skipEntry(uint32_t hdr, uint32_t len, int32_t doc) {
    m_cursor += hdr + len;
    m_prev = doc;
}

// nextDoc without deletions: the walk over the entries in locals, the
// short headers decoded in place. A partial buffer stops where fewer than
// HVK_HEADER_AHEAD bytes are held, so the walk tests that once, as a limit.
// kStart: the entry found is started from the header the walk decoded.
template <bool kStart>
int32_t CHvkPostBuffer::nextDocPlain(int32_t target) {
    const uint8_t* c = m_cursor;
    const uint8_t* const e = m_end;
    const bool more = m_moreInput != 0;
    // With more input to come, the limit leaves HVK_HEADER_AHEAD bytes ahead of each header read.
    // When fewer are held the limit is the cursor itself: the loop does not run and the code after
    // it asks for more input.
    const uint8_t* const lim = !more ? e : e - c >= HVK_HEADER_AHEAD ? e - (HVK_HEADER_AHEAD - 1) : c;
    int64_t prev = m_prev;
    int32_t found = HVK_DOC_END;
    bool stopped = false;
    uint32_t len = 0;
    while (c < lim) {
        const uint8_t x = c[0];
        uint32_t gap;
        int hdr;
        // Both nibbles non-zero means the whole header is this byte: 0x35 is gap 3, length 5.
        if (x >= 16 && (x & 15) != 0) {
            gap = x >> 4;
            len = x & 15u;
            hdr = 1;
        } else {
            const size_t avail = (size_t)(e - c);
            if (x >= 16 && avail >= 2 && c[1] >= 16) {
                gap = x >> 4;
                len = c[1];
                hdr = 2;
            } else if (x != 0 && x < 16 && avail >= 2 && (c[1] & 15) != 0) {
                gap = (uint32_t)x << 4 | c[1] >> 4;
                len = c[1] & 15u;
                hdr = 2;
            } else {
                // Out-parameters of their own: the walk's locals stay in registers.
                uint32_t g, l;
                hdr = hvk_GetHeader(c, avail, &g, &l);
                if (hdr == 0) {
                    m_needsMore = 1;
                    stopped = true;
                    break;
                }
                gap = g;
                len = l;
            }
        }
        // Summed as size_t, so a huge length cannot wrap round and pass the test below.
        const size_t step = (size_t)hdr + len;
        if (step > (size_t)(e - c)) {
            m_needsMore = 1;
            stopped = true;
            break;
        }
        const int64_t doc = prev + gap;
        // One unsigned comparison covers both ends: a gap of 0 before any document gives -1, which
        // turns into a huge number. The state is written back first, so the buffer stands at the
        // entry that was refused.
        if ((uint64_t)doc > (uint64_t)HVK_DOC_MAX) {
            m_cursor = const_cast<uint8_t*>(c);
            m_prev = (int32_t)prev;
            hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_DOC_RANGE);
        }
        if (doc >= target) {
            found = (int32_t)doc;
            stopped = true;
            if (kStart) {
                // Past the header the cursor is on the first position code, and the entry's
                // document becomes m_prev, as startEntry() would leave it.
                c += hdr;
                prev = doc;
            }
            break;
        }
        c += step;
        prev = doc;
    }
    m_cursor = const_cast<uint8_t*>(c);
    m_prev = (int32_t)prev;
    if (kStart && found != HVK_DOC_END) {
        m_posLeft = len;
        m_curPos = 0;
        m_ordinal = 0;
    }
    // Stopped covers both a found entry and one cut short; for the latter m_needsMore was set in
    // the loop and found is still HVK_DOC_END.
    if (stopped) return found;
    // The walk used up what is held. Whether this is the end of the list or just of the bytes so
    // far depends on m_moreInput, and the caller tells them apart by m_needsMore.
    m_needsMore = m_moreInput;
    if (!m_moreInput) {
        m_del = nullptr;
        m_delCount = 0;
    }
    return HVK_DOC_END;
}

int32_t CHvkPostBuffer::nextDoc(int32_t target) { return seekDoc<false>(target); }

// As nextDoc(), but the entry is started, so its positions can be read without decoding the header
// again. A first position code longer than the entry is refused at once.
int32_t CHvkPostBuffer::nextDocStarted(int32_t target) {
    const int32_t d = seekDoc<true>(target);
    // The check of the first position code a peek at it would make.
    if (d != HVK_DOC_END && m_posLeft > 0 && (uint32_t)hvk_PosCodeLen(*m_cursor) > m_posLeft)
        hvk_Throw(HVK_RC_UNEXPECTED, 3306);
    return d;
}

// Common front of nextDoc() and nextDocStarted(): leaves an entry that was half read, jumps as far
// ahead as the tables allow, then walks entry by entry.
template <bool kStart>
int32_t CHvkPostBuffer::seekDoc(int32_t target) {
    m_needsMore = 0;
    m_deletedFound = 0;
    if (m_posLeft > 0) {
        m_cursor += m_posLeft;  // the entry's header was decoded: m_prev is its document
        m_posLeft = 0;
    }
    // Jumping is allowed only without deletions, because nextDocDeleting() has to see each entry
    // to drop the deleted ones and keep m_count right.
    if (m_skipCount > 0 && target != 0 && m_delCount == 0) {
        // A skip point names the last document before its offset, so the last point strictly below
        // target is the furthest safe jump. With points 250 at 700 and 610 at 1500, target 600
        // goes to offset 700 with m_prev = 250. A point equal to target would land behind the
        // entry wanted.
        uint32_t* hit = std::lower_bound(m_skipDocs, m_skipDocs + m_skipCount, (uint32_t)target);
        if (hit != m_skipDocs) {
            size_t k = (size_t)(hit - m_skipDocs) - 1;
            // A point at or before the current document would move the cursor backwards.
            if ((int32_t)m_skipDocs[k] > m_prev) {
                // The table came from stored data, so its offset is held against the bytes present
                // before it is used.
                if (m_skipOffs[k] > held() || m_skipDocs[k] > (uint32_t)HVK_DOC_MAX)
                    hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_SKIP_DAMAGED);
                m_prev = (int32_t)m_skipDocs[k];
                m_cursor = m_bytes + m_skipOffs[k];
            }
        }
    }
    // The test on the entry at m_jumpAt makes sure the search below finds at least one point under
    // target, so k is valid.
    if (m_jumpAt < m_jumpCount && m_delCount == 0 && m_jumpDocs[m_jumpAt] < (uint32_t)target) {
        // The last jump point below target, when it lies ahead.
        const uint32_t* hit =
            std::lower_bound(m_jumpDocs + m_jumpAt, m_jumpDocs + m_jumpCount, (uint32_t)target);
        const size_t k = (size_t)(hit - m_jumpDocs) - 1;
        // Points up to k are done with: the next search starts behind them, which is right as long
        // as targets ascend; rewind() sets this back.
        m_jumpAt = (uint32_t)k + 1;
        if ((int32_t)m_jumpDocs[k] > m_prev) {
            m_prev = (int32_t)m_jumpDocs[k];
            m_cursor = m_bytes + m_jumpOffs[k];
        }
    }
    if (m_delCount == 0) return nextDocPlain<kStart>(target);
    const int32_t d = nextDocDeleting(target);
    // The walk with deletions leaves the cursor on the header, so the entry is started here by
    // decoding it once more.
    if (kStart && d != HVK_DOC_END) startEntry(3306);
    return d;
}

// Deleted entries that come before any kept one are passed over and taken off m_count. A deleted
// entry behind a kept one is reported instead, even below target, so the caller can deal with the
// stretch before it.
int32_t CHvkPostBuffer::nextDocDeleting(int32_t target) {
    bool keptPassed = false;
    while (m_cursor < m_end) {
        size_t avail = (size_t)(m_end - m_cursor);
        if (m_moreInput && avail < HVK_HEADER_AHEAD) {
            m_needsMore = 1;
            return HVK_DOC_END;
        }
        uint32_t gap, len;
        int hdr = hvk_GetHeader(m_cursor, avail, &gap, &len);
        if (hdr == 0 || (uint64_t)hdr + len > avail) {
            m_needsMore = 1;
            return HVK_DOC_END;
        }
        int64_t doc = (int64_t)m_prev + gap;
        if (doc > HVK_DOC_MAX || doc < 0) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_DOC_RANGE);
        int32_t d = (int32_t)doc;
        if (m_delCount > 0) {
            if (!inDeletions(d)) {
                if (d >= target) return d;
                // With entries 3, 5, 8, document 5 deleted and target 8: the first call passes 3
                // and returns 5 with m_deletedFound set. The next call starts at 5 with this flag
                // clear, drops it, counts it off and returns 8.
                keptPassed = true;
            } else if (keptPassed) {
                m_deletedFound = 1;
                return d;
            } else {
                // Reached only when the deleted entry is the first thing this call has to pass, or
                // follows others that were dropped too.
                --m_count;
            }
        } else if (d >= target) {
            return d;
        }
        skipEntry((uint32_t)hdr, len, d);
    }
    m_needsMore = m_moreInput;
    if (!m_moreInput) {
        m_del = nullptr;
        m_delCount = 0;
    }
    return HVK_DOC_END;
}

// Decodes the header at the cursor and sets up the reading of positions from the first one. The
// whole entry must be held; if not, the caller's error code is thrown.
void CHvkPostBuffer::startEntry(int32_t errcode) {
    uint32_t gap, len;
    size_t avail = (size_t)(m_end - m_cursor);
    int hdr = hvk_GetHeader(m_cursor, avail, &gap, &len);
    if (hdr == 0 || (uint64_t)hdr + len > avail) hvk_Throw(HVK_RC_UNEXPECTED, errcode);
    int64_t doc = (int64_t)m_prev + gap;
    if (doc > HVK_DOC_MAX || doc < 0) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_DOC_RANGE);
    m_prev = (int32_t)doc;
    m_cursor += hdr;
    m_posLeft = len;
    m_curPos = 0;
    m_ordinal = 0;
}

// Takes one code off the started entry and gives its value and, if asked, its start. m_curPos and
// m_ordinal are not changed: combine() sets them itself.
void CHvkPostBuffer::consumeCode(int32_t errcode, uint32_t* value, const uint8_t** at) {
    int n = hvk_PosCodeLen(*m_cursor);
    if ((uint32_t)n > m_posLeft) hvk_Throw(HVK_RC_UNEXPECTED, errcode);
    if (at != nullptr) *at = m_cursor;
    *value = hvk_GetPos(m_cursor, n);
    m_cursor += n;
    m_posLeft -= (uint32_t)n;
}

// One position code at p, stepping p past it; false, p unmoved, when the
// code runs past end. The one- and two-byte codes are decoded in place.
static inline bool takePosCode(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
    const uint8_t b = *p;
    if (b >= 0xC0) {
        v = b - 0xC0u;
        ++p;
        return true;
    }
    // A two-byte code with its second byte missing falls through to the general test, which
    // returns false.
    if (b >= 0x80 && end - p >= 2) {
        v = (uint32_t)(b - 0x80) << 8 | p[1];
        p += 2;
        return true;
    }
    const int n = hvk_PosCodeLen(b);
    if (n > end - p) return false;
    v = hvk_GetPos(p, n);
    p += n;
    return true;
}

// The header of an entry at p (bytes up to e): its size, the entry's
// position bytes in *len; 0 when it runs past e.
static inline int entryHeader(const uint8_t* p, const uint8_t* e, uint32_t* len) {
    const uint8_t x = p[0];
    if (x >= 16 && (x & 15) != 0) {
        *len = x & 15u;
        return 1;
    }
    // The two-byte headers need a second byte to look at; an entry cut to one byte goes to the
    // general decoder, which reports it as 0.
    if (e - p >= 2) {
        if (x >= 16 && p[1] >= 16) {
            *len = p[1];
            return 2;
        }
        if (x != 0 && x < 16 && (p[1] & 15) != 0) {
            *len = p[1] & 15u;
            return 2;
        }
    }
    uint32_t gap = 0;
    return hvk_GetHeader(p, (size_t)(e - p), &gap, len);
}

// len is the size of the whole entry, header included, while *codes gets the size in bytes of its
// position codes. Returns the first code, or null when the entry does not fit in len.
const uint8_t* hvk_EntryCodes(const uint8_t* head, uint32_t len, uint32_t* codes) {
    *codes = 0;
    const int hdr = entryHeader(head, head + len, codes);
    if (hdr == 0 || (uint64_t)hdr + *codes > len) return nullptr;
    return head + hdr;
}

// Codes hold distances, so positions are a running sum starting from base. The bytes C5 C3 with
// base 10 and offset 100 append 115 and 118. When the last code is cut short, out goes back to its
// former size.
bool hvk_PosCodesDecode(const uint8_t* p, uint32_t len, int32_t base, int32_t offset,
                        std::vector<int32_t>* out) {
    // Every code takes one byte at least: the bytes bound the positions.
    const size_t from = out->size();
    out->reserve(from + len);
    const uint8_t* const end = p + len;
    int64_t cur = base;
    while (p < end) {
        uint32_t v;
        if (!takePosCode(p, end, v)) {
            out->resize(from);
            return false;
        }
        cur += v;
        // HVK_POS_END means no position, so larger sums stop one below it. The offset is added
        // after this and does not enter the sum.
        if (cur >= HVK_POS_END) cur = HVK_POS_END - 1;
        out->push_back((int32_t)cur + offset);
    }
    return true;
}

// Reads on to the first position that is at least target and consumes it. *endFlag is set when the
// entry has no codes left, be it with a position or with HVK_POS_END; after that another call
// would start the next entry.
int32_t CHvkPostBuffer::nextPos(int32_t target, uint8_t* endFlag) {
    if (m_posLeft == 0) startEntry(3313);
    // The walk in locals, the one- and two-byte codes decoded in place.
    const uint8_t* p = m_cursor;
    const uint8_t* const end = p + m_posLeft;
    int64_t cur = m_curPos;
    int32_t ordinal = m_ordinal;
    // Each way out, the throw included, has to put the locals back into the members first.
    auto keep = [&] {
        m_cursor = const_cast<uint8_t*>(p);
        m_posLeft = (uint32_t)(end - p);
        m_curPos = (int32_t)cur;
        m_ordinal = ordinal;
    };
    while (p < end) {
        uint32_t v;
        if (!takePosCode(p, end, v)) {
            keep();
            hvk_Throw(HVK_RC_UNEXPECTED, 3313);
        }
        const int64_t q = cur + v;
        cur = q >= HVK_POS_END ? HVK_POS_END - 1 : q;
        ++ordinal;
        // The sum before clamping is compared, so a position past the end still meets a target
        // that the clamped value would meet.
        if (q >= target) {
            keep();
            if (m_posLeft == 0) {
                if (endFlag != nullptr) *endFlag = 1;
                if (m_cursor >= m_end) m_needsMore = m_moreInput;
            }
            return (int32_t)cur;
        }
    }
    keep();
    // The cursor at the end of the held bytes means that the next entry has to be read in, if
    // there is one.
    if (m_cursor >= m_end) m_needsMore = m_moreInput;
    if (endFlag != nullptr) *endFlag = 1;
    return HVK_POS_END;
}

// Per first byte of a position code: its length and the largest value a
// code of that length holds.
struct PosCodeShape {
    // Must give the same sizes as hvk_PosCodeLen(); the table lets codeBound() step over codes
    // without branching on each.
    uint8_t len[256];
    uint32_t most[256];
    constexpr PosCodeShape() : len(), most() {
        for (int b = 0; b < 256; ++b) {
            len[b] = b >= 0xC0 ? 1 : b >= 0x80 ? 2 : b >= 0x40 ? 3 : b >= 0x10 ? 5 : 4;
            most[b] = b >= 0xC0   ? 0x3fu
                      : b >= 0x80 ? 0x3fffu
                      : b >= 0x40 ? 0x3fffffu
                      : b >= 0x10 ? 0xffffffffu
                                  : 0x0fffffffu;
        }
    }
};
constexpr PosCodeShape kPosCode;

// The position codes of [p, end): how many (*n) and the largest sum their
// values could make; false when the last code runs past end.
static bool codeBound(const uint8_t* p, const uint8_t* end, int32_t* n, uint64_t* most) {
    *n = 0;
    *most = 0;
    // Adds up upper limits without decoding any value. C5 81 2C gives 2 codes and 63 + 16383 =
    // 16446, while the true sum is 305.
    while (p < end) {
        *most += kPosCode.most[*p];
        p += kPosCode.len[*p];
        ++*n;
    }
    // A last code cut short carries p beyond end.
    return p == end;
}

// Counts the positions in [lo, hi), trying the cheap ways first: by limits alone, then by first
// position and sum, then one by one. Positions never descend, so the first and the last decide for
// all. Returns -1 when a code runs past the end.
int32_t hvk_PosCodesCount(const uint8_t* codes, uint32_t len, int32_t base, int64_t lo, int64_t hi,
                          int32_t* last) {
    const uint8_t* p = codes;
    const uint8_t* const end = p + len;
    // The limits don't tell the true last position, so this way is closed to a caller who asks for
    // it.
    if (last == nullptr) {
        // As countRange: every code in the range when the first is not
        // below lo and the largest values the codes could hold keep the
        // last below hi.
        int32_t n = 0;
        uint64_t most = 0;
        const uint8_t* f = p;
        uint32_t first = 0;
        if (codeBound(p, end, &n, &most) && n > 0 && takePosCode(f, end, first) &&
            base + (int64_t)first >= lo && base + (int64_t)most < hi && base + (int64_t)most < HVK_POS_END)
            return n;
    }
    // The sum of the values: a position clamped below HVK_POS_END stays so,
    // so the last position is the sum clamped once. When the first is not
    // below lo and the last below hi, every one is in the range.
    int32_t n = 0;
    uint64_t sum = 0;
    uint32_t first = 0;
    for (const uint8_t* q = p; q < end; ++n) {
        uint32_t v;
        if (!takePosCode(q, end, v)) return -1;
        if (n == 0) first = v;
        sum += v;
    }
    const int64_t top = HVK_POS_END - 1;
    const int64_t lastPos = std::min<int64_t>(base + (int64_t)sum, top);
    if (n > 0 && std::min<int64_t>(base + (int64_t)first, top) >= lo && lastPos < hi) {
        if (last != nullptr) *last = (int32_t)lastPos;
        return n;
    }
    // Some positions may lie outside, so each is worked out. The loop above has already found the
    // codes whole, so the result of takePosCode() needs no test here.
    int64_t cur = base;
    int32_t in = 0, l = 0;
    while (p < end) {
        uint32_t v = 0;
        takePosCode(p, end, v);
        cur += v;
        if (cur >= HVK_POS_END) cur = HVK_POS_END - 1;
        if (cur >= lo && cur < hi) {
            ++in;
            l = (int32_t)cur;
        }
    }
    // *last is left alone when no position was in the range.
    if (last != nullptr && in > 0) *last = l;
    return in;
}

// Closes the started entry: end is where the next header begins and taken the number of positions
// read since m_ordinal was last set.
void CHvkPostBuffer::entryDone(const uint8_t* end, int32_t taken) {
    m_cursor = const_cast<uint8_t*>(end);
    m_posLeft = 0;
    m_ordinal += taken;
    if (m_cursor >= m_end) m_needsMore = m_moreInput;
}

// The entry of a held list that holds offset off (the first whose end lies
// beyond it), m_entryCount when none does. Entries are mostly looked up in
// list order: the one after the last one looked up is tried first.
uint32_t CHvkPostBuffer::entryAt(uint32_t off) {
    const HvkHeldEntry* const t = m_entries;
    uint32_t i = m_entryNext;
    // Checks that the remembered entry really holds off before using it, so a cursor moved
    // elsewhere costs a search and not a wrong answer.
    if (!(i < m_entryCount && t[i].end > off && (i == 0 || t[i - 1].end <= off))) {
        uint32_t lo = 0, hi = m_entryCount;
        // Binary search over the ascending ends. With ends 4, 9, 15 the offset 4 belongs to the
        // second entry, as the first ends there.
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (t[mid].end > off)
                hi = mid;
            else
                lo = mid + 1;
        }
        i = lo;
    }
    m_entryNext = i + 1;
    return i;
}

// Those below the limit are those in a range without a lower end.
int32_t CHvkPostBuffer::countRest(int64_t limit) {
    int32_t beyond = 0;
    return countRange(INT64_MIN, limit, &beyond);
}

// Consumes the rest of the entry and returns how many positions lie in [lo, hi). Those from hi on
// are added to *beyond, which the caller must have set to a start value.
int32_t CHvkPostBuffer::countRange(int64_t lo, int64_t hi, int32_t* beyond) {
    if (m_posLeft == 0) startEntry(3313);
    const uint8_t* p = m_cursor;
    const uint8_t* const end = p + m_posLeft;
    int64_t cur = m_curPos;
    int32_t taken = 0, in = 0;
    // An entry untouched of a held list: when its first position is not
    // below lo and its last below hi, all of them, as its table says.
    if (m_entries != nullptr && m_ordinal == 0 && cur == 0) {
        const uint32_t i = entryAt((uint32_t)(p - m_bytes));
        if (i < m_entryCount) {
            const HvkHeldEntry& t = m_entries[i];
            if (hvk_HeldFirstNotBelow(t.count, lo) && (int64_t)t.last < hi) {
                // The count shares its field with a flag, which has to be masked off.
                const int32_t count = (int32_t)(t.count & ~HVK_HELD_FIRST_ZERO);
                m_curPos = (int32_t)t.last;
                entryDone(end, count);
                return count;
            }
        }
    }
    // As countRest: when the first position is not below lo and the largest
    // values the codes could hold keep the last one below hi, every
    // position lies in the range.
    uint64_t most = 0;
    const uint8_t* f = p;
    uint32_t first = 0;
    // entryDone() below ends the entry and the next start sets m_curPos back to 0, so the exact
    // last position isn't needed on this path.
    if (codeBound(p, end, &taken, &most) && taken > 0 && takePosCode(f, end, first) &&
        cur + (int64_t)first >= lo && (int64_t)(cur + most) < hi && cur + (int64_t)most < HVK_POS_END) {
        in = taken;
    } else {
        // codeBound() has counted into taken, so the exact walk must start again from 0.
        taken = 0;
        while (p < end) {
            uint32_t v;
            if (!takePosCode(p, end, v)) hvk_Throw(HVK_RC_UNEXPECTED, 3313);
            cur += v;
            if (cur >= HVK_POS_END) cur = HVK_POS_END - 1;
            ++taken;
            if (cur >= hi)
                ++*beyond;
            else if (cur >= lo)
                ++in;
        }
        m_curPos = (int32_t)cur;
    }
    entryDone(end, taken);
    return in;
}

// countNext's walk while the whole list is held without deletions: each
// entry with a one- or two-byte header started as nextDocStarted(doc + 1)
// starts it (no skip or jump point lies ahead below doc + 1, so none moves
// the cursor) and counted as countRange counts it, the walk's state in
// locals. Returns the document of the entry started when *n reached max;
// -1 at an entry left to the general step, with every entry before it
// counted (doc: the last of them).
int32_t CHvkPostBuffer::countHeld(int32_t& doc, int64_t lo, int64_t hi, HvkDocCount* out, int32_t max,
                                  int32_t* n) {
    // The walk works from doc as the base of the next gap, which holds only when the cursor stands
    // right behind doc's entry.
    if (m_prev != doc) return -1;
    const uint8_t* c = m_cursor;
    const uint8_t* const e = m_end;
    const uint32_t* const jumpDocs = m_jumpDocs;
    const uint32_t jumpCount = m_jumpCount;
    uint32_t jumpAt = m_jumpAt;
    int64_t prev = doc;
    int32_t k = *n;
    int32_t curPos = m_curPos, ordinal = m_ordinal;
    uint32_t posLeft = 0;
    bool took = false;
    int32_t result = -1;
    // Puts the walk's state back and reports progress through *n and doc; needed before each exit,
    // throw and call to countRange().
    auto keep = [&] {
        m_cursor = const_cast<uint8_t*>(c);
        m_prev = (int32_t)prev;
        m_jumpAt = jumpAt;
        m_posLeft = posLeft;
        m_curPos = curPos;
        m_ordinal = ordinal;
        if (took) m_needsMore = m_deletedFound = 0;
        *n = k;
        doc = (int32_t)prev;
    };
    // Two bytes are needed because c[1] is read for the longer header forms; a shorter tail goes
    // to the general step.
    while (e - c >= 2) {
        const uint8_t x = c[0];
        uint32_t gap, len;
        int hdr;
        if (x >= 16 && (x & 15) != 0) {
            gap = x >> 4;
            len = x & 15u;
            hdr = 1;
        } else if (x >= 16 && c[1] >= 16) {
            gap = x >> 4;
            len = c[1];
            hdr = 2;
        } else if (x != 0 && x < 16 && (c[1] & 15) != 0) {
            gap = (uint32_t)x << 4 | c[1] >> 4;
            len = c[1] & 15u;
            hdr = 2;
        } else {
            break;
        }
        const int64_t next = prev + gap;
        // Nothing has been changed for this entry yet, so the general step meets it afresh and
        // reports it cut short or out of range.
        if ((size_t)hdr + len > (size_t)(e - c) || next > HVK_DOC_MAX) break;
        while (jumpAt < jumpCount && jumpDocs[jumpAt] < (uint32_t)prev + 1) ++jumpAt;
        took = true;
        c += hdr;
        prev = next;
        posLeft = len;
        curPos = 0;
        ordinal = 0;
        // Size of the first code against the entry, the same test nextDocStarted() makes, with the
        // same error code.
        if (len > 0 && kPosCode.len[*c] > len) {
            keep();
            hvk_Throw(HVK_RC_UNEXPECTED, 3306);
        }
        // The output is full: this entry stays started but uncounted, and its document is returned
        // so that the caller can go on from it.
        if (k >= max) {
            result = (int32_t)next;
            break;
        }
        HvkDocCount& o = out[k];
        o.doc = (int32_t)next;
        o.beyond = 0;
        int32_t in = 0;
        if (len > 0) {
            const uint8_t* const pe = c + len;
            const uint8_t* f = c;
            uint32_t first = 0;
            int32_t taken = 0;
            uint64_t most = 0;
            bool counted = false;
            // A fresh entry starts from position 0, so the first value and the upper limit can be
            // compared with lo and hi directly.
            if (codeBound(c, pe, &taken, &most) && taken > 0 && takePosCode(f, pe, first) &&
                (int64_t)first >= lo && (int64_t)most < hi && (int64_t)most < HVK_POS_END) {
                in = taken;
                counted = true;
            }
            if (counted) {
                c = pe;
                posLeft = 0;
                ordinal = taken;
            } else {
                // Decoded one by one, as countRange decodes it.
                o.in = -1;
                // countRange() works on the members, so they must be current before the call, and
                // its changes are read back after it. The count was set to -1 first, so a throw
                // leaves the record marked as not counted.
                keep();
                in = countRange(lo, hi, &o.beyond);
                c = m_cursor;
                posLeft = m_posLeft;
                curPos = m_curPos;
                ordinal = m_ordinal;
            }
        }
        o.in = in;
        // The record after the last one is marked with -1, so out must have room for max + 1
        // records.
        out[++k].doc = -1;
    }
    keep();
    return result;
}

// countHeld's walk over the entry table of a held list, the entry at the
// cursor first: each entry counted from its table record (decoded one by
// one only when some of its positions may lie outside [lo, hi)), and the
// entry where *n reaches max started, as countHeld leaves them. The
// table's entries were all decoded when it was made: none is damaged.
// Returns the document of the entry started, -1 when the table ended first
// (doc: the last entry counted).
int32_t CHvkPostBuffer::countTable(int32_t& doc, int64_t lo, int64_t hi, HvkDocCount* out, int32_t max,
                                   int32_t* n) {
    const uint32_t off = (uint32_t)(m_cursor - m_bytes);
    // The table is no help when the cursor isn't right behind doc, or when the list is used up.
    if (m_prev != doc || off >= held()) return -1;
    const HvkHeldEntry* const t = m_entries;
    uint32_t i = entryAt(off);
    // The cursor must stand exactly at the start of an entry: where the one before it ends, or at
    // 0 for the first.
    if (i >= m_entryCount || (i > 0 ? t[i - 1].end : 0) != off) return -1;
    const uint8_t* const e = m_end;
    int32_t k = *n;
    int32_t result = -1;
    int64_t prev = doc, before = doc;
    bool took = false;
    for (; i < m_entryCount; ++i) {
        const HvkHeldEntry& x = t[i];
        took = true;
        // before keeps the document in front of the last entry started, which the jump points
        // below are set by.
        before = prev;
        prev = x.doc;
        if (k >= max) {
            // Started, not counted.
            uint32_t len = 0;
            const uint8_t* at = m_bytes + (i > 0 ? t[i - 1].end : 0);
            // The header is decoded here just to find its size and the length of the codes; the
            // document comes from the table.
            at += entryHeader(at, e, &len);
            m_cursor = const_cast<uint8_t*>(at);
            m_posLeft = len;
            result = (int32_t)x.doc;
            break;
        }
        HvkDocCount& o = out[k];
        o.doc = (int32_t)x.doc;
        o.beyond = 0;
        const uint32_t count = x.count & ~HVK_HELD_FIRST_ZERO;
        int32_t in = 0;
        // The first and last position from the table settle the whole entry when both lie in the
        // range, with no code decoded.
        const bool whole = hvk_HeldFirstNotBelow(x.count, lo) && (int64_t)x.last < hi;
        const uint32_t start = i > 0 ? t[i - 1].end : 0;
        if (count > 0 && !whole) {
            // Decoded one by one, as countRange decodes it.
            uint32_t len = 0;
            const uint8_t* at = m_bytes + start;
            at += entryHeader(at, e, &len);
            int64_t cur = 0;
            for (const uint8_t* p = at; p < at + len;) {
                uint32_t v = 0;
                takePosCode(p, at + len, v);
                cur += v;
                if (cur >= HVK_POS_END) cur = HVK_POS_END - 1;
                if (cur >= hi)
                    ++o.beyond;
                else if (cur >= lo)
                    ++in;
            }
        } else {
            in = (int32_t)count;
        }
        o.in = in;
        out[++k].doc = -1;
    }
    if (!took) return -1;
    if (result < 0) {
        // The table ended, so the cursor goes behind the last entry counted, ready for the general
        // step to find the end.
        m_cursor = m_bytes + t[i - 1].end;
        m_posLeft = 0;
    }
    // i is the entry started, or the table's size when it ended, so the next entryAt() starts with
    // the right guess.
    m_entryNext = i;
    // As nextDocStarted(before + 1) leaves the jump points for the last
    // entry started.
    while (m_jumpAt < m_jumpCount && m_jumpDocs[m_jumpAt] < (uint32_t)before + 1) ++m_jumpAt;
    m_prev = (int32_t)prev;
    m_curPos = 0;
    m_ordinal = 0;
    m_needsMore = m_deletedFound = 0;
    *n = k;
    doc = (int32_t)prev;
    return result;
}

// Fills out[*n] onward with the counts for the documents after doc. Returns HVK_DOC_END when no
// entry is left or m_needsMore is set, or, once *n is max, the next document, started but not
// counted. out needs max + 1 records.
int32_t CHvkPostBuffer::countNext(int32_t doc, int64_t lo, int64_t hi, HvkDocCount* out, int32_t max,
                                  int32_t* n) {
    for (;;) {
        // The fast walks need a whole list without deletions and no entry half read. What they
        // give up on is handled below one entry at a time, then they are tried again.
        if (m_posLeft == 0 && m_delCount == 0 && !m_moreInput) {
            const int32_t d = m_entries == nullptr ? countHeld(doc, lo, hi, out, max, n)
                                                   : countTable(doc, lo, hi, out, max, n);
            if (d >= 0) return d;
        }
        const int32_t d = nextDocStarted(doc + 1);
        if (d == HVK_DOC_END || m_needsMore || *n >= max) return d;
        HvkDocCount& o = out[*n];
        o.doc = d;
        // Stays at -1 if countRange() throws, which marks the record as not counted.
        o.in = -1;
        o.beyond = 0;
        o.in = m_posLeft != 0 ? countRange(lo, hi, &o.beyond) : 0;
        ++*n;
        out[*n].doc = -1;
        doc = d;
    }
}

// Appends the remaining positions of the entry at the cursor and ends the entry.
void CHvkPostBuffer::restPos(std::vector<int32_t>* out) {
    if (m_posLeft == 0) startEntry(3313);
    // Every code takes one byte at least: the bytes left bound the positions.
    const size_t from = out->size();
    // Sized for the most there could be, so the loop can write without checks, and cut to the true
    // number afterwards.
    out->resize(from + m_posLeft);
    int32_t* o = out->data() + from;
    const uint8_t* p = m_cursor;
    const uint8_t* const end = p + m_posLeft;
    int64_t cur = m_curPos;
    int32_t taken = 0;
    while (p < end) {
        uint32_t v;
        if (!takePosCode(p, end, v)) hvk_Throw(HVK_RC_UNEXPECTED, 3313);
        cur += v;
        if (cur >= HVK_POS_END) cur = HVK_POS_END - 1;
        o[taken++] = (int32_t)cur;
    }
    out->resize(from + (size_t)taken);
    m_curPos = (int32_t)cur;
    entryDone(end, taken);
}

// Passes over positions below target and returns the first one that isn't, leaving its code
// unread. So nextPos() will give the same position again.
int32_t CHvkPostBuffer::peekPos(int32_t target) {
    if (m_posLeft == 0) startEntry(3306);
    while (m_posLeft > 0) {
        int n = hvk_PosCodeLen(*m_cursor);
        if ((uint32_t)n > m_posLeft) hvk_Throw(HVK_RC_UNEXPECTED, 3306);
        int64_t p = (int64_t)m_curPos + hvk_GetPos(m_cursor, n);
        // No position satisfies a target of HVK_POS_END, so that target runs through the entry and
        // leaves m_curPos at its last position; combine() relies on this.
        if (p >= target && target < HVK_POS_END) return p >= HVK_POS_END ? HVK_POS_END - 1 : (int32_t)p;
        m_cursor += n;
        m_posLeft -= (uint32_t)n;
        m_curPos = p >= HVK_POS_END ? HVK_POS_END - 1 : (int32_t)p;
        ++m_ordinal;
    }
    return HVK_POS_END;
}

// Adds whole entries that were coded behind some other document. Only the first gap depends on
// what came before, so that header is written anew and the rest copied. A list ending at 40 that
// gets a run of documents 45 to 60 writes gap 5 and sets m_prev to 60. firstDoc and lastDoc must
// match the run, as they are not checked against it.
void CHvkPostBuffer::appendRun(const uint8_t* run, uint32_t len, int32_t firstDoc, int32_t lastDoc) {
    if (len == 0) return;
    unborrow();
    uint32_t gap, elen;
    int hdr = hvk_GetHeader(run, len, &gap, &elen);
    if (hdr == 0 || (uint64_t)hdr + elen > len) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_ENTRY_DAMAGED);
    if (firstDoc < m_prev) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_RUN_ORDER);
    // The new first header can be longer than the one it replaces.
    uint32_t need = len + HVK_HEADER_AHEAD;
    if ((uint64_t)held() + need > (uint64_t)m_capacity) grow(held() + need);
    m_end = hvk_PutHeader(m_end, (uint32_t)(firstDoc - m_prev), elen);
    memcpy(m_end, run + hdr, len - (uint32_t)hdr);
    m_end += len - (uint32_t)hdr;
    m_prev = lastDoc;
}

// Merges the entries several inputs hold for one document into a single entry here. Each input's
// positions must end at or before the start of the next one's. Inputs with 3, 8 and 10, 12 are
// coded C3 C5 and CA C2; the result is C3 C5 C2 C2, with just the first code of the second input
// rewritten as the distance 10 - 8.
void CHvkPostBuffer::combine(CHvkPostBuffer** inputs, int32_t count, int32_t doc, int32_t* order) {
    if (count <= 0) return;
    unborrow();
    if ((uint32_t)count > m_combCap) {
        // Rounds up to a multiple of the step: 31 inputs give room for 60.
        uint32_t cap = ((uint32_t)count + kCombineStep - 1) / kCombineStep * kCombineStep;
        m_combFirst = regrow(m_combFirst, cap, 3308);
        m_combDiff = regrow(m_combDiff, cap, 3309);
        m_combAt = regrow(m_combAt, cap, 3310);
        m_combCap = cap;
    }
    auto in = [&](int32_t i) { return inputs[order != nullptr ? order[i] : i]; };
    uint64_t outLen = 0;
    for (int32_t i = 0; i < count; ++i) {
        CHvkPostBuffer* b = in(i);
        // Each input must stand on a header. If part of an entry were left, the peek below would
        // go on with that one.
        if (b->m_posLeft != 0) hvk_Throw(HVK_RC_UNEXPECTED, 3311);
        // Starts the entry and gives its first position without consuming it, so the cursor still
        // points to the first code.
        m_combFirst[i] = b->peekPos(0);
        if (b->m_posLeft == 0) hvk_Throw(HVK_RC_UNEXPECTED, 3311);
        outLen += b->m_posLeft;
    }
    if (order != nullptr) {
        // Few inputs meet at one document: an insertion sort keeps the
        // order and the first positions in step.
        for (int32_t i = 1; i < count; ++i) {
            int32_t o = order[i], f = m_combFirst[i], j = i;
            // Strictly greater, so inputs with equal first positions keep their order.
            for (; j > 0 && m_combFirst[j - 1] > f; --j) {
                order[j] = order[j - 1];
                m_combFirst[j] = m_combFirst[j - 1];
            }
            order[j] = o;
            m_combFirst[j] = f;
        }
    }
    // The first input is copied from its first code on. These pointers lead into the inputs'
    // blocks, so the inputs must keep their bytes until the copy below is done.
    m_combAt[0] = in(0)->m_cursor;
    for (int32_t i = 1; i < count; ++i) {
        CHvkPostBuffer* prev = in(i - 1);
        // Walks the input before to its last position. With nothing left it must not be called, as
        // peekPos() would then start that input's next entry.
        if (prev->m_posLeft > 0) prev->peekPos(HVK_POS_END);
        int64_t diff = (int64_t)m_combFirst[i] - prev->m_curPos;
        // Overlapping inputs, or inputs given out of order without an order array, end here.
        if (diff < 0) hvk_Throw(HVK_RC_UNEXPECTED, 3303);
        m_combDiff[i] = (int32_t)diff;
        CHvkPostBuffer* b = in(i);
        uint32_t v;
        const uint8_t* at;
        b->consumeCode(3312, &v, &at);
        b->m_curPos = m_combFirst[i];
        b->m_ordinal = 1;
        // The length changes by the size of the new distance code less that of the code it
        // replaces.
        outLen = outLen + (uint64_t)hvk_PosCodeSize((uint32_t)diff) - (uint64_t)(b->m_cursor - at);
        m_combAt[i] = b->m_cursor;
        // All inputs but the first give up an entry, so the document is counted once over all of
        // them.
        --b->m_count;
    }
    // Brings the last input to the end of its entry too, since the cursors mark where each copy
    // stops.
    if (in(count - 1)->m_posLeft > 0) in(count - 1)->peekPos(HVK_POS_END);
    if (outLen == 0 || outLen > HVK_ENTRY_LEN_MAX) hvk_Throw(HVK_RC_UNEXPECTED, 3311);
    if (doc < m_prev) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_RUN_ORDER);
    uint64_t need = outLen + HVK_HEADER_MAX;
    if (held() + need > (uint64_t)m_capacity) {
        // Tested in 64 bits before the value is cut to the 32 bits that grow() takes.
        if (held() + need > INT32_MAX) hvk_Throw(HVK_RC_MEMORY, 3302);
        grow((uint32_t)(held() + need));
    }
    m_end = hvk_PutHeader(m_end, (uint32_t)(doc - m_prev), (uint32_t)outLen);
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) m_end = hvk_PutPos(m_end, (uint32_t)m_combDiff[i]);
        size_t n = (size_t)(in(i)->m_cursor - m_combAt[i]);
        memcpy(m_end, m_combAt[i], n);
        m_end += n;
    }
    m_prev = doc;
}

// Takes over the bytes and the read position of o, half-read entry included. Its deletions and its
// skip, jump and entry tables are not taken over.
void CHvkPostBuffer::copyFrom(const CHvkPostBuffer& o) {
    unborrow(false);
    uint32_t n = o.held();
    if (n > (uint32_t)m_capacity) grow(n);
    memcpy(m_bytes, o.m_bytes, n);
    m_end = m_bytes + n;
    // The cursor is carried over as an offset, as the two blocks differ.
    m_cursor = m_bytes + (o.m_cursor - o.m_bytes);
    m_prev = o.m_prev;
    m_count = o.m_count;
    m_last = o.m_last;
    m_posLeft = o.m_posLeft;
    m_curPos = o.m_curPos;
    m_ordinal = o.m_ordinal;
    m_moreInput = o.m_moreInput;
    m_needsMore = 0;
}

// Builds the stored skip table: a two-byte number of points, then for each a four-byte document
// and a two-byte offset. The memory stays with the buffer and is reused by the next call. Ends
// with the list rewound.
const uint8_t* CHvkPostBuffer::buildSkipTable(uint32_t* outSize) {
    // One point after each full hundred entries that has another entry behind it: 100 entries give
    // none, 101 one, and 250 two, for a table of 14 bytes.
    uint32_t n = m_count > 0 ? (uint32_t)(m_count - 1) / 100 : 0;
    uint32_t size = 6 * n + 2;
    if (size > 0xffff) hvk_Throw(HVK_RC_UNEXPECTED, 3305);
    if (size > m_skipOutCap || m_skipOut == nullptr) {
        uint32_t cap = std::max<uint32_t>(size, 256);
        m_skipOut = regrow(m_skipOut, cap, 3305);
        m_skipOutCap = (uint16_t)std::min<uint32_t>(cap, 0xffff);
    }
    hvk_PutBE16(m_skipOut, n);
    const uint8_t* p = m_bytes;
    int32_t prev = -1;
    uint32_t docs = 0, done = 0;
    while (p < m_end && done < n) {
        uint32_t gap, len;
        size_t avail = (size_t)(m_end - p);
        int hdr = hvk_GetHeader(p, avail, &gap, &len);
        if (hdr == 0 || (uint64_t)hdr + len > avail) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_ENTRY_DAMAGED);
        p += hdr + len;
        prev = (int32_t)((int64_t)prev + gap);
        if (++docs % 100 == 0) {
            // The offset is that of the entry after the point while prev is the last document
            // before it, the pair seekDoc() needs to go on decoding gaps.
            uint32_t off = (uint32_t)(p - m_bytes);
            if (off > 0xffff) hvk_Throw(HVK_RC_UNEXPECTED, 3305);
            hvk_PutBE32(m_skipOut + 2 + 6 * done, (uint32_t)prev);
            hvk_PutBE16(m_skipOut + 6 + 6 * done, off);
            ++done;
        }
    }
    if (done < n) {  // fewer entries than the count says: the table holds what exists
        n = done;
        hvk_PutBE16(m_skipOut, n);
        size = 6 * n + 2;
    }
    // A fresh table describes the list from its start, so the cursor goes back there.
    rewind();
    m_skipCount = 0;
    *outSize = size;
    return m_skipOut;
}

// stored points to the first pair, behind the two-byte number that buildSkipTable() puts in front;
// n is that number, and 6 * n bytes must be readable.
void CHvkPostBuffer::loadSkipTable(uint32_t n, const uint8_t* stored) {
    if (n > 0xffff) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_SKIP_DAMAGED);
    if (n > m_skipCap) {
        uint32_t old = m_skipCap;
        // Leaves spare room that grows with the old size: the first table of 10 points gets 74,
        // and a later one of 80 gets 80 + 148 = 228. The limit below keeps the size within its
        // 16-bit field.
        uint32_t cap = n + std::max<uint32_t>(64, std::min<uint32_t>(old + 256, 2 * old));
        cap = std::min<uint32_t>(cap, 0xffff);
        m_skipDocs = regrow(m_skipDocs, cap, 3304);
        m_skipOffs = regrow(m_skipOffs, cap, 3307);
        m_skipCap = (uint16_t)cap;
    }
    for (uint32_t i = 0; i < n; ++i) {
        m_skipDocs[i] = hvk_GetBE32(stored + 6 * i);
        m_skipOffs[i] = hvk_GetBE16(stored + 6 * i + 4);
    }
    m_skipCount = (uint16_t)n;
}

// When the entry at the cursor has a readable header but is cut short, makes room for its missing
// bytes and returns where they go. Null means the header itself is incomplete or the entry is
// whole. With a 2-byte header, length 500 and 300 bytes unread, 202 are missing.
uint8_t* CHvkPostBuffer::entryShortfall(uint32_t* outCount) {
    *outCount = 0;
    uint32_t gap, len;
    size_t avail = unread();
    int hdr = hvk_GetHeader(m_cursor, avail, &gap, &len);
    if (hdr == 0) return nullptr;
    uint64_t total = (uint64_t)hdr + len;
    if (total <= avail) return nullptr;
    uint32_t missing = (uint32_t)(total - avail);
    uint32_t h = held();
    if ((uint64_t)h + missing > (uint64_t)m_capacity) {
        if ((uint64_t)h + missing > INT32_MAX) hvk_Throw(HVK_RC_MEMORY, 3302);
        grow(h + missing);
    }
    uint8_t* at = m_end;
    // The end already covers the missing bytes, so the caller must fill them before reading on.
    m_end += missing;
    *outCount = missing;
    return at;
}

/* ---- CHvkLeafReader ---- */

void CHvkLeafReader::init() {
    m_pinpoints = nullptr;
    m_pinIndex = m_numPinpoints = 0;
    m_poslen = 0;
    m_entries = m_cursor = nullptr;
    m_prev = m_doc = -1;
    m_curPos = 0;
    m_entryEnd = 0;
    m_continued = 0;
    m_continuesDoc = -1;
    m_ordinal = 0;
    m_state = HVK_LEAF_NEED;
}

// Sets the reader in front of the first entry of a leaf; the bytes are not copied and must stay
// valid. continuesDoc names the document whose entry goes on in the next leaf.
void CHvkLeafReader::attachLeaf(const HvkLeafView& leaf, int32_t continuesDoc, bool walking) {
    if (leaf.poslen < 0 || leaf.numPinpoints > 32 || leaf.priorPositions < 0)
        hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_ENTRY_DAMAGED);
    m_pinpoints = leaf.pinpoints;
    m_numPinpoints = leaf.numPinpoints;
    m_pinIndex = 0;
    m_entries = m_cursor = leaf.entries;
    m_poslen = leaf.poslen;
    // Gaps start again from -1 in each leaf, so a leaf can be read without the one before it.
    m_prev = m_doc = -1;
    m_curPos = 0;
    m_entryEnd = 0;
    // When the first entry continues one from an earlier leaf, the positions already counted there
    // carry on in the ordinal.
    m_ordinal = leaf.priorPositions;
    m_continued = leaf.priorPositions != 0;
    m_continuesDoc = continuesDoc;
    m_state = walking ? 1 : HVK_LEAF_NEED;
}

// Moves to the next entry whether or not the positions of the current one were read, because
// m_entryEnd is already where the next begins. Returns 0 with an entry, or HVK_LEAF_NEED at the
// end of the leaf.
int32_t CHvkLeafReader::nextEntry(int32_t* doc, uint32_t* len) {
    if (m_entryEnd >= m_poslen) return HVK_LEAF_NEED;
    uint32_t gap, elen;
    size_t avail = (size_t)(m_poslen - m_entryEnd);
    const uint8_t* p = m_entries + m_entryEnd;
    int hdr = hvk_GetHeader(p, avail, &gap, &elen);
    if (hdr == 0 || (uint64_t)hdr + elen > avail) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_ENTRY_DAMAGED);
    int64_t d = (int64_t)m_prev + gap;
    if (d < 0 || d > HVK_DOC_MAX) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_DOC_RANGE);
    m_doc = m_prev = (int32_t)d;
    m_cursor = p + hdr;
    m_entryEnd += hdr + (int32_t)elen;
    m_curPos = 0;
    // Only the first entry after attachLeaf() can be a continuation. It keeps the ordinal, though
    // its positions are summed from 0 like those of any other entry.
    if (m_continued)
        m_continued = 0;
    else
        m_ordinal = 0;
    *doc = m_doc;
    *len = elen;
    return 0;
}

// Consumes codes up to the first position that is at least target and gives it with its number
// within the document, counted from 1.
int32_t CHvkLeafReader::nextPos(int32_t target, int32_t* pos, int32_t* ordinal) {
    const uint8_t* end = m_entries + m_entryEnd;
    while (m_cursor < end) {
        int n = hvk_PosCodeLen(*m_cursor);
        if (n > end - m_cursor) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_ENTRY_DAMAGED);
        int64_t p = (int64_t)m_curPos + hvk_GetPos(m_cursor, n);
        m_cursor += n;
        m_curPos = p >= HVK_POS_END ? HVK_POS_END - 1 : (int32_t)p;
        ++m_ordinal;
        if (p >= target) {
            *pos = m_curPos;
            *ordinal = m_ordinal;
            return 0;
        }
    }
    *pos = -1;
    *ordinal = -1;
    // The entry is used up here, but for the document that continues, more positions follow in the
    // next leaf.
    return m_doc == m_continuesDoc ? HVK_LEAF_NEED : HVK_LEAF_DOC_END;
}

// Uses the pinpoints to pass entries below target. When it returns true the reader stands between
// entries, and nextEntry() must be called before positions are read.
bool CHvkLeafReader::skip(int32_t target) {
    bool moved = false;
    while (m_pinIndex < m_numPinpoints) {
        const uint8_t* pin = m_pinpoints + 8 * m_pinIndex;
        int32_t d = (int32_t)hvk_GetBE32(pin);
        // A pinpoint holds the last document before its offset, so one at or above target could
        // lie behind the entry wanted.
        if (d >= target) break;
        uint32_t off = hvk_GetBE32(pin + 4);
        if (off > (uint32_t)m_poslen || d < m_prev) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_SKIP_DAMAGED);
        // A pinpoint inside or before the part already read is passed over without moving back.
        if ((int32_t)off >= m_entryEnd) {
            m_prev = d;
            m_entryEnd = (int32_t)off;
            m_cursor = m_entries + off;
            // The jump leaves the continued first entry behind, so the next one counts its
            // positions from 0.
            m_continued = 0;
            moved = true;
        }
        ++m_pinIndex;
    }
    return moved;
}

/* ---- CHvkLeafCursor ---- */

CHvkLeafCursor::CHvkLeafCursor(const uint8_t* bytes, uint32_t len, int32_t prevDoc, bool midEntry,
                               int32_t spaceLimit, const int32_t* usedBytes, uint32_t midEntryPosBytes)
    : m_len(len),
      m_limit(spaceLimit),
      m_used(usedBytes),
      m_bytes(bytes),
      m_cursor(bytes),
      m_doc(prevDoc),
      m_left(len),
      m_atStart(!midEntry) {
    // The bytes start inside the entry of prevDoc, with midEntryPosBytes of its codes still to
    // come. With none left the cursor stands at the next header after all.
    if (midEntry) {
        if (midEntryPosBytes > len) hvk_Throw(HVK_RC_UNEXPECTED, 6220);
        m_posLeft = midEntryPosBytes;
        if (m_posLeft == 0) m_atStart = true;
    }
}

// Counts the entries whose header is still ahead; the rest of an entry half taken is stepped over.
// The cursor does not move.
int32_t CHvkLeafCursor::countEntries() const {
    const uint8_t* p = m_cursor + (m_atStart ? 0 : m_posLeft);
    const uint8_t* end = m_bytes + m_len;
    int32_t n = 0;
    while (p < end) {
        uint32_t gap, len;
        int hdr = hvk_GetHeader(p, (size_t)(end - p), &gap, &len);
        if (hdr == 0 || (uint64_t)hdr + len > (uint64_t)(end - p)) hvk_Throw(HVK_RC_UNEXPECTED, 6210);
        p += hdr + len;
        ++n;
    }
    return n;
}

// Writes pairs of the last document before an entry and that entry's offset, as
// CHvkLeafReader::skip() reads them. table needs room for 8 bytes a pair, 32 pairs at most.
// Returns the number written.
int32_t CHvkLeafCursor::buildPinpoints(int32_t step, uint8_t* table) const {
    if (step <= 0) return 0;
    const uint8_t* p = m_cursor + (m_atStart ? 0 : m_posLeft);
    const uint8_t* end = m_bytes + m_len;
    int32_t prev = m_doc, k = 0, written = 0;
    while (p < end && written < 32) {
        uint32_t gap, len;
        int hdr = hvk_GetHeader(p, (size_t)(end - p), &gap, &len);
        if (hdr == 0 || (uint64_t)hdr + len > (uint64_t)(end - p)) hvk_Throw(HVK_RC_UNEXPECTED, 6210);
        // The first entry needs no pinpoint, as a reader starts there. With step 4 the entries 1,
        // 5, 9, counted from 0, get one.
        if (k % step == 1) {
            hvk_PutBE32(table + 8 * written, (uint32_t)prev);
            hvk_PutBE32(table + 8 * written + 4, (uint32_t)(p - m_bytes));
            ++written;
        }
        prev = (int32_t)((int64_t)prev + gap);
        p += hdr + len;
        ++k;
    }
    return written;
}

// Tells which document comes next and how many position bytes it still has, without moving.
// Exhausted bytes give -1 and a length of 0.
int32_t CHvkLeafCursor::peek(uint32_t* len) const {
    if (!m_atStart) {
        *len = m_posLeft;
        return m_doc;
    }
    if (m_left == 0) {
        *len = 0;
        return -1;
    }
    uint32_t gap, elen;
    int hdr = hvk_GetHeader(m_cursor, m_left, &gap, &elen);
    if (hdr == 0) hvk_Throw(HVK_RC_UNEXPECTED, 6210);
    *len = elen;
    return (int32_t)((int64_t)m_doc + gap);
}

// Takes positions of the current entry, or of the next one, until the entry or the space ends. The
// first position goes to m_runFirstPos and m_runFirstOrdinal as a value; the codes after it form
// the run from m_runStart to m_runEnd, which can be copied unchanged.
int32_t CHvkLeafCursor::takePositions() {
    m_stepBytes = 0;
    m_runStart = m_runEnd = m_cursor;
    if (m_atStart) {
        if (m_left == 0) return HVK_TAKE_EXHAUSTED;
        uint32_t gap, elen;
        int hdr = hvk_GetHeader(m_cursor, m_left, &gap, &elen);
        if (hdr == 0) hvk_Throw(HVK_RC_UNEXPECTED, 6210);
        if (elen > m_left - (uint32_t)hdr) hvk_Throw(HVK_RC_UNEXPECTED, 6220);
        m_entryOff = (uint32_t)(m_cursor - m_bytes);
        m_nextOff = m_entryOff + (uint32_t)hdr + elen;
        m_doc = (int32_t)((int64_t)m_doc + gap);
        m_cursor += hdr;
        m_left -= (uint32_t)hdr;
        m_posLeft = elen;
        m_pos = 0;
        m_ordinal = 0;
        m_atStart = false;
    }
    bool first = true;
    int32_t counted = 0, after = 0;
    while (m_posLeft > 0) {
        int n = hvk_PosCodeLen(*m_cursor);
        if ((uint32_t)n > m_posLeft || (uint32_t)n > m_left) hvk_Throw(HVK_RC_UNEXPECTED, 6220);
        // Splits when fewer than 26 bytes would stay free: with space 40, 12 bytes counted and a
        // 3-byte code, 25 remain. At least one code after the first is taken before a split, so
        // each step gets further.
        if (!first && after >= 1 && space() - counted - n < 26) {
            m_runEnd = m_cursor;
            m_stepBytes = counted;
            return HVK_TAKE_SPLIT;
        }
        int64_t p = (int64_t)m_pos + hvk_GetPos(m_cursor, n);
        m_pos = p >= HVK_POS_END ? HVK_POS_END - 1 : (int32_t)p;
        ++m_ordinal;
        m_cursor += n;
        m_posLeft -= (uint32_t)n;
        m_left -= (uint32_t)n;
        if (first) {
            first = false;
            m_runFirstPos = m_pos;
            m_runFirstOrdinal = m_ordinal;
            // The run begins behind the first code, whose distance counts from a position that may
            // lie in an earlier run.
            m_runStart = m_cursor;
        } else {
            counted += n;
            ++after;
        }
    }
    m_atStart = true;
    m_runEnd = m_cursor;
    m_stepBytes = counted;
    // Both results mean the entry is finished; HVK_TAKE_FULL adds that fewer than 80 bytes are
    // left.
    return space() - counted < 80 ? HVK_TAKE_FULL : HVK_TAKE_DOC_DONE;
}

// Takes whole entries below limitDoc while they fit, as one run that can be copied as it is. Must
// not be called inside an entry.
int32_t CHvkLeafCursor::takeEntries(int32_t limitDoc, int32_t extraBytes, int32_t* lastDoc, uint32_t* lastLen,
                                    int32_t* numTaken) {
    if (!m_atStart) hvk_Throw(HVK_RC_UNEXPECTED, 6221);
    m_runStart = m_cursor;
    int32_t taken = 0, num = 0, result;
    for (;;) {
        if (m_left == 0) {
            result = HVK_TAKE_EXHAUSTED;
            break;
        }
        uint32_t gap, elen;
        int hdr = hvk_GetHeader(m_cursor, m_left, &gap, &elen);
        if (hdr == 0) hvk_Throw(HVK_RC_UNEXPECTED, 6210);
        if (elen > m_left - (uint32_t)hdr) hvk_Throw(HVK_RC_UNEXPECTED, 6220);
        int64_t d = (int64_t)m_doc + gap;
        int64_t size = hdr + (int64_t)elen;
        if (d >= limitDoc) {
            result = HVK_TAKE_DOC_DONE;
            break;
        }
        // An entry must fit together with extraBytes and a reserve of 26. With space 200, 150
        // taken, 10 extra and a size of 20, the result is -6, so it stays for later.
        if ((int64_t)space() - size - extraBytes - taken - 26 < 0) {
            result = HVK_TAKE_FULL;
            break;
        }
        // State moves only after both tests, so a refused entry is still at the cursor with its
        // gap counting from m_doc.
        m_doc = (int32_t)d;
        m_entryOff = (uint32_t)(m_cursor - m_bytes);
        m_cursor += size;
        m_left -= (uint32_t)size;
        taken += (int32_t)size;
        ++num;
        *lastDoc = m_doc;
        *lastLen = elen;
    }
    m_runEnd = m_cursor;
    m_stepBytes = taken;
    *numTaken = num;
    // When nothing was taken the reason is not told apart, and *lastDoc and *lastLen are left
    // unset.
    return num == 0 ? HVK_TAKE_NOTHING : result;
}

// Takes one whole entry and gives its first and last position and the codes between them, without
// the first code. An entry with one position gives a length of 0 and the same value twice.
int32_t CHvkLeafCursor::takeFirstEntry(const uint8_t** start, uint32_t* len, int32_t* firstPos,
                                       int32_t* lastPos) {
    if (!m_atStart) hvk_Throw(HVK_RC_UNEXPECTED, 6221);
    if (m_left == 0) return HVK_TAKE_EXHAUSTED;
    uint32_t gap, elen;
    int hdr = hvk_GetHeader(m_cursor, m_left, &gap, &elen);
    if (hdr == 0) hvk_Throw(HVK_RC_UNEXPECTED, 6210);
    // An entry without positions is refused, since it would leave the outputs unset.
    if (elen == 0 || elen > m_left - (uint32_t)hdr) hvk_Throw(HVK_RC_UNEXPECTED, 6220);
    m_doc = (int32_t)((int64_t)m_doc + gap);
    const uint8_t* p = m_cursor + hdr;
    const uint8_t* end = p + elen;
    int64_t pos = 0;
    bool first = true;
    while (p < end) {
        int n = hvk_PosCodeLen(*p);
        if (n > end - p) hvk_Throw(HVK_RC_UNEXPECTED, 6220);
        pos += hvk_GetPos(p, n);
        p += n;
        if (first) {
            first = false;
            *firstPos = (int32_t)std::min<int64_t>(pos, HVK_POS_END - 1);
            *start = p;
            *len = (uint32_t)(end - p);
        }
    }
    *lastPos = (int32_t)std::min<int64_t>(pos, HVK_POS_END - 1);
    // m_atStart stays set: the cursor goes straight from one header to the next.
    m_pos = *lastPos;
    m_cursor = end;
    m_left -= (uint32_t)(hdr + elen);
    return HVK_TAKE_DOC_DONE;
}
