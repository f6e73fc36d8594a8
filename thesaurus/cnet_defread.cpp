/* The definition-file reader: lines, block heads, relation and member
 * lines, terms with strengths, and the checks of a block. */
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "cnet_console.h"
#include "cnet_deffile.h"
#include "cnet_termsearch.h"

namespace {

constexpr int32_t kTextStart = 8192;
constexpr int32_t kMembersStart = 256;
constexpr HvkCNETRelation kPlain{CNET_KIND_PLAIN, 0};

HvkCNETOptions optionsOf(uint16_t flags) {
    HvkCNETOptions o{};
    o.flags = flags;
    return o;
}

void defError(HvkCNETDefReader* r, int32_t reason, uint32_t line, HvkCNETStatus* st) {
    if (cnet_HasError(st)) return;
    cnet_FailFile(st, HVK_CNET_RC_DEFINITION, reason, r->path);
    st->errline = line;
}

bool isComment(const CnetSyntax* s, uint8_t b) { return b == s->comment1 || b == s->comment2; }

// Reads the next line that is neither comment nor blank into r->line;
// at the end of the file the current line is empty.
void readLine(HvkCNETDefReader* r, uint16_t flags, HvkCNETStatus* st) {
    const CnetSyntax* s = r->syntax;
    for (;;) {
        int32_t n = 0;
        int c = EOF;
        while (n < CNET_LINE_MAX && (c = getc_unlocked(r->fp)) != EOF) {
            r->line[n++] = static_cast<uint8_t>(c);
            if (cnet_IsLineEnd(s, static_cast<uint8_t>(c))) break;
        }
        if (ferror(r->fp)) return cnet_FailFile(st, HVK_CNET_RC_READ, 4451, r->path);
        if (n == 0) {
            r->haveLine = false;
            r->atEnd = true;
            r->lineLength = 0;
            ++r->lineNumber;
            return;
        }
        uint8_t last = r->line[n - 1];
        const bool continuing = r->lastCR && cnet_IsLineEndTail(s, r->line[0]);
        if (n == CNET_LINE_MAX && !cnet_IsLineEnd(s, last)) {
            const int peek = getc_unlocked(r->fp);
            if (peek != EOF) {
                for (c = peek; c != EOF && !cnet_IsLineEnd(s, static_cast<uint8_t>(c));
                     c = getc_unlocked(r->fp)) {
                }
                last = c != EOF ? static_cast<uint8_t>(c) : 0;
                if (!isComment(s, r->line[0])) {
                    const HvkCNETOptions o = optionsOf(flags);
                    cnet_LogMessage(&o, r->path, "hvkC701W: Warning: line %lu: Too long line.  Truncated.\n",
                                    static_cast<unsigned long>(r->lineNumber + (continuing ? 0 : 1)));
                }
            }
        }
        r->lastCR = last == 13;
        if (!continuing) ++r->lineNumber;
        if (isComment(s, r->line[0])) continue;
        int32_t start = 0, end = n;
        while (start < end && cnet_IsBlank(s, r->line[start])) ++start;
        if (start == end) continue;
        while (end > start && cnet_IsBlank(s, r->line[end - 1])) --end;
        r->lineStart = start;
        r->lineLength = end - start;
        r->haveLine = true;
        return;
    }
}

// Length of the first token (up to the first blank).
int32_t tokenLength(const CnetSyntax* s, const uint8_t* p, int32_t len) {
    int32_t i = 0;
    while (i < len && !cnet_IsBlank(s, p[i])) ++i;
    return i;
}

// Matches a token against keywords; 0 or the reason of a 567.
int32_t matchKeyword(const CnetSyntax* s, const CnetKeyword* kws, int count, const uint8_t* tok, int32_t len,
                     HvkCNETRelation* rel) {
    for (int k = 0; k < count; ++k) {
        const CnetKeyword& kw = kws[k];
        if (len < kw.length || memcmp(tok, kw.text, static_cast<size_t>(kw.length)) != 0) continue;
        if (len == kw.length) {
            *rel = kw.rel;
            return 0;
        }
        if (!kw.userNumber) return 3;
        const uint8_t* p = tok + kw.length;
        const uint8_t* e = tok + len;
        if (*p != s->open) return 4;
        if (memchr(p + 1, s->close, static_cast<size_t>(e - p - 1)) == nullptr) return 5;
        const uint8_t* after = nullptr;
        const int64_t n = cnet_ParseNumber(s, p + 1, e, &after);
        if (n < 1 || n > 128) return 6;
        *rel = {kw.rel.kind, static_cast<uint8_t>(n + 127)};
        return 0;
    }
    return 3;
}

bool growText(HvkCNETDefReader* r, int32_t room) {
    if (r->textUsed + room + 1 < r->textCap) return true;
    const int32_t cap = (room + r->textUsed + 256) & ~0xFF;
    uint8_t* grown = static_cast<uint8_t*>(realloc(r->text, static_cast<size_t>(cap)));
    if (grown == nullptr) return false;
    r->text = grown;
    r->textCap = cap;
    return true;
}

bool growMembers(HvkCNETDefReader* r) {
    if (r->memberCap >= 2 * r->memberCount + 2) return true;
    const int32_t cap = (2 * r->memberCount + 257) & ~0xFF;
    CnetMember* grown =
        static_cast<CnetMember*>(realloc(r->members, sizeof(CnetMember) * static_cast<size_t>(cap)));
    if (grown == nullptr) return false;
    r->members = grown;
    r->memberCap = cap;
    return true;
}

// 0 when the key comes back as a display form (what the item index holds
// and what a lookup recognizes the term by) that holds a character for
// each of the key's; else the reason of the 567: 8 for a display form too
// long, 7 for one that is empty or lost characters (bytes that are no
// character of the code page, which the conversion drops). The display
// form's own key differs from the term's only in case.
int32_t displayReason(uint8_t cp, const uint8_t* key, int32_t keyLength) {
    uint8_t display[CNET_TERM_MAX];
    int32_t displayLength = 0;
    HvkCNETStatus scratch;
    cnet_ClearStatus(&scratch);
    cnet_UnnormalizeTerm(cp, key, keyLength, display, sizeof display, &displayLength, &scratch);
    if (cnet_HasError(&scratch)) return scratch.errcode == 4311 ? 8 : 7;
    if (displayLength <= 0) return 7;
    uint8_t again[4 * CNET_DEF_TERM_MAX + 64];
    int32_t againLength = 0;
    cnet_NormalizeTerm(cp, display, displayLength, again, sizeof again, &againLength, &scratch);
    if (cnet_HasError(&scratch) || againLength != keyLength) return 7;
    return 0;
}

// Parses "term [:strength]" and appends the member; false on an error.
bool parseTerm(HvkCNETDefReader* r, const uint8_t* p, int32_t len, HvkCNETRelation rel, HvkCNETStatus* st) {
    const CnetSyntax* s = r->syntax;
    const uint32_t line = r->lineNumber;
    while (len > 0 && cnet_IsBlank(s, *p)) ++p, --len;
    while (len > 0 && cnet_IsBlank(s, p[len - 1])) --len;
    uint8_t strength = 100;
    int32_t termLength = len;
    for (int32_t i = len - 1; i >= 0; --i) {
        if (p[i] != s->strengthMark || (i > 0 && !cnet_IsBlank(s, p[i - 1]))) continue;
        const uint8_t* e = p + len;
        const uint8_t* after = nullptr;
        const int64_t v = cnet_ParseNumber(s, p + i + 1, e, &after);
        // The whole rest is the number: something after the mark, ending in a digit.
        if (p + i + 1 == e || after != e || !cnet_IsDigit(s, after[-1]))
            return defError(r, 9, line, st), false;
        if (v < 1 || v > 100) return defError(r, 10, line, st), false;
        strength = static_cast<uint8_t>(v);
        termLength = i;
        while (termLength > 0 && cnet_IsBlank(s, p[termLength - 1])) --termLength;
        break;
    }
    if (termLength == 0) return defError(r, 7, line, st), false;
    if (termLength > CNET_DEF_TERM_MAX) return defError(r, 8, line, st), false;
    if (!growText(r, (r->cp == 34 ? 3 : 2) * termLength))
        return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4402), false;
    uint8_t key[4 * CNET_DEF_TERM_MAX + 64];
    int32_t keyLength = 0;
    cnet_NormalizeTerm(r->cp, p, termLength, key, sizeof key, &keyLength, st);
    if (cnet_HasError(st)) return false;
    if (keyLength > CNET_TERM_MAX) return defError(r, 8, line, st), false;
    if (keyLength <= 0) return defError(r, 7, line, st), false;
    if (const int32_t reason = displayReason(r->cp, key, keyLength); reason != 0)
        return defError(r, reason, line, st), false;
    if (!growText(r, keyLength)) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4402), false;
    if (!growMembers(r)) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4404), false;
    memcpy(r->text + r->textUsed, key, static_cast<size_t>(keyLength));
    r->members[r->memberCount++] = CnetMember{r->textUsed, keyLength, line, strength, rel, 0};
    r->textUsed += keyLength;
    return true;
}

