/* Shared pieces of the thesaurus tests: a scratch directory, an engine item
 * index made through the engine's creation calls (one document per word,
 * item 1 its display form, as a dictionary's index holds it), and a small
 * dictionary written with the record writers. */
#ifndef TESTS_THESAURUS_CNET_FIXTURE_H
#define TESTS_THESAURUS_CNET_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cnet_dictrec.h"
#include "cnet_status.h"
#include "cnet_termsearch.h"
#include "hvkapi.h"
#include "tests/support/scratch_dir.h"

// The normalized (key) form of a word, as a dictionary stores it.
inline std::string normalizedTerm(uint8_t cp, const std::string& word) {
    uint8_t buf[4 * CNET_TERM_MAX];
    int32_t len = 0;
    HvkCNETStatus st;
    cnet_ClearStatus(&st);
    cnet_NormalizeTerm(cp, reinterpret_cast<const uint8_t*>(word.data()), static_cast<int32_t>(word.size()),
                       buf, sizeof buf, &len, &st);
    EXPECT_EQ(0, st.retcode) << word;
    return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
}

// The display form of a normalized term.
inline std::string displayTerm(uint8_t cp, const uint8_t* key, int32_t len) {
    uint8_t buf[CNET_TERM_MAX];
    int32_t n = 0;
    HvkCNETStatus st;
    cnet_ClearStatus(&st);
    cnet_UnnormalizeTerm(cp, key, len, buf, sizeof buf, &n, &st);
    EXPECT_EQ(0, st.retcode);
    return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
}

class CnetScratch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.made());
        cnet_ClearStatus(&st);
    }
    std::string path(const std::string& leaf) const { return scratch.file(leaf); }
    bool exists(const std::string& leaf) const { return std::filesystem::exists(path(leaf)); }

    const tvxtest::ScratchDir scratch{"cnet"};
    const std::string dir = scratch.path();
    HvkCNETStatus st;
};

// Begins the creation of the item index `name` in `dir` with the
// parameters registration uses (index type 2, the code page, item purpose,
// case folded; its pool sizes unless given) and adds the words as its
// documents; stops at the first failure.
inline HvkStatus beginWordIndex(const std::string& dir, const char* name, uint8_t cp,
                                const std::vector<std::pair<int32_t, std::string>>& words, void** h,
                                int32_t poolsize = 2097152, int32_t poolsizedelta = 1048576) {
    HvkCreateParm parm{};
    parm.index_type = 2;
    parm.codepage = cp;
    parm.index_purpose = 2;
    parm.disable = 1;
    HvkSysParm sys{};
    sys.poolsize = poolsize;
    sys.poolsizedelta = poolsizedelta;
    sys.filemax = 24;
    sys.displaylog = 'N';
    HvkStatus es{};
    *h = nullptr;
    int32_t cur = -1;
    HVKcreateIndexInit(h, name, dir.c_str(), dir.c_str(), 'N', 'B', &parm, &sys, &cur, &es);
    for (size_t i = 0; es.retcode == 0 && i < words.size(); ++i) {
        HvkItemValue item{};
        item.item_number = 1;
        item.item_type = 'C';
        item.char_ptr = words[i].second.data();
        item.char_len = static_cast<int16_t>(words[i].second.size());
        HVKcreateItemIndexOneDoc(*h, words[i].first, 1, &item, &es);
    }
    return es;
}

// Creates the item index `name` in `dir` as registration does.
inline HvkStatus buildWordIndex(const std::string& dir, const char* name, uint8_t cp,
                                const std::vector<std::pair<int32_t, std::string>>& words) {
    void* h = nullptr;
    HvkStatus es = beginWordIndex(dir, name, cp, words, &h);
    if (es.retcode != 0) return es;
    HVKcreateIndexLast(h, &es);
    if (es.retcode != 0) return es;
    HVKcreateIndexTerm(h, 'G', &es);
    return es;
}

// One word of a dictionary to write.
struct TestWord {
    std::string term;
    std::vector<int32_t> groups;
    std::vector<HvkCNETRelated> related;
};

// One group of a dictionary to write.
struct TestGroup {
    HvkCNETRelation rel;
    std::vector<HvkCNETMember> plain;
    std::vector<HvkCNETMember> relation;
};

inline HvkCNETHeader headerFor(const std::vector<TestWord>& words, const std::vector<TestGroup>& groups,
                               uint8_t cp) {
    HvkCNETHeader h{};
    h.wordCount = static_cast<int32_t>(words.size());
    h.groupCount = static_cast<int32_t>(groups.size());
    for (const TestWord& w : words) {
        h.maxGroupsPerWord = std::max(h.maxGroupsPerWord, static_cast<int32_t>(w.groups.size()));
        h.maxRelatedPerWord = std::max(h.maxRelatedPerWord, static_cast<int32_t>(w.related.size()));
    }
    for (const TestGroup& g : groups) {
        h.maxPlainMembers = std::max(h.maxPlainMembers, static_cast<int32_t>(g.plain.size()));
        h.maxRelationMembers = std::max(h.maxRelationMembers, static_cast<int32_t>(g.relation.size()));
    }
    h.codePage = cp;
    return h;
}

// Writes set `set` of dictionary `name` in `dir` with the record writers.
inline HvkCNETStatus writeDictionary(const std::string& dir, const char* name,
                                     const std::vector<TestWord>& words, const std::vector<TestGroup>& groups,
                                     uint8_t cp = 5, int set = 0) {
    HvkCNETStatus st;
    cnet_ClearStatus(&st);
    auto* d = new HvkCNETDictionary;
    EXPECT_TRUE(cnet_SetupDictionary(d, name, dir.c_str(), set));
    cnet_OpenDictionary(d, "wb", &st);
    HvkCNETHeader h = headerFor(words, groups, cp);
    if (!cnet_HasError(&st)) cnet_WriteHeader(d, &h, &st);
    for (size_t i = 0; i < words.size() && !cnet_HasError(&st); ++i) {
        const TestWord& w = words[i];
        cnet_WriteWord(d, static_cast<int32_t>(i), static_cast<int32_t>(w.groups.size()), w.groups.data(),
                       static_cast<int32_t>(w.related.size()), w.related.data(),
                       reinterpret_cast<const uint8_t*>(w.term.data()), static_cast<int32_t>(w.term.size()),
                       &st);
    }
    for (size_t i = 0; i < groups.size() && !cnet_HasError(&st); ++i) {
        const TestGroup& g = groups[i];
        std::vector<HvkCNETMember> entries = g.plain;
        entries.insert(entries.end(), g.relation.begin(), g.relation.end());
        HvkCNETGroupRecord rec{};
        rec.plainCount = static_cast<int32_t>(g.plain.size());
        rec.relationCount = static_cast<int32_t>(g.relation.size());
        rec.rel = g.rel;
        cnet_WriteGroup(d, &rec, entries.data(), &st);
    }
    cnet_CloseDictionary(d, &st);
    delete d;
    return st;
}

#endif
