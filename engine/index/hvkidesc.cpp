/*
 * Turns an index descriptor into file paths and uses them to test, open and close the files of an
 * index part. hvk_IndexDescSet bounds the lengths of directory and name once; the later functions
 * build paths into fixed buffers and do not look at the length returned. The descriptor carries
 * the shared state: altFlags, set by the tests and opens, steers which directory the next path
 * names, and formatFlags decides which files stand for kind 1. An open without an alternative
 * directory may read the basic information first, so that flags and geometry are settled before
 * the posting store is created. The opens set the handles to null without closing them, so a
 * descriptor must be closed before it is opened again.
 */
#include "hvkidesc.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "hvkbinf.h"
#include "hvkpath.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"
#include "hvktemp.h"

const char* const hvk_PartNames[2] = {"Full", "Item"};
const char* const hvk_KindLetters[2] = {"KPLQ", "MRNS"};
const uint8_t hvk_ProcessedBits[2] = {HVK_PART_FULL, HVK_PART_ITEM};

namespace {

// Indexed by the file kind k, or by k + 3 for a pending update file, and put behind one of the
// descriptor's letters: 'K' with entry 0 gives "KEY", 'P' with entry 2 "PSB", and its update file
// with entry 5 "PSC". The order must match the kind codes.
const char* const kSuffix[8] = {"EY", "OS", "SB", "ND", "LF", "SC", "NC", "LC"};

// Longest tail any kind code puts behind D/N: "/Item#main/hvk.MSC" or
// "/Item#del/Main.DEL" with a part name of up to four characters.
constexpr size_t kLongestTail = 18;

// The strict comparison leaves the byte for the NUL: directory and name may have 2060 bytes
// together, as 2060 + 1 + 18 = 2079 is below 2080.
bool fits(const char* dir, const char* name) {
    return strlen(dir) + 1 + strlen(name) + kLongestTail < HVK_IDX_PATH;
}

}  // namespace

void hvk_MoveJournalPath(const char* dir, const char* name, char* out, size_t cap) {
    const size_t n = hvk_TextCat(out, cap, dir, "/", name);
    // The test keeps cap - n from wrapping round to a huge size when the first part already filled
    // the buffer.
    if (n < cap) hvk_TextCat(out + n, cap - n, "%moved");
}

// The target is the journal's first line, cut at the first CR or LF. An empty file or an empty
// first line counts as unreadable, as no target is named.
bool hvk_MoveJournalTarget(const char* journal, char* target, size_t cap) {
    target[0] = '\0';
    FILE* f = fopen(journal, "rb");
    if (f == nullptr) return false;
    bool ok = fgets(target, static_cast<int>(cap), f) != nullptr;
    fclose(f);
    target[strcspn(target, "\r\n")] = '\0';
    return ok && target[0] != '\0';
}

const char* hvk_IndexReadName(const char* dir, const char* name, char* buf, size_t cap) {
    return hvk_IndexReadNameKnown(dir, name, buf, cap, -1);
}

// Returns either the caller's name pointer or buf, so both must outlive the use of the result. A
// null dir or name comes back as name, untested. With a live index the move journal decides;
// without one, the commit journal and the copy set aside do.
const char* hvk_IndexReadNameKnown(const char* dir, const char* name, char* buf, size_t cap,
                                   int32_t livePresent) {
    if (dir == nullptr || name == nullptr) return name;
    char live[HVK_IDX_PATH], probe[HVK_IDX_PATH + 16];
    if (hvk_PathJoin(live, sizeof live, dir, name) != 0) return name;
    if (livePresent < 0) livePresent = hvk_Access(live, 0) == 0 ? 1 : 0;
    if (livePresent == 1) {
        // A move that reached its target leaves the source to no reader.
        char target[HVK_IDX_PATH];
        hvk_MoveJournalPath(dir, name, probe, sizeof probe);
        // The source is hidden only when the journal exists, names a target and that target
        // exists; until then readers stay on the source. The name then returned, "N%moved", is
        // that of the journal, a plain file, so no index is found under it.
        if (hvk_Access(probe, 0) != 0 || !hvk_MoveJournalTarget(probe, target, sizeof target) ||
            hvk_Access(target, 0) != 0 || hvk_TextCat(buf, cap, name, "%moved") >= cap)
            return name;
        return buf;
    }
    // Both the journal and the copy must be there. An "N%old" without "N%commit" is not taken for
    // the index, and the plain name is returned, which then reads as absent.
    hvk_TextCat(probe, sizeof probe, live, "%commit");
    if (hvk_Access(probe, 0) != 0) return name;
    hvk_TextCat(probe, sizeof probe, live, "%old");
    if (hvk_Access(probe, 0) != 0 || hvk_TextCat(buf, cap, name, "%old") >= cap) return name;
    return buf;
}

