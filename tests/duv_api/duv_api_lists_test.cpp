// Lists and iterators through a small list of numbers.
#include <vector>

#include <gtest/gtest.h>

#include "duv_errinfo.h"
#include "duv_list.h"
#include "duv_memory.h"

namespace {

// A list of numbers and its iterator over positions 0 to count - 1.
class NumberList : public DuvClListHandle {
public:
    static constexpr int32_t kType = 100099;
    NumberList(DuvClErrorInfo* info, std::vector<int> numbers)
        : DuvClListHandle(kType, info), m_numbers(numbers) {
        attachNewBody();
    }
    uint64_t obtainNumberOfElements() const override { return m_numbers.size(); }
    bool isOfListType(int32_t type) const override { return type == kType; }
    DuvClListIterator* createIterator() override;
    int at(uint64_t i) const { return m_numbers[i]; }

private:
    std::vector<int> m_numbers;
};

class NumberIterator : public DuvClListIterator {
public:
    explicit NumberIterator(NumberList* list) : DuvClListIterator(list) {}
    bool isAtFirst() const override { return m_position == 0; }
    bool isAtLast() const override { return m_position + 1 == count(); }
    bool isValid() const override { return m_position < count(); }
    bool setToFirst() override {
        m_position = 0;
        return isValid();
    }
    bool setToLast() override {
        m_position = count() != 0 ? count() - 1 : 0;
        return count() != 0;
    }
    bool setToNext(uint64_t n) override {
        if (m_position + n >= count()) return false;
        m_position += n;
        return true;
    }
    bool setToPrevious(uint64_t n) override {
        if (m_position < n) return false;
        m_position -= n;
        return true;
    }
    int current() const { return static_cast<NumberList*>(getList())->at(m_position); }

private:
    uint64_t count() const { return getList()->obtainNumberOfElements(); }
    uint64_t m_position = 0;
};

DuvClListIterator* NumberList::createIterator() { return duvNew<NumberIterator>(this); }

class Lists : public ::testing::Test {
protected:
    DuvTyListHandle make(std::vector<int> numbers) { return duvNew<NumberList>(&m_info, numbers); }
    DuvClErrorInfo m_info;
};

TEST_F(Lists, CountAndWalk) {
    DuvTyListHandle list = make({10, 20, 30});
    uint64_t count = 0;
    ASSERT_EQ(DuvEnReturnCode_Success, duvListObtainNumberOfElements(list, &count));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(DuvEnReturnCode_Error, duvListObtainNumberOfElements(list, nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, m_info.getReasonCode());
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvListObtainNumberOfElements(nullptr, &count));

    DuvTyIteratorHandle it = nullptr;
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewIterator(list, nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, m_info.getReasonCode());
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIterator(list, &it));
    EXPECT_EQ(2u, list->getBody()->getCount());

    // The walk of the SQL search functions: first, then next by 1 until false.
    std::vector<int> seen;
    for (bool more = duvListIteratorSetToFirst(it); more; more = duvListIteratorSetToNext(it, 1))
        seen.push_back(static_cast<NumberIterator*>(it)->current());
    EXPECT_EQ((std::vector<int>{10, 20, 30}), seen);
    // Next on the last element stays there.
    EXPECT_TRUE(duvListIteratorIsAtLast(it));
    EXPECT_TRUE(duvListIteratorIsValid(it));
    EXPECT_TRUE(duvListIteratorSetToPrevious(it, 1));
    EXPECT_FALSE(duvListIteratorSetToPrevious(it, 2));
    EXPECT_EQ(20, static_cast<NumberIterator*>(it)->current());
    EXPECT_TRUE(duvListIteratorSetToPrevious(it, 1));
    EXPECT_TRUE(duvListIteratorIsAtFirst(it));
    EXPECT_TRUE(duvListIteratorSetToLast(it));
    EXPECT_EQ(30, static_cast<NumberIterator*>(it)->current());

    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIterator(&it));
    EXPECT_EQ(nullptr, it);
    EXPECT_EQ(1u, list->getBody()->getCount());
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteList(&list));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteList(&list));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteList(nullptr));
}

TEST_F(Lists, AnEmptyList) {
    DuvTyListHandle list = make({});
    EXPECT_TRUE(list->isEmpty());
    DuvTyIteratorHandle it = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIterator(list, &it));
    EXPECT_FALSE(duvListIteratorSetToFirst(it));
    EXPECT_FALSE(duvListIteratorSetToLast(it));
    EXPECT_FALSE(duvListIteratorIsValid(it));
    EXPECT_FALSE(duvListIteratorSetToNext(it, 1));
    duvHandleDeleteIterator(&it);
    duvHandleDeleteList(&list);
}

TEST_F(Lists, AnIteratorOutlivesItsList) {
    DuvTyListHandle list = make({1, 2});
    DuvTyIteratorHandle it = nullptr;
    DuvTyIteratorHandle other = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIterator(list, &it));
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIterator(list, &other));
    DuvClListBody* body = list->getBody();
    EXPECT_EQ(3u, body->getCount());
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleDeleteList(&list));
    EXPECT_FALSE(body->isValid());
    EXPECT_EQ(2u, body->getCount());

    // No query calls into the freed list (the sanitizers would see it).
    EXPECT_FALSE(duvListIteratorIsValid(it));
    EXPECT_FALSE(duvListIteratorIsAtFirst(it));
    EXPECT_FALSE(duvListIteratorIsAtLast(it));
    EXPECT_FALSE(duvListIteratorSetToFirst(it));
    EXPECT_FALSE(duvListIteratorSetToLast(it));
    EXPECT_FALSE(duvListIteratorSetToNext(it, 1));
    EXPECT_FALSE(duvListIteratorSetToPrevious(it, 0));

    // Deleting it frees it and its reference, and says 16.
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteIterator(&it));
    EXPECT_EQ(nullptr, it);
    EXPECT_EQ(1u, body->getCount());
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteIterator(&other));  // the body goes with it
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteIterator(&other));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteIterator(nullptr));
    EXPECT_FALSE(duvListIteratorIsValid(nullptr));
    EXPECT_FALSE(duvListIteratorSetToNext(nullptr, 1));
}

TEST_F(Lists, ANewBodyReplacesTheOldOne) {
    NumberList* list = duvNew<NumberList>(&m_info, std::vector<int>{1});
    DuvTyIteratorHandle it = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIterator(list, &it));
    DuvClListBody* old = list->getBody();
    list->attachNewBody();
    EXPECT_NE(old, list->getBody());
    EXPECT_TRUE(old->isValid());  // the iterator's view of the list it saw
    EXPECT_EQ(1u, old->getCount());
    EXPECT_EQ(1u, list->getBody()->getCount());
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIterator(&it));
    DuvTyListHandle handle = list;
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteList(&handle));
}

TEST_F(Lists, ManyReferencesDoNotWrap) {
    DuvTyListHandle list = make({1});
    std::vector<DuvTyIteratorHandle> iterators(70000);
    for (DuvTyIteratorHandle& it : iterators)
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIterator(list, &it));
    EXPECT_EQ(70001u, list->getBody()->getCount());
    for (DuvTyIteratorHandle& it : iterators) duvHandleDeleteIterator(&it);
    EXPECT_EQ(1u, list->getBody()->getCount());
    EXPECT_TRUE(list->getBody()->isValid());
    duvHandleDeleteList(&list);
}

}  // namespace
