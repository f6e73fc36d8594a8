/*
 * Compiles a definition file into a new dictionary in three passes that share one Compilation and
 * one term sorter. Every term occurrence gets a running id in reading order; this id ties together
 * the sorter's records, the terms array and each block's range of members. The sorted pass finds
 * repeated terms so that words can be numbered and equal blocks dropped, and the logged pass
 * rereads the terms in id order to write the words, then the groups. Each pass needs the arrays of
 * the one before, and a failure in the status stops the later ones.
 */
#include "cnet_compile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <vector>

#include "cnet_console.h"
#include "cnet_deffile.h"
#include "cnet_dictrec.h"
#include "cnet_sorter.h"
#include "cnet_termsearch.h"

namespace {

// Its members have the term ids firstTerm to firstTerm + members() - 1, plain ones first: blocks
// of 3 and 2 members start at ids 0 and 3. Dropping a block leaves the other ranges valid, because
// the terms array is never compacted.
struct Block {
    int32_t firstTerm;
    int32_t plain;
    int32_t relation;
    HvkCNETRelation rel;
    uint32_t line;
    int32_t equivalentTo;
    int32_t group;
    int32_t members() const { return plain + relation; }
};

struct Term {
    int32_t first; /* term id of the first occurrence of the same term */
    int32_t word;
    uint8_t strength;
    HvkCNETRelation rel;
};

struct Membership {
    int32_t word;
    int32_t block; /* -1 once the block is dropped */
    HvkCNETRelation rel;
};

struct Compilation {
    HvkCNETDictionary* d;
    const HvkCNETFileSpec* spec;
    uint8_t cp;
    const HvkCNETOptions* opt;
    uint16_t flags;
    HvkCNETSorter sorter;
    std::vector<Block> blocks;
    std::vector<Term> terms;
    std::vector<Membership> memberships; /* sorted; dropped ones last */
    size_t liveMemberships = 0;
    int32_t words = 0;
};

constexpr size_t kBlockStep = 4096;

bool sameTerm(const uint8_t* a, int32_t alen, const uint8_t* b, int32_t blen) {
    return alen == blen && memcmp(a, b, static_cast<size_t>(alen)) == 0;
}

// The relation seen from the other end: (HIGHER, 2) becomes (LOWER, 2), and other kinds stay as
// they are.
HvkCNETRelation converse(HvkCNETRelation r) {
    if (r.kind == CNET_KIND_HIGHER) return {CNET_KIND_LOWER, r.number};
    if (r.kind == CNET_KIND_LOWER) return {CNET_KIND_HIGHER, r.number};
    return r;
}

// Strengths of 1 to 100 stay in that range: 50 with 60 gives 49 * 59 / 99 + 1 = 30, 100 leaves the
// other unchanged, and 1 gives 1. The product is an int, so it cannot overflow the byte.
uint8_t combined(uint8_t first, uint8_t other) {
    return static_cast<uint8_t>(((first - 1) * (other - 1)) / 99 + 1);
}

// Step 1: blocks into records, their terms into the sorter.
void collectBlocks(Compilation* c, HvkCNETStatus* st) {
    HvkCNETDefReader r;
    cnet_OpenDefinitionFile(&r, c->spec, c->cp, "rb", st);
    if (!cnet_HasError(st)) cnet_SorterOpen(&c->sorter, 'W', st);
    int32_t nextTerm = 0;
    while (!cnet_HasError(st)) {
        cnet_ReadBlock(&r, c->flags, st);
        if (cnet_HasError(st) || r.plainCount == 0) break;
        if (c->blocks.size() == c->blocks.capacity()) c->blocks.reserve(c->blocks.size() + kBlockStep);
        c->blocks.push_back(Block{nextTerm, r.plainCount, r.relationCount, r.rel, r.headLine, -1, 0});
        for (int32_t i = 0; i < r.memberCount && !cnet_HasError(st); ++i) {
            const CnetMember& m = r.members[i];
            cnet_SorterAdd(&c->sorter, nextTerm++, cnet_MemberTerm(&r, m), m.length, m.strength, m.rel, st);
        }
    }
    cnet_SorterClose(&c->sorter, st);
    cnet_CloseDefinitionFile(&r, st);
    // A file that yields no block is an error of the whole file, so no line is reported.
    if (!cnet_HasError(st) && nextTerm == 0) {
        cnet_FailFile(st, HVK_CNET_RC_DEFINITION, 1, c->spec->path);
        st->errline = 0;
    }
    // A first of -1 marks an id that the sorted pass has not delivered; numberWords fails if one
    // is left.
    if (!cnet_HasError(st)) c->terms.assign(static_cast<size_t>(nextTerm), Term{-1, 0, 0, {0, 0}});
}

// Block and strength play no part, so members of different blocks can compare equal; memberEqual
// must test the same fields.
bool memberLess(const Membership& a, const Membership& b) {
    if (a.word != b.word) return a.word < b.word;
    if (a.rel.number != b.rel.number) return a.rel.number < b.rel.number;
    return a.rel.kind < b.rel.kind;
}
bool memberEqual(const Membership& a, const Membership& b) {
    return a.word == b.word && a.rel.number == b.rel.number && a.rel.kind == b.rel.kind;
}

// Step 2: word numbers, equivalent blocks dropped, memberships sorted.
void numberWords(Compilation* c, HvkCNETStatus* st) {
    cnet_SorterOpen(&c->sorter, 'S', st);
    uint8_t prev[CNET_TERM_MAX], term[CNET_TERM_MAX];
    int32_t prevLength = 0, runFirst = -1;
    while (!cnet_HasError(st)) {
        int32_t id = 0, length = 0;
        uint8_t strength = 0;
        HvkCNETRelation rel{};
        cnet_SorterNextSorted(&c->sorter, &id, term, &length, &strength, &rel, st);
        if (length == 0 || cnet_HasError(st)) break;
        if (id < 0 || static_cast<size_t>(id) >= c->terms.size())
            return cnet_FailFile(st, HVK_CNET_RC_INTERNAL, 4301, c->sorter.pair[0].rec.path);
        // A run of equal terms takes the id of its first record. With car, auto, car, bus as ids 0
        // to 3, both cars get first = 0. Equal terms must arrive lowest id first, because the
        // numbering below looks back at terms[first].
        if (runFirst < 0 || !sameTerm(prev, prevLength, term, length)) {
            runFirst = id;
            memcpy(prev, term, static_cast<size_t>(length));
            prevLength = length;
        }
        c->terms[static_cast<size_t>(id)] = Term{runFirst, 0, strength, rel};
    }
    cnet_SorterClose(&c->sorter, st);
    if (cnet_HasError(st)) return;
    // Going up by id, a first occurrence takes a new number and a repeat copies one already set:
    // in the example car is word 0, auto 1 and bus 2.
    for (size_t id = 0; id < c->terms.size(); ++id) {
        Term& t = c->terms[id];
        if (t.first < 0) return cnet_Fail(st, HVK_CNET_RC_INTERNAL, 4114);
        t.word =
            static_cast<size_t>(t.first) == id ? c->words++ : c->terms[static_cast<size_t>(t.first)].word;
    }

    // Each block's members in a canonical order, for comparing blocks.
    const size_t nBlocks = c->blocks.size();
    std::vector<std::vector<Membership>> lists(nBlocks);
    size_t total = 0;
    for (size_t b = 0; b < nBlocks; ++b) {
        const Block& blk = c->blocks[b];
        for (int32_t i = 0; i < blk.members(); ++i) {
            const Term& t = c->terms[static_cast<size_t>(blk.firstTerm + i)];
            lists[b].push_back(Membership{t.word, static_cast<int32_t>(b), t.rel});
        }
        total += lists[b].size();
        std::sort(lists[b].begin(), lists[b].end(), memberLess);
    }
    if (total != c->terms.size()) return cnet_Fail(st, HVK_CNET_RC_INTERNAL, 4114);
    std::vector<int32_t> order(nBlocks);
    for (size_t b = 0; b < nBlocks; ++b) order[b] = static_cast<int32_t>(b);
    // Size decides first, then the members, and the block index last, so equal blocks end up side
    // by side with the earliest in the file in front. That one is kept.
    auto listLess = [&](int32_t x, int32_t y) {
        const auto& a = lists[static_cast<size_t>(x)];
        const auto& b = lists[static_cast<size_t>(y)];
        if (a.size() != b.size()) return a.size() < b.size();
        for (size_t i = 0; i < a.size(); ++i) {
            if (memberLess(a[i], b[i])) return true;
            if (memberLess(b[i], a[i])) return false;
        }
        return x < y;
    };
    auto listEqual = [&](int32_t x, int32_t y) {
        const auto& a = lists[static_cast<size_t>(x)];
        const auto& b = lists[static_cast<size_t>(y)];
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), memberEqual);
    };
    std::sort(order.begin(), order.end(), listLess);
    bool dropped = false;
    // kept is the position in order of the current run's first block, and later blocks are
    // compared with it. If blocks 0 and 2 are equal, 2 is dropped with equivalentTo 0.
    for (size_t i = 1, kept = 0; i < nBlocks; ++i) {
        if (!listEqual(order[kept], order[i])) {
            kept = i;
            continue;
        }
        Block& gone = c->blocks[static_cast<size_t>(order[i])];
        const Block& stays = c->blocks[static_cast<size_t>(order[kept])];
        cnet_LogMessage(c->opt, c->spec->path,
                        "hvkC704W: Warning: line %lu: Equivalent to the block in line %lu.  Discarded.\n",
                        static_cast<unsigned long>(gone.line), static_cast<unsigned long>(stays.line));
        gone.equivalentTo = order[kept];
        dropped = true;
    }
    // Kept blocks numbered in file order; the dropped ones leave the array.
    std::vector<int32_t> group(nBlocks, -1);
    std::vector<Block> kept;
    for (size_t b = 0; b < nBlocks; ++b) {
        if (c->blocks[b].equivalentTo >= 0) continue;
        // With block 1 of three dropped, group becomes 0, -1, 1. No word loses its last group,
        // because the block that stays holds the same words.
        group[b] = static_cast<int32_t>(kept.size());
        kept.push_back(c->blocks[b]);
        kept.back().group = group[b];
    }
    c->memberships.reserve(total);
    for (size_t b = 0; b < nBlocks; ++b)
        for (Membership m : lists[b]) {
            m.block = group[b];
            c->memberships.push_back(m);
        }
    if (dropped)
        c->blocks.swap(kept);
    else
        for (size_t b = 0; b < nBlocks; ++b) c->blocks[b].group = static_cast<int32_t>(b);
    // Dropped memberships go to the end, so the live ones form a prefix ordered by word, which
    // writeNewDictionary walks once with a single cursor.
    std::sort(c->memberships.begin(), c->memberships.end(), [](const Membership& a, const Membership& b) {
        if ((a.block < 0) != (b.block < 0)) return b.block < 0;
        if (!memberEqual(a, b)) return memberLess(a, b);
        return a.block < b.block;
    });
    c->liveMemberships = static_cast<size_t>(std::count_if(c->memberships.begin(), c->memberships.end(),
                                                           [](const Membership& m) { return m.block >= 0; }));
}