int32_t hvk_IndexNameCheck(const char* name) {
    if (name == nullptr || name[0] == '\0') return HVK_RC_INDEXNAME;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return HVK_RC_INDEXNAME;
    // The bytes are compared as unsigned, so those from 0x80 up, as in UTF-8 names, pass; as
    // signed characters they would be negative and refused as below 0x20. The length is not tested
    // here but in hvk_IndexDescSet.
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p)
        if (*p == '/' || *p < 0x20 || *p == 0x7f) return HVK_RC_INDEXNAME;
    return 0;
}

// On a failure the descriptor is cleared or only partly filled, so the caller must look at the
// status before using it. Each length is tested before the copy it guards, and the name check
// comes before strlen because it is what refuses a null name.
void hvk_IndexDescSet(HvkIndexDesc* d, const char* name, const char* dirs, uint8_t supp, uint8_t subPart,
                      const char* letters, const char* partName, HvkStatus* status) {
    memset(d, 0, sizeof *d);
    // Only the first TAB divides: "D1\tD2" gives indexDir "D1" and altDir "D2". Without a TAB
    // altDir stays empty, which the other functions take as no alternative directory.
    const char* tab = strchr(dirs, '\t');
    size_t dirLen = tab ? (size_t)(tab - dirs) : strlen(dirs);
    if (dirLen >= HVK_IDX_TEXT) {
        hvk_StatusFile(status, HVK_RC_NAME_LENGTH, 238, nullptr, 0);
        return;
    }
    if (hvk_IndexNameCheck(name) != 0) {
        hvk_StatusFile(status, HVK_RC_INDEXNAME, 241, nullptr, 0);
        return;
    }
    size_t nameLen = strlen(name);
    if (nameLen >= HVK_IDX_TEXT) {
        hvk_StatusFile(status, HVK_RC_NAME_LENGTH, 238, nullptr, 0);
        return;
    }
    memcpy(d->indexName, name, nameLen + 1);
    memcpy(d->indexDir, dirs, dirLen);
    d->indexDir[dirLen] = '\0';
    if (!fits(d->indexDir, name)) {
        hvk_StatusFile(status, HVK_RC_NAME_LENGTH, 238, nullptr, 0);
        return;
    }
    d->generation = supp ? HVK_GEN_SUPP : HVK_GEN_MAIN;
    d->subPart = subPart;
    // Exactly four bytes are copied, two for each sub-part, and no NUL follows them; letters must
    // not be used as a string.
    memcpy(d->letters, letters, 4);
    hvk_TextCat(d->partName, sizeof d->partName, partName ? partName : "");
    if (tab != nullptr) {
        const char* alt = tab + 1;
        if (strlen(alt) >= HVK_IDX_TEXT || !fits(alt, name)) {
            hvk_StatusFile(status, HVK_RC_NAME_LENGTH, 239, nullptr, 0);
            return;
        }
        strcpy(d->altDir, alt);
    }
}

// The handles are cleared because the struct copy would otherwise leave two descriptors owning the
// same open files, and closing both would close them twice. shareSource and altFlags are kept, so
// the copy's paths go to the same directory as those of d.
HvkIndexDesc hvk_IndexDescAside(const HvkIndexDesc* d, int32_t generation) {
    HvkIndexDesc a = *d;
    a.generation = generation;
    a.mainFile = a.secondFile = nullptr;
    a.store = nullptr;
    a.delList = nullptr;
    return a;
}

