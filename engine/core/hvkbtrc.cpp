/*
 * Appends one record per traced operation to the process's trace file and closes the file again
 * before returning. A writer calls begin(), which checks the switch file, opens the trace and puts
 * the head and operation code; it then puts its arguments through Rec and ends with finish(). The
 * hvk_BtrcPut functions write the data behind an argument and report a failure as 1, which
 * Rec::piece folds into the record's state. Once that state is bad nothing more is added, but the
 * file is still closed. Output is buffered, so a disk failure may show only at a flush.
 */
#include "hvkbtrc.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "hvkpath.h"
#include "hvkseam.h"
#include "win/win_kernel.h"

namespace {

// Applies only when the open creates the file; an existing trace keeps its mode.
constexpr uint32_t kTracePerm = 0600;
constexpr size_t kPiece = 8192;

// Writes of one record; once one fails the rest are skipped.
class Rec {
public:
    // A null file starts the record as failed, so later puts do nothing. There is no destructor:
    // copies share the file pointer, and close() must be called on one of them.
    explicit Rec(HvkBufFile* f) : m_f(f), m_ok(f != nullptr) {}
    bool ok() const { return m_ok; }
    HvkBufFile* file() const { return m_f; }
    void fail() { m_ok = false; }
    // Success means that the buffer took the bytes, not that they are in the file.
    void put(const void* p, size_t n) {
        if (m_ok && n > 0 && hvk_BufWrite(p, 1, static_cast<uint32_t>(n), m_f) != n) m_ok = false;
    }
    void u8(uint8_t v) { put(&v, 1); }
    void be16(uint16_t v) {
        uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        put(b, 2);
    }
    // 0x01020304 goes out as 01 02 03 04 whatever the host's byte order: the shifts are 24, 16, 8
    // and 0.
    void be32(uint32_t v) {
        uint8_t b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        put(b, 4);
    }
    void be64(uint64_t v) {
        uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
        put(b, 8);
    }
    // Writes the pointer's bytes in host order, unlike the integers. A null pointer takes its full
    // width too, so the fields after it keep their places.
    void addr(const void* p) { put(&p, sizeof p); }
    // The hvk_BtrcPut functions use a Rec of their own on the same file; without this their
    // failure would be lost to the outer record.
    void piece(int r) {
        if (r != 0) m_ok = false;
    }
    // Lengths of all texts first, then the texts; a null text has length 0.
    void texts(std::initializer_list<const char*> ts) {
        // The texts "ab", null and "" give the lengths 3, 0 and 1, then 'a', 'b', 0 and one more
        // 0.
        for (const char* t : ts) be16(textLen(t));
        for (const char* t : ts)
            if (t) put(t, textLen(t));
    }
    void end() {
        static const uint8_t marker[2] = {0xEE, 0xEE};
        put(marker, 2);
    }
    // Runs on failed records too, since nothing else in Rec gives the file back.
    void close() {
        hvk_BtrcClose(m_f);
        m_f = nullptr;
    }

private:
    static uint16_t textLen(const char* t) {
        if (t == nullptr) return 0;
        // The scan stops at 0xfffe so that the length with its terminator, at most 0xffff, fits 16
        // bits.
        size_t n = strnlen(t, 0xfffe);
        return static_cast<uint16_t>(n + 1);
    }
    HvkBufFile* m_f;
    bool m_ok;
};

void putBe16At(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void putBe32At(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The size of a file and its content in pieces; a file that cannot be
// opened is recorded with size 0.
int putFile(HvkBufFile* f, const char* path) {
    Rec r(f);
    int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    struct stat st;
    // A null path, a directory or device, and a size above 0x7fffffff are treated like a file that
    // cannot be opened. The call still succeeds if the zero size is written.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7fffffff) {
        if (fd >= 0) ::close(fd);
        r.be32(0);
        return r.ok() ? 0 : 1;
    }
    uint32_t size = static_cast<uint32_t>(st.st_size);
    // The size goes out before the content, so exactly that many bytes must follow it.
    r.be32(size);
    uint8_t buf[kPiece];
    uint32_t left = size;
    while (r.ok() && left > 0) {
        size_t want = left < kPiece ? left : kPiece;
        ssize_t got = ::read(fd, buf, want);
        // The read failed or the file shrank after its size was written, so the record cannot be
        // completed. A file that grew is cut at the size first seen.
        if (got <= 0) {
            r.fail();
            break;
        }
        r.put(buf, static_cast<size_t>(got));
        left -= static_cast<uint32_t>(got);
    }
    ::close(fd);
    return r.ok() ? 0 : 1;
}

// Process 4660 (0x1234) gets "HVKbtrc001234000000". An empty string tells the caller that no path
// could be formed.
void tracePath(char* out, size_t cap) {
    char name[32];
    snprintf(name, sizeof name, "HVKbtrc%.6x%.6x", GetCurrentProcessId(), 0u);
    if (hvk_ConfigPath(out, cap, name) != 0) out[0] = '\0';
}

}  // namespace

// Asked at each opening, so creating or deleting the switch file takes effect from the next record
// on.
char hvk_BtrcEnabled() {
    char path[4096];
    if (hvk_ConfigPath(path, sizeof path, "HVKbtrc") != 0) return 'N';
    return hvk_Access(path, F_OK) == 0 ? 'Y' : 'N';
}

HvkBufFile* hvk_BtrcOpen(const char* mode) {
    if (hvk_BtrcEnabled() != 'Y') return nullptr;
    char path[4096];
    tracePath(path, sizeof path);
    if (path[0] == '\0') return nullptr;
    HvkBufFile* f = hvk_BufOpenOnce(path, mode, 0, kTracePerm);
    // If the asked mode fails, one attempt in "wb" mode follows, which starts the file afresh.
    if (f == nullptr) f = hvk_BufOpenOnce(path, "wb", 0, kTracePerm);
    if (f == nullptr) return nullptr;
    Rec r(f);
    r.be32(3);
    r.u8(1);
    r.be64(static_cast<uint64_t>(hvk_Now()));
    r.be32(GetCurrentProcessId());
    // A head that was not accepted closes the file here; the caller sees null, just as with
    // tracing off.
    if (!r.ok()) {
        hvk_BufClose(f);
        return nullptr;
    }
    return f;
}

void hvk_BtrcClose(HvkBufFile* f) { hvk_BufClose(f); }

// The integers are converted in a copy, so the caller's status stays as it is; the other members
// go out as they lie in memory.
int hvk_BtrcPutStatus(HvkBufFile* f, const HvkStatus* gsp) {
    if (gsp == nullptr) return 0;
    HvkStatus s = *gsp;
    uint8_t* b = reinterpret_cast<uint8_t*>(&s);
    putBe32At(b + offsetof(HvkStatus, retcode), static_cast<uint32_t>(gsp->retcode));
    putBe32At(b + offsetof(HvkStatus, errcode), static_cast<uint32_t>(gsp->errcode));
    putBe32At(b + offsetof(HvkStatus, system_errno), static_cast<uint32_t>(gsp->system_errno));
    putBe32At(b + offsetof(HvkStatus, errvalue), static_cast<uint32_t>(gsp->errvalue));
    Rec r(f);
    r.put(&s, sizeof s);
    return r.ok() ? 0 : 1;
}

int hvk_BtrcPutCreateParm(HvkBufFile* f, const HvkCreateParm* p) {
    if (p == nullptr) return 0;
    HvkCreateParm c = *p;
    uint8_t* b = reinterpret_cast<uint8_t*>(&c);
    putBe32At(b + offsetof(HvkCreateParm, vvglength), static_cast<uint32_t>(p->vvglength));
    putBe16At(b + offsetof(HvkCreateParm, block_threshold), static_cast<uint16_t>(p->block_threshold));
    putBe16At(b + offsetof(HvkCreateParm, block_size), static_cast<uint16_t>(p->block_size));
    Rec r(f);
    r.put(&c, sizeof c);
    if (!r.ok()) return 1;
    return hvk_BtrcPutStopFiles(f, p);
}

// The name's length is a be32 with the terminator counted, unlike the be16 lengths of Rec::texts.
// The name "stop" gives 5, its 5 bytes, then the file's size and content; a null name gives two
// zero be32 values.
int hvk_BtrcPutStopFiles(HvkBufFile* f, const HvkCreateParm* p) {
    // Only a count the creation accepts (one list) is followed: any other
    // count would read past the caller's array.
    if (p == nullptr || p->stop_word_list_num != 1 || p->paStopWordList == nullptr) return 0;
    const char* name = p->paStopWordList[0].pszStopWordList;
    Rec r(f);
    uint32_t len = name ? static_cast<uint32_t>(strlen(name)) + 1 : 0;
    r.be32(len);
    if (name) r.put(name, len);
    if (!r.ok()) return 1;
    return putFile(f, name);
}

// Only the structure depends on sysp; the content of the HVKSYS file follows even when sysp is
// null.
int hvk_BtrcAppendSysFile(HvkBufFile* f, const HvkSysParm* sysp) {
    Rec r(f);
    if (sysp != nullptr) {
        HvkSysParm c = *sysp;
        uint8_t* b = reinterpret_cast<uint8_t*>(&c);
        putBe32At(b + offsetof(HvkSysParm, poolsize), static_cast<uint32_t>(sysp->poolsize));
        putBe32At(b + offsetof(HvkSysParm, poolsizedelta), static_cast<uint32_t>(sysp->poolsizedelta));
        putBe32At(b + offsetof(HvkSysParm, filemax), static_cast<uint32_t>(sysp->filemax));
        r.put(&c, sizeof c);
        if (!r.ok()) return 1;
    }
    char path[4096];
    if (hvk_ConfigPath(path, sizeof path, "HVKSYS") != 0) path[0] = '\0';
    return putFile(f, path[0] ? path : nullptr);
}

int hvk_BtrcPutDocInfo(HvkBufFile* f, const HvkDocInfo* d) {
    if (d == nullptr) return 0;
    HvkDocInfo c = *d;
    // Writes at the very start of the copy, so usDocType must stay the first member of HvkDocInfo.
    putBe16At(reinterpret_cast<uint8_t*>(&c), static_cast<uint16_t>(d->usDocType));
    Rec r(f);
    r.put(&c, sizeof c);
    return r.ok() ? 0 : 1;
}

// Pointers into the text become offsets from its start: a boundary 12 bytes in is written as 12.
// They must therefore point into the same text. Each count is written even if its array is null;
// then no entries follow.
int hvk_BtrcPutFields(HvkBufFile* f, const HvkBoundaryInfo* b, const char* text) {
    if (b == nullptr) return 0;
    Rec r(f);
    auto offset = [&](const char* p) { return static_cast<uint32_t>(p - text); };
    r.be32(static_cast<uint32_t>(b->delimiter_num));
    r.u8(b->unit_marks_given);
    if (b->delimiter_NO != nullptr && b->boundary_ptr != nullptr)
        for (int32_t i = 0; i < b->delimiter_num && r.ok(); ++i) {
            r.be16(static_cast<uint16_t>(b->delimiter_NO[i]));
            r.be32(offset(b->boundary_ptr[i]));
        }
    r.be32(static_cast<uint32_t>(b->fld_boundary_num));
    if (b->fld_boundary != nullptr)
        for (int32_t i = 0; i < b->fld_boundary_num && r.ok(); ++i) {
            const HvkFieldBoundary& fb = b->fld_boundary[i];
            r.be16(static_cast<uint16_t>(fb.fld_number));
            r.be32(offset(fb.fld_start_ptr));
            r.be32(offset(fb.fld_end_ptr));
        }
    return r.ok() ? 0 : 1;
}

int hvk_BtrcPutItems(HvkBufFile* f, int32_t n, const HvkItemValue* items) {
    if (items == nullptr) return 0;
    Rec r(f);
    // Testing ok() ends the loop at the first failed write instead of walking the remaining items.
    for (int32_t i = 0; i < n && r.ok(); ++i) {
        HvkItemValue c = items[i];
        uint8_t* b = reinterpret_cast<uint8_t*>(&c);
        putBe16At(b + offsetof(HvkItemValue, item_number), static_cast<uint16_t>(items[i].item_number));
        putBe16At(b + offsetof(HvkItemValue, char_len), static_cast<uint16_t>(items[i].char_len));
        uint64_t bits;
        // Copies the value's 8 bytes unchanged into an integer, so that shifts can put the highest
        // byte first.
        memcpy(&bits, &items[i].num_value, 8);
        for (int k = 0; k < 8; ++k)
            b[offsetof(HvkItemValue, num_value) + k] = static_cast<uint8_t>(bits >> (56 - 8 * k));
        r.put(&c, sizeof c);
        // The characters follow their item directly, with char_len in the structure as their only
        // length. The test for a positive length also keeps a negative one from becoming a huge
        // size_t.
        if (items[i].char_len > 0 && items[i].char_ptr != nullptr)
            r.put(items[i].char_ptr, static_cast<size_t>(items[i].char_len));
    }
    return r.ok() ? 0 : 1;
}

namespace {

// Opens a record: head and operation code.
Rec begin(uint16_t code) {
    // With tracing off the file is null and the code is not written; each writer tests file()
    // right after and returns. With a file, the writer must reach finish(), which closes it.
    Rec r(hvk_BtrcOpen("ab"));
    r.be16(code);
    return r;
}

void finish(Rec& r, const HvkStatus* gsp) {
    r.addr(gsp);
    // The test of ok() before a piece matters: the piece starts a fresh Rec that does not know of
    // an earlier failure, such as a copied file that ended early, and would go on writing.
    if (r.ok()) r.piece(hvk_BtrcPutStatus(r.file(), gsp));
    r.end();
    r.close();
}

}  // namespace

// Each structure follows its own address. After a zero hcparmp no structure comes, but after a
// zero sysp the configuration file still does.
void hvk_BtrcCreateIndexInit(void** cwpp, const char* idxname, const char* outdir, const char* wrkdir,
                             uint8_t operation, uint8_t batchonline, const HvkCreateParm* hcparmp,
                             const HvkSysParm* sysp, const int32_t* currmaxdoc, const HvkStatus* gsp) {
    Rec r = begin(1);
    if (r.file() == nullptr) return;
    r.addr(cwpp);
    r.texts({idxname, outdir, wrkdir});
    r.u8(operation);
    r.u8(batchonline);
    r.addr(hcparmp);
    if (r.ok()) r.piece(hvk_BtrcPutCreateParm(r.file(), hcparmp));
    r.addr(sysp);
    if (r.ok()) r.piece(hvk_BtrcAppendSysFile(r.file(), sysp));
    r.be32(static_cast<uint32_t>(currmaxdoc ? *currmaxdoc : 0));
    finish(r, gsp);
}

// The record has docno before len, the reverse of the parameters. len is written as given even
// when no text follows, as with a null text or a length of 0 or less.
void hvk_BtrcCreateIndexOneDoc(void* cwh, const char* text, int32_t len, int32_t docno,
                               const int32_t* startpos, const HvkBoundaryInfo* beip,
                               const HvkDocInfo* docinfo, const HvkStatus* gsp) {
    Rec r = begin(2);
    if (r.file() == nullptr) return;
    r.addr(cwh);
    r.be32(static_cast<uint32_t>(docno));
    r.be32(static_cast<uint32_t>(len));
    if (len > 0 && text != nullptr) r.put(text, static_cast<size_t>(len));
    r.be32(static_cast<uint32_t>(startpos ? *startpos : 0));
    r.addr(beip);
    if (r.ok()) r.piece(hvk_BtrcPutFields(r.file(), beip, text));
    r.addr(docinfo);
    if (r.ok()) r.piece(hvk_BtrcPutDocInfo(r.file(), docinfo));
    finish(r, gsp);
}

void hvk_BtrcCreateItemIndexOneDoc(void* voidcwp, int32_t docno, int32_t item_num, const HvkItemValue* item,
                                   const HvkDocInfo* docinfo, const HvkStatus* gsp) {
    Rec r = begin(3);
    if (r.file() == nullptr) return;
    r.addr(voidcwp);
    r.be32(static_cast<uint32_t>(docno));
    // Has to precede the items, because hvk_BtrcPutItems writes no count of its own.
    r.be32(static_cast<uint32_t>(item_num));
    r.addr(item);
    if (r.ok()) r.piece(hvk_BtrcPutItems(r.file(), item_num, item));
    r.addr(docinfo);
    if (r.ok()) r.piece(hvk_BtrcPutDocInfo(r.file(), docinfo));
    finish(r, gsp);
}

void hvk_BtrcCreateIndexLast(void* cwh, const HvkStatus* gsp) {
    Rec r = begin(4);
    if (r.file() == nullptr) return;
    r.addr(cwh);
    finish(r, gsp);
}

// Common layout of codes 5, 8 and 10. With a status given the record is 17 + 2 + 8 + 1 + 8 + 1064
// + 2 = 1102 bytes.
void hvk_BtrcSimple(void* addr, uint8_t value, const HvkStatus* gsp, uint16_t code) {
    Rec r = begin(code);
    if (r.file() == nullptr) return;
    r.addr(addr);
    r.u8(value);
    finish(r, gsp);
}

void hvk_BtrcCreateIndexTerm(void* pvoidcwh, uint8_t go_or_cancel, const HvkStatus* gsp) {
    hvk_BtrcSimple(pvoidcwh, go_or_cancel, gsp, 5);
}

// rsv is recorded as an address only; nothing behind it is read.
void hvk_BtrcDeleteDocs(void* cwh, int32_t n, const int32_t* docs, const void* rsv, const HvkStatus* gsp) {
    Rec r = begin(6);
    if (r.file() == nullptr) return;
    r.addr(cwh);
    r.be32(static_cast<uint32_t>(n));
    if (docs != nullptr)
        for (int32_t i = 0; i < n && r.ok(); ++i) r.be32(static_cast<uint32_t>(docs[i]));
    r.addr(rsv);
    finish(r, gsp);
}

void hvk_BtrcMergeIndex(void** voidmwpp, const char* idxname, const char* idxdir, const char* wrkdir,
                        const HvkSysParm* sysp, const HvkStatus* gsp) {
    Rec r = begin(7);
    if (r.file() == nullptr) return;
    r.addr(voidmwpp);
    r.texts({idxname, idxdir, wrkdir});
    r.addr(sysp);
    if (r.ok()) r.piece(hvk_BtrcAppendSysFile(r.file(), sysp));
    finish(r, gsp);
}

void hvk_BtrcMergeIndexFinish(void* voidmwp, uint8_t go_or_cancel, const HvkStatus* gsp) {
    hvk_BtrcSimple(voidmwp, go_or_cancel, gsp, 8);
}

// Unlike code 6, this record names the index by its texts and carries the system parameters.
void hvk_BtrcDeleteDoc(void** cwp, const char* idxname, const char* idxdir, const char* wrkdir,
                       int32_t numdoc, const int32_t* docNO, const HvkSysParm* sysp, const HvkStatus* gsp) {
    Rec r = begin(9);
    if (r.file() == nullptr) return;
    r.addr(cwp);
    r.texts({idxname, idxdir, wrkdir});
    r.be32(static_cast<uint32_t>(numdoc));
    if (docNO != nullptr)
        for (int32_t i = 0; i < numdoc && r.ok(); ++i) r.be32(static_cast<uint32_t>(docNO[i]));
    r.addr(sysp);
    if (r.ok()) r.piece(hvk_BtrcAppendSysFile(r.file(), sysp));
    finish(r, gsp);
}

void hvk_BtrcDeleteDocFinish(void* cwp, uint8_t go_or_cancel, const HvkStatus* gsp) {
    hvk_BtrcSimple(cwp, go_or_cancel, gsp, 10);
}

void hvk_BtrcVerifyIndex(const char* idxname, const char* idxdir, const char* outfn, uint32_t flags,
                         const void* docip, const HvkStatus* gsp) {
    Rec r = begin(11);
    if (r.file() == nullptr) return;
    r.texts({idxname, idxdir, outfn});
    // Keeps the low 8 bits only: 0x101 is stored as 01.
    r.u8(static_cast<uint8_t>(flags));
    r.addr(docip);
    finish(r, gsp);
}

void hvk_BtrcMoveIndex(uint8_t function, const char* idxname, const char* idxdir, const char* targetname,
                       const HvkStatus* gsp) {
    Rec r = begin(12);
    if (r.file() == nullptr) return;
    r.u8(function);
    r.texts({idxname, idxdir, targetname});
    finish(r, gsp);
}

// Two texts follow here and three in hvk_BtrcMoveIndex; texts() writes no count, so a reader must
// know the number from the operation code.
void hvk_BtrcDeleteIndex(uint8_t function, const char* idxname, const char* idxdir, const HvkStatus* gsp) {
    Rec r = begin(13);
    if (r.file() == nullptr) return;
    r.u8(function);
    r.texts({idxname, idxdir});
    finish(r, gsp);
}

void hvk_BtrcStatus(const void* handle, int32_t value, const HvkStatus* gsp) {
    Rec r = begin(14);
    if (r.file() == nullptr) return;
    r.addr(handle);
    // Four bytes here, not the single byte of hvk_BtrcSimple.
    r.be32(static_cast<uint32_t>(value));
    finish(r, gsp);
}

// Writes two characters and no terminator, so it can fill a place inside a line: 0x3F gives '3'
// and 'F'.
void hvk_HexNibbles(char* out, uint8_t byte) {
    static const char hex[] = "0123456789ABCDEF";
    out[0] = hex[byte >> 4];
    out[1] = hex[byte & 15];
}

// A length of 0 or less prints nothing. 20 bytes give two lines, at offsets 00000000 and 00000010,
// the second with one group of four and blanks for the other 12 bytes.
void hvk_HexDump(FILE* out, const char* label, const void* bytes, int32_t len) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    for (int32_t off = 0; off < len; off += 16) {
        // label(10) ' ' offset(8) " : " 4 x (8 hex + ' ') ' ' '|' 16 chars '|' pad, newline: 81
        char line[82];
        memset(line, ' ', sizeof line);
        snprintf(line, sizeof line, "%-10.10s %08X : ", label ? label : "", static_cast<unsigned>(off));
        // 10 + 1 + 8 + 3 = 22 characters come first; the terminator that snprintf put here is
        // overwritten.
        size_t p = 22;
        for (int i = 0; i < 16; ++i) {
            if (off + i < len)
                hvk_HexNibbles(line + p, b[off + i]);
            else
                line[p] = line[p + 1] = ' ';
            p += 2;
            if (i % 4 == 3) line[p++] = ' ';
        }
        line[p++] = ' ';
        line[p++] = '|';
        for (int i = 0; i < 16; ++i) {
            uint8_t c = off + i < len ? b[off + i] : ' ';
            line[p++] = (c < 32 || c > 127) ? '.' : static_cast<char>(c);
        }
        // This bar lands at position 76: the hexadecimal part ends at 22 + 32 + 4 = 58, then come
        // a blank, a bar and 16 characters.
        line[p++] = '|';
        while (p < 80) line[p++] = ' ';
        line[80] = '\n';
        fwrite(line, 1, 81, out);
    }
}