// The related entries a word gets from one group it belongs to.
void relatedFromGroup(const Compilation* c, const Block& g, int32_t word, HvkCNETRelation own, uint8_t first,
                      std::vector<HvkCNETRelated>* out) {
    // Two plain members are linked by the block's relation, if it has one; a plain and a relation
    // member by the latter's relation, turned round for the plain side; two relation members get
    // no entry. If B is a HIGHER member beside plain A, A's entry for B is LOWER and B's entry for
    // A is HIGHER.
    const bool plain = own.kind == CNET_KIND_PLAIN;
    for (int32_t i = 0; i < g.members(); ++i) {
        const Term& t = c->terms[static_cast<size_t>(g.firstTerm + i)];
        if (t.word == word) continue;
        const bool otherPlain = i < g.plain;
        const uint8_t s = combined(first, t.strength);
        if (plain && otherPlain && g.rel.kind != CNET_KIND_NONE) out->push_back({t.word, g.rel, s, 0});
        if (plain && !otherPlain) out->push_back({t.word, converse(t.rel), s, 0});
        if (!plain && otherPlain) out->push_back({t.word, own, s, 0});
    }
}

// The stdio buffer must reach the kernel before fsync can put it on storage, hence the order. An
// earlier failure skips the syncing, but the dictionary is closed in either case.
void syncAndClose(HvkCNETDictionary* d, HvkCNETStatus* st) {
    for (CnetFileSlot& f : d->slot) {
        if (f.fp == nullptr || cnet_HasError(st)) continue;
        if (fflush(f.fp) != 0 || fsync(fileno(f.fp)) != 0) cnet_FailFile(st, HVK_CNET_RC_WRITE, 4362, f.path);
    }
    cnet_CloseDictionary(d, st);
}