namespace {

// A path built piece by piece into a caller's buffer; ok() is false once a
// piece did not fit. Paths are made for every file a search opens and
// stamps, so the pieces are copied without a format parser.
class PathText {
public:
    PathText(char* out, size_t cap) : m_out(out), m_cap(cap) {}
    PathText& text(const char* t) {
        const size_t n = strlen(t);
        // Using >= keeps one byte free for the NUL that done() writes. After a piece was left out
        // a shorter one may still be appended, but m_full stays set, so done() refuses the whole
        // path.
        if (m_len + n >= m_cap) {
            m_full = true;
            return *this;
        }
        memcpy(m_out + m_len, t, n);
        m_len += n;
        return *this;
    }
    PathText& ch(char c) {
        if (m_len + 1 >= m_cap) {
            m_full = true;
            return *this;
        }
        m_out[m_len++] = c;
        return *this;
    }
    // At least two digits, as "%02ld" gives them.
    PathText& number2(long v) {
        char t[24];
        char* at = t + sizeof t;
        *--at = '\0';
        const bool neg = v < 0;
        // Negating in unsigned arithmetic is defined even for the smallest long, where -v would
        // overflow. The digits are then written from the right: 7 becomes "07" and 123 stays
        // "123".
        unsigned long u = neg ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        int digits = 0;
        do {
            *--at = static_cast<char>('0' + u % 10);
            u /= 10;
            ++digits;
        } while (u != 0);
        for (; digits < 2; ++digits) *--at = '0';
        if (neg) *--at = '-';
        return text(at);
    }
    // The length, or -1 (the buffer then empty) when a piece did not fit.
    int32_t done() {
        if (m_full || m_cap == 0) {
            if (m_cap) m_out[0] = '\0';
            return -1;
        }
        m_out[m_len] = '\0';
        return static_cast<int32_t>(m_len);
    }

private:
    char* m_out;
    size_t m_cap;
    size_t m_len = 0;
    bool m_full = false;
};

}  // namespace

// The directory, the mark and the letter are settled first, then one branch adds the tail. The
// result depends on altFlags, so for an index with an alternative directory the same code can name
// another file after a test, an open or a close.
int32_t hvk_MakeIndexPath(char* out, size_t cap, const HvkIndexDesc* d, uint8_t code) {
    int k = code & 7;
    const char* dir = d->indexDir;
    // The alternative directory is used only after a 'Y'; 'N' and 0 both mean indexDir. Codes
    // whose low three bits are 0, which include the deletion list and the part directory, follow
    // the main file's flag, the others flag 1.
    if (d->altDir[0] != '\0' && d->altFlags[k == 0 ? 0 : 1] == 'Y') dir = d->altDir;

    int32_t gen = d->generation;
    // A new or old generation brings its mark even when the caller's code has none. If both mark
    // bits are set, "#" wins.
    if (gen == HVK_GEN_NEW_MAIN || gen == HVK_GEN_NEW_SUPP) code |= HVK_K_MARK_NEW;
    if (gen == HVK_GEN_OLD_MAIN || gen == HVK_GEN_OLD_SUPP) code |= HVK_K_MARK_OLD;
    const char* mark = (code & HVK_K_MARK_NEW) ? "#" : (code & HVK_K_MARK_OLD) ? "%" : "";
    // Main generations are even and supplementary ones odd, so 2 and 4 give "main", 3 and 5
    // "supp".
    const char* half = (gen % 2 == 0) ? "main" : "supp";
    // Kind 0 takes the first letter of the sub-part's pair and every other kind the second: with
    // "KPLQ", sub-part 1 and kind 0 give 'L', hence "hvk.LEY".
    char c = d->letters[2 * d->subPart + (k == 0 ? 0 : 1)];

    char base[HVK_IDX_PATH];  // D/N
    if (hvk_PathJoin(base, sizeof base, dir, d->indexName) != 0) {
        if (cap) out[0] = '\0';
        return -1;
    }
    PathText t(out, cap);
    t.text(base);
    // The order of the branches matters: stop file and deletion list come before the work and
    // section generations, which come before the block files. For N in D, full text, sub-part 0:
    // code 0 gives D/N/Fullmain/hvk.KEY, code 18 with the new mark D/N/Full#main/hvk.PSC, code 0
    // in generation 9 D/N.K02. Block files (code 2, D/N/hvk.PSB) carry neither mark nor half, so
    // generations 0 to 5 all name the same ones.
    if (k == 7)
        t.text("/hvk.STP");
    else if ((code & HVK_K_DEL) && (code & HVK_K_DIR))
        t.ch('/').text(d->partName).text(mark).text("del");
    else if (code & HVK_K_DEL)
        t.ch('/').text(d->partName).text(mark).text("del/").text(gen % 2 == 0 ? "Main.DEL" : "Supp.DEL");
    else if (gen == HVK_GEN_WORK)
        t.ch('.').ch(c).ch(c).ch(c);
    else if (gen >= HVK_GEN_SECTION)
        t.ch('.').ch(c).number2((long)(gen - HVK_GEN_SECTION));
    else if (k >= 2 && !(code & HVK_K_UPD) && (code & HVK_K_DIR)) {
        // The directory of the block files: the base itself.
    } else if (k >= 2 && !(code & HVK_K_UPD))
        t.text("/hvk.").ch(c).text(kSuffix[k]);
    else if (code & HVK_K_DIR)
        t.ch('/').text(d->partName).text(mark).text(half);
    else
        t.ch('/')
            .text(d->partName)
            .text(mark)
            .text(half)
            .text("/hvk.")
            .ch(c)
            .text(kSuffix[(code & HVK_K_UPD) ? k + 3 : k]);
    return t.done();
}

