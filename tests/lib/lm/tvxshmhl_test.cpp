// The shared-memory holder: objects outliving their creator, the request
// block, the stop.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "lm_process_util.h"
#include "tests/support/own_instance.h"
#include "tests/support/scratch_dir.h"
#include "tvxshmhl.h"
#include "tvxsync.h"

namespace {

using lmproc::Child;
using lmproc::HolderThread;

// Fixture for the tests that talk to a running holder. It keeps no state, so each test starts its
// own holder under a fresh instance name, and leftovers of one test cannot answer for another.
class HolderTest : public ::testing::Test {
protected:
    // ProcessRequestTest inherits this function, so it runs before that suite as well.
    static void SetUpTestSuite() { tvxtest::useOwnInstance("LOCK"); }
};

// Probes by opening the name. The close matters: a mapping left open here would itself keep the
// object in existence and spoil later checks that it is gone.
bool memoryExists(const std::string& name) {
    TvxSharedMemory m(name.c_str(), TVX_SHM_PLAIN);
    m.open();
    if (m.ivErrorState != 0) return false;
    m.close();
    return true;
}

// The text is copied into a string before the close, because the mapping ends there. A memory that
// cannot be opened gives "", the same as a memory with empty text, so the tests compare with
// non-empty texts.
std::string memoryText(const std::string& name) {
    TvxSharedMemory m(name.c_str(), TVX_SHM_PLAIN);
    m.open();
    if (m.ivErrorState != 0) return "";
    std::string text(static_cast<const char*>(m.ivStartAddress));
    m.close();
    return text;
}

// The same probe for mutexes: it opens and closes the mutex without requesting it, so it neither
// waits for an owner nor disturbs one.
bool mutexExists(const std::string& name) {
    TvxSemaphoreMutex m(name.c_str());
    m.open();
    if (m.ivErrorState != 0) return false;
    m.close();
    return true;
}

// The holder's block as this process maps it.
class Block {
public:
    // Opens the existing block and never creates one. Without a block the start address is
    // expected to stay null, which mapped() reports.
    explicit Block(const std::string& instance)
        : memory_((instance + ".XDQEXT_IS_MEM").c_str(), TVX_SHM_PLAIN) {
        memory_.open();
    }
    ~Block() {
        if (memory_.ivStartAddress != nullptr) memory_.close();
    }
    // Does no check of its own, so the block must be mapped before a field is read through it.
    shmHolderMem* operator->() { return static_cast<shmHolderMem*>(memory_.ivStartAddress); }
    bool mapped() const { return memory_.ivStartAddress != nullptr; }

private:
    TvxSharedMemory memory_;
};

TEST_F(HolderTest, WithoutHolderEveryCallFailsAtOnce) {
    const std::string instance = lmproc::freshInstance("none");
    TvxShmHoldRequester requester(instance.c_str());
    // The requester can be built without a holder; the failure shows in the calls, where 1 means
    // failed and 0 means answered.
    EXPECT_EQ(requester.requestMemHold("x", false), 1u);
    EXPECT_EQ(requester.requestSemRelease("x"), 1u);
    EXPECT_FALSE(shmHolderIsUp(instance.c_str()));
    EXPECT_EQ(stopTvxShmHolder(instance.c_str()), 1u);
}

TEST_F(HolderTest, HeldObjectsOutliveTheirCreatorUntilReleased) {
    HolderThread holder(lmproc::freshInstance("keep"));
    ASSERT_TRUE(holder.up());
    const std::string mem = std::string(holder.instance()) + ".TABLE";
    const std::string mutex = std::string(holder.instance()) + ".TABLE.LATCH";
    {
        // The arguments after the memory name are the number of holds to request and the text to
        // store. "held 0" carries the result of the one request.
        Child c(TVX_LM_CHILD, {"hold-memory", holder.instance(), mem, "1", "kept text"});
        EXPECT_EQ(c.line(), "held 0");
        // Waiting for the child's end is what gives the later checks their meaning: once the
        // creator is gone, only the holder can keep the memory alive.
        EXPECT_EQ(c.wait(), 0);
        Child m(TVX_LM_CHILD, {"hold-mutex", holder.instance(), mutex});
        EXPECT_EQ(m.line(), "held 0");
        EXPECT_EQ(m.wait(), 0);
    }
    EXPECT_EQ(memoryText(mem), "kept text");
    EXPECT_TRUE(mutexExists(mutex));

    TvxShmHoldRequester requester(holder.instance());
    EXPECT_EQ(requester.requestMemRelease(mem.c_str()), 0u);
    EXPECT_EQ(requester.requestSemRelease(mutex.c_str()), 0u);
    EXPECT_FALSE(memoryExists(mem));
    EXPECT_FALSE(mutexExists(mutex));
    // A name that is not held is answered and changes nothing.
    EXPECT_EQ(requester.requestMemRelease(mem.c_str()), 0u);
}

TEST_F(HolderTest, TwoHoldsNeedTwoReleases) {
    HolderThread holder(lmproc::freshInstance("twice"));
    ASSERT_TRUE(holder.up());
    const std::string mem = std::string(holder.instance()) + ".CACHE";
    {
        // With a count of 2 the child requests the same memory twice and prints one result per
        // request, hence "held 0 0".
        Child c(TVX_LM_CHILD, {"hold-memory", holder.instance(), mem, "2", "twice"});
        EXPECT_EQ(c.line(), "held 0 0");
        EXPECT_EQ(c.wait(), 0);
    }
    TvxShmHoldRequester requester(holder.instance());
    EXPECT_EQ(requester.requestMemRelease(mem.c_str()), 0u);
    // Holds of one name add up: two holds minus one release leaves one, so the text can still be
    // read. The second release removes the last hold and the memory goes.
    EXPECT_EQ(memoryText(mem), "twice");
    EXPECT_EQ(requester.requestMemRelease(mem.c_str()), 0u);
    EXPECT_FALSE(memoryExists(mem));
}

TEST_F(HolderTest, FileMappedFlagCarriesToLaterRequests) {
    HolderThread holder(lmproc::freshInstance("flag"));
    ASSERT_TRUE(holder.up());
    TvxShmHoldRequester requester(holder.instance());
    // The result is 0 although the file does not exist: it tells that the holder answered, not
    // that it holds the object.
    EXPECT_EQ(requester.requestMemHold("/nonexistent/file", true), 0u);
    EXPECT_EQ(requester.requestSemHold("some.mutex"), 0u);
    Block block(holder.instance());
    ASSERT_TRUE(block.mapped());
    EXPECT_EQ(block->command, static_cast<uint32_t>(TVX_HOLD_MUTEX));
    // The mutex request has no flag to pass, and the block still shows the 1 of the memory request
    // before it.
    EXPECT_EQ(block->fileMapped, 1);
    EXPECT_STREQ(block->name, "some.mutex");
    // The length is the name's characters plus 21, here 10 + 21 = 31.
    EXPECT_EQ(block->length, strlen("some.mutex") + 21);
}

TEST_F(HolderTest, NameOf2027CharactersFitsAndOf2028DoesNot) {
    HolderThread holder(lmproc::freshInstance("long"));
    ASSERT_TRUE(holder.up());
    TvxShmHoldRequester requester(holder.instance());
    EXPECT_EQ(requester.requestSemHold(std::string(2027, 'n').c_str()), 0u);
    Block block(holder.instance());
    // 2027 + 21 = 2048 is the largest length accepted. One more character would need 2049, and the
    // requester refuses that itself, leaving the block as it was.
    EXPECT_EQ(block->length, 2048u);
    EXPECT_EQ(requester.requestSemHold(std::string(2028, 'n').c_str()), 1u);
    EXPECT_EQ(block->length, 2048u);  // nothing written
}

TEST_F(HolderTest, BlockWithWrongLengthIsAnsweredWithoutEffect) {
    HolderThread holder(lmproc::freshInstance("len"));
    ASSERT_TRUE(holder.up());
    const std::string mem = std::string(holder.instance()) + ".LIVE";
    // Held once by the test's own request, so that a second, bad request
    // would show as a second hold.
    TvxSharedMemory own(mem.c_str(), TVX_SHM_PLAIN);
    own.create(4096);
    ASSERT_EQ(own.ivErrorState, 0u);
    // From here the test plays the requester by hand, since TvxShmHoldRequester would write a
    // correct length. The order is the protocol: take the mutex, fill the block, post the request,
    // wait for the answer, reset it, release the mutex.
    TvxSemaphoreMutex mutex((std::string(holder.instance()) + ".XDQEXT_IS_MUTEX").c_str());
    TvxSemaphoreEvent request((std::string(holder.instance()) + ".XDQEXT_IS_EVENT_REQ").c_str());
    TvxSemaphoreEvent answer((std::string(holder.instance()) + ".XDQEXT_IS_EVENT_HLD").c_str());
    mutex.open();
    request.open();
    answer.open();
    Block block(holder.instance());
    mutex.request(0);
    block->command = TVX_HOLD_MEMORY;
    block->fileMapped = 0;
    strcpy(block->name, mem.c_str());
    // One less than the expected size + 21; the other fields written here form a valid hold
    // request.
    block->length = static_cast<uint32_t>(mem.size() + 20);
    request.post();
    answer.wait(30);
    EXPECT_EQ(answer.ivErrorState, 0u);  // answered
    // Reset while the mutex is still owned, so that the next requester waits for its own answer
    // and does not find this one.
    answer.reset();
    mutex.release();
    mutex.close();
    // This ends the test's own mapping. If the holder had accepted the request, its mapping would
    // keep the memory alive and the next check would find it.
    own.close();
    EXPECT_FALSE(memoryExists(mem));  // and not held
}

TEST_F(HolderTest, StopClosesEveryHeldObjectAndTheBlockStaysInTheProcess) {
    HolderThread holder(lmproc::freshInstance("stop"));
    ASSERT_TRUE(holder.up());
    const std::string a = std::string(holder.instance()) + ".A";
    const std::string b = std::string(holder.instance()) + ".B";
    const std::string m = std::string(holder.instance()) + ".M";
    for (const auto& name : {a, b}) {
        Child c(TVX_LM_CHILD, {"hold-memory", holder.instance(), name, "1", "x"});
        EXPECT_EQ(c.line(), "held 0");
        c.wait();
    }
    {
        Child c(TVX_LM_CHILD, {"hold-mutex", holder.instance(), m});
        EXPECT_EQ(c.line(), "held 0");
        c.wait();
    }
    // Proves that the objects are there before the stop, so that their absence afterwards can be
    // put down to the stop.
    ASSERT_TRUE(memoryExists(a) && memoryExists(b) && mutexExists(m));
    // This holder is a thread of the test process, so what it leaves mapped stays mapped after the
    // thread has ended.
    EXPECT_EQ(holder.stop(), 0u);
    EXPECT_FALSE(memoryExists(a));
    EXPECT_FALSE(memoryExists(b));
    EXPECT_FALSE(mutexExists(m));
    // The block is forgotten, not closed, by the thread that ran the holder.
    EXPECT_TRUE(shmHolderIsUp(holder.instance()));
    // An up check looks for the block and does not prove that a holder serves. A request does, and
    // it fails here.
    TvxShmHoldRequester requester(holder.instance());
    EXPECT_EQ(requester.requestSemHold("late"), 1u);  // its events are gone
}

TEST_F(HolderTest, HolderInAnotherProcessServesAndStops) {
    const std::string instance = lmproc::freshInstance("proc");
    Child holder(TVX_LM_CHILD, {"holder", instance});
    // The child starts on its own time, so the test polls for the block before sending requests.
    ASSERT_TRUE(lmproc::eventually([&] { return shmHolderIsUp(instance.c_str()); }));
    const std::string mem = instance + ".T";
    {
        Child c(TVX_LM_CHILD, {"hold-memory", instance, mem, "1", "far"});
        EXPECT_EQ(c.line(), "held 0");
        c.wait();
    }
    EXPECT_EQ(memoryText(mem), "far");
    // A second holder of the instance ends at once and leaves the first.
    std::string second = instance;
    // Runs in the test's own thread and returns because a holder is already there; without one the
    // call would serve and block the test.
    runTvxShmHolder(second.data());
    EXPECT_EQ(memoryText(mem), "far");
    EXPECT_EQ(stopTvxShmHolder(instance.c_str()), 0u);
    EXPECT_EQ(holder.line(), "holder ended");
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_FALSE(memoryExists(mem));
    // Unlike a holder thread, this holder took its mapping of the block with it when its process
    // ended.
    EXPECT_FALSE(shmHolderIsUp(instance.c_str()));  // closed: up checks leave no mapping behind
}

// ---- One request in the holder

class ProcessRequestTest : public HolderTest {
protected:
    // These tests call processHolderRequest directly on a private block, with no thread, events or
    // mutex between, so its result and the held lists can be seen.
    void SetUp() override {
        memset(&block_, 0, sizeof block_);
        block_.magic = TVX_HOLDER_MAGIC;
    }
    // A stop closes whatever a test still holds, also after a failed assertion. Otherwise the
    // objects could outlast the test.
    void TearDown() override {
        set(TVX_HOLDER_STOP, "");
        processHolderRequest(&block_, memories_, memoryNames_, mutexes_, mutexNames_);
    }
    // Writes a complete, well-formed request. The magic is set again each time because a test may
    // have spoiled it, and the length follows the name: "" gives 21.
    void set(TvxHolderCommand command, const std::string& name, bool fileMapped = false) {
        block_.magic = TVX_HOLDER_MAGIC;
        block_.command = command;
        block_.fileMapped = fileMapped ? 1 : 0;
        snprintf(block_.name, sizeof block_.name, "%s", name.c_str());
        block_.length = static_cast<uint32_t>(name.size() + 21);
    }
    // Returns 0 if the request was carried out and 1 if it was refused. The lists are passed in
    // again on each call, so holds add up within a test.
    uint32_t run() { return processHolderRequest(&block_, memories_, memoryNames_, mutexes_, mutexNames_); }

