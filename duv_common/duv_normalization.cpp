// The kinds of the character normalizer and its factories.
#define DUV_SOURCE "duv_common/duv_normalization"

// unorm_next, unorm_normalize and the character iterator are ICU's
// deprecated normalization interface; its chunk semantics size the
// normalizer's buffers, so it stays.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <string.h>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uiter.h>
#include <unicode/unorm.h>

#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_normalizer.h"
#include "zol_ccsid.h"
#include "zol_lang.h"

namespace {

const int32_t s_lThai = 120;  // the language number of "th"

// What create builds for given options, CCSID and language.
struct Plan {
    // 0 selects the copying kind. FLAG_THAI stands alone, while FLAG_UNICODE and FLAG_TABLE may be
    // combined; build and isBuiltFor rely on this.
    uint32_t ulFlags;
    UNormalizationMode enMode;  // UNORM_NONE without Unicode normalization
    bool fAccentRemoval;
    bool fUmlautNormalization;
};

// Text of every code page is compared in one form: the text is UTF-16 by
// now, and a document and the terms that search it may come in different
// code pages, one of which holds a character composed and the other
// decomposed. The CCSID chooses nothing.
Plan planFor(const DuvStNormalizationOptions& options, const ZolClLanguage& language) {
    // Tested ahead of the options, so for Thai text they have no effect and their range is not
    // checked either.
    if (language.getLanguage() == s_lThai) return {DuvClNormalizer::FLAG_THAI, UNORM_NONE, false, false};
    // Outside 0 to 2 there is no mode to choose, and the configuration value is rejected before
    // anything is allocated.
    if (options.lUnicodeNormalization < 0 || options.lUnicodeNormalization > 2) {
        DuvClException clException(DuvEnReasonCode_Index_ini_file_invalid_option_data, nullptr);
        DUV_THROW(clException);
    }
    const int32_t lMode = options.lUnicodeNormalization;
    const bool fTable = options.fUmlautNormalization || options.fAccentRemoval;
    Plan stPlan{0, UNORM_NONE, options.fAccentRemoval, options.fUmlautNormalization};
    if (lMode != 0) {
        stPlan.ulFlags |= DuvClNormalizer::FLAG_UNICODE;
        // 1 gives NFC, which composes but keeps compatibility characters; 2 gives NFKC, which
        // replaces those as well. The ligature U+FB01 stays one unit under 1 and becomes "fi"
        // under 2.
        stPlan.enMode = lMode == 1 ? UNORM_NFC : UNORM_NFKC;
    }
    if (fTable) stPlan.ulFlags |= DuvClNormalizer::FLAG_TABLE;
    return stPlan;
}

// The compiled-in table with the options applied once.
DuvStNormalizationTable* buildTable(bool fAccentRemoval, bool fUmlautNormalization) {
    // Raw memory without a constructor call, so the fields are filled by hand below. It goes back
    // through ZolClMemoryManager::free, in TableUser or TableHolder. The entries are copied
    // because the loop changes them, and the shared compiled-in ones must stay as they are for the
    // next normalizer.
    auto* pstTable = static_cast<DuvStNormalizationTable*>(duvAllocate(sizeof(DuvStNormalizationTable)));
    pstTable->fAccentRemoval = fAccentRemoval ? 1 : 0;
    pstTable->fUmlautNormalization = fUmlautNormalization ? 1 : 0;
    memcpy(pstTable->astEntries, duvNormalizationEntries(), sizeof pstTable->astEntries);
    for (DuvStNormalizationEntry& e : pstTable->astEntries) {
        const bool fExpansion = e.usSecond != 0;
        // An entry with a second unit belongs to the umlaut option, one without it to accent
        // removal. An entry whose option is off is turned into a mapping to itself, so lookups
        // need no test of the options. With only accent removal on, an entry {a, e} becomes its
        // own code point and 0, while {e, 0} stays.
        if ((fExpansion && !fUmlautNormalization) || (!fExpansion && !fAccentRemoval)) {
            e.usFirst = e.usCodePoint;
            e.usSecond = 0;
        }
    }
    return pstTable;
}

// The byte length of a UTF-8 character by its lead byte, within the text.
size_t utf8Length(const char* pch, const char* pchEnd) {
    // 0xC3 gives 2 and 0xE2 gives 3. A stray continuation byte or a lead from 0xFC up gives 1, so
    // a walk over malformed text still moves on.
    const unsigned char b = static_cast<unsigned char>(*pch);
    size_t ul = 1;
    if ((b & 0xE0) == 0xC0)
        ul = 2;
    else if ((b & 0xF0) == 0xE0)
        ul = 3;
    else if ((b & 0xF8) == 0xF0)
        ul = 4;
    else if ((b & 0xFC) == 0xF8)
        ul = 5;
    // A sequence cut off by the end of the text is shortened: lead 0xE2 with two bytes left gives
    // 2. pch must lie before pchEnd, as an empty rest would give 0 and a loop would stand still.
    const size_t ulLeft = static_cast<size_t>(pchEnd - pch);
    return ul < ulLeft ? ul : ulLeft;
}

UChar32 utf8Decode(const char* pch, size_t ulLength) {
    const unsigned char b = static_cast<unsigned char>(pch[0]);
    if (ulLength == 1) return b;
    static const unsigned char s_abLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07, 0x03};
    // The mask, indexed by the byte length, strips the length bits of the lead byte; each
    // following byte then adds six bits. C3 A4 starts as 0x03 and becomes 0xC0 | 0x24 = 0xE4.
    UChar32 c = b & s_abLeadMask[ulLength];
    for (size_t i = 1; i < ulLength; ++i) c = (c << 6) | (static_cast<unsigned char>(pch[i]) & 0x3F);
    return c;
}