void hvk_StatusMainFile(HvkStatus* st, int32_t retcode, int32_t errcode, const HvkIndexDesc* d) {
    // errno is saved before the path is built, so that no call made on the way can replace the
    // error being reported.
    const int e = errno;
    char path[HVK_IDX_PATH];
    hvk_MakeIndexPath(path, sizeof path, d, HVK_K_MAIN);
    hvk_StatusFile(st, retcode, errcode, path, e);
}

void hvk_StatusMainFileFirst(HvkStatus* st, int32_t retcode, int32_t errcode, const HvkIndexDesc* d) {
    if (st->retcode == 0) hvk_StatusMainFile(st, retcode, errcode, d);
}

// inMark touches only the maps read. With 0 and a main generation they come from "Fullmain" while
// the written ones go to "Full#main"; with the new mark both sets have the same names.
void hvk_MakeBlockFilePaths(HvkBlockFilePaths* p, const HvkIndexDesc* d, uint8_t inMark) {
    hvk_MakeIndexPath(p->sb, sizeof p->sb, d, HVK_K_SB);
    hvk_MakeIndexPath(p->nd, sizeof p->nd, d, HVK_K_ND);
    hvk_MakeIndexPath(p->lf, sizeof p->lf, d, HVK_K_LF);
    hvk_MakeIndexPath(p->inSb, sizeof p->inSb, d, (uint8_t)(HVK_K_SC | inMark));
    hvk_MakeIndexPath(p->inNd, sizeof p->inNd, d, (uint8_t)(HVK_K_NC | inMark));
    hvk_MakeIndexPath(p->inLf, sizeof p->inLf, d, (uint8_t)(HVK_K_LC | inMark));
    hvk_MakeIndexPath(p->outSb, sizeof p->outSb, d, HVK_K_SC | HVK_K_MARK_NEW);
    hvk_MakeIndexPath(p->outNd, sizeof p->outNd, d, HVK_K_NC | HVK_K_MARK_NEW);
    hvk_MakeIndexPath(p->outLf, sizeof p->outLf, d, HVK_K_LC | HVK_K_MARK_NEW);
}

