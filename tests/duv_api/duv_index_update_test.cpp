// The update object end to end on a real engine index and real document
// maps: batches of added, replaced and removed documents with attributes,
// process, commit and rollback.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/duv_index/duv_raised.h"
#include "tests/duv_index/duv_update_fixture.h"

namespace duvtest {
namespace {

class IndexUpdateTest : public UpdateFixture {
protected:
    // "doc-0001" to "doc-<count>": words "common", "w<i>" and "odd" or
    // "even", number i, date 2000-01-<1 + i % 28>, string "s<i>".
    void firstBatch(int count = 200) {
        newUpdate();
        for (int i = 1; i <= count; ++i) {
            DuvClDocumentId& d = id(docName(i));
            const std::string s = "s" + std::to_string(i);
            update->setNumberAttribute(d, "num", i);
            update->setDateAttribute(d, "day", static_cast<uint16_t>(1 + i % 28), 1, 2000);
            update->setStringAttribute(d, "str", s.data(), s.size(), 1208);
            text(d, "common w" + std::to_string(i) + (i % 2 ? " odd" : " even"));
        }
        processAndCommit();
    }
    std::set<std::string> range(const char* attr, double lo, double hi) {
        releaseSearch();
        return names(numberRange(attribute(attr, DuvEnAttributeType_Number), lo, hi));
    }
    static std::set<std::string> namesOf(std::initializer_list<int> numbers) {
        std::set<std::string> out;
        for (int i : numbers) out.insert(docName(i));
        return out;
    }
};

TEST_F(IndexUpdateTest, BatchWithAttributesIsSearchableAndNamed) {
    firstBatch();
    int32_t docnum[2] = {0, 0};
    HvkStatus st{};
    HVKgetIndexInfo("ix", idxDir.c_str(), nullptr, docnum, nullptr, &st);
    EXPECT_EQ(200, docnum[0] + docnum[1]);
    EXPECT_EQ(200u, mappedDocuments());
    EXPECT_EQ(200u, found("common").size());
    EXPECT_EQ(namesOf({17}), found("w17"));
    EXPECT_EQ(100u, found("odd").size());
    EXPECT_EQ(namesOf({10, 11, 12}), range("num", 10, 12));
    // The date and the number share the numeric map; the string has its own.
    EXPECT_NE(attribute("day", DuvEnAttributeType_Date), attribute("num", DuvEnAttributeType_Number));
    EXPECT_NE(0, attribute("str", DuvEnAttributeType_String));
    const int16_t day = attribute("day", DuvEnAttributeType_Date);
    releaseSearch();
    // Day 5 of January 2000: i % 28 == 4.
    EXPECT_EQ(namesOf({4, 32, 60, 88, 116, 144, 172, 200}), names(numberRange(day, 20000105, 20000105)));
    EXPECT_EQ(namesOf({42}), names(itemText(attribute("str", DuvEnAttributeType_String), "s42")));
}

TEST_F(IndexUpdateTest, SecondBatchReplacesRemovesAndAdds) {
    firstBatch();
    newUpdate();
    for (int i = 1; i <= 20; ++i) text(docName(i), "common replaced r" + std::to_string(i));
    for (int i = 21; i <= 30; ++i) remove(docName(i));
    for (int i = 201; i <= 210; ++i) text(docName(i), "common added");
    // One name twice: the later text wins.
    text(docName(50), "common first");
    text(docName(50), "common second");
    // Added, then removed within the batch.
    text("doc-transient", "common transient");
    remove("doc-transient");
    processAndCommit();

    EXPECT_EQ(200u - 10u + 10u, mappedDocuments());
    EXPECT_EQ(200u, found("common").size());
    EXPECT_TRUE(found("w5").empty());
    EXPECT_EQ(namesOf({5}), found("r5"));
    EXPECT_EQ(20u, found("replaced").size());
    EXPECT_TRUE(found("w25").empty());
    EXPECT_EQ(10u, found("added").size());
    EXPECT_TRUE(found("first").empty());
    EXPECT_EQ(namesOf({50}), found("second"));
    EXPECT_TRUE(found("transient").empty());
    // Attributes of replaced documents go with their old text.
    EXPECT_EQ(namesOf({31, 32}), range("num", 1, 32));
}

}  // namespace
}  // namespace duvtest
