/* Hit information: HVKgetHitinfo, HVKgetHitinfoExt and the hit locator.
 *
 * Positions: the first counted character after startpos has position
 * startpos + 1. A line runs to the next line feed; its leading and trailing
 * blanks count nothing. A word counts its characters (at most 128 a
 * piece); a non-word piece counts from its first to its last non-blank
 * character; shift codes never count. Occurrence i starts at the first byte
 * of the character with its position and ends behind the character with
 * position (position + length - 1). */
#include "hvkhit.h"

#include <string.h>

#include "hvkframe.h"
#include "hvkstatus.h"

#define LOC HVK_LOC("hvkhit.cpp")

namespace {

// Assigns byte offsets to occurrences while counted characters are fed to it in text order. p is
// the position of the next character. The occurrences must be sorted by position, and each hit
// must start out as -1, which means open. i and j only move forward, so finished occurrences at
// the front are not visited again.
struct Locator {
    const uint8_t* T;
    int32_t occnum;
    const HvkOccurrence* occs;
    HvkHitinfo* hits;
    int64_t p;
    int32_t i = 0;  // first occurrence whose start is open
    int32_t j = 0;  // first occurrence whose end is open

    void passBelow() {
        while (i < occnum && occs[i].pos < p) ++i;
    }
    // One counted character at byte offsets [o, o2).
    void character(int32_t o, int32_t o2) {
        for (int32_t k = i; k < occnum && occs[k].pos <= p; ++k) {
            if (occs[k].pos == p && hits[k].start == -1) {
                hits[k].start = o;
                // No character belongs to a zero-length occurrence, so it ends at the byte where
                // it starts.
                if (occs[k].len == 0) hits[k].end = o;
                while (i <= k && hits[i].start != -1) ++i;
            }
        }
        // p moves on before the end test, which therefore looks for pos + len: an occurrence at 5
        // of length 3 is closed by character 7, when p becomes 8.
        ++p;
        for (int32_t k = j; k < occnum && occs[k].pos <= p; ++k) {
            if (static_cast<int64_t>(occs[k].pos) + occs[k].len == p && hits[k].end == -1) {
                // An occurrence can end before an earlier one: with (5, length 10) and (6, length
                // 2) the second closes first, and j stays on the first until that closes too.
                hits[k].end = o2;
                while (j <= k && hits[j].end != -1) ++j;
            }
        }
    }
    // Tells whether a piece of n characters may hold an open start or end. If not, the caller can
    // step over it without looking at its characters.
    bool pieceTouches(int32_t n) const {
        if (i < occnum && occs[i].pos < p + n) return true;
        return j < occnum && occs[j].pos < p + n;
    }
};

}  // namespace

// Walks the text line by line and each line piece by piece, counting positions in the locator. The
// hits must come in with both members -1. An occurrence that the text never reaches keeps -1 in
// both.
void hvk_LocateHits(const uint8_t* text, int32_t doclen, int32_t occnum, const HvkOccurrence* occs,
                    int32_t startpos, HvkHitinfo* hits, int cp, int word_type, const HvkSpecialAlpha* sa) {
    if (occnum <= 0 || doclen <= 0 || text == nullptr) {
        // nothing to scan: only the final repair below applies (all open)
    } else {
        HvkCpDesc desc{};
        hvk_CpDescDefaults(&desc);
        const uint8_t delim = desc.delim_char;
        const HvkWordCharScanner scan = hvk_WordCharScanners[word_type == 1 ? 1 : 0];
        const uint8_t* const E = text + doclen;
        Locator L{text, occnum, occs, hits, static_cast<int64_t>(startpos) + 1};

        uint8_t shift = 0;
        const uint8_t *scanPt = nullptr, *last = nullptr;
        hvk_TrimText(text, E, cp, 0x80, &scanPt, &last, &shift);
        while (scanPt != nullptr) {
            const uint8_t* lineEnd = static_cast<const uint8_t*>(memchr(scanPt, delim, E - scanPt));
            if (lineEnd == nullptr) lineEnd = E;
            const uint8_t* nextScan = nullptr;
            uint8_t nextShift = 0;
            // The start of the next line's text is found before this line is scanned, since cont
            // hands it to the scanner and the character classifier.
            if (lineEnd < E) hvk_TrimText(lineEnd, E, cp, 0x80, &nextScan, &last, &nextShift);

            const uint8_t *cs = nullptr, *ce = nullptr;
            hvk_TrimText(scanPt, lineEnd, cp, 0x60, &cs, &ce, &shift);
            HvkCont cont{nextScan != nullptr ? nextScan : E, E};
            const uint8_t* cur = cs;
            while (cs != nullptr && cur < ce) {
                const uint8_t *ps = nullptr, *pe = nullptr, *pn = nullptr;
                uint8_t inShift = shift, outShift = shift;
                int32_t n = scan(cur, ce, &cont, cp, 1, &ps, &pe, &pn, sa, &inShift, &outShift);
                // Starts already behind p can no longer be found; leaving them open at i would
                // send every later piece through the character walk.
                L.passBelow();
                if (L.pieceTouches(n)) {
                    // The walk begins in the shift state at the start of the piece; outShift is
                    // the state behind it and carries over to the next piece.
                    uint8_t st = inShift;
                    const uint8_t* q = ps;
                    while (q < pe) {
                        const uint8_t* nq = nullptr;
                        int c = hvk_CpNextCharClass(cp, q, &nq, ce, &cont, 1, sa, &st);
                        // Forces progress when no next character is reported, else the loop would
                        // not end.
                        if (nq == nullptr || nq <= q) nq = q + 1;
                        if (c != 'S') {
                            L.character(static_cast<int32_t>(q - text), static_cast<int32_t>(nq - text));
                        }
                        q = nq;
                    }
                } else {
                    // Must move p as far as the walk above would, so n has to equal the number of
                    // counted characters in the piece.
                    L.p += n;
                }
                shift = outShift;
                cur = (pn != nullptr && pn > cur) ? pn : ce;
            }
            if (hits[occnum - 1].end != -1) break;
            scanPt = nextScan;
            shift = nextShift;
        }
    }
    // An occurrence can begin before the text or run past it. With startpos 100, one at 98 of
    // length 5 has its end found behind character 102 and its start set to 0; one that has started
    // but is still open when the text runs out ends at doclen.
    for (int32_t k = 0; k < occnum; ++k) {
        if (hits[k].start == -1 && hits[k].end != -1)
            hits[k].start = 0;
        else if (hits[k].start != -1 && hits[k].end == -1)
            hits[k].end = doclen;
    }
}