int32_t hvk_IndexCheckUpdateFiles(HvkIndexDesc* d, int16_t kind) {
    char path[HVK_IDX_PATH];
    // In block format kind 1 has no single file: super-block, node and leaf files stand for it,
    // and the first one missing decides. The paths follow altFlags as they stand; nothing is tried
    // in the other directory.
    if (kind == 1 && (d->formatFlags & HVK_FMT_BLOCK)) {
        for (uint8_t k : {HVK_K_SB, HVK_K_ND, HVK_K_LF}) {
            hvk_MakeIndexPath(path, sizeof path, d, k);
            int32_t rc = hvk_Access(path, 0);
            if (rc != 0) return rc;
        }
        return 0;
    }
    hvk_MakeIndexPath(path, sizeof path, d, (uint8_t)kind);
    return hvk_Access(path, 0);
}

namespace {

// Tests the file group of kind i where the descriptor names it: 0 found,
// else the errno of the failed test.
int testGroup(HvkIndexDesc* d, int i) {
    // A failed test must never yield 0, which means found, so an errno of 0 is turned into ENOENT.
    auto test = [&]() -> int {
        char path[HVK_IDX_PATH];
        if (i == 1 && (d->formatFlags & HVK_FMT_BLOCK)) {
            for (uint8_t k : {HVK_K_SB, HVK_K_ND, HVK_K_LF}) {
                hvk_MakeIndexPath(path, sizeof path, d, k);
                if (hvk_Access(path, 0) != 0) return errno ? errno : ENOENT;
            }
            return 0;
        }
        hvk_MakeIndexPath(path, sizeof path, d, (uint8_t)i);
        return hvk_Access(path, 0) == 0 ? 0 : (errno ? errno : ENOENT);
    };
    if (d->altDir[0] != '\0') {
        // The flag must be set before the test, since the paths are built from it. It keeps the
        // outcome, so later paths of this group go to the directory where it was found, or to
        // indexDir after 'N'.
        d->altFlags[i] = 'Y';
        if (test() == 0) return 0;
        d->altFlags[i] = 'N';
    }
    return test();
}

}  // namespace

// The main file's group is tested first, then the other files; the part exists only when both are
// found. The status should come in clear, because a failure already in it is taken for one of the
// opens made here.
char hvk_IndexCheckExists(HvkIndexDesc* d, void* info, HvkStatus* status) {
    if (info != nullptr) memset(info, 0, HVK_BINF_SIZE);
    for (int i = 0; i < 2; ++i) {
        int err = testGroup(d, i);
        if (err != 0) {
            if (err != EACCES) return 'N';
            // Access denied says nothing about absence: report it as the
            // failure it is, so that no caller removes or replaces the part.
            if (status->retcode == 0) {
                char path[HVK_IDX_PATH];
                hvk_MakeIndexPath(path, sizeof path, d, (uint8_t)i);
                hvk_StatusFile(status, HVK_RC_OPEN, 2302, path, EACCES);
            }
            return 'A';
        }
        // The flags have to come from the main file before the second round, since HVK_FMT_BLOCK
        // decides whether that round looks for one file or for the three block files.
        if (i == 0 && (d->formatFlags & HVK_FMT_TAKE_INFO)) {
            hvk_IndexOpenMainFile(d, "rb", status);
            if (status->retcode != 0) {
                if (info != nullptr) {
                    HvkStatus scratch{};
                    hvk_IndexCloseMainFile(d, &scratch);
                }
                return 'E';
            }
            hvk_IndexCloseMainFile(d, status);
            if (status->retcode != 0) return 'E';
        }
    }
    if (info != nullptr) {
        hvk_IndexOpenMainFile(d, "rb", status);
        if (status->retcode == 0) hvk_BasicInfoRead(d, static_cast<HvkBasicInfo*>(info), nullptr, status);
        // The close reports into a scratch status, so that the caller's keeps the outcome of the
        // open and the read.
        HvkStatus scratch{};
        hvk_IndexCloseMainFile(d, &scratch);
    }
    return 'E';
}