// Step 3: words, groups and header of the new set.
void writeNewDictionary(Compilation* c, HvkCNETStatus* st) {
    HvkCNETDictionary* d = c->d;
    cnet_OpenDictionary(d, "wb", st);
    // The first header written has the code page and zero counts; the totals are known only after
    // the words and groups, so it is written again at the end.
    HvkCNETHeader h{};
    h.codePage = c->cp;
    if (!cnet_HasError(st)) cnet_WriteHeader(d, &h, st);
    if (!cnet_HasError(st)) cnet_SorterOpen(&c->sorter, 'R', st);

    std::vector<int32_t> groups;
    std::vector<HvkCNETRelated> related;
    size_t next = 0;  // the memberships of the next word start here
    for (size_t id = 0; id < c->terms.size() && !cnet_HasError(st); ++id) {
        uint8_t term[CNET_TERM_MAX];
        int32_t length = 0;
        uint8_t strength = 0;
        // A record is read for repeated terms too, although they are then skipped, so that the log
        // and terms[id] stay in step.
        cnet_SorterNextLogged(&c->sorter, nullptr, term, &length, &strength, nullptr, st);
        if (cnet_HasError(st)) break;
        if (length == 0) return cnet_Fail(st, HVK_CNET_RC_INTERNAL, 4116);
        const Term& t = c->terms[id];
        if (static_cast<size_t>(t.first) != id) continue;
        groups.clear();
        related.clear();
        // First occurrences come in ascending word number, as do the memberships, so the cursor
        // never has to go back.
        for (; next < c->liveMemberships && c->memberships[next].word == t.word; ++next) {
            const Membership& m = c->memberships[next];
            groups.push_back(m.block);
            relatedFromGroup(c, c->blocks[static_cast<size_t>(m.block)], t.word, m.rel, strength, &related);
        }
        // Every word has a live group, so an empty list means that cursor and words are out of
        // step. The files left open by this return are dealt with at the end of cnet_CompileSteps.
        if (groups.empty()) return cnet_Fail(st, HVK_CNET_RC_INTERNAL, 4116);
        const int32_t n = cnet_FinishRelatedEntries(related.data(), static_cast<int32_t>(related.size()),
                                                    c->cp, term, length, c->opt, c->spec->path);
        cnet_WriteWord(d, -1, static_cast<int32_t>(groups.size()), groups.data(), n, related.data(), term,
                       length, st);
        h.maxGroupsPerWord = std::max(h.maxGroupsPerWord, static_cast<int32_t>(groups.size()));
        h.maxRelatedPerWord = std::max(h.maxRelatedPerWord, n);
        ++h.wordCount;
        // The rest of the log can only repeat terms already written.
        if (h.wordCount == c->words) break;
    }
    std::vector<HvkCNETMember> entries;
    for (const Block& g : c->blocks) {
        if (cnet_HasError(st)) break;
        entries.clear();
        for (int32_t i = 0; i < g.members(); ++i) {
            const Term& t = c->terms[static_cast<size_t>(g.firstTerm + i)];
            entries.push_back(HvkCNETMember{t.word, t.strength, 0, t.rel});
        }
        HvkCNETGroupRecord rec{};
        rec.plainCount = g.plain;
        rec.relationCount = g.relation;
        rec.rel = g.rel;
        cnet_WriteGroup(d, &rec, entries.data(), st);
        h.maxPlainMembers = std::max(h.maxPlainMembers, g.plain);
        h.maxRelationMembers = std::max(h.maxRelationMembers, g.relation);
        ++h.groupCount;
    }
    if (!cnet_HasError(st) && h.wordCount != c->words) cnet_Fail(st, HVK_CNET_RC_INTERNAL, 4116);
    if (!cnet_HasError(st)) cnet_WriteHeader(d, &h, st);
    cnet_SorterClose(&c->sorter, st);
    syncAndClose(d, st);
}

}  // namespace

