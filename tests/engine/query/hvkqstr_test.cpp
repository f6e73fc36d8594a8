// Query-string syntax: tokens, suffixes, options, item terms and numeric
// ranges.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <string>

#include "tests/engine/hvkcond.h"
#include "tests/engine/recording_sink.h"

using hvkcond::Query;

namespace {

// One row of a table test. On a successful parse the expected text is the postfix form, operands
// before their operator; on failure it is the return code and subcode, so accepted and refused
// inputs can share one table.
struct Case {
    const char* text;
    const char* want;  // postfix, or "rc/sub"
};

// Blanks decide what is an operator: "a * b" is an AND of two words, while "a*b" and "!a" are each
// a single word. A query of one operand prints as OR(1). A proximity number of 0 or 32 is accepted
// and 33 is refused; "0007" is refused too although its value would fit, so the digits as written
// matter and not just the number they give.
TEST(QueryString, TokensAndOperators) {
    const Case cases[] = {
        {"abc", "abc OR(1)"},        {"a * b", "a b AND"},
        {"! a", "! a SNOT"},         {"!a", "!a OR(1)"},
        {"!S a", "! a SNOT/S"},      {"!P a", "102/1166"},  // the special NOT that follows takes the "P"
        {"a *P b", "a b ANDP/P"},    {"a *S b -F c", "a b AND/S c NOT/F"},
        {"a +P b", "102/1166"},      {"a #P b", "102/1166"},
        {"a *32 b", "a b PROX32"},   {"a *0 b", "a b PROX0"},
        {"a *7P b", "a b PROX7/P"},  {"a *7S b", "a b PROX7/S"},
        {"a *33 b", "104/1130"},     {"a *0007 b", "104/1130"},
        {"a *7x b", "104/1130"},     {"a b", "104/1130"},
        {"(a", "103/1133"},          {"a)", "103/1129"},
        {"a*b", "a*b OR(1)"},        {"\"a \"\"b\"", "a \"b OR(1)"},
        {"\"a b\" + c", "a b c OR"}, {"\"ab", "105/1135"},
        {"\"\"", "105/1135"},        {"'res1' * a", "'res1' a AND"},
        {"''", "107/1136"},          {"'res1", "107/1136"},
        {"   ", "25/2583"},          {"", "25/2581"},
    };
    // A fresh Query for each row keeps the status and elements of one parse out of the next. The
    // text is added to the message because the line number alone would not tell which row failed.
    for (const Case& c : cases) {
        Query q;
        hvkcond::prepQuery(q, c.text);
        EXPECT_EQ(q.str(), c.want) << c.text;
    }
}

// The ranking request supplies a suffix for operators written without one. With 'P', AND becomes
// ANDP/P and PROX3 becomes PROX3/P, while OR gets /F instead. The expected string also fixes
// precedence: "a * b + c *3 d" groups as (a AND b) OR (c PROX3 d), so OR comes last in postfix.
TEST(QueryString, DefaultWindowFromRankingRequest) {
    HvkRankInfo rank{};
    rank.howto_operate = 'P';
    Query q;
    hvkcond::prepQuery(q, "a * b + c *3 d", false, 8, &rank);
    EXPECT_EQ(q.str(), "a b ANDP/P c d PROX3/P OR/F");
    // A zeroed request is still passed as a non-null pointer, so this case shows that it is the
    // unset howto_operate that leaves AND without a suffix.
    HvkRankInfo none{};
    Query r;
    hvkcond::prepQuery(r, "a * b", false, 8, &none);
    EXPECT_EQ(r.str(), "a b AND");
}

TEST(QueryString, BackReferenceNamesAreBareNames) {
    // A name is read from the caller's text, not the classified cells.
    Query ok;
    // The two leading blanks move the name away from the start of the text, and the expected
    // output keeps its case, underscore and dot unchanged.
    hvkcond::prepQuery(ok, "  'Res_1.dat' + x");
    ASSERT_EQ(ok.st.retcode, 0) << hvkcond::rcText(ok.st);
    EXPECT_EQ(ok.str(), "'Res_1.dat' x OR");
    // A name with a slash or backslash, or one that is just "." or "..", is refused with one
    // common subcode. Dots inside a name stay legal, as 'Res_1.dat' above shows.
    for (const char* bad : {"'../r'", "'/etc/passwd'", "'a/b'", "'..'", "'.'", "'a\\b'"}) {
        Query q;
        hvkcond::prepQuery(q, bad);
        EXPECT_EQ(hvkcond::rcText(q.st), "107/1138") << bad;
    }
    // Options on a back-reference are refused.
    const Case opts[] = {{"'r'%50", "107/1140"}, {"'r'#C", "107/1155"}, {"'r'<*?>", "107/1158"}};
    for (const Case& c : opts) {
        Query q;
        hvkcond::prepQuery(q, c.text);
        EXPECT_EQ(q.str(), c.want) << c.text;
    }
}

TEST(QueryString, WordOptions) {
    // The last four values are compared only when rc is empty; rows that expect a failure fill
    // them with zeros.
    struct Opt {
        const char* text;
        const char* rc;  // expected failure or ""
        int precision, stem, flag, casesens;
    };
    // The rows fix the limits and order of the word options. Precision runs from 1 to 100 as far
    // as 0 and 101 are refused, an underscore after "%" sets the flag, and "#" must follow "%":
    // "a%30#C" parses but "a#C%50" fails. The two mask characters must differ, so "<**>" is
    // refused.
    const Opt cases[] = {
        {"a%STEM", "", 100, 1, 0, 'N'},        {"a%_50", "", 50, 0, 1, 'N'},
        {"a%100", "", 100, 0, 0, 'N'},         {"a%0", "26/1143", 0, 0, 0, 0},
        {"a%101", "26/1143", 0, 0, 0, 0},      {"a%1234567", "26/1141", 0, 0, 0, 0},
        {"a%_1234567", "26/1141", 0, 0, 0, 0}, {"a%5x", "26/1142", 0, 0, 0, 0},
        {"a#C", "", 100, 0, 0, 'C'},           {"a%30#C", "", 30, 0, 0, 'C'},
        {"a#C%50", "106/1156", 0, 0, 0, 0},    {"a#X", "106/1157", 0, 0, 0, 0},
        {"a<**>", "111/1161", 0, 0, 0, 0},     {"a<*?", "111/1159", 0, 0, 0, 0},
        {"a<*?x", "111/1160", 0, 0, 0, 0},
    };
    for (const Opt& c : cases) {
        Query q;
        hvkcond::prepQuery(q, c.text);
        // A successful status prints as "0/0", which is what the empty rc of a row stands for.
        EXPECT_EQ(hvkcond::rcText(q.st), c.rc[0] ? c.rc : "0/0") << c.text;
        // EXPECT does not stop the loop, so the second half of this condition keeps a row that
        // failed unexpectedly from going on to read an operand.
        if (c.rc[0] || q.st.retcode) continue;
        const HvkWordCond& w = q.operand(0)->winfoX.wi;
        EXPECT_EQ(w.precision, c.precision) << c.text;
        EXPECT_EQ(w.stemming, c.stem) << c.text;
        // Just the lowest bit of search_flag is compared; other bits may be set without failing
        // the row.
        EXPECT_EQ(w.search_flag & 1u, static_cast<uint32_t>(c.flag)) << c.text;
        EXPECT_EQ(w.casesens, c.casesens) << c.text;
        // The word has to end where its first option begins: "a%30#C" must leave "a" and no option
        // text.
        EXPECT_EQ(hvkcond::cellsText(w.wordp, w.wordlen, 2), "a") << c.text;
    }
    Query m;
    // Inside the angle brackets the first character replaces the default '*' and the second the
    // default '?'. The mask is kept both as plain characters and as cells, and both forms must
    // agree.
    hvkcond::prepQuery(m, "ab<%_>");
    ASSERT_EQ(m.st.retcode, 0) << hvkcond::rcText(m.st);
    const HvkWordInfo& wi = m.operand(0)->winfoX;
    EXPECT_EQ(wi.wi.mask[0], '%');
    EXPECT_EQ(wi.wi.mask[1], '_');
    EXPECT_EQ(wi.mask_cell[0][0], '%');
    // Defaults of a plain word.
    Query d;
    hvkcond::prepQuery(d, "w");
    const HvkWordCond& dw = d.operand(0)->winfoX.wi;
    EXPECT_EQ(dw.mask[0], '*');
    EXPECT_EQ(dw.mask[1], '?');
    EXPECT_EQ(dw.precision, 100);
    EXPECT_EQ(dw.casesens, 'N');
}

TEST(QueryString, StartOptionDependsOnCodePage) {
    // "/" is an option only where the start option exists; elsewhere it is
    // part of the word.
    Query utf;
    // The same text "ab/S" is parsed here with code page 34 and below with the default one. Here
    // the word is "ab" and S is stored as its start option; there the word stays "ab/S".
    hvkcond::prepQuery(utf, "ab/S", false, 34);
    ASSERT_EQ(utf.st.retcode, 0) << hvkcond::rcText(utf.st);
    EXPECT_EQ(utf.str(), "ab OR(1)");
    EXPECT_EQ(utf.operand(0)->winfoX.wi.start_option, 'S');
    Query bad;
    hvkcond::prepQuery(bad, "ab/X", false, 34);
    EXPECT_EQ(hvkcond::rcText(bad.st), "32/1164");
    Query latin;
    hvkcond::prepQuery(latin, "ab/S");
    EXPECT_EQ(latin.str(), "ab/S OR(1)");
}

// Both options start with "@" and are told apart by what follows: F or "[" leads to the field
// option, with errors under code 120, and anything else is read as a range option, with errors
// under code 27.
TEST(QueryString, FieldAndRangeOptions) {
    Query f;
    hvkcond::prepQuery(f, "a@F2");
    ASSERT_EQ(f.st.retcode, 0);
    const HvkWordCond& fw = f.operand(0)->winfoX.wi;
    ASSERT_EQ(fw.fld_number, 1);
    // A single field is stored as a span whose two ends are equal, so "@F2" becomes 2 to 2.
    EXPECT_EQ(fw.pFieldRange[0].fld_start_num, 2);
    EXPECT_EQ(fw.pFieldRange[0].fld_end_num, 2);
    EXPECT_EQ(f.reg.range.count, 1);

    Query l;
    hvkcond::prepQuery(l, "a@[F1_3,F5]");
    ASSERT_EQ(l.st.retcode, 0) << hvkcond::rcText(l.st);
    const HvkWordCond& lw = l.operand(0)->winfoX.wi;
    ASSERT_EQ(lw.fld_number, 2);
    EXPECT_EQ(lw.pFieldRange[0].fld_end_num, 3);
    EXPECT_EQ(lw.pFieldRange[1].fld_start_num, 5);

    Query r;
    hvkcond::prepQuery(r, "a@3");
    const HvkWordCond& rw = r.operand(0)->winfoX.wi;
    // "@3" without a list stores the number 3, a null range pointer and a count of -1. The count
    // is compared as unsigned further down, so code that loops up to it must first recognise this
    // value.
    EXPECT_EQ(rw.range_dlmno, 3);
    EXPECT_EQ(static_cast<int32_t>(rw.rangenum), -1);
    EXPECT_EQ(rw.range, nullptr);

    Query rl;
    // The number before the underscore is the same as in "@3"; the list after it gives the ranges.
    // "1-5,7" makes two entries, and the lone 7 becomes 7 to 7. Unlike field spans, which are
    // counted in the query's reg, this list is marked as owned by the element.
    hvkcond::prepQuery(rl, "a@3_1-5,7");
    ASSERT_EQ(rl.st.retcode, 0) << hvkcond::rcText(rl.st);
    const HvkPostfixElem* re = rl.operand(0);
    EXPECT_EQ(re->winfoX.wi.rangenum, 2u);
    EXPECT_EQ(re->owns_ranges, 1);
    EXPECT_EQ(re->winfoX.wi.range[0].start, 1);
    EXPECT_EQ(re->winfoX.wi.range[0].end, 5);
    EXPECT_EQ(re->winfoX.wi.range[1].start, 7);
    EXPECT_EQ(re->winfoX.wi.range[1].end, 7);

    // A span of fields needs brackets, so "@F1_3" fails where "@[F1_3]" would be well formed, and
    // its ends must be in rising order. Field 0 and 65536, which no longer fits in 16 bits, are
    // refused. A list that breaks off after "_", "-" or "," gets one shared subcode, 1154.
    const Case errors[] = {
        {"a@F1_3", "120/1766"},   {"a@[F1", "120/1765"},     {"a@[F3_1]", "120/1767"},
        {"a@F1x", "120/1769"},    {"a@[F1;F2]", "120/1770"}, {"a@[F1,]", "120/1771"},
        {"a@F0", "120/0"},        {"a@F", "120/0"},          {"a@F65536", "120/1757"},
        {"a@33", "27/1147"},      {"a@x", "27/1146"},        {"a@3x", "27/1148"},
        {"a@3_", "27/1154"},      {"a@3_1-", "27/1154"},     {"a@3_1,", "27/1154"},
        {"a@3_1-2-3", "27/1152"}, {"a@3_1;2", "27/1153"},    {"a@3_123456789012345", "27/1149"},
        {"a@3_,1", "27/1150"},
    };
    for (const Case& c : errors) {
        Query q;
        hvkcond::prepQuery(q, c.text);
        EXPECT_EQ(q.str(), c.want) << c.text;
    }
}

TEST(QueryString, WeightOptions) {
    Query w;
    hvkcond::prepQuery(w, "a$[F1_3=5,*=2]");
    ASSERT_EQ(w.st.retcode, 0) << hvkcond::rcText(w.st);
    const HvkWordCond& ww = w.operand(0)->winfoX.wi;
    // The weight member has two meanings. With a list it counts the entries, here 2; without one
    // it is the weight itself, as 70 is below. A null pFieldWeight marks the second case, so check
    // the pointer before using the number.
    ASSERT_EQ(ww.weight, 2);
    EXPECT_EQ(ww.pFieldWeight[0].fld_start_num, 1);
    EXPECT_EQ(ww.pFieldWeight[0].fld_end_num, 3);
    EXPECT_EQ(ww.pFieldWeight[0].weight, 5);
    // The "*" entry has no field number of its own and is stored with start field 0, which cannot
    // clash with a real field because F0 is refused.
    EXPECT_EQ(ww.pFieldWeight[1].fld_start_num, 0);
    EXPECT_EQ(ww.pFieldWeight[1].weight, 2);
    // Two entries but a count of 1: reg counts the option's array, not the entries in it.
    EXPECT_EQ(w.reg.weight.count, 1);

    Query p;
    hvkcond::prepQuery(p, "a$70");
    EXPECT_EQ(p.operand(0)->winfoX.wi.weight, 70);
    EXPECT_EQ(p.operand(0)->winfoX.wi.pFieldWeight, nullptr);

    const Case errors[] = {
        {"a$[F1=]", "112/1775"},    {"a$", "112/1774"},
        {"a$7x", "112/1764"},       {"a$0", "112/0"},
        {"a$[F1=5", "112/1758"},    {"a$[X1=5]", "112/1760"},
        {"a$[F3_1=5]", "112/1759"}, {"a$[F1]", "112/1761"},
        {"a$[F1=0]", "112/0"},      {"a$[F1=5;*=1]", "112/1763"},
        {"a$99999", "112/1757"},
    };
    for (const Case& c : errors) {
        Query q;
        hvkcond::prepQuery(q, c.text);
        EXPECT_EQ(q.str(), c.want) << c.text;
    }
}

TEST(QueryString, OptionErrorsAreTraced) {
    // The sink is not passed to prepQuery yet receives its records, so it has to exist before the
    // parse starts.
    RecordingSink sink;
    Query q;
    hvkcond::prepQuery(q, "a%0");
    ASSERT_EQ(hvkcond::rcText(q.st), "26/1143");
    // An ASSERT, since the next checks index the first three records.
    ASSERT_GE(sink.recs.size(), 3u);
    EXPECT_EQ(sink.recs[0].level, HVK_TRC_LOW);
    // The text has 16 characters; the length of 17 makes the terminating zero byte part of the
    // expected record.
    EXPECT_EQ(sink.recs[0].data, std::string("Precision error!", 17));
    EXPECT_EQ(sink.recs[1].level, HVK_TRC_MEDIUM);
    EXPECT_EQ(sink.recs[1].label, "startp");
    EXPECT_TRUE(sink.recs[2].flush);
    // The field option writes nothing.
    sink.recs.clear();
    Query f;
    hvkcond::prepQuery(f, "a@F0");
    EXPECT_TRUE(sink.recs.empty());
}

TEST(QueryString, GroupOptions) {
    Query g;
    hvkcond::prepQuery(g, "(a + b)@[F1_2]$3 * c");
    ASSERT_EQ(g.st.retcode, 0) << hvkcond::rcText(g.st);
    EXPECT_EQ(g.str(), "a b OR GROUP(1) c AND");
    // The group is an element of its own, placed after everything it encloses: a, b and OR take
    // indexes 0 to 2, so GROUP is at 3. It carries the options written after the closing
    // parenthesis, and the words inside are not consulted here.
    const HvkPostfixElem& grp = g.pf[3];
    EXPECT_EQ(grp.winfoX.wi.fld_number, 1);
    EXPECT_EQ(grp.winfoX.wi.pFieldRange[0].fld_end_num, 2);
    EXPECT_EQ(grp.winfoX.wi.weight, 3);
    // Range lists of groups, and of tokens that fail after them, are freed.
    Query rg;
    // Here the options of b come in the accepted order, "%1" before "@2_5"; the reversed order is
    // tried below.
    hvkcond::prepQuery(rg, "(a)@3_1-2 + b%1@2_5");
    EXPECT_EQ(rg.str(), "a GROUP(1) b OR");
    Query late;
    hvkcond::prepQuery(late, "b@2_5#X");
    EXPECT_EQ(late.str(), "106/1157");
    // An option out of order is part of the value before it.
    Query order;
    // The range list runs on into "%1", so the error is the one for a bad character in a list, the
    // same 27/1153 that "a@3_1;2" gives, and not a precision error.
    hvkcond::prepQuery(order, "b@2_5%1");
    EXPECT_EQ(order.str(), "27/1153");
    Query bad;
    hvkcond::prepQuery(bad, "(a)@F0");
    EXPECT_EQ(bad.str(), "120/0");
}

// Item terms stand in back quotes and are enabled by the third argument of prepQuery. T items take
// a text value and N items a number or a range. The subcode tells where parsing stopped: "x" gives
// 1732 as a single number, 1734 as a lower bound and 1738 as an upper bound. Options of item terms
// have subcodes of their own, so "#X" is 1743 here but 1157 on a plain word.
TEST(ItemTerms, Table) {
    const Case cases[] = {
        {"`N3=[1,*)`", "N3 OR(1)"},
        {"`T2=abc#C`", "T2=abc OR(1)"},
        {"`T2=abc` * x", "T2=abc x AND"},
        {"`X2=a`", "102/1724"},
        {"`T=a`", "102/1725"},
        {"`T2`", "102/1726"},
        {"`T2:a`", "102/1727"},
        {"`T2=`", "102/1728"},
        {"`T2=\"\"`", "105/1729"},
        {"`T2=\"ab`", "105/1722"},
        {"`T2=ab", "102/1723"},
        {"``", "102/1723"},
        {"`T2=abc#X`", "106/1743"},
        {"`T2=abc#CC`", "106/1742"},
        {"`T2=abc<**>`", "111/1746"},
        {"`T2=abc<*?`", "111/1744"},
        {"`T2=abc<*?x`", "111/1745"},
        {"`T2=abc$x`", "102/1741"},
        {"`T255=a`", "114/0"},
        {"`N0=1`", "114/0"},
        {"`N1=`", "102/1731"},
        {"`N1=x`", "102/1732"},
        {"`N1=1.2.3`", "102/1732"},
        {"`N1=[`", "102/1733"},
        {"`N1=[x,2]`", "102/1734"},
        {"`N1=[1`", "102/1735"},
        {"`N1=[1;2]`", "102/1734"},
        {"`N1=[1,`", "102/1739"},
        {"`N1=[1,x]`", "102/1738"},
        {"`N1=[1,2`", "102/1739"},
        {"`N1=[1,2}`", "102/1740"},
        {"`N1=[1,2]x`", "102/1741"},
        {"`N1=12345678901234567890123456789012`", "102/1732"},
    };
    for (const Case& c : cases) {
        Query q;
        hvkcond::prepQuery(q, c.text, true);
        EXPECT_EQ(q.str(), c.want) << c.text;
    }
}

TEST(ItemTerms, NumericRangesAndValues) {
    // Expected bounds of a numeric item. A square bracket gives 'I' and a round one 'X', an open
    // end "*" becomes plus or minus DBL_MAX, and a single number is a range with equal bounds,
    // both 'I'.
    struct Num {
        const char* text;
        double lo, hi;
        char loEq, hiEq;
    };
    const Num cases[] = {
        {"`N3=[1,*)`", 1, DBL_MAX, 'I', 'X'}, {"`N3=(*,-2.5e1]`", -DBL_MAX, -25, 'X', 'I'},
        {"`N3=7`", 7, 7, 'I', 'I'},           {"`N3=-.5`", -0.5, -0.5, 'I', 'I'},
        {"`N3=+1E2`", 100, 100, 'I', 'I'},
    };
    // Numbers read the same whatever the process locale says.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The string returned by setlocale may be overwritten by a later call, so it is copied before
    // the locale is changed.
    std::string saved = old ? old : "C";
    // This locale writes decimals with a comma, so a locale-dependent conversion would stop at the
    // dot and read "-2.5e1" as -2 instead of -25. If the locale is not installed, setlocale
    // changes nothing and the rows run under the previous one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Num& c : cases) {
        Query q;
        hvkcond::prepQuery(q, c.text, true);
        ASSERT_EQ(q.st.retcode, 0) << c.text << " " << hvkcond::rcText(q.st);
        const HvkWordInfo& w = q.operand(0)->winfoX;
        EXPECT_EQ(w.wi.type, 'F');
        EXPECT_EQ(w.item.num_min_value, c.lo) << c.text;
        EXPECT_EQ(w.item.num_max_value, c.hi) << c.text;
        EXPECT_EQ(w.low_equal, c.loEq) << c.text;
        EXPECT_EQ(w.high_equal, c.hiEq) << c.text;
        // Keys sit in the element's own buffers and order like the numbers.
        EXPECT_EQ(w.low_key, w.low_buf);
        // Since the keys point into the element itself, a bytewise copy of the element would still
        // point at the buffers of the original; whoever moves one must set both pointers again.
        EXPECT_EQ(w.high_key, w.high_buf);
        // Every row uses item N3, and the key starts with that item number.
        EXPECT_EQ(w.low_buf[0], 3);
        EXPECT_EQ(w.low_buf[1], 0x1F);
        // The keys have to sort by a plain byte comparison, even for negative bounds such as
        // -DBL_MAX to -25. Equality is allowed because a single value has the same number at both
        // ends.
        int cmp = std::memcmp(w.low_buf, w.high_buf, 12);
        EXPECT_EQ(cmp <= 0, true) << c.text;
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ItemTerms, CharacterValuesAndParts) {
    Query q;
    // Within a quoted value a doubled quote stands for one quote, so "a ""b""" is stored as a "b".
    // The case and mask options follow the closing quote but stay inside the back quotes.
    hvkcond::prepQuery(q, "`T2=\"a \"\"b\"\"\"#C<%_>` + `T4=x`", true);
    ASSERT_EQ(q.st.retcode, 0) << hvkcond::rcText(q.st);
    const HvkWordInfo& w = q.operand(0)->winfoX;
    // Text items have type 'E', where the numeric items above have 'F'.
    EXPECT_EQ(w.wi.type, 'E');
    // Converted (item form) and unquoted.
    EXPECT_EQ(hvkcond::cellsText(w.wi.wordp, w.wi.wordlen, 2), "a \"b\"");
    EXPECT_EQ(w.wi.casesens, 'C');
    EXPECT_EQ(w.wi.mask[0], '%');
    EXPECT_EQ(w.wi.mask[1], '_');
    // The item number appears both in item_no and as the first cell of the lower bound; the second
    // cell tells the lower bound from the upper.
    EXPECT_EQ(w.item_no, 2);
    EXPECT_EQ(w.item_low[0], 2);
    EXPECT_EQ(w.item_low[1], HVK_CLS_ITEM_LOW);
    EXPECT_EQ(w.item_high[1], HVK_CLS_ITEM_HIGH);
    EXPECT_EQ(w.item_c130, 130);
    EXPECT_EQ(w.match, hvk_NextTermCells);

    struct P {
        const char* text;
        int parts;
    };
    // Plain words alone give FULL and a text item alone gives ITEM. BOTH arises in two ways: from
    // an item joined with a plain word, and also from a text item joined with a numeric one, with
    // no plain word present.
    const P parts[] = {
        {"`T1=a` + `N2=3`", HVK_PARTS_BOTH},
        {"`T1=a`", HVK_PARTS_ITEM},
        {"a + b", HVK_PARTS_FULL},
        {"`T1=a` * b", HVK_PARTS_BOTH},
    };
    HvkCpDesc d = hvktest::desc(8);
    for (const P& p : parts) {
        Query k;
        hvkcond::prepQuery(k, p.text, true);
        EXPECT_EQ(k.parts, p.parts) << p.text;
        // The direct call must agree with the parts value of the full parse. It gets its own
        // status and buffers, which are released in each round, so nothing is shared with the
        // Query above.
        HvkStatus st{};
        HvkCondBuffers reg{};
        EXPECT_EQ(hvk_QueryWithItemsParts(d, p.text, nullptr, &reg, &st), p.parts) << p.text;
        hvk_ReleaseCondBuffers(&reg);
    }
    HvkStatus st{};
    // Empty text returns 0 parts and has its own subcode, 2614, whereas the plain parse of ""
    // reports 2581.
    EXPECT_EQ(hvk_QueryWithItemsParts(d, "", nullptr, nullptr, &st), 0);
    EXPECT_EQ(hvkcond::rcText(st), "25/2614");
}

TEST(QueryString, ThreeByteCells) {
    Query q;
    // Code page 34 must give the same syntax as the other tests: the blank inside the quotes
    // belongs to the word, the field option follows the closing quote, and PROX5 and SNOT are both
    // applied before OR.
    hvkcond::prepQuery(q, "Ab *5 \"c d\"@F2 + ! x", false, 34);
    ASSERT_EQ(q.st.retcode, 0) << hvkcond::rcText(q.st);
    EXPECT_EQ(q.str(), "Ab c d PROX5 ! x SNOT OR");
    EXPECT_EQ(q.operand(1)->winfoX.wi.pFieldRange[0].fld_start_num, 2);
}

}  // namespace

