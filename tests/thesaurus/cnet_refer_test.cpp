// Term lookup: the traversal's depth, strength, term limit and parents, the
// highest terms, and the checks before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cnet_refer.h"
#include "hvkcnetapi.h"
#include "tests/thesaurus/cnet_dictcheck.h"

namespace {

// One returned term, copied out of the result array so that a whole lookup can be compared in one
// EXPECT_EQ. The defaulted == covers each field, and comparing vectors also pins the order in
// which the terms come back.
struct Found {
    std::string term;
    int32_t depth;
    int strength;
    int type;
    int user;
    int32_t parent;
    bool operator==(const Found&) const = default;
};

// Lets a failed comparison print {B d1 s100 t3 u0 p-1} instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << "{" << f.term << " d" << f.depth << " s" << f.strength << " t" << f.type << " u" << f.user
              << " p" << f.parent << "}";
}

// The copy has no bound of its own, so w must fit the word field; the length cases in Refusals
// change wordLength afterwards instead of passing a long string. Masks and reserved bytes stay
// zero, which matters because one set reserved byte is enough for a refusal.
HvkCNETWord word(const std::string& w) {
    HvkCNETWord t{};
    memcpy(t.word, w.data(), w.size());
    t.wordLength = static_cast<uint16_t>(w.size());
    t.precision = 100;
    return t;
}

// Fields not named here stay zero, so there is no user relation list and no reserved byte is set.
// A minimum strength of 0 filters nothing out.
HvkCNETReferParm parm(uint8_t relations, int32_t depth, int32_t maxTerms = 64, uint8_t minStrength = 0) {
    HvkCNETReferParm p{};
    p.relations = relations;
    p.maxDepth = depth;
    p.maxTerms = maxTerms;
    p.minStrength = minStrength;
    return p;
}

class Refer : public RegistFixture {
protected:
    // Looks term up (none: the highest terms) through slot (none: own cursor).
    std::vector<Found> refer(const HvkCNETWord* term, const HvkCNETReferParm& p,
                             HvkCNETCursor** slot = nullptr) {
        // At least one item is allocated even for a limit of 0, and all are reset so that nothing
        // from an earlier lookup can show through.
        items.assign(static_cast<size_t>(std::max(p.maxTerms, 1)), HvkCNETReferItem{});
        // The count starts at 0 because a refused call leaves it alone; a refusal then yields an
        // empty vector. Since an empty vector can also mean success, callers check st as well.
        HvkCNETReferResult res{items.data(), 0, {}};
        hvkCNETrefer(slot, "thes", dir.c_str(), term, &p, 0, &res, &st);
        std::vector<Found> out;
        for (uint32_t i = 0; i < res.count; ++i) {
            const HvkCNETReferItem& it = items[i];
            out.push_back({std::string(it.term, it.termLength), it.depth, it.strength, it.relationType,
                           it.userRelation, it.parent});
        }
        return out;
    }
    std::vector<Found> refer(const std::string& term, const HvkCNETReferParm& p) {
        const HvkCNETWord t = word(term);
        return refer(&t, p);
    }
    std::vector<HvkCNETReferItem> items;
};

// Bits for parm(), combined with |. Results carry a number instead: 0x80 comes back as type 1,
// 0x40 as 2, 0x20 as 3 and 0x10 as 4.
constexpr uint8_t kSynonym = 0x80, kRelated = 0x40, kHigher = 0x20, kLower = 0x10;