// Works in place: kept never passes i, so no entry is overwritten before it is read. Only full
// repeats go: word 5 as HIGHER with strengths 30, 30 and 40 leaves two entries.
int32_t cnet_FinishRelatedEntries(HvkCNETRelated* e, int32_t count, uint8_t cp, const uint8_t* term,
                                  int32_t termLength, const HvkCNETOptions* opt, const char* prefix) {
    std::sort(e, e + count, [](const HvkCNETRelated& a, const HvkCNETRelated& b) {
        if (a.word != b.word) return a.word < b.word;
        if (a.rel.kind != b.rel.kind) return a.rel.kind < b.rel.kind;
        if (a.rel.number != b.rel.number) return a.rel.number < b.rel.number;
        return a.strength < b.strength;
    });
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (kept > 0) {
            const HvkCNETRelated& k = e[kept - 1];
            if (k.word == e[i].word && k.rel.kind == e[i].rel.kind && k.rel.number == e[i].rel.number &&
                k.strength == e[i].strength)
                continue;
            // Contradicting entries both stay in the list; they cause a warning, not an error.
            const bool higherAndLower =
                (k.rel.kind == CNET_KIND_HIGHER && e[i].rel.kind == CNET_KIND_LOWER) ||
                (k.rel.kind == CNET_KIND_LOWER && e[i].rel.kind == CNET_KIND_HIGHER);
            if (k.word == e[i].word && higherAndLower) {
                uint8_t display[CNET_TERM_MAX + 1];
                int32_t n = 0;
                // A separate status keeps a failed conversion from failing the compile; the
                // warning then shows an empty term.
                HvkCNETStatus scratch;
                cnet_ClearStatus(&scratch);
                cnet_UnnormalizeTerm(cp, term, termLength, display, CNET_TERM_MAX, &n, &scratch);
                display[cnet_HasError(&scratch) ? 0 : n] = '\0';
                cnet_LogMessage(opt, prefix, "hvkC706W: Warning: Inconsistent definition of `%s' is found.\n",
                                reinterpret_cast<char*>(display));
            }
        }
        e[kept++] = e[i];
    }
    return kept;
}

