// Delimiter ranges and field weights: the range test of hits against units,
// field-weight lists, their normalisation and the field decision.
#include <set>

#include <gtest/gtest.h>

#include "engine/results/hvkdelim.h"

namespace {

// Checks the two filters a hit passes: its delimiter unit and its fields. hvk_RangeBounds first
// condenses a range list to lo and hi, which hvk_RangeCheck then takes along with the hit's unit.
// hvk_FieldWeightsSet must run before hvk_HitFieldDecide, because it builds the field list and
// default weight that the decision reads through a callback. The records are released after their
// last use.
TEST(DelimRange, RangesOneAndThreeToFour) {
    HvkRange r[2] = {{1, 1}, {3, 4}};
    int32_t lo, hi;
    hvk_RangeBounds(2, r, &lo, &hi);
    ASSERT_EQ(1, lo);
    ASSERT_EQ(4, hi);
    struct Case {
        int32_t unit, start, end, pos, len, answer, tdoc, tpos;
    } cases[] = {
        {1, 1, 10, 3, 2, HVK_HIT_ACCEPT, -9, -9},
        {2, 10, 20, 12, 1, HVK_HIT_SKIP, 7, 20},  // to the end of that unit
        {3, 20, 30, 22, 3, HVK_HIT_ACCEPT, -9, -9},
        {4, 30, 0x3fffffff, 40, 5, HVK_HIT_ACCEPT, -9, -9},
        {5, 50, 60, 55, 1, HVK_HIT_SKIP, 8, 1},    // to the next document
        {3, 20, 30, 28, 3, HVK_HIT_SKIP, -9, -9},  // ends past the next delimiter
    };
    // Both targets start at -9, so a row that expects -9 shows that no jump target was written.
    // Unit 2 lies between the ranges and jumps to its own end, 20. Unit 5 lies above hi = 4, so
    // nothing later in document 7 can match and the target is document 8, position 1. In the last
    // row the unit fits, but the hit covers 28 to 30 and ends at 31, past the delimiter at 30.
    for (const Case& c : cases) {
        HvkDelimUnit u = {c.unit, c.start, c.end};
        int32_t td = -9, tp = -9;
        EXPECT_EQ(c.answer, hvk_RangeCheck(2, r, lo, hi, &u, 7, c.pos, c.len, 0, &td, &tp)) << c.unit;
        EXPECT_EQ(c.tdoc, td) << c.unit;
        EXPECT_EQ(c.tpos, tp) << c.unit;
    }
    // With a boundary list the jump goes to the segment's end instead.
    HvkDelimUnit u5 = {5, 50, 60};
    // Unit 5 is above hi here too, yet the target stays in document 7, at 900, because a later
    // segment may match again.
    int32_t td = 0, tp = 0;
    EXPECT_EQ(HVK_HIT_SKIP, hvk_RangeCheck(2, r, lo, hi, &u5, 7, 55, 1, 900, &td, &tp));
    EXPECT_EQ(7, td);
    EXPECT_EQ(900, tp);
}

TEST(DelimRange, InsideDelimiterPairs) {
    for (int32_t unit = 1; unit <= 4; ++unit) {
        HvkDelimUnit u = {unit, unit * 10, unit * 10 + 10};
        int32_t td = -9, tp = -9;
        // A count of -1 with no range list asks for the text inside pairs, which is the even
        // units. An odd unit is skipped to its own end: unit 3 covers 30 to 40, so the target is
        // 40.
        int32_t a = hvk_RangeCheck(-1, nullptr, 0, 0, &u, 3, unit * 10 + 2, 1, 0, &td, &tp);
        if (unit % 2 == 0) {
            EXPECT_EQ(HVK_HIT_ACCEPT, a) << unit;
        } else {
            EXPECT_EQ(HVK_HIT_SKIP, a) << unit;
            EXPECT_EQ(3, td);
            EXPECT_EQ(u.end, tp);
        }
    }
    HvkRange none[1] = {{5, 2}};  // end below start: not counted
    int32_t lo, hi;
    hvk_RangeBounds(1, none, &lo, &hi);
    // With no range counted, lo ends up above hi, so no unit number lies between them.
    EXPECT_EQ(0x7ffffffe, lo);
    EXPECT_EQ(1, hi);
}

struct Fields {
    std::set<uint16_t> inside, later;
    // Answers whether the hit lies in field f, and reports through the later pointer whether a
    // further occurrence does.
    static int fn(void* ctx, uint16_t f, int* later) {
        auto* s = static_cast<Fields*>(ctx);
        *later = s->later.count(f) ? 1 : 0;
        return s->inside.count(f) ? 1 : 0;
    }
};

TEST(FieldWeights, RangeFromFieldZeroGivesTheDefaultWeight) {
    // The entry for field 0 sets the weight outside the listed fields, while 2 to 3 expands into
    // one list entry per field.
    HvkFieldWeight fw[2] = {{0, 0, 30, {}}, {2, 3, 100, {}}};
    HvkFieldWeights recs[2] = {};
    recs[0].fld_weight = fw;
    recs[0].weight = 2;  // entries of the weight table
    recs[0].factor = 1.0f;
    recs[1].weight = 100;
    recs[1].factor = 1.0f;
    int32_t opnd[1] = {0};
    HvkFieldNode node = {1, opnd, 1};
    HvkStatus st = {};
    hvk_FieldWeightsSet(recs, &node, 1, 1, nullptr, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    const HvkFieldWeights& w = recs[0];
    ASSERT_EQ(2, w.count);
    EXPECT_EQ(2, w.list[0].field);
    EXPECT_EQ(3, w.list[1].field);
    EXPECT_EQ(30, w.weight);
    EXPECT_EQ(100, w.largest);
    EXPECT_EQ(1, w.default_pass);
    // Weights are divided by the largest one: 30 / 100 = 0.3.
    EXPECT_FLOAT_EQ(0.3f, w.default_w);
    EXPECT_FLOAT_EQ(1.0f, w.weight_factor);

    // A hit outside the listed fields counts with weight 30; inside field 3
    // with its own.
    Fields f;
    float factor = 0;
    // Starts at 9 so that the 0 expected below proves the call wrote it.
    uint16_t found = 9;
    EXPECT_EQ(HVK_HIT_ACCEPT, hvk_HitFieldDecide(&w, 1, &Fields::fn, &f, &factor, &found));
    EXPECT_EQ(0, found);
    EXPECT_FLOAT_EQ(0.3f, factor);
    f.inside = {3};
    EXPECT_EQ(HVK_HIT_ACCEPT, hvk_HitFieldDecide(&w, 1, &Fields::fn, &f, &factor, &found));
    EXPECT_EQ(3, found);
    EXPECT_FLOAT_EQ(1.0f, factor);
    hvk_FieldWeightsRelease(recs, 2);
}

TEST(FieldWeights, FieldRestrictedWordsAndTheirMisses) {
    // The two ranges expand to fields 1, 2 and 5, hence a count of 3.
    HvkFieldRange fr[2] = {{0, 2, {}}, {5, 5, {}}};
    HvkFieldWeights recs[2] = {};
    recs[0].fld_number = 2;
    recs[0].fld_range = fr;
    recs[0].weight = 100;
    recs[0].factor = 1.0f;
    recs[1].weight = 100;
    recs[1].factor = 1.0f;
    int32_t opnd[1] = {0};
    HvkFieldNode node = {1, opnd, 1};
    HvkStatus st = {};
    hvk_FieldWeightsSet(recs, &node, 1, 0, nullptr, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    const HvkFieldWeights& w = recs[0];
    ASSERT_EQ(3, w.count);
    EXPECT_EQ(1, w.list[0].field);  // a first field 0 counts from 1
    EXPECT_EQ(5, w.list[2].field);
    EXPECT_EQ(0, w.default_pass);
    // The word's own weight of 100 does not become a default: a hit outside the listed fields must
    // not count.
    EXPECT_EQ(0, w.weight);

    // Not in any field: skip to a later occurrence, or past the document.
    Fields f;
    float factor = 0;
    uint16_t found = 0;
    f.later = {5};
    EXPECT_EQ(HVK_HIT_SKIP, hvk_HitFieldDecide(&w, 0, &Fields::fn, &f, &factor, &found));
    f.later.clear();
    EXPECT_EQ(HVK_HIT_SKIP_DOC, hvk_HitFieldDecide(&w, 0, &Fields::fn, &f, &factor, &found));
    f.inside = {2};
    EXPECT_EQ(HVK_HIT_ACCEPT, hvk_HitFieldDecide(&w, 0, &Fields::fn, &f, &factor, &found));
    EXPECT_EQ(2, found);
    hvk_FieldWeightsRelease(recs, 2);

    // None of its fields has postings and there is no default weight: the
    // word cannot match.
    HvkFieldWeights again[2] = {};
    again[0].fld_number = 2;
    again[0].fld_range = fr;
    again[0].weight = 100;
    again[0].factor = 1.0f;
    again[1].weight = 100;
    again[1].factor = 1.0f;
    // The callback reports no postings for any field, so 1, 2 and 5 all drop out of the list.
    hvk_FieldWeightsSet(
        again, &node, 1, 0, [](void*, uint16_t) { return 0; }, nullptr, &st);
    EXPECT_EQ(1, again[0].cannot_match);
    EXPECT_EQ(0, again[0].count);
    hvk_FieldWeightsRelease(again, 2);
}

TEST(FieldWeights, OperandsNormalisedAgainstTheStrongest) {
    HvkFieldWeights recs[3] = {};
    recs[0].weight = 100;
    recs[1].weight = 50;
    recs[2].weight = 100;
    for (auto& r : recs) r.factor = 1.0f;
    int32_t opnd[2] = {0, 1};
    HvkFieldNode node = {2, opnd, 2};
    HvkStatus st = {};
    // The node's record, index 2, receives the strongest operand weight, 100, and each operand is
    // divided by it: 50 / 100 = 0.5.
    hvk_FieldWeightsSet(recs, &node, 1, 1, nullptr, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_FLOAT_EQ(100.0f, recs[2].max_operand);
    EXPECT_FLOAT_EQ(1.0f, recs[0].default_w);
    EXPECT_FLOAT_EQ(0.5f, recs[1].default_w);
    // Unweighted, every weight is 1.
    hvk_FieldWeightsSet(recs, &node, 1, 0, nullptr, nullptr, &st);
    // The same records are set a second time, so the 0.5 of the weighted run must be replaced.
    EXPECT_FLOAT_EQ(1.0f, recs[1].default_w);
    hvk_FieldWeightsRelease(recs, 3);
}

}  // namespace