    shmHolderMem block_;
    TvxHeldMemories memories_;
    // Runs parallel to memories_: the entry at an index names the memory at the same index.
    TvxHeldNames memoryNames_;
    TvxHeldMutexes mutexes_;
    TvxHeldNames mutexNames_;
};

TEST_F(ProcessRequestTest, BadBlocksAndUnservedNamesChangeNothing) {
    const std::string name = lmproc::freshInstance("P") + ".MEM";
    // The memory really exists, so an unspoiled request for it would succeed and a refusal must
    // come from the spoiled field.
    TvxSharedMemory live(name.c_str(), TVX_SHM_PLAIN);
    live.create(4096);
    ASSERT_EQ(live.ivErrorState, 0u);
    struct Case {
        const char* what;
        void (*spoil)(shmHolderMem&);
    };
    const Case cases[] = {
        {"no magic", [](shmHolderMem& b) { b.magic = 0; }},
        {"length one short", [](shmHolderMem& b) { b.length -= 1; }},
        {"length one long", [](shmHolderMem& b) { b.length += 1; }},
        {"name not terminated", [](shmHolderMem& b) { memset(b.name, 'a', sizeof b.name); }},
        {"unknown command", [](shmHolderMem& b) { b.command = 10102; }},
        {"another namespace",
         [](shmHolderMem& b) {
             // The name has 8 characters, so the length becomes 29 and fits. Copying sizeof n, 9
             // bytes, brings the terminator along. Only the name itself is left as a ground for
             // refusal.
             const char n[] = "Global\\X";
             memcpy(b.name, n, sizeof n);
             b.length = sizeof n - 1 + 21;
         }},
    };
    for (const Case& c : cases) {
        set(TVX_HOLD_MEMORY, name);
        c.spoil(block_);
        EXPECT_EQ(run(), 1u) << c.what;
        EXPECT_TRUE(memories_.empty()) << c.what;
    }
    set(TVX_RELEASE_MEMORY, name);
    // Here releasing an unheld name gives 1, while a requester gets 0 for it: the requester learns
    // that it was answered, not this result.
    EXPECT_EQ(run(), 1u) << "not held";
    set(TVX_HOLD_MEMORY, name);
    // The counter-check: the same request, unspoiled, is accepted.
    EXPECT_EQ(run(), 0u);
    ASSERT_EQ(memoryNames_.size(), 1u);
    EXPECT_EQ(memoryNames_[0], name);
    live.close();
}

TEST_F(ProcessRequestTest, FileMappedOnlyForOwnRegularFileWithoutLink) {
    const tvxtest::ScratchDir dir("tvxlm");
    ASSERT_TRUE(dir.made());
    const std::string file = dir.file("cache");
    const std::string link = dir.file("link");
    const std::string foreign = dir.file("foreign");
    for (const auto& path : {file, foreign}) {
        TvxSharedMemory m(path.c_str(), TVX_SHM_MAPPED);
        m.create(8192);
        ASSERT_EQ(m.ivErrorState, 0u) << path;
        // Closing ends the mapping but leaves the file on disk, which the later requests need.
        m.close();
    }
    // The link points to the file that is accepted further down, so its refusal is due to the link
    // and not to the target.
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    // Giving a file away normally needs privileges. Without them chown fails and the case of the
    // foreign file is left out. The group -1 means unchanged.
    const bool canChown = chown(foreign.c_str(), geteuid() + 4242, static_cast<gid_t>(-1)) == 0;

    set(TVX_HOLD_MEMORY, link, true);
    EXPECT_EQ(run(), 1u) << "a symbolic link";
    set(TVX_HOLD_MEMORY, dir.path(), true);
    EXPECT_EQ(run(), 1u) << "a directory";
    if (canChown) {
        set(TVX_HOLD_MEMORY, foreign, true);
        EXPECT_EQ(run(), 1u) << "another account's file";
    }
    EXPECT_TRUE(memories_.empty());
    set(TVX_HOLD_MEMORY, file, true);
    EXPECT_EQ(run(), 0u);
    ASSERT_EQ(memories_.size(), 1u);
    EXPECT_TRUE(memories_[0]->ivFileMapped);

    set(TVX_HOLDER_STOP, "");
    EXPECT_EQ(run(), 0u);
    EXPECT_TRUE(memories_.empty());
}

TEST_F(ProcessRequestTest, StopEndsAtTheFirstObjectThatCannotBeClosed) {
    const std::string stem = lmproc::freshInstance("S");
    TvxSharedMemory one((stem + ".1").c_str(), TVX_SHM_PLAIN);
    TvxSharedMemory two((stem + ".2").c_str(), TVX_SHM_PLAIN);
    one.create(4096);
    two.create(4096);
    set(TVX_HOLD_MEMORY, stem + ".1");
    ASSERT_EQ(run(), 0u);
    set(TVX_HOLD_MEMORY, stem + ".2");
    ASSERT_EQ(run(), 0u);
    memories_[0]->ivErrorState = 0x8004;  // a held object in error is not closed
    set(TVX_HOLDER_STOP, "");
    EXPECT_EQ(run(), 1u);
    // Both entries are still listed: the stop gave up at the first and did not go on to the
    // second.
    EXPECT_EQ(memories_.size(), 2u);
    // With the error cleared, a repeated stop finishes the work, so a failed stop leaves lists
    // that can be used again.
    memories_[0]->ivErrorState = 0;
    EXPECT_EQ(run(), 0u);
    EXPECT_TRUE(memories_.empty());
    one.close();
    two.close();
}

}  // namespace