TEST_F(Refer, BreadthFirstWithDepthsParentsAndTypes) {
    // a < b < c (higher terms), a related to r, b has the synonym s.
    define(
        ":WORDS\na\n.LOWER_THAN b\n.RELATED_TO r :70\n"
        ":WORDS\nb\n.LOWER_THAN c\n.SYNONYM_OF s :90\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    const uint8_t all = kSynonym | kRelated | kHigher;
    // Terms come back in upper case. Parent -1 marks a direct successor of the looked-up term,
    // which has no entry of its own; other parents are indexes into the same result, so C and S at
    // depth 2 name entry 0, B.
    EXPECT_EQ((std::vector<Found>{{"B", 1, 100, 3, 0, -1}, {"R", 1, 70, 2, 0, -1}}),
              refer("a", parm(all, 1)));
    EXPECT_EQ(0, st.retcode);
    // Depth 2: successors of B name B's entry; the term itself was not entered.
    EXPECT_EQ(
        (std::vector<Found>{
            {"B", 1, 100, 3, 0, -1}, {"R", 1, 70, 2, 0, -1}, {"C", 2, 100, 3, 0, 0}, {"S", 2, 90, 1, 0, 0}}),
        refer("a", parm(all, 2)));
    // Only the relations asked for; lower terms from the top.
    EXPECT_EQ((std::vector<Found>{{"B", 1, 100, 3, 0, -1}, {"C", 2, 100, 3, 0, 0}}),
              refer("a", parm(kHigher, 5)));
    // The definitions state only the upward links, so this lookup relies on registration having
    // stored the opposite direction too: C leads down to B, and B to A.
    EXPECT_EQ((std::vector<Found>{{"B", 1, 100, 4, 0, -1}, {"A", 2, 100, 4, 0, 0}}),
              refer("c", parm(kLower, 5)));
    // Depth 0 follows nothing: the term itself is all the search found.
    EXPECT_TRUE(refer("a", parm(all, 0)).empty());
    EXPECT_EQ(0, st.retcode);
}

TEST_F(Refer, DepthZeroReturnsOtherWordsTheSearchFinds) {
    define(":WORDS:SYNONYM\ncar\ncart\ncard\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    // The asterisk is an ordinary byte of the term until charMask names it as the mask character.
    HvkCNETWord t = word("car*");
    t.charMask[0] = '*';  // multiple-character mask first
    const std::vector<Found> found = refer(&t, parm(kSynonym, 0));
    ASSERT_EQ(0, st.retcode) << st.errcode;
    ASSERT_EQ(3u, found.size());
    for (const Found& f : found) {
        EXPECT_EQ(0, f.depth);
        // Words found by the search itself have parent 0 here, not the -1 of direct successors.
        EXPECT_EQ(0, f.parent);
        EXPECT_EQ(0, f.type);
    }
}

TEST_F(Refer, TermLimitStrengthAndMutualRelations) {
    // The block holds hub and ten more words, so each of its words has exactly ten neighbours.
    std::string def = ":WORDS:RELATED\nhub\n";
    for (int i = 0; i < 10; ++i) def += "w" + std::to_string(i) + "\n";
    def += ":WORDS\np\n.RELATED_TO q :80\n";
    define(def);
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    EXPECT_EQ(3u, refer("hub", parm(kRelated, 1, 3)).size());
    // Seven of the ten terms are left out, yet omitted is 1 here; the highest-term lookup below
    // reports the number left out. A limit of exactly ten leaves omitted at 0.
    EXPECT_EQ(1, st.omitted);
    EXPECT_EQ(10u, refer("hub", parm(kRelated, 1, 10)).size());
    EXPECT_EQ(0, st.omitted);
    // Every word of the block relates to every other: each comes once.
    const std::vector<Found> deep = refer("w3", parm(kRelated, 4));
    EXPECT_EQ(10u, deep.size());
    for (const Found& f : deep) EXPECT_EQ(1, f.depth) << f;
    // The minimum strength is inclusive: a relation of strength 80 passes a minimum of 80 and
    // fails one of 81.
    EXPECT_EQ((std::vector<Found>{{"Q", 1, 80, 2, 0, -1}}), refer("p", parm(kRelated, 1, 64, 80)));
    EXPECT_TRUE(refer("p", parm(kRelated, 1, 64, 81)).empty());
    EXPECT_EQ(0, st.retcode);
}

TEST_F(Refer, UserRelations) {
    define(":WORDS\nx\n.RELATED_TO(5) y :60\n.LOWER_THAN(7) z\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    HvkCNETUserRelation list[1]{};
    // The class is the type number reported in the result, and the number is the one in
    // parentheses in the definition. The pair (5, 5) picks Y and leaves out Z, which was defined
    // with number 7.
    list[0].relClass = 5;
    list[0].relNumber = 5;
    HvkCNETReferParm p = parm(0, 1);
    p.relationCount = 1;
    p.relationList = list;
    const HvkCNETWord x = word("x");
    EXPECT_EQ((std::vector<Found>{{"Y", 1, 60, 5, 5, -1}}), refer(&x, p));
    // The list pointer stays set; with a count of 0 it has no effect, and the userRelations bits
    // alone select Z. Z was given no strength and gets 100.
    p.relationCount = 0;
    p.userRelations = 0x20;  // every user higher relation
    EXPECT_EQ((std::vector<Found>{{"Z", 1, 100, 6, 7, -1}}), refer(&x, p));
}

TEST_F(Refer, HighestTerms) {
    // Five tops: of the synonyms s1, s2 and of t3, t4 only the first
    // counts; l1 and l2 have a higher term.
    define(
        ":WORDS\nt1\n.HIGHER_THAN l1\n:WORDS\nt3\n.RELATED_TO t4\n"
        ":WORDS:SYNONYM\ns1\ns2\n:WORDS\nt5\n.HIGHER_THAN l1\n:WORDS\nt6\n.HIGHER_THAN l2\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    std::vector<std::string> names;
    for (const Found& f : refer(nullptr, parm(0, 0, 10))) {
        names.push_back(f.term);
        EXPECT_EQ(-1, f.parent);
    }
    // Sorting first keeps the test independent of the order in which the highest terms are
    // returned.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"S1", "T1", "T3", "T5", "T6"}), names);
    EXPECT_EQ(2u, refer(nullptr, parm(0, 0, 2)).size());
    // Five highest terms less the two returned leave three.
    EXPECT_EQ(3, st.omitted);
    // Without a term there is nothing to traverse from, so any depth but 0 would have no meaning;
    // depth 1 is refused.
    refer(nullptr, parm(0, 1));
    EXPECT_EQ(503, st.retcode);
    EXPECT_EQ(4209, st.errcode);
}

TEST_F(Refer, Refusals) {
    // A first line of NUL bytes is a line of blanks, skipped.
    define(std::string("\0\0\0\n", 4) + ":WORDS:SYNONYM\nx\ny\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    // Each case spoils one thing in a term and parameters that are otherwise accepted, so the
    // error code can be traced to that change.
    struct Case {
        const char* what;
        std::function<void(HvkCNETWord&, HvkCNETReferParm&)> change;
        int32_t retcode, errcode;
    } cases[] = {
        {"length 0", [](HvkCNETWord& w, HvkCNETReferParm&) { w.wordLength = 0; }, 503, 4210},
        {"length 65", [](HvkCNETWord& w, HvkCNETReferParm&) { w.wordLength = 65; }, 503, 4210},
        {"precision", [](HvkCNETWord& w, HvkCNETReferParm&) { w.precision = 90; }, 503, 4210},
        {"term reserved", [](HvkCNETWord& w, HvkCNETReferParm&) { w.rsv[9] = 1; }, 504, 4207},
        {"parm reserved", [](HvkCNETWord&, HvkCNETReferParm& p) { p.rsv2[14] = 1; }, 504, 4207},
        {"user relation number",
         [](HvkCNETWord&, HvkCNETReferParm& p) {
             // Static because the parameters keep only a pointer to it, which is read after the
             // lambda has returned.
             static HvkCNETUserRelation bad{5, 129, {}};
             p.relationCount = 1;
             p.relationList = &bad;
         },
         503, 4309},
        {"unknown word", [](HvkCNETWord& w, HvkCNETReferParm&) { w.word[0] = 'q'; }, 552, 4212},
        // Blanks alone, the bytes a definition line of them holds: no word
        // has that term, and the engine is not asked to search nothing.
        {"NUL bytes",
         [](HvkCNETWord& w, HvkCNETReferParm&) { memcpy(w.word, "\0\0\0", 3), w.wordLength = 3; }, 552, 4212},
        {"blanks", [](HvkCNETWord& w, HvkCNETReferParm&) { w.word[0] = ' '; }, 552, 4212},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt for each case so that one change cannot leak into the next.
        HvkCNETWord w = word("x");
        HvkCNETReferParm p = parm(kSynonym, 1);
        c.change(w, p);
        refer(&w, p);
        EXPECT_EQ(c.retcode, st.retcode);
        EXPECT_EQ(c.errcode, st.errcode);
    }
    HvkCNETReferItem item{};
    // The 7 is a marker: it must survive a call refused by the checks.
    HvkCNETReferResult res{&item, 7, {}};
    const HvkCNETReferParm p = parm(kSynonym, 1);
    const HvkCNETWord w = word("x");
    hvkCNETrefer(nullptr, "thes", dir.c_str(), &w, &p, 1, &res, &st);
    EXPECT_EQ(504, st.retcode);
    EXPECT_EQ(7u, res.count) << "count is set only after the checks";
    hvkCNETrefer(nullptr, "a/b", dir.c_str(), &w, &p, 0, &res, &st);
    EXPECT_EQ(4204, st.errcode);
    hvkCNETrefer(nullptr, "thes", dir.c_str(), &w, nullptr, 0, &res, &st);
    EXPECT_EQ(4205, st.errcode);
    // A dictionary with no files and one whose lock file is gone share retcode 543; only the
    // errcode, 4208 or 820, tells them apart.
    hvkCNETrefer(nullptr, "none", dir.c_str(), &w, &p, 0, &res, &st);
    EXPECT_EQ(543, st.retcode);
    EXPECT_EQ(4208, st.errcode);
    // Files present but ".lk3" gone: the lock answers first.
    std::filesystem::remove(path("thes.lk3"));
    hvkCNETrefer(nullptr, "thes", dir.c_str(), &w, &p, 0, &res, &st);
    EXPECT_EQ(543, st.retcode);
    EXPECT_EQ(820, st.errcode);
}

TEST_F(Refer, CursorKeptAcrossLookups) {
    define(":WORDS:SYNONYM\nx\ny\n:WORDS:SYNONYM\nu\nv\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    // The slot must start out null: the first lookup creates the cursor and stores it there, and
    // later lookups through the slot use the same one.
    HvkCNETCursor* cursor = nullptr;
    const HvkCNETWord x = word("x"), u = word("u");
    EXPECT_EQ((std::vector<Found>{{"Y", 1, 100, 1, 0, -1}}), refer(&x, parm(kSynonym, 1), &cursor));
    ASSERT_NE(nullptr, cursor);
    HvkCNETCursor* first = cursor;
    // A different term through the kept cursor must give V alone, with nothing left over from the
    // lookup of x.
    EXPECT_EQ((std::vector<Found>{{"V", 1, 100, 1, 0, -1}}), refer(&u, parm(kSynonym, 1), &cursor));
    EXPECT_EQ(first, cursor);
    // Release keeps a recorded failure.
    st.retcode = 552;
    // Takes the address of the slot so that it can null it, which keeps the caller from using the
    // released cursor.
    hvkCNETrefer_Release(&cursor, &st);
    EXPECT_EQ(nullptr, cursor);
    EXPECT_EQ(552, st.retcode);
}

}  // namespace
