// A client's request against the fake service in a second process: the
// answers, no service, no answer within 60 and 5 seconds, the field limits
// and the texts that would forge scheduler file lines.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demon_fixture.h"
#include "tvxdblock.h"
#include "tvxdimpl.h"

namespace {

using demontest::Service;
using demontest::ServiceClock;

struct Request {
    std::string instance;
    std::string command = "change";
    std::string database = "DB1";
    std::string index = "IDX1";
    std::string frequency = "D(1) H(22) M(0,30)";
    std::string commandLine = "xdqtext update index IDX1";

    std::string& text(int field) {
        std::string* texts[] = {&instance, &command, &database, &index, &frequency, &commandLine};
        return *texts[field];
    }
    unsigned send(TvxError& error) const {
        return TvxDemonResource::sendSchedulerCommand(instance, command, database, index, frequency,
                                                      commandLine, error);
    }
};

// The fields as the service prints them, in the order of the texts.
const char* const kFieldNames[] = {"channel", "request 1", "database", "index", "frequency", "commandline"};

class DemonRequest : public ::testing::Test {
protected:
    std::string channel(const char* stem) {
        static int n = 0;
        return std::string(stem) + std::to_string(getpid()) + "x" + std::to_string(++n);
    }
    // Sends the request while the clock waits for the service's line that
    // begins with awaited.
    static unsigned sendTo(Service& service, const char* awaited, const Request& request, TvxError& error) {
        ServiceClock clock(service, awaited);
        return request.send(error);
    }
    // An entry the request must replace.
    static TvxError used() {
        TvxError error;
        error.setTvxError(999, 0x1B00FFFF, 9);
        return error;
    }
    demontest::Instance instance_;
};

TEST_F(DemonRequest, AnAnswerWithoutErrorGivesZeroAndTheServiceReadsTheClientsTexts) {
    const std::string served = channel("Inst");
    Service service("serve", served, "ok");
    ASSERT_TRUE(service.readUntil("ready"));

    // The same objects under another case; the block keeps the client's.
    Request request;
    request.instance = served;
    for (char& c : request.instance) c = static_cast<char>(tolower(c));
    request.frequency = "NONE";
    request.commandLine = "";
    TvxError error = used();
    EXPECT_EQ(sendTo(service, "replied", request, error), 0u);
    EXPECT_EQ(error.ivErrorInfo.current, 0);
    EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_NONE);
    EXPECT_EQ(error.currentEntry().errorCode, 1);
    EXPECT_EQ(error.currentEntry().insertCount, 0);

    ASSERT_TRUE(service.saw("replied"));
    EXPECT_EQ(service.field("request"), "1 change");
    EXPECT_EQ(service.field("channel"), request.instance);
    EXPECT_EQ(service.field("database"), "DB1");
    EXPECT_EQ(service.field("index"), "IDX1");
    EXPECT_EQ(service.field("frequency"), "NONE");
    EXPECT_EQ(service.field("commandline"), "");
}

TEST_F(DemonRequest, AServiceErrorBecomesTheCallersEntries) {
    Request request;
    request.instance = channel("inst");
    Service service("serve", request.instance, "fail");
    ASSERT_TRUE(service.readUntil("ready"));
    TvxError error = used();
    EXPECT_EQ(sendTo(service, "replied", request, error), 1u);
    ASSERT_EQ(error.ivErrorInfo.current, 1);
    EXPECT_EQ(error.currentEntry().errorCode, 221);
    EXPECT_EQ(demontest::insert(error.currentEntry(), 0), "D(9)");
    EXPECT_EQ(error.ivErrorInfo.entries[0].errorCode, 112);
    EXPECT_EQ(demontest::insert(error.ivErrorInfo.entries[0], 0), "scheduler file");
}

TEST_F(DemonRequest, WithoutAServiceTheRequestFailsWith184AndCreatesNothing) {
    Request request;
    request.instance = channel("down");
    TvxError error;
    EXPECT_EQ(request.send(error), 1u);
    EXPECT_EQ(error.ivErrorInfo.current, 0);
    EXPECT_EQ(error.currentEntry().errorCode, 184);
    EXPECT_EQ(error.currentEntry().reason, 1u);

    TvxDemonResource probe(request.instance);
    uint32_t code = 0;
    EXPECT_EQ(probe.openMemory(code), 1u);
    EXPECT_EQ(code, kDemonNoBlock);
    TvxError ignored;
    EXPECT_EQ(probe.openRequestEvent(ignored), 1u);
    EXPECT_EQ(probe.openReplyEvent(ignored), 1u);
}