namespace {

// Format flags and block geometry from the basic information, as an open
// takes them. A failed read closes the main file.
void takeInfo(HvkIndexDesc* d, HvkStatus* status) {
    // Flags are read when HVK_FMT_TAKE_INFO asks for them, geometry when a block-format descriptor
    // has all three values zero. A geometry given by the caller is therefore kept, unless the
    // flags are read too.
    bool wantFlags = (d->formatFlags & HVK_FMT_TAKE_INFO) != 0;
    bool wantGeometry = (d->formatFlags & HVK_FMT_BLOCK) && d->blockGeometry[0] == 0 &&
                        d->blockGeometry[1] == 0 && d->blockGeometry[2] == 0;
    if (!wantFlags && !wantGeometry) return;
    HvkBasicInfo b;
    hvk_BasicInfoRead(d, &b, nullptr, status);
    if (status->retcode != 0) {
        // A main file that belongs to shareSource is only let go of, not closed, as its owner
        // still uses it.
        if (d->mainFile != nullptr && d->shareSource == nullptr) hvk_BufClose(d->mainFile);
        d->mainFile = nullptr;
        return;
    }
    if (wantFlags) {
        // Clearing the request bit makes this a one-time read: 0x80 with 0x01 from the file
        // becomes 0x01. For a block-format file HVK_FMT_NEW_BLOCK is dropped as well; for any
        // other there is no geometry to take.
        d->formatFlags = (uint8_t)((d->formatFlags | b.formatFlags) & ~HVK_FMT_TAKE_INFO);
        if (!(d->formatFlags & HVK_FMT_BLOCK)) return;
        d->formatFlags &= (uint8_t)~HVK_FMT_NEW_BLOCK;
    }
    d->blockGeometry[0] = (uint16_t)b.blockLength;
    d->blockGeometry[1] = (uint16_t)b.blockParam2;
    d->blockGeometry[2] = (uint16_t)b.blockSize;
}

}  // namespace

// With an alternative directory that one is tried first and indexDir second, and a failure reports
// the path and errno of the second try. In this case the basic information is not read, so flags
// and geometry stay as the caller set them.
void hvk_IndexOpenMainFile(HvkIndexDesc* d, const char* mode, HvkStatus* status) {
    d->mainFile = nullptr;
    d->secondFile = nullptr;
    char path[HVK_IDX_PATH];
    if (d->altDir[0] != '\0') {
        d->altFlags[0] = 'Y';
        hvk_MakeIndexPath(path, sizeof path, d, HVK_K_MAIN);
        d->mainFile = hvk_BufOpen(path, mode);
        if (d->mainFile == nullptr) {
            d->altFlags[0] = 'N';
            hvk_MakeIndexPath(path, sizeof path, d, HVK_K_MAIN);
            d->mainFile = hvk_BufOpen(path, mode);
            if (d->mainFile == nullptr) {
                hvk_StatusFile(status, HVK_RC_OPEN, 2303, path, errno);
                return;
            }
        }
        d->mainPos = 0;
        return;
    }
    hvk_MakeIndexPath(path, sizeof path, d, HVK_K_MAIN);
    d->mainFile = hvk_BufOpen(path, mode);
    if (d->mainFile == nullptr) {
        hvk_StatusFile(status, HVK_RC_OPEN, 2302, path, errno);
        return;
    }
    d->mainPos = 0;
    takeInfo(d, status);
}

// Closes mainFile whether or not shareSource is set, unlike hvk_IndexCloseFiles:
// hvk_IndexOpenMainFile opens a file of its own in either case.
void hvk_IndexCloseMainFile(HvkIndexDesc* d, HvkStatus* status) {
    if (d == nullptr) return;
    if (d->mainFile != nullptr) {
        char path[HVK_IDX_PATH];
        // The path must be built before altFlags[0] is reset below, else a failed close could be
        // reported for the file in the wrong directory.
        hvk_MakeIndexPath(path, sizeof path, d, HVK_K_MAIN);
        hvk_BufCloseChecked(d->mainFile, path, 225, status);
    }
    d->mainFile = nullptr;
    d->altFlags[0] = 0;
}