// The start of the UTF-8 character before pch, not before pchBegin.
const char* utf8Previous(const char* pch, const char* pchBegin) {
    // Steps back at least one byte before looking, so pch must be greater than pchBegin; the
    // caller below tests this first.
    const char* p = pch - 1;
    while (p > pchBegin && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) --p;
    return p;
}

// Gives 1 unit up to U+FFFF and 2 above, so pu needs room for two. A value that is no code point
// adds nothing and gives 0.
int32_t appendUtf16(UChar32 c, UChar* pu) {
    int32_t l = 0;
    UBool fError = false;
    U16_APPEND(pu, l, 2, c, fError);
    return fError ? 0 : l;
}

// Characters that attach to the one before them, for which measureUtf8Character has to look back.
bool isMark(UChar32 c) {
    const int8_t t = u_charType(c);
    return t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK;
}

// ---------------------------------------------------------------- kinds

class DuvClNormalizerCopying : public DuvClNormalizer {
public:
    DuvClNormalizerCopying() : DuvClNormalizer(0) {}
    uint32_t getMaximumExpansion() const override { return 1; }
    // The contract shared by the kinds: rulRemaining comes in as the units to read and goes out as
    // the units not yet consumed, and the result is the units written. A caller with a small
    // buffer calls again with the rest. Capacity 4 and 10 units copy 4 and leave 6.
    size_t normalize(DuvTyUTF16Unit* pTarget, size_t ulCapacity, const DuvTyUTF16Unit* pSource,
                     size_t& rulRemaining) override {
        const size_t n = ulCapacity < rulRemaining ? ulCapacity : rulRemaining;
        memcpy(pTarget, pSource, n * sizeof *pSource);
        rulRemaining -= n;
        return n;
    }
    int32_t measureUtf8Character(const char* pch, const char*, const char* pchEnd,
                                 size_t& rulByteLength) const override {
        rulByteLength = utf8Length(pch, pchEnd);
        return 1;
    }
};

// Table lookups shared by the table kinds.
class TableUser {
public:
    // Takes over the table, which the destructor frees. Copying is deleted below because two
    // owners would free it twice.
    explicit TableUser(DuvStNormalizationTable* pstTable) : iv_pstTable(pstTable) {}
    ~TableUser() { ZolClMemoryManager::free(iv_pstTable); }
    TableUser(const TableUser&) = delete;
    TableUser& operator=(const TableUser&) = delete;