// The service takes both posts and answers neither: after 60 and 5 seconds
// of the test clock the caller holds 188 alone.
TEST_F(DemonRequest, WithoutAnAnswerTheRequestPostsTwiceAndFailsWith188) {
    Request request;
    request.instance = channel("deaf");
    Service service("serve", request.instance, "silent");
    ASSERT_TRUE(service.readUntil("ready"));
    TvxError error = used();
    uint64_t waited = 0;
    {
        ServiceClock clock(service, "request");
        EXPECT_EQ(request.send(error), 1u);
        waited = clock.elapsed();
    }
    EXPECT_EQ(waited, 65000u);
    EXPECT_EQ(error.ivErrorInfo.current, 0);
    EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_TVX);
    EXPECT_EQ(error.currentEntry().errorCode, 188);
    EXPECT_EQ(error.currentEntry().reason, 3u);

    std::vector<std::string> requests;
    for (const std::string& l : service.transcript())
        if (l.rfind("request ", 0) == 0) requests.push_back(l);
    EXPECT_EQ(requests, (std::vector<std::string>{"request 1 change", "request 2 change"}));
}

// Each text at its longest is sent and read back whole; one character more,
// or a character that would forge a scheduler file line, is refused with
// the six texts as trace data and the block untouched.
TEST_F(DemonRequest, TextsAreSentUpToTheirFieldsAndRefusedBeyond) {
    const struct {
        int field;
        std::string text;
        bool sent;
    } cases[] = {
        {0, std::string(128, 'i'), true},
        {0, std::string(129, 'i'), false},
        {1, "changeXY", true},
        {1, "changeXYZ", false},
        {2, std::string(128, 'd'), true},
        {2, std::string(129, 'd'), false},
        {3, std::string(18, 'x'), true},
        {3, std::string(19, 'x'), false},
        {4, "D(1) H(1) M(" + std::string(2047 - 13, '1') + ")", true},
        {4, "D(1) H(1) M(" + std::string(2048 - 13, '1') + ")", false},
        // Its NUL lies in the error area's first byte.
        {5, "xdqtext update index " + std::string(2048 - 21, 'c'), true},
        {5, "xdqtext update index " + std::string(2049 - 21, 'c'), false},
        // Line feeds, carriage returns and "#" in texts the file keeps.
        {0, "inst\x01", false},
        {2, "DB1\nxdqtext", false},
        {3, "IDX#1", false},
        {5, "xdqtext update index IDX1\r", false},
        // The frequency is parsed, not kept: white space of every kind.
        {4, "D(1)\r\vH(22)\tM(0)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("field " + std::to_string(c.field) + ", " + std::to_string(c.text.size()) + " bytes");
        Request request;
        request.instance = channel("lim");
        request.text(c.field) = c.text;
        TvxError error;
        if (c.sent) {
            Service service("serve", request.instance, "ok");
            ASSERT_TRUE(service.readUntil("ready"));
            EXPECT_EQ(sendTo(service, "replied", request, error), 0u);
            ASSERT_TRUE(service.saw("replied"));
            EXPECT_EQ(service.field(kFieldNames[c.field]), c.text);
            continue;
        }
        TvxDemonResource block(request.instance);
        ASSERT_EQ(block.createMemory(kDemonBlockSize, error), 0u);
        DemonCommandBlock* bytes = nullptr;
        ASSERT_EQ(block.getBuffer(bytes), 0u);
        memset(bytes, 0x5A, sizeof *bytes);
        const std::vector<char> before(reinterpret_cast<char*>(bytes), reinterpret_cast<char*>(bytes + 1));

        EXPECT_EQ(request.send(error), 1u);
        EXPECT_EQ(error.currentEntry().errorCode, 103);
        EXPECT_EQ(error.currentEntry().reason, 3u);
        EXPECT_EQ(demontest::traces(error.currentEntry()),
                  (std::vector<std::string>{request.instance, request.command, request.database,
                                            request.index, request.frequency, request.commandLine}));
        EXPECT_TRUE(std::equal(before.begin(), before.end(), reinterpret_cast<char*>(bytes)));
        block.closeMemory(error);
    }
}

}  // namespace
