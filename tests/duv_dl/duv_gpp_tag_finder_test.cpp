// The start-tag trie: which tag sets it takes, what a search finds, that a
// refused item changes nothing, and that large finders are freed whole.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_exception.h"
#include "duv_gpp_tag_finder.h"
#include "duv_gpp_tag_info.h"
#include "duv_gppmodel.h"
#include "tests/duv_common/duv_test_support.h"

namespace {

// Items made directly, as the model would hold them.
struct Items {
    // Held through pointers so that an item keeps its address when the vector grows. The tests
    // keep references to items and compare their addresses with what the finder returns.
    std::vector<std::unique_ptr<DuvClGppModelItem>> all;

    // Without an end tag the item's pointer is left as it was made, which is different from an
    // empty end tag.
    const DuvClGppModelItem& add(const std::u16string& start, bool field = true,
                                 const char16_t* end = nullptr) {
        auto p = std::make_unique<DuvClGppModelItem>();
        p->setName(field ? "f" : "a");
        p->iv_enItemType = field ? int32_t{DUV_ITEM_TYPE_FIELD} : int32_t{DuvEnAttributeType_String};
        p->iv_pwszStartTag = copy(start);
        if (end != nullptr) p->iv_pwszEndTag = copy(end);
        all.push_back(std::move(p));
        return *all.back();
    }
    static DuvTyUTF16Unit* copy(const std::u16string& s) {
        // Room for the units and the terminator at two bytes each: the tag AB takes 6 bytes. It
        // comes from the memory manager because the item takes the buffer over.
        auto* p = static_cast<DuvTyUTF16Unit*>(ZolClMemoryManager::allocate((s.size() + 1) * 2));
        std::copy(s.begin(), s.end(), p);
        p[s.size()] = 0;
        return p;
    }
};

// What adding a tag led to, kept as copies so that it can be read after the exception is gone.
struct Outcome {
    DuvEnReasonCode reason = DuvEnReasonCode_Success;
    std::string origin;
    std::string context;
};

Outcome add(DuvClGppTagFinder& finder, const DuvClGppModelItem& item) {
    Outcome o;
    try {
        finder.addTag(item);
    } catch (const DuvClException& e) {
        o.reason = e.getReasonCode();
        // The module may be null, from which a string must not be built.
        o.origin = e.getModule() != nullptr ? e.getModule() : "";
        o.context = e.getContext();
    }
    return o;
}

// The tag information a whole text leads to, or null; false when a unit fails.
bool search(DuvClGppTagFinder& finder, const std::u16string& text, DuvClGppTagInfo** ppInfo = nullptr) {
    // Each search has to begin with this call, as the finder keeps its place in the trie between
    // units.
    finder.startSearch();
    for (char16_t c : text)
        if (!finder.feed(c)) return false;
    // Null here means that the text ended inside a tag. If a unit failed, the caller's pointer is
    // not written at all.
    if (ppInfo != nullptr) *ppInfo = finder.foundTag();
    return true;
}

// With both A and AB, a search could not tell at A whether the tag is complete. Adding AB second
// runs past the end of A; adding A second stops in the middle of AB. Both give the same reason,
// and the context names the tag that was refused.
TEST(GppTagFinder, PrefixesAreRefusedInEitherOrder) {
    Items items;
    DuvClGppTagFinder aFirst;
    EXPECT_EQ(DuvEnReasonCode_Success, add(aFirst, items.add(u"A")).reason);
    const Outcome longer = add(aFirst, items.add(u"AB"));
    EXPECT_EQ(DuvEnReasonCode_Gpp_start_tag_contains_other, longer.reason);
    EXPECT_EQ("Tag: AB", longer.context);

    DuvClGppTagFinder abFirst;
    EXPECT_EQ(DuvEnReasonCode_Success, add(abFirst, items.add(u"AB")).reason);
    const Outcome shorter = add(abFirst, items.add(u"A"));
    EXPECT_EQ(DuvEnReasonCode_Gpp_start_tag_contains_other, shorter.reason);
    EXPECT_EQ("Tag: A", shorter.context);
    // The two situations are told apart by their origin.
    EXPECT_EQ(0u, longer.origin.rfind("duv_dl/duv_gpp_tag_finder:", 0)) << longer.origin;
    EXPECT_EQ(0u, shorter.origin.rfind("duv_dl/duv_gpp_tag_finder:", 0)) << shorter.origin;
    EXPECT_NE(longer.origin, shorter.origin);

    // The empty tag is a prefix of every other one and ends at the root, so it is handled like the
    // shorter tag. It is refused in an empty finder too.
    const Outcome empty = add(abFirst, items.add(u""));
    EXPECT_EQ(DuvEnReasonCode_Gpp_start_tag_contains_other, empty.reason);
    EXPECT_EQ(shorter.origin, empty.origin);
    DuvClGppTagFinder none;
    EXPECT_EQ(DuvEnReasonCode_Gpp_start_tag_contains_other, add(none, items.add(u"")).reason);
    EXPECT_EQ(0u, none.getTagCount());
}

TEST(GppTagFinder, CountsAndSearches) {
    Items items;
    DuvClGppTagFinder finder;
    EXPECT_EQ(0u, finder.longestTagLength());
    const DuvClGppModelItem& ab = items.add(u"AB");
    const DuvClGppModelItem& ac = items.add(u"AC");
    const DuvClGppModelItem& upper = items.add(u"<T>");
    const DuvClGppModelItem& lower = items.add(u"<t>");
    // One character outside the basic plane, stored as two units. The trie works on units, so this
    // tag has a length of 3.
    const DuvClGppModelItem& astral = items.add(u"x\xD83D\xDE00");
    const DuvClGppModelItem& title = items.add(u"<title>");
    for (const DuvClGppModelItem* p : {&ab, &ac, &upper, &lower, &astral, &title})
        ASSERT_EQ(DuvEnReasonCode_Success, add(finder, *p).reason);
    EXPECT_EQ(6u, finder.getTagCount());
    // The seven units of the title tag.
    EXPECT_EQ(7u, finder.longestTagLength());
    for (char16_t c : {u'A', u'<', u'x'}) EXPECT_TRUE(finder.mayBegin(c)) << static_cast<int>(c);
    // Units that occur in tags but not in first place must be refused, as must the highest unit
    // and zero.
    for (char16_t c : {u'B', u'T', u'\xD83D', u'\xFFFF', u'\0'})
        EXPECT_FALSE(finder.mayBegin(c)) << static_cast<int>(c);

    struct Case {
        std::u16string text;
        bool fed;
        const DuvClGppModelItem* found;
    } cases[] = {
        {u"AB", true, &ab},
        {u"AC", true, &ac},
        {u"A", true, nullptr},
        {u"AD", false, nullptr},
        {u"<T>", true, &upper},
        {u"<t>", true, &lower},
        {u"x\xD83D\xDE00", true, &astral},
        {u"x\xD83D", true, nullptr},
        {u"x\xD83E\xDE00", false, nullptr},
        {u"<ti", true, nullptr},
        {u"<tix", false, nullptr},
        {u"<title>", true, &title},
        {u"<title>>", false, nullptr},  // nothing continues a whole tag
        {u"a", false, nullptr},
    };
    // A text may be accepted and still find nothing, as with A, which is the beginning of two
    // tags. AD fails at its second unit, because no tag continues that way. With half of the
    // surrogate pair the search is still under way.
    for (const Case& c : cases) {
        DuvClGppTagInfo* pInfo = nullptr;
        EXPECT_EQ(c.fed, search(finder, c.text, &pInfo)) << std::string(c.text.begin(), c.text.end());
        if (c.fed) {
            EXPECT_EQ(c.found, pInfo != nullptr ? pInfo->getFieldItem() : nullptr)
                << std::string(c.text.begin(), c.text.end());
        }
    }
    // A failed search stays failed until the next start.
    finder.startSearch();
    EXPECT_FALSE(finder.feed(u'z'));
    // A begins two tags, yet it is refused here because the search has already failed.
    EXPECT_FALSE(finder.feed(u'A'));
    EXPECT_EQ(nullptr, finder.foundTag());
}

// One start tag can serve one field and one attribute, in either order, if their end tags agree or
// both have none. A second item of the same sort is refused before the end tags are compared, as
// the case with two fields and other ends shows. In a conflict the field's end tag is named first,
// whichever item came first.
TEST(GppTagFinder, ItemsOnOneTag) {
    Items items;
    // Which item each slot holds afterwards: 1 the first, 2 the second, 0 none.
    struct Case {
        const char* what;
        bool firstField;
        const char16_t* firstEnd;
        bool secondField;
        const char16_t* secondEnd;
        DuvEnReasonCode reason;
        std::string module;
        std::string context;
        int field;
        int attribute;
    } cases[] = {
        {"field and attribute, same end", true, u"</t>", false, u"</t>", DuvEnReasonCode_Success, "", "", 1,
         2},
        {"attribute and field, no ends", false, nullptr, true, nullptr, DuvEnReasonCode_Success, "", "", 2,
         1},
        {"attribute second, end against none", true, u"</t>", false, nullptr,
         DuvEnReasonCode_Gpp_end_tags_conflict, "duv_dl/duv_gpp_tag_info:", "Tag: </t>", 1, 0},
        {"field second, different ends", false, u"</a>", true, u"</f>", DuvEnReasonCode_Gpp_end_tags_conflict,
         "duv_dl/duv_gpp_tag_info:", "Tag: </f> </a>", 0, 1},
        {"two fields", true, u"</t>", true, u"</t>", DuvEnReasonCode_Gpp_same_start_tags,
         "duv_dl/duv_gpp_tag_finder:", "Tag: <t>", 1, 0},
        {"two fields, other ends", true, nullptr, true, u"</x>", DuvEnReasonCode_Gpp_same_start_tags,
         "duv_dl/duv_gpp_tag_finder:", "Tag: <t>", 1, 0},
        {"two attributes", false, nullptr, false, nullptr, DuvEnReasonCode_Gpp_same_start_tags,
         "duv_dl/duv_gpp_tag_finder:", "Tag: <t>", 0, 1},
    };
    std::vector<std::string> origins;
    for (const Case& c : cases) {
        DuvClGppTagFinder finder;
        // Place 0 holds null, so the numbers in the cases can be used directly as an index, with 0
        // for an empty slot.
        const DuvClGppModelItem* slots[] = {nullptr, &items.add(u"<t>", c.firstField, c.firstEnd),
                                            &items.add(u"<t>", c.secondField, c.secondEnd)};
        ASSERT_EQ(DuvEnReasonCode_Success, add(finder, *slots[1]).reason) << c.what;
        const Outcome o = add(finder, *slots[2]);
        EXPECT_EQ(c.reason, o.reason) << c.what;
        // Two items on one tag count as one tag, and a refused item adds none.
        EXPECT_EQ(1u, finder.getTagCount()) << c.what;
        DuvClGppTagInfo* pInfo = nullptr;
        ASSERT_TRUE(search(finder, u"<t>", &pInfo));
        ASSERT_NE(nullptr, pInfo);
        // A refused item is recorded nowhere.
        EXPECT_EQ(slots[c.field], pInfo->getFieldItem()) << c.what;
        EXPECT_EQ(slots[c.attribute], pInfo->getAttributeItem()) << c.what;
        if (c.reason != DuvEnReasonCode_Success) {
            EXPECT_EQ(0u, o.origin.rfind(c.module, 0)) << c.what << ": " << o.origin;
            EXPECT_EQ(c.context, o.context) << c.what;
            // Filled by the refused cases only, so the indexes below count those: 0 and 1 are the
            // end tag conflicts, 2 and 3 the two fields, 4 the two attributes.
            origins.push_back(o.origin);
        }
    }
    // Setting the field and setting the attribute, a second field and a
    // second attribute: each has an origin of its own.
    EXPECT_NE(origins[0], origins[1]);
    EXPECT_NE(origins[2], origins[4]);
}

TEST(GppTagFinder, ARefusedTagLeavesTheTrieAsItWas) {
    Items items;
    const DuvClGppModelItem* good[] = {&items.add(u"<title>"), &items.add(u"<d>", true, u"</d>")};
    // One for each way of being refused: longer than a known tag, shorter than one, a second field
    // on the same tag, and an attribute whose missing end tag disagrees with the field's.
    const DuvClGppModelItem* refused[] = {&items.add(u"<title>x"), &items.add(u"<tit"),
                                          &items.add(u"<title>"), &items.add(u"<d>", false)};
    const DuvClGppModelItem& chapter = items.add(u"[chapter]");
    // Created after the items, so that their strings are not part of the count and it can reach
    // zero when the finder is gone.
    duvtest::CountingAllocator allocator;
    {
        DuvClGppTagFinder finder;
        for (const DuvClGppModelItem* p : good) ASSERT_EQ(DuvEnReasonCode_Success, add(finder, *p).reason);
        const long before = allocator.live();
        for (const DuvClGppModelItem* p : refused) EXPECT_NE(DuvEnReasonCode_Success, add(finder, *p).reason);
        // A refused tag must not leave nodes behind, even if part of its path would have been new.
        EXPECT_EQ(before, allocator.live());
        EXPECT_EQ(2u, finder.getTagCount());
        EXPECT_EQ(7u, finder.longestTagLength());

        // Out of memory halfway through a new path: nothing of it stays.
        allocator.failAt() = 20;
        EXPECT_THROW(finder.addTag(chapter), ZolClExceptionFatal);
        allocator.failAt() = -1;
        EXPECT_EQ(before, allocator.live());
        EXPECT_EQ(2u, finder.getTagCount());
        EXPECT_EQ(7u, finder.longestTagLength());
        // The root must not know the first unit of the abandoned path; otherwise texts would start
        // a search that can't end in a tag.
        EXPECT_FALSE(finder.mayBegin(u'['));
        EXPECT_FALSE(search(finder, u"["));
        DuvClGppTagInfo* pInfo = nullptr;
        // The tags added earlier can still be found after the failure.
        EXPECT_TRUE(search(finder, u"<title>", &pInfo));
        EXPECT_NE(nullptr, pInfo);
    }
    EXPECT_EQ(0, allocator.live());
}

// Finders of many shapes are freed whole (the sanitizer build checks that
// the stack stays in bounds); without memory for the stack they still are.
TEST(GppTagFinder, DestructionFreesEveryNode) {
    // The tags differ in their second unit, so none is a prefix of another. They share the first
    // one, which gives a single node 5000 successors, while the tags of 1024 units give a long
    // chain.
    std::vector<std::u16string> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(u"<" + std::u16string(1, static_cast<char16_t>(0x4E00 + i)) + u"|");
    struct Case {
        const char* what;
        std::vector<std::u16string> tags;
        bool stackFails;
    } cases[] = {
        {"empty", {}, false},
        {"one tag", {u"A"}, false},
        {"two tags", {u"A", u"B"}, false},
        {"one tag of 1024 units", {std::u16string(1024, u'\xFFFF')}, false},
        {"5000 tags", many, false},
        {"5000 tags, no stack", many, true},
        {"one tag of 1024 units, no stack", {std::u16string(1024, u'\x5A5A')}, true},
    };
    for (const Case& c : cases) {
        Items items;
        // All items are made before the allocator, so it counts the finder's memory alone.
        for (const std::u16string& tag : c.tags) items.add(tag);
        duvtest::CountingAllocator allocator;
        {
            DuvClGppTagFinder finder;
            for (const auto& p : items.all) ASSERT_EQ(DuvEnReasonCode_Success, add(finder, *p).reason);
            EXPECT_EQ(c.tags.size(), finder.getTagCount()) << c.what;
            // Set as the last step of the block, so that the next allocation to fail is the one
            // made by the finder's destructor.
            if (c.stackFails) allocator.failAt() = 0;
        }
        // Switched off again before the next case builds its items and finder.
        allocator.failAt() = -1;
        EXPECT_EQ(0, allocator.live()) << c.what;
    }
}

}  // namespace