void cnet_CompileSteps(HvkCNETDictionary* d, const HvkCNETFileSpec* spec, const HvkCNETCodePageBlock* cp,
                       const HvkCNETOptions* opt, HvkCNETStatus* st) {
    Compilation* c = new (std::nothrow) Compilation{};
    if (c == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4110);
    c->d = d;
    c->spec = spec;
    c->cp = cp->codePage;
    c->opt = opt;
    c->flags = opt != nullptr ? opt->flags : HVK_CNET_OPT_PROGRESS | HVK_CNET_OPT_WARNINGS;
    if (!cnet_SorterInit(&c->sorter, d->name, d->dirArg)) cnet_Fail(st, HVK_CNET_RC_NAME, CNET_EC_PATH_FIT);
    // The vectors report lack of memory by exception; it becomes a status here, so the cleanup
    // below still runs.
    try {
        if (!cnet_HasError(st)) collectBlocks(c, st);
        if (!cnet_HasError(st)) numberWords(c, st);
        if (!cnet_HasError(st)) writeNewDictionary(c, st);
    } catch (const std::bad_alloc&) {
        cnet_Fail(st, HVK_CNET_RC_MEMORY, 4115);
    }
    // Cleanup gets no status, so it cannot replace an error already recorded.
    cnet_CloseDictionary(d, nullptr);
    cnet_SorterRemove(&c->sorter, nullptr);
    delete c;
}