    const DuvStNormalizationTable& table() const { return *iv_pstTable; }
    bool expands(UChar32 c) const {
        // The range is tested on the full code point, before the cast to 16 bits: U+100E4 would
        // otherwise be looked up as 0xE4. The test also shields the dereference, since find can
        // return null, as map shows.
        if (c < DUV_NORMALIZATION_FIRST || c >= DUV_NORMALIZATION_FIRST + DUV_NORMALIZATION_ENTRIES)
            return false;
        return iv_pstTable->find(static_cast<DuvTyUTF16Unit>(c))->usSecond != 0;
    }
    bool builtFor(const Plan& stPlan) const {
        return (iv_pstTable->fAccentRemoval != 0) == stPlan.fAccentRemoval &&
               (iv_pstTable->fUmlautNormalization != 0) == stPlan.fUmlautNormalization;
    }
    // Writes the unit mapped at *prulWritten; false when its expansion does not fit.
    bool map(DuvTyUTF16Unit u, DuvTyUTF16Unit* pTarget, size_t ulCapacity, size_t& rulWritten) const {
        // The caller must have room for one unit, because the one-unit paths write without a
        // check. The unit is passed by value, so its own place in the target may be overwritten.
        const DuvStNormalizationEntry* pstEntry = iv_pstTable->find(u);
        if (pstEntry == nullptr) {
            pTarget[rulWritten++] = u;
            return true;
        }
        if (pstEntry->usSecond != 0) {
            // With 7 of 8 units written an expansion is refused, and rulWritten stays at 7, so
            // half of a pair is never written.
            if (rulWritten + 2 > ulCapacity) return false;
            pTarget[rulWritten++] = pstEntry->usFirst;
            pTarget[rulWritten++] = pstEntry->usSecond;
            return true;
        }
        pTarget[rulWritten++] = pstEntry->usFirst;
        return true;
    }

private:
    DuvStNormalizationTable* iv_pstTable;
};

class DuvClNormalizerTable : public DuvClNormalizer, public TableUser {
public:
    explicit DuvClNormalizerTable(DuvStNormalizationTable* pstTable)
        : DuvClNormalizer(FLAG_TABLE), TableUser(pstTable) {}
    uint32_t getMaximumExpansion() const override { return 3; }
    size_t normalize(DuvTyUTF16Unit* pTarget, size_t ulCapacity, const DuvTyUTF16Unit* pSource,
                     size_t& rulRemaining) override {
        // i advances only after map has stored the unit, so a refused expansion stays in the
        // source for the next call. The capacity test stands before map, which relies on it. A
        // buffer of one unit makes no progress on an expansion, so callers need room for at least
        // two.
        size_t ulWritten = 0, i = 0;
        while (i < rulRemaining && ulWritten < ulCapacity && map(pSource[i], pTarget, ulCapacity, ulWritten))
            ++i;
        rulRemaining -= i;
        return ulWritten;
    }
    int32_t measureUtf8Character(const char* pch, const char*, const char* pchEnd,
                                 size_t& rulByteLength) const override {
        rulByteLength = utf8Length(pch, pchEnd);
        // Accent removal swaps one unit for one and cannot change the length. Only umlaut
        // expansion can, and a byte below 0x80 counts 1 without a lookup.
        if (table().fUmlautNormalization == 0 || static_cast<unsigned char>(*pch) < 0x80) return 1;
        return expands(utf8Decode(pch, rulByteLength)) ? 2 : 1;
    }
};

class DuvClNormalizerUnicode : public DuvClNormalizer {
public:
    // The flags are a parameter so that the derived kind can add FLAG_TABLE to them.
    explicit DuvClNormalizerUnicode(UNormalizationMode enMode, uint32_t ulFlags = FLAG_UNICODE)
        : DuvClNormalizer(ulFlags), iv_enMode(enMode) {}
    uint32_t getMaximumExpansion() const override { return 3; }
    UNormalizationMode getMode() const { return iv_enMode; }

    size_t normalize(DuvTyUTF16Unit* pTarget, size_t ulCapacity, const DuvTyUTF16Unit* pSource,
                     size_t& rulRemaining) override {
        // The iterator reads the source in place. ICU counts in int32_t, so a piece of text must
        // not be longer than that type holds.
        UCharIterator stIterator;
        uiter_setString(&stIterator, pSource, static_cast<int32_t>(rulRemaining));
        size_t ulWritten = 0;
        int32_t lConsumed = 0;
        while (stIterator.hasNext(&stIterator) && ulWritten < ulCapacity) {
            UErrorCode enStatus = U_ZERO_ERROR;
            const int32_t lRoom = static_cast<int32_t>(ulCapacity - ulWritten);
            // unorm_next delivers one normalized chunk, a base character with what may combine
            // with it, and moves the iterator past it. Normalizing in chunks is what lets the text
            // be cut at a full buffer without parting a base from its marks.
            const int32_t lChunk =
                unorm_next(&stIterator, pTarget + ulWritten, lRoom, iv_enMode, 0, true, nullptr, &enStatus);
            // A chunk that does not fit stays in the source.
            if (lChunk > lRoom || U_FAILURE(enStatus)) break;
            size_t ulAfter = ulWritten + static_cast<size_t>(lChunk);
            // Only a chunk of one unit can be a table character; a longer one is kept as ICU wrote
            // it. Mapping comes after normalization so that a decomposed character, once composed,
            // finds its entry too.
            if (lChunk == 1 && !mapChunk(pTarget, ulCapacity, ulWritten, ulAfter)) break;
            ulWritten = ulAfter;
            // Recorded after the chunk has been accepted. On a break the iterator already stands
            // behind the rejected chunk, so its index must not be used then: if two one-unit
            // chunks were stored and a third does not fit, lConsumed stays 2 and the third is read
            // again.
            lConsumed = stIterator.getIndex(&stIterator, UITER_CURRENT);
        }
        rulRemaining -= static_cast<size_t>(lConsumed);
        return ulWritten;
    }