namespace {

// Arbitrary texts over the syntax characters: every parse either fails with
// a status or yields a form that compiles, and nothing reads outside its
// buffers (the sanitizer build checks that).
TEST(QueryString, ArbitraryTextsFailCleanlyOrCompile) {
    static const char kAlphabet[] = "ab1 *+-#!()\"'`%@<>$/_=,[]FTNSPC.e";
    // The fixed seed makes each run produce the same texts, so a failure can be repeated. Adding
    // or removing a call to next() changes all the texts after it.
    uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps by definition, which this generator relies on. The shift drops
        // the low bits, which repeat in short cycles, and the mask keeps 15 bits.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    int compiled = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        int len = 1 + static_cast<int>(next() % 14);
        // The subtraction leaves out the terminating zero, which would otherwise be drawn as a
        // character.
        for (int k = 0; k < len; ++k) text += kAlphabet[next() % (sizeof kAlphabet - 1)];
        for (int cp : {8, 34}) {
            Query q;
            // Odd rounds enable item terms and even ones do not; each text is tried under both
            // code pages.
            hvkcond::prepQuery(q, text.c_str(), (i & 1) != 0, cp);
            if (q.st.retcode) continue;
            ASSERT_GT(q.n, 0) << text;
            HvkStatus st{};
            hvk_OptimizePostfix(q.pf, q.n, nullptr, &st);
            // The optimizer may still refuse a form that parsed. Once it accepts one, building the
            // nodes has to succeed.
            if (st.retcode) continue;
            HvkCondNode* nodes = nullptr;
            HvkWordInfo* words = nullptr;
            int32_t nw = 0, nn = 0;
            hvk_BuildCondNodes(q.pf, q.n, 0, &nw, &words, &nn, &nodes, nullptr, &st);
            EXPECT_EQ(st.retcode, 0) << text;
            if (st.retcode == 0) {
                EXPECT_GE(nn, 1) << text;
                // Every operand index names a word entry or an earlier node.
                for (int32_t k = 0; k < nn; ++k)
                    for (int32_t j = 0; j < nodes[k].opnd_count; ++j)
                        EXPECT_LT(nodes[k].opnd[j], nodes[k].own_index) << text;
                ++compiled;
            }
            hvk_FreeCondNodes(nodes);
        }
    }
    // Rejected texts are skipped, so without this floor the test would pass even if nearly
    // everything were refused. Each code page counts separately, giving at most 6000.
    EXPECT_GT(compiled, 100);
}

