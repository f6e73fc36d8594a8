// The daemon channel's objects: their names, the command block's create,
// open and buffer, the events, and the service's answers on a named channel.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "demon_fixture.h"
#include "tvxdblock.h"
#include "tvxdimpl.h"

namespace {

using demontest::Service;
using demontest::ServiceClock;

// The test framework builds a new fixture for each test, so instance_ has set XDQINSTANCE and
// XDQ_ROOT before a test body makes its first channel object.
class DemonChannel : public ::testing::Test {
protected:
    // A channel name of this test alone, in mixed case.
    std::string channel(const char* stem) {
        // The process id keeps parallel runs apart and the counter keeps channels of one run
        // apart. The "x" between them stops clashes: pid 12 with count 3 gives "12x3" and pid 1
        // with count 23 gives "1x23", where both would otherwise read "123".
        static int n = 0;
        return std::string(stem) + std::to_string(getpid()) + "x" + std::to_string(++n);
    }
    demontest::Instance instance_;
};

TEST_F(DemonChannel, NamesAreTheUpperCasedChannelAndAPiece) {
    TvxDemonResource r("inst1");
    EXPECT_EQ(r.ivInstanceName, "inst1");
    EXPECT_EQ(r.ivUpperInstanceName, "INST1");
    EXPECT_EQ(r.getMemoryName(), "INST1.DEMON.MEM");
    EXPECT_EQ(r.getRequestEventName(), "INST1.DEMON.SEM");
    EXPECT_EQ(r.ivObjectName, "INST1.DEMON.SEM");

    TvxDemonResource start;
    EXPECT_EQ(start.ivUpperInstanceName, "");
    EXPECT_EQ(start.setInstanceName("inst1.START"), 0u);
    EXPECT_EQ(start.getMemoryName(), "INST1.START.DEMON.MEM");
    // Byte by byte: only a to z change.
    start.setInstanceName("a\xE4_z9");
    // E4 stays as it is, whereas a conversion that followed a Latin-1 locale would give C4. The
    // underscore also ends the hex escape; a hex digit in its place would be read as part of it.
    EXPECT_EQ(start.ivUpperInstanceName, "A\xE4_Z9");
}

TEST_F(DemonChannel, TheReplyEventIsTheRequestEventsNameAndSctrl) {
    const std::string name = channel("reply");
    TvxDemonResource r(name);
    TvxError error;
    ASSERT_EQ(r.createReplyEvent(error), 0u);
    // Upper-casing a name that is already upper case changes nothing, so this second object
    // composes the same event name as r.
    TvxDemonResource upper;
    upper.setInstanceName(r.ivUpperInstanceName);
    TvxSemaphoreEvent byName((upper.getRequestEventName() + "_SCTRL").c_str());
    byName.open();
    EXPECT_EQ(byName.ivErrorState, 0u);
    byName.post();
    // Starts at 1 so that the 0 checked below must have been written by the wait.
    uint32_t code = 1;
    // The post came before this wait, so the event has to keep its signal until someone waits.
    EXPECT_EQ(r.waitReply(5, code), 0u);
    EXPECT_EQ(code, 0u);
    byName.close();
    EXPECT_EQ(r.closeReplyEvent(error), 0u);
    EXPECT_EQ(r.destroyReplyEvent(error), 0u);
    EXPECT_EQ(error.currentEntry().errorCode, 1);
}

// Names differing only in case meet the same block.
TEST_F(DemonChannel, ABlockIsOpenedUnderEveryCaseOfItsName) {
    const std::string name = channel("Case");
    TvxDemonResource creator(name);
    TvxError error;
    ASSERT_EQ(creator.createMemory(kDemonBlockSize, error), 0u);
    DemonCommandBlock* created = nullptr;
    ASSERT_EQ(creator.getBuffer(created), 0u);
    const char* bytes = reinterpret_cast<const char*>(created);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(DemonCommandBlock), [](char c) { return c == '\0'; }));
    strcpy(created->command, "notset");

    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(tolower(c));
    TvxDemonResource opener(lower);
    uint32_t code = 1;
    ASSERT_EQ(opener.openMemory(code), 0u);
    EXPECT_EQ(code, 0u);
    DemonCommandBlock* opened = nullptr;
    ASSERT_EQ(opener.getBuffer(opened), 0u);
    EXPECT_STREQ(opened->command, "notset");
    // The opener passes no size, yet its mapping covers the whole block as created.
    EXPECT_EQ(opener.ivMemory.mappedSize(), kDemonBlockSize);
    EXPECT_EQ(opener.closeMemory(error), 0u);
    EXPECT_EQ(creator.closeMemory(error), 0u);
    EXPECT_EQ(creator.destroyMemory(error), 0u);
    EXPECT_EQ(error.currentEntry().errorCode, 1);

    // Gone with its last holder.
    EXPECT_EQ(opener.openMemory(code), 1u);
    EXPECT_EQ(code, kDemonNoBlock);
}

TEST_F(DemonChannel, GetBufferAfterAFailedOpenLeavesItsArgument) {
    TvxDemonResource r(channel("none"));
    uint32_t code = 0;
    EXPECT_EQ(r.openMemory(code), 1u);
    EXPECT_EQ(code, kDemonNoBlock);
    DemonCommandBlock placeholder;
    DemonCommandBlock* block = &placeholder;
    // With no block open the result tells only whether the pointer is non-null afterwards: the
    // placeholder gives 0, null gives 1. A caller has to start from null for the result to mean
    // anything.
    EXPECT_EQ(r.getBuffer(block), 0u);
    EXPECT_EQ(block, &placeholder);
    block = nullptr;
    EXPECT_EQ(r.getBuffer(block), 1u);
    EXPECT_EQ(block, nullptr);
}

