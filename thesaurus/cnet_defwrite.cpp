/* The definition-file writer: a block as its head, its relation members and
 * its plain members, each line ended with CR LF. */
#include <string.h>

#include "cnet_deffile.h"
#include "cnet_termsearch.h"

namespace {

constexpr int kLineRoom = 512;

struct Line {
    uint8_t bytes[kLineRoom];
    int n = 0;
    void add(const uint8_t* p, int len) {
        memcpy(bytes + n, p, static_cast<size_t>(len));
        n += len;
    }
    void add(uint8_t b) { bytes[n++] = b; }
};

// The keyword naming rel among kws: an exact entry ends the scan; an entry
// of the same kind that takes a user number names it with "(n)", and a
// later such entry replaces it.
void relationName(const CnetSyntax* s, const CnetKeyword* kws, int count, HvkCNETRelation rel, Line* out) {
    Line best;
    for (int k = 0; k < count; ++k) {
        const CnetKeyword& kw = kws[k];
        if (kw.rel.kind != rel.kind) continue;
        if (kw.rel.number == rel.number) {
            best = Line{};
            best.add(kw.text, kw.length);
            break;
        }
        if (kw.userNumber && rel.number > 127) {
            best = Line{};
            best.add(kw.text, kw.length);
            best.add(s->open);
            best.n += cnet_FormatNumber(s, rel.number - 127, best.bytes + best.n);
            best.add(s->close);
        }
    }
    out->add(best.bytes, best.n);
}

void addTermAndStrength(const HvkCNETDefReader* r, const CnetMember& m, Line* line, HvkCNETStatus* st) {
    const CnetSyntax* s = r->syntax;
    uint8_t display[CNET_TERM_MAX];
    int32_t len = 0;
    cnet_UnnormalizeTerm(r->cp, cnet_MemberTerm(r, m), m.length, display, sizeof display, &len, st);
    if (cnet_HasError(st)) return;
    line->add(display, len);
    if (m.strength == 100) return;
    line->add(s->blank);
    line->add(s->blank);
    line->add(s->strengthMark);
    line->n += cnet_FormatNumber(s, m.strength, line->bytes + line->n);
}

void writeLine(HvkCNETDefReader* r, Line* line, HvkCNETStatus* st) {
    if (cnet_HasError(st) || line->n == 0) return;
    line->add(13);
    line->add(10);
    if (fwrite(line->bytes, 1, static_cast<size_t>(line->n), r->fp) != static_cast<size_t>(line->n))
        cnet_FailFile(st, HVK_CNET_RC_WRITE, 4452, r->path);
}

}  // namespace

void cnet_WriteBlock(HvkCNETDefReader* r, uint16_t flags, HvkCNETStatus* st) {
    const CnetSyntax* s = r->syntax;
    Line head;
    head.add(s->words.text, s->words.length);
    if (r->rel.kind != CNET_KIND_NONE) relationName(s, s->blockKeywords, 2, r->rel, &head);
    writeLine(r, &head, st);
    const CnetMember* relationMembers = r->members + r->plainCount;
    for (int32_t i = 0; i < r->relationCount && !cnet_HasError(st); ++i) {
        Line line;
        line.add(s->blank);
        line.add(s->blank);
        relationName(s, s->relationKeywords, 4, relationMembers[i].rel, &line);
        line.add(s->blank);
        line.add(s->blank);
        addTermAndStrength(r, relationMembers[i], &line, st);
        writeLine(r, &line, st);
    }
    for (int32_t i = 0; i < r->plainCount && !cnet_HasError(st); ++i) {
        Line line;
        line.add(s->blank);
        line.add(s->blank);
        addTermAndStrength(r, r->members[i], &line, st);
        writeLine(r, &line, st);
    }
}