void resetBlock(HvkCNETDefReader* r) {
    r->rel = {0, 0};
    r->memberCount = r->plainCount = r->relationCount = 0;
    r->textUsed = 0;
}

// Reads one block as written; false on an error.
bool readRawBlock(HvkCNETDefReader* r, uint16_t flags, HvkCNETStatus* st) {
    const CnetSyntax* s = r->syntax;
    const uint8_t* head = r->line + r->lineStart;
    const int32_t tok = tokenLength(s, head, r->lineLength);
    r->headLine = r->lineNumber;
    if (tok < s->words.length || memcmp(head, s->words.text, static_cast<size_t>(s->words.length)) != 0)
        return defError(r, 2, r->lineNumber, st), false;
    if (tok > s->words.length) {
        const int32_t reason =
            matchKeyword(s, s->blockKeywords, 2, head + s->words.length, tok - s->words.length, &r->rel);
        if (reason != 0) return defError(r, reason, r->lineNumber, st), false;
    }
    readLine(r, flags, st);
    while (!cnet_HasError(st) && r->haveLine && r->line[r->lineStart] != s->headMark) {
        const uint8_t* p = r->line + r->lineStart;
        if (*p == s->relationMark) {
            const int32_t t = tokenLength(s, p, r->lineLength);
            HvkCNETRelation rel{};
            const int32_t reason = matchKeyword(s, s->relationKeywords, 4, p, t, &rel);
            if (reason != 0) return defError(r, reason, r->lineNumber, st), false;
            if (!parseTerm(r, p + t, r->lineLength - t, rel, st)) return false;
            ++r->relationCount;
        } else {
            if (!parseTerm(r, p, r->lineLength, kPlain, st)) return false;
            ++r->plainCount;
        }
        readLine(r, flags, st);
    }
    return !cnet_HasError(st);
}