    // Measures how many units a character adds to the normalized text. A mark may melt into the
    // character before it, so both are normalized together and the share of the first is taken off
    // again.
    int32_t measureUtf8Character(const char* pch, const char* pchBegin, const char* pchEnd,
                                 size_t& rulByteLength) const override {
        rulByteLength = utf8Length(pch, pchEnd);
        if (rulByteLength == 1) return 1;
        const UChar32 c = utf8Decode(pch, rulByteLength);
        // Counted as 1 without asking ICU, as the other measuring kinds count such characters.
        if (c >= 0x10000) return 1;
        UChar auSource[4];
        int32_t lSource = 0;
        // A mark at the very start of the text has nothing to join and is measured alone.
        const bool fMark = isMark(c) && pch > pchBegin;
        if (fMark) {
            const char* pchPrevious = utf8Previous(pch, pchBegin);
            lSource = appendUtf16(utf8Decode(pchPrevious, static_cast<size_t>(pch - pchPrevious)), auSource);
        }
        lSource += appendUtf16(c, auSource + lSource);
        UChar auResult[16];
        UErrorCode enStatus = U_ZERO_ERROR;
        int32_t lResult = unorm_normalize(auSource, lSource, iv_enMode, 0, auResult, 16, &enStatus);
        // Keeps composed and decomposed text equal in length. If the table expands U+00E4, the
        // composed character counts 2. Written as "a" and U+0308, the "a" counts 1, the pair
        // normalizes to U+00E4 under NFC, counts 2, and the mark gets 2 - 1 = 1, again 2 in total.
        // Without an expansion the mark gets 1 - 1 = 0.
        if (lResult == 1 && countsTwo(auResult[0])) lResult = 2;
        return fMark ? lResult - 1 : lResult;
    }

protected:
    // Unicode alone: a one-unit chunk stays as ICU wrote it.
    virtual bool mapChunk(DuvTyUTF16Unit*, size_t, size_t, size_t&) const { return true; }
    // The hook that goes with mapChunk: a kind that expands units there must report them here, or
    // measured and written lengths differ.
    virtual bool countsTwo(UChar) const { return false; }

private:
    UNormalizationMode iv_enMode;
};

class DuvClNormalizerUnicodeTable : public DuvClNormalizerUnicode, public TableUser {
public:
    DuvClNormalizerUnicodeTable(UNormalizationMode enMode, DuvStNormalizationTable* pstTable)
        : DuvClNormalizerUnicode(enMode, FLAG_UNICODE | FLAG_TABLE), TableUser(pstTable) {}

protected:
    // A one-unit chunk goes through the table; an expansion that does not fit ends the call.
    bool mapChunk(DuvTyUTF16Unit* pTarget, size_t ulCapacity, size_t ulWritten,
                  size_t& rulAfter) const override {
        // Works on a copy of the position so that rulAfter changes only on success. The chunk is
        // replaced in place: an expansion of the unit at 3 fills 3 and 4 and raises rulAfter from
        // 4 to 5.
        size_t ulMapped = ulWritten;
        if (!map(pTarget[ulWritten], pTarget, ulCapacity, ulMapped)) return false;
        rulAfter = ulMapped;
        return true;
    }
    bool countsTwo(UChar u) const override { return expands(u); }
};