namespace {

/* Checks 3 to 7 shared by both exports; fills hitinfo on success. */
void locateChecked(const char* docmp, int32_t doclen, int32_t occnum, const HvkOccurrence* occs,
                   int32_t startpos, HvkHitinfo* hitinfo, int cp, int32_t cpErr, const HvkSpecialAlpha* sa,
                   HvkStatus* gsp) {
    if (startpos < 0 || startpos > 0x3FFFFFFE) {
        hvk_StatusSet(gsp, HVK_RC_START_POS, 2657, nullptr, nullptr, 0);
        return;
    }
    // Only HVKgetHitinfo can fail here: HVKgetHitinfoExt has checked its code page already, or
    // uses 1.
    if (cp < 1 || cp > 37) {
        hvk_StatusSet(gsp, HVK_RC_CODEPAGE, cpErr, nullptr, nullptr, 0);
        return;
    }
    // Ascending by document, position and length, with equal neighbours allowed. The locator
    // depends on sorted positions, as its loops stop at the first one beyond the current position.
    for (int32_t k = 1; k < occnum; ++k) {
        const HvkOccurrence& a = occs[k - 1];
        const HvkOccurrence& b = occs[k];
        bool desc = a.docno != b.docno ? a.docno > b.docno : a.pos != b.pos ? a.pos > b.pos : a.len > b.len;
        if (desc) {
            hvk_StatusSet(gsp, HVK_RC_OCC_ORDER, 2659, nullptr, nullptr, 0);
            return;
        }
    }
    // One scanner serves the whole text, so the first occurrence with a length decides the type;
    // if all have length 0 the type is 0.
    int word_type = 0;
    for (int32_t k = 0; k < occnum; ++k) {
        if (occs[k].len != 0) {
            word_type = occs[k].word_type;
            break;
        }
    }
    if (word_type != 0 && word_type != 1) {
        hvk_StatusSet(gsp, HVK_RC_BACKREF_CONTENT, 2660, nullptr, nullptr, 0);
        return;
    }
    // Comes after all the checks, so a rejected call leaves hitinfo as it was.
    for (int32_t k = 0; k < occnum; ++k) hitinfo[k] = HvkHitinfo{-1, -1};
    hvk_LocateHits(reinterpret_cast<const uint8_t*>(docmp), doclen, occnum, occs, startpos, hitinfo, cp,
                   word_type, sa);
}

// Runs before the arguments are checked and so has to cope with null pointers and negative counts
// itself.
void traceArgs(const char* docmp, int32_t doclen, int32_t occnum, const HvkOccurrence* occs, int32_t startpos,
               const HvkHitinfo* hitinfo) {
    if (docmp != nullptr && doclen > 0) HvkFrame::argText(LOC, "docmp", docmp, static_cast<uint32_t>(doclen));
    HvkFrame::argI32(LOC, "doclen", doclen);
    HvkFrame::argI32(LOC, "occnum", occnum);
    for (int32_t k = 0; occs != nullptr && k < occnum; ++k) {
        HvkFrame::argField(LOC, "occs[ox]", &occs[k], sizeof occs[k]);
    }
    HvkFrame::argI32(LOC, "startpos", startpos);
    HvkFrame::argPtr(LOC, "hitinfo", hitinfo);
}

void traceEnd(const HvkFrame& f, const HvkStatus* gsp, int32_t occnum, const HvkHitinfo* hitinfo) {
    f.end(LOC);
    if (f.traced() && gsp->retcode == 0 && hitinfo != nullptr) {
        for (int32_t k = 0; k < occnum; ++k) {
            HvkFrame::argField(LOC, "hitinfo[hx]", &hitinfo[k], sizeof hitinfo[k]);
        }
    }
    f.endStatus(LOC);
}

// Negative counts and a missing text are caller errors: parameter errors with
// the null-argument sub-code.
bool badArgs(const char* docmp, int32_t doclen, int32_t occnum, const HvkOccurrence* occs,
             const HvkHitinfo* hitinfo) {
    // A null text is accepted with doclen 0; the hits then stay at -1.
    return occs == nullptr || hitinfo == nullptr || occnum < 0 || doclen < 0 ||
           (docmp == nullptr && doclen > 0);
}

}  // namespace