// Opens the part in one of three ways: both files directly from an alternative directory and
// without a store, on shareSource's main file, or with a main file of its own, temporary or named.
// Every way out clears openPending. After a failure some handles may still be open, such as
// mainFile when the second file was not found, so hvk_IndexCloseFiles is still due.
void hvk_IndexOpenFiles(HvkIndexDesc* d, const char* mode, HvkStatus* status) {
    d->store = nullptr;
    d->mainFile = nullptr;
    d->secondFile = nullptr;
    char path[HVK_IDX_PATH];
    if (d->altDir[0] != '\0') {
        for (int k = 0; k < 2; ++k) {
            d->altFlags[k] = 'Y';
            hvk_MakeIndexPath(path, sizeof path, d, (uint8_t)k);
            HvkBufFile* f = hvk_BufOpen(path, mode);
            if (f == nullptr) {
                d->altFlags[k] = 'N';
                hvk_MakeIndexPath(path, sizeof path, d, (uint8_t)k);
                f = hvk_BufOpen(path, mode);
            }
            if (f == nullptr) {
                hvk_StatusFile(status, HVK_RC_OPEN, 240, path, errno);
                d->openPending = 0;
                return;
            }
            (k == 0 ? d->mainFile : d->secondFile) = f;
        }
        d->openPending = 0;
        return;
    }
    if (d->shareSource == nullptr) {
        if (d->tempFile) {
            char prefix[HVK_IDX_TEXT + 8];
            char ext[16];
            snprintf(prefix, sizeof prefix, "%s", d->indexName);
            // The extension matches that of a section file: sub-part 0 of full text in generation
            // 9 gives "K02". This expects a generation of at least HVK_GEN_SECTION.
            snprintf(ext, sizeof ext, "%c%02ld", d->letters[2 * d->subPart],
                     (long)(d->generation - HVK_GEN_SECTION));
            char tmp[HVK_WORKPATH];
            // Cleared before the attempt, so the request holds for one open only, whether it
            // succeeds or not; the next open goes by the regular path.
            d->tempFile = 0;
            hvk_TempFileOpen(tmp, prefix, ext, d->indexDir, &d->mainFile, status);
            if (status->retcode != 0) {
                d->mainFile = nullptr;
                d->openPending = 0;
                return;
            }
        } else {
            hvk_MakeIndexPath(path, sizeof path, d, HVK_K_MAIN);
            d->mainFile = hvk_BufOpen(path, mode);
            if (d->mainFile == nullptr) {
                hvk_StatusFile(status, HVK_RC_OPEN, 223, path, errno);
                d->openPending = 0;
                return;
            }
        }
        d->mainPos = 0;
    }
    takeInfo(d, status);
    // The store is made only after takeInfo, so that it finds the format flags and geometry in
    // place, and not at all when reading them failed.
    if (status->retcode == 0) d->store = hvk_PostStoreCreate(d, mode, status);
    d->openPending = 0;
}

void hvk_IndexCloseFiles(HvkIndexDesc* d, HvkStatus* status) {
    if (d == nullptr) return;
    // A shared main file stays open for its owner; here only the pointer is dropped. altFlags[1]
    // keeps its value, while altFlags[0] goes back to 0.
    if (d->mainFile != nullptr && d->shareSource == nullptr) {
        char path[HVK_IDX_PATH];
        hvk_MakeIndexPath(path, sizeof path, d, HVK_K_MAIN);
        hvk_BufCloseChecked(d->mainFile, path, 224, status);
    }
    d->mainFile = nullptr;
    d->altFlags[0] = 0;
    if (d->secondFile != nullptr) hvk_BufClose(d->secondFile);
    d->secondFile = nullptr;
    HvkStatus scratch{};
    hvk_PostStoreRelease(d->store, status != nullptr ? status : &scratch);
    d->store = nullptr;
}

void hvk_PartDirsMake(HvkIndexDesc* d, HvkStatus* status) {
    (void)status;
    char path[HVK_IDX_PATH];
    // Code 34 gives D/N itself and code 32 the part's directory below it, with the mark of the
    // generation: D/N/Fullmain for generation 0, D/N/Full#main for generation 2.
    hvk_MakeIndexPath(path, sizeof path, d, HVK_K_INDEXDIR);
    if (hvk_Access(path, 0) != 0) hvk_MakeDirs(path);
    hvk_MakeIndexPath(path, sizeof path, d, HVK_K_PARTDIR);
    hvk_MakeDirs(path);
}