// Drops repeated words (the entry of the highest line stays) and puts the
// plain members first, each kind in term order.
void dropRepeatedWords(HvkCNETDefReader* r, const HvkCNETOptions* opt) {
    if (r->memberCount < 2) return;
    CnetMember* m = r->members;
    const uint8_t* text = r->text;
    std::sort(m, m + r->memberCount, [text](const CnetMember& a, const CnetMember& b) {
        const int c = cnet_CompareTerms(text + a.offset, a.length, text + b.offset, b.length);
        return c != 0 ? c < 0 : a.line > b.line;
    });
    int32_t kept = 0;
    for (int32_t i = 0; i < r->memberCount; ++i) {
        if (kept > 0) {
            const CnetMember& k = m[kept - 1];
            if (cnet_CompareTerms(text + k.offset, k.length, text + m[i].offset, m[i].length) == 0) {
                cnet_LogMessage(
                    opt, r->path,
                    "hvkC705W: Warning: line %lu: Equivalent to the word in line %lu.  Discarded.\n",
                    static_cast<unsigned long>(m[i].line), static_cast<unsigned long>(k.line));
                continue;
            }
        }
        m[kept++] = m[i];
    }
    std::stable_partition(m, m + kept, [](const CnetMember& a) { return a.rel.kind == CNET_KIND_PLAIN; });
    r->memberCount = kept;
    r->plainCount = static_cast<int32_t>(
        std::count_if(m, m + kept, [](const CnetMember& a) { return a.rel.kind == CNET_KIND_PLAIN; }));
    r->relationCount = kept - r->plainCount;
}

}  // namespace