HVK_CAPI void HVKgetHitinfo(const char* docmp, int32_t doclen, int32_t occnum, const HvkOccurrence* occs,
                            int32_t startpos, HvkHitinfo* hitinfo, uint8_t codepage, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKgetHitinfo", "HVKgetHitinfo end", gsp);
        f.start(LOC);
        traceArgs(docmp, doclen, occnum, occs, startpos, hitinfo);
        HvkFrame::argU8(LOC, "codepage", codepage);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        f.clearStatus();
        // With no occurrences the call succeeds without checking the other arguments, the code
        // page included.
        if (occnum != 0) {
            if (badArgs(docmp, doclen, occnum, occs, hitinfo)) {
                hvk_StatusSet(gsp, HVK_RC_PARAM, 2646, nullptr, nullptr, 0);
            } else {
                locateChecked(docmp, doclen, occnum, occs, startpos, hitinfo, codepage, 2658, nullptr, gsp);
            }
        }
        traceEnd(f, gsp, occnum, hitinfo);
    });
}

HVK_CAPI void HVKgetHitinfoExt(const char* docmp, int32_t doclen, int32_t occnum, const HvkOccurrence* occs,
                               int32_t startpos, HvkHitinfo* hitinfo, const HvkCreateParm* hcparmp,
                               HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKgetHitinfoExt", "HVKgetHitinfoExt end", gsp);
        f.start(LOC);
        traceArgs(docmp, doclen, occnum, occs, startpos, hitinfo);
        if (hcparmp != nullptr) HvkFrame::argU8(LOC, "hcparmp->codepage", hcparmp->codepage);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        f.clearStatus();

        int cp = 1;
        HvkSpecialAlpha sa{};
        // Failed checks clear this flag instead of returning, so that traceEnd still runs after
        // them.
        bool ok = true;
        if (hcparmp != nullptr) {
            cp = hcparmp->codepage;
            if (cp < 1 || cp > 37) {
                hvk_StatusSet(gsp, HVK_RC_CODEPAGE, 2647, nullptr, nullptr, 0);
                ok = false;
            } else if (hcparmp->special_alpha_num > 16) {
                hvk_StatusSet(gsp, HVK_RC_PARAM, 2648, nullptr, nullptr, 0);
                ok = false;
            }
            for (int k = 0; ok && k < hcparmp->special_alpha_num; ++k) {
                uint8_t c = hcparmp->special_alpha_list[k];
                // Leaves the printable ASCII characters that are neither letters nor digits: '_'
                // gives 0 and is accepted, 'a' gives 2652.
                int32_t sub = c <= 32                  ? 2649
                              : (c >= '0' && c <= '9') ? 2650
                              : (c >= 'A' && c <= 'Z') ? 2651
                              : (c >= 'a' && c <= 'z') ? 2652
                              : c >= 127               ? 2653
                                                       : 0;
                if (sub != 0) {
                    hvk_StatusSet(gsp, HVK_RC_PARAM, sub, nullptr, nullptr, 0);
                    ok = false;
                }
            }
            if (ok) {
                sa.count = hcparmp->special_alpha_num;
                memcpy(sa.chars, hcparmp->special_alpha_list, sa.count);
            }
        }
        // The create parameters have been checked by now even when there are no occurrences.
        if (ok && occnum != 0) {
            if (badArgs(docmp, doclen, occnum, occs, hitinfo)) {
                hvk_StatusSet(gsp, HVK_RC_PARAM, 2654, nullptr, nullptr, 0);
            } else {
                locateChecked(docmp, doclen, occnum, occs, startpos, hitinfo, cp, 2658, &sa, gsp);
            }
        }
        traceEnd(f, gsp, occnum, hitinfo);
    });
}