class DuvClNormalizerThai : public DuvClNormalizer {
public:
    // The break iterator lives as long as the normalizer, and normalize sets its text anew at
    // every call, so one Thai normalizer must not serve two threads at the same time.
    DuvClNormalizerThai() : DuvClNormalizer(FLAG_THAI), iv_pclIterator(duvCreateThaiWordBreakIterator()) {}
    ~DuvClNormalizerThai() override { duvDeleteBreakIterator(iv_pclIterator); }
    // The worst case is words of one unit, each followed by a blank.
    uint32_t getMaximumExpansion() const override { return 2; }
    size_t normalize(DuvTyUTF16Unit* pTarget, size_t ulCapacity, const DuvTyUTF16Unit* pSource,
                     size_t& rulRemaining) override {
        return duvThaiSeparateWords(pTarget, ulCapacity, pSource, rulRemaining, iv_pclIterator);
    }
    // Word separation depends on the surrounding text, not on one character, so there is no length
    // to give. rulByteLength is left unset.
    int32_t measureUtf8Character(const char*, const char*, const char*, size_t&) const override {
        DuvClException clException(DuvEnReasonCode_Function_not_supported, nullptr);
        DUV_THROW(clException);
    }

private:
    icu::BreakIterator* iv_pclIterator;
};

// A table owned until the normalizer that takes it is made.
struct TableHolder {
    DuvStNormalizationTable* pstTable;
    // Frees the table if creating the normalizer throws; after release the pointer is null and the
    // normalizer is the owner.
    ~TableHolder() { ZolClMemoryManager::free(pstTable); }
    DuvStNormalizationTable* release() {
        DuvStNormalizationTable* p = pstTable;
        pstTable = nullptr;
        return p;
    }
};

DuvClNormalizer* build(const Plan& stPlan) {
    // An equality test is enough, as planFor gives this flag alone.
    if (stPlan.ulFlags == DuvClNormalizer::FLAG_THAI) return duvNew<DuvClNormalizerThai>();
    if ((stPlan.ulFlags & DuvClNormalizer::FLAG_TABLE) == 0) {
        if (stPlan.ulFlags == 0) return duvNew<DuvClNormalizerCopying>();
        return duvNew<DuvClNormalizerUnicode>(stPlan.enMode);
    }
    TableHolder stTable{buildTable(stPlan.fAccentRemoval, stPlan.fUmlautNormalization)};
    DuvClNormalizer* pclNormalizer;
    if (stPlan.ulFlags & DuvClNormalizer::FLAG_UNICODE)
        pclNormalizer = duvNew<DuvClNormalizerUnicodeTable>(stPlan.enMode, stTable.pstTable);
    else
        pclNormalizer = duvNew<DuvClNormalizerTable>(stTable.pstTable);
    // Must follow the creation: released earlier, the table would leak on an exception; not
    // released at all, it would be freed here and again by the normalizer.
    stTable.release();
    return pclNormalizer;
}

// Compares the finished object with the plan, so that renew can keep it. The first cast also
// matches the combined kind, and the second is a cross cast to the other base class, so a combined
// normalizer passes both tests.
bool isBuiltFor(const DuvClNormalizer& normalizer, const Plan& stPlan) {
    if (normalizer.getFlags() != stPlan.ulFlags) return false;
    if (auto* pclUnicode = dynamic_cast<const DuvClNormalizerUnicode*>(&normalizer);
        pclUnicode != nullptr && pclUnicode->getMode() != stPlan.enMode)
        return false;
    if (auto* pclTable = dynamic_cast<const TableUser*>(&normalizer); pclTable != nullptr)
        return pclTable->builtFor(stPlan);
    return true;
}

}  // namespace

DuvClNormalizer::~DuvClNormalizer() = default;

DuvClNormalizer* DuvClNormalizer::create(const DuvStNormalizationOptions& options, const ZolClCCSID&,
                                         const ZolClLanguage& language) {
    return build(planFor(options, language));
}

// Returns either pclCurrent or a new object in its place. After a change the old pointer is dead,
// so the caller must store the result; null for pclCurrent simply builds one.
DuvClNormalizer* DuvClNormalizer::renew(const DuvStNormalizationOptions& options, const ZolClCCSID&,
                                        const ZolClLanguage& language, DuvClNormalizer* pclCurrent) {
    const Plan stPlan = planFor(options, language);
    if (pclCurrent != nullptr && isBuiltFor(*pclCurrent, stPlan)) return pclCurrent;
    // Built before the old one is destroyed: if this throws, the caller still holds a working
    // normalizer.
    DuvClNormalizer* pclNew = build(stPlan);
    destroy(pclCurrent);
    return pclNew;
}

DuvClNormalizer* DuvClNormalizer::createCopying() { return duvNew<DuvClNormalizerCopying>(); }

void DuvClNormalizer::destroy(DuvClNormalizer* pclNormalizer) noexcept { duvDelete(pclNormalizer); }