TEST(QueryString, BackReferenceAfterMultiByteText) {
    Query q;
    // The accented letter takes two bytes, so the name starts at byte 9 but at character 7. Using
    // a character index as a byte offset would cut it from the wrong place.
    hvkcond::prepQuery(q, "\xC3\xA9t\xC3\xA9 + 'r\xC3\xA9s'", false, 34);
    ASSERT_EQ(q.st.retcode, 0) << hvkcond::rcText(q.st);
    const HvkWordCond& w = q.operand(1)->winfoX.wi;
    // The name is kept as the caller's bytes, not as cells, and wordlen counts those bytes: 4 for
    // three characters.
    EXPECT_EQ(std::string(w.wordp, w.wordlen), "r\xC3\xA9s");
}

}  // namespace

namespace {

// A long condition compiles whole: every term and every operator reaches the
// postfix form.
TEST(QueryString, TwentyThousandTermsCompile) {
    std::string text = "w0";
    for (int i = 1; i < 20000; ++i) text += " * w" + std::to_string(i);
    Query q;
    hvkcond::prepQuery(q, text.c_str());
    ASSERT_EQ(0, q.st.retcode) << q.st.errcode;
    int32_t operands = 0, operators = 0;
    // Anything that is not an operand counts as an operator. Joining 20000 terms pairwise takes
    // one operator fewer than there are terms, so a dropped or merged element shows up in one of
    // the two totals.
    for (int32_t i = 0; i < q.n; ++i) (q.pf[i].type == HVK_TK_OPERAND ? operands : operators)++;
    EXPECT_EQ(20000, operands);
    EXPECT_EQ(19999, operators);
}

}  // namespace