// A live holder keeps its block: the create lets go of its own hold, fails
// once more and leaves the holder's block as it was.
TEST_F(DemonChannel, CreatingABlockAnotherProcessHoldsFailsAfterOneRetry) {
    const std::string name = channel("held");
    Service holder("hold", name);
    // Waits until the child has its block; otherwise the create below could come first and
    // succeed.
    ASSERT_TRUE(holder.readUntil("holding"));

    TvxDemonResource r(name);
    TvxError error;
    EXPECT_EQ(r.createMemory(kDemonBlockSize, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 257);
    EXPECT_EQ(error.currentEntry().reason, 1u);
    // The index of the current entry is 0, so the failed retry has added no second entry.
    EXPECT_EQ(error.ivErrorInfo.current, 0);

    TvxDemonResource other(name);
    uint32_t code = 1;
    ASSERT_EQ(other.openMemory(code), 0u);
    DemonCommandBlock* block = nullptr;
    ASSERT_EQ(other.getBuffer(block), 0u);
    EXPECT_STREQ(block->command, "notset");
    // This process's own mapping has to go as well, or the block would outlive the holder.
    other.closeMemory(error);
    holder.send("end");
    // Waiting for the exit makes sure that the holder's block is released before the next create.
    EXPECT_EQ(holder.wait(), 0);

    // Without a holder the create succeeds at once.
    TvxError fresh;
    EXPECT_EQ(r.createMemory(kDemonBlockSize, fresh), 0u);
    r.closeMemory(fresh);
}

TEST_F(DemonChannel, EventOperationsOnMissingEventsFailWith183) {
    TvxDemonResource r(channel("noevent"));
    TvxError error;
    EXPECT_EQ(r.openRequestEvent(error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 183);
    EXPECT_EQ(error.currentEntry().reason, 1u);
    EXPECT_EQ(r.closeReplyEvent(error), 1u);
    // The second failure is appended: the index moves from 0 to 1 and the entry of the failed open
    // stays below it.
    EXPECT_EQ(error.ivErrorInfo.current, 1);
    EXPECT_EQ(error.currentEntry().errorCode, 183);
    uint32_t code = 0;
    EXPECT_EQ(r.waitRequest(5, code), 1u);
    EXPECT_NE(code, 0u);
    // waitRequest takes no error object and reports through code alone, so the list has not grown.
    EXPECT_EQ(error.ivErrorInfo.current, 1);
}

TEST_F(DemonChannel, AnswersOnAChannelWithoutObjectsReturnOne) {
    const std::string name = channel("silent");
    EXPECT_EQ(TvxDemonResource::exportDemonError(name, TvxError()), 1u);
    EXPECT_EQ(TvxDemonResource::postDemonRequest(name), 1u);
    // And leave nothing behind.
    TvxDemonResource r(name);
    uint32_t code = 0;
    EXPECT_EQ(r.openMemory(code), 1u);
    TvxError error;
    EXPECT_EQ(r.openRequestEvent(error), 1u);
}

// The start handshake: the starter holds the start channel's block and
// request event; the service's answer is its exported error and a post.
TEST_F(DemonChannel, TheStartChannelCarriesTheServicesError) {
    const std::string name = channel("inst") + ".START";
    TvxDemonResource starter(name);
    TvxError error;
    // Block and event must exist before the child starts, because its export and post return 1 on
    // a channel without them.
    ASSERT_EQ(starter.createMemory(kDemonBlockSize, error), 0u);
    ASSERT_EQ(starter.createRequestEvent(error), 0u);
    ASSERT_EQ(starter.resetRequest(error), 0u);
    DemonCommandBlock* block = nullptr;
    ASSERT_EQ(starter.getBuffer(block), 0u);

    Service service("answer", name);
    // Declared after service, which it refers to, and so destroyed before it.
    ServiceClock clock(service, "answered");
    uint32_t code = 1;
    EXPECT_EQ(starter.waitRequest(5, code), 0u);
    EXPECT_EQ(code, 0u);
    // The clock has already consumed this line if the wait had to sleep; if the post came first,
    // the line is still unread. saw covers both cases, where readUntil would miss a line already
    // taken.
    ASSERT_TRUE(service.saw("answered"));
    // The two numbers are the child's results of the export and of the post.
    EXPECT_EQ(service.field("answered"), "0 0");

    TvxError answer;
    ASSERT_EQ(TvxErrorImportBuffer(block->errorArea, sizeof block->errorArea, &answer.ivErrorInfo), 0u);
    // The child sets 112 and then 221, so the import must keep both in order: 112 at index 0 and
    // 221 as the current entry at index 1.
    EXPECT_EQ(answer.ivErrorInfo.current, 1);
    EXPECT_EQ(answer.currentEntry().errorCode, 221);
    EXPECT_EQ(answer.ivErrorInfo.entries[0].errorCode, 112);
    starter.closeMemory(error);
    starter.closeRequestEvent(error);
    EXPECT_EQ(error.currentEntry().errorCode, 1);
}

}  // namespace