int cnet_CompareTerms(const uint8_t* a, int32_t alen, const uint8_t* b, int32_t blen) {
    const int c = memcmp(a, b, static_cast<size_t>(std::min(alen, blen)));
    if (c != 0) return c;
    return alen < blen ? -1 : alen > blen ? 1 : 0;
}

void cnet_OpenDefinitionFile(HvkCNETDefReader* r, const HvkCNETFileSpec* spec, uint8_t cp, const char* mode,
                             HvkCNETStatus* st) {
    memset(r, 0, sizeof *r);
    r->kind = spec->kind;
    r->format = spec->format;
    r->cp = cp;
    r->syntax = cnet_SyntaxOf(cp);
    snprintf(r->path, sizeof r->path, "%s", spec->path);
    r->text = static_cast<uint8_t*>(malloc(kTextStart));
    r->members = static_cast<CnetMember*>(malloc(sizeof(CnetMember) * kMembersStart));
    if (r->text == nullptr || r->members == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4400);
    r->textCap = kTextStart;
    r->memberCap = kMembersStart;
    r->fp = fopen(r->path, mode);
    if (r->fp == nullptr) cnet_FailFile(st, HVK_CNET_RC_OPEN, 4450, r->path);
}

void cnet_CloseDefinitionFile(HvkCNETDefReader* r, HvkCNETStatus* st) {
    if (r->fp != nullptr && fclose(r->fp) != 0 && st != nullptr)
        cnet_FailFile(st, HVK_CNET_RC_CLOSE, 401, r->path);
    r->fp = nullptr;
    free(r->text);
    free(r->members);
    r->text = nullptr;
    r->members = nullptr;
    r->textCap = r->memberCap = 0;
    resetBlock(r);
}

void cnet_ReadBlock(HvkCNETDefReader* r, uint16_t flags, HvkCNETStatus* st) {
    const HvkCNETOptions opt = optionsOf(flags);
    if (r->lineNumber == 0 && !r->atEnd) readLine(r, flags, st);
    for (;;) {
        resetBlock(r);
        if (cnet_HasError(st) || !r->haveLine) return;
        if (!readRawBlock(r, flags, st)) return resetBlock(r);
        if (r->plainCount == 0) {
            cnet_LogMessage(
                &opt, r->path,
                "hvkC702W: Warning: line %lu: No member is defined.  Group definition block is ignored.\n",
                static_cast<unsigned long>(r->headLine));
            continue;
        }
        if (r->relationCount == 0 && (r->plainCount == 1 || r->rel.kind == CNET_KIND_NONE)) {
            cnet_LogMessage(
                &opt, r->path,
                "hvkC703W: Warning: line %lu: No relation is defined.  Group definition block is ignored.\n",
                static_cast<unsigned long>(r->headLine));
            continue;
        }
        dropRepeatedWords(r, &opt);
        return;
    }
}
