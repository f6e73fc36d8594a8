// The request and the reply of the administration stored procedure, written
// by one end and read by the other, without a database: what each carries,
// what the readers pass over, and what they refuse.
#include <string>
#include <vector>

#include "tests/lib/admin/transport/transport_test_util.h"
#include "tvxtrans.h"

namespace {

using trtest::Bytes;
using trtest::entryOf;
using trtest::Message;
using trtest::ProcedureProbe;
using trtest::product;
using Calls = std::vector<std::string>;

// A client end over the text with a writer of these sizes (no connection,
// so no alias and user items).
struct Client : ProcedureProbe {
    Client(const std::string& text, uint32_t binarySize = 1024, uint32_t characterSize = 256)
        : ProcedureProbe(text) {
        TvxError error;
        ivWriter = new TvxWriteItems(binarySize, characterSize, error);
    }
    Message request() const { return used(*ivWriter); }
};

// A message of the given items, written through a writer of its own.
Message itemsOf(const std::function<void(TvxWriteItems&)>& write) {
    TvxError error;
    TvxWriteItems w(4096, 4096, error);
    write(w);
    EXPECT_EQ(w.getStatusCode(), 1u);
    return ProcedureProbe::used(w);
}

TEST(Request, CarriesSizesHandlesAndTextAndReadsBack) {
    Client client("CREATE INDEX X");
    client.environment = 0x01020304;
    client.connection = 7;
    TvxError error;
    ASSERT_EQ(client.writeClientItems(error), 0u);
    const Message m = client.request();
    EXPECT_EQ(m.binary.size(), 4u * 9 + 13);
    EXPECT_EQ(m.character, std::string("CREATE INDEX X\0", 15));

    ProcedureProbe server;
    server.receive(m);
    ASSERT_EQ(server.readClientItems(error), 0u) << testing::PrintToString(entryOf(error));
    EXPECT_EQ(server.ivReplyBinarySize, 1024u);
    EXPECT_EQ(server.ivReplyCharacterSize, 32000u);
    EXPECT_EQ(server.ivCommandText, "CREATE INDEX X");
    EXPECT_EQ(server.calls, (Calls{"connection 16909060 7", "alias ", "user "}));
}

TEST(Request, WithoutWriterOrRoomItFails) {
    ProcedureProbe noWriter("T");
    TvxError error;
    EXPECT_EQ(noWriter.writeClientItems(error), 1u);
    EXPECT_EQ(entryOf(error), product(103, {"527", "3"}, {"mandatory pointer is null"}));
    EXPECT_EQ(noWriter.ivResultCode, 1u);

    Client small("a text longer than its buffer", 1024, 8);
    TvxError error2;
    EXPECT_EQ(small.writeClientItems(error2), 1u);
    EXPECT_EQ(entryOf(error2), product(103, {"527", "5"}, {"write data item error"}));
    EXPECT_EQ(small.request().binary.size(), 4u * 9);  // the items before stay
}

// The server end reads whatever order and extra items a request has, ends
// at fewer than 5 bytes, and needs both reply sizes, each within the
// procedure's outputs.
TEST(Request, ServerEndReadsAllItemsThenChecksTheSizes) {
    struct Case {
        const char* name;
        std::optional<uint32_t> binarySize;
        std::optional<uint32_t> characterSize;
        bool accepted;
    };
    const Case cases[] = {
        {"both sizes", 4096, 32000, true},
        {"no binary size", std::nullopt, 32000, false},
        {"binary size 0", 0, 32000, false},
        {"no character size", 1024, std::nullopt, false},
        {"character size 0", 1024, 0, false},
        {"binary size above the output", 4097, 32000, false},
        {"character size above the output", 1024, 32001, false},
    };
    for (const Case& c : cases) {
        Message m = itemsOf([&](TvxWriteItems& w) {
            ProcedureProbe::reference(w, TVX_CP_COMMAND_TEXT, "TEXT");
            w.writeUlongItem(9999, 1);  // not expected: passed over
            ProcedureProbe::reference(w, 9998, "skipped");
            if (c.characterSize) w.writeUlongItem(TVX_CP_REPLY_CHARACTER_SIZE, *c.characterSize);
            ProcedureProbe::reference(w, TVX_CP_USER_NAME, "USER5");
            if (c.binarySize) w.writeUlongItem(TVX_CP_REPLY_BINARY_SIZE, *c.binarySize);
        });
        m.binary.insert(m.binary.end(), {0, 9, 0x3E});  // fewer than 5 bytes left
        ProcedureProbe server;
        server.receive(m);
        TvxError error;
        EXPECT_EQ(server.readClientItems(error), c.accepted ? 0u : 1u) << c.name;
        EXPECT_EQ(server.ivCommandText, "TEXT") << c.name;
        if (c.accepted) {
            // missing handle items pass 0 and 0
            EXPECT_EQ(server.calls, (Calls{"connection 0 0", "alias ", "user USER5"})) << c.name;
        } else {
            EXPECT_EQ(entryOf(error), product(103, {"526", "5"}, {"mandatory parameter is zero"})) << c.name;
            EXPECT_TRUE(server.calls.empty()) << c.name;
            EXPECT_EQ(server.ivResultCode, 1u);
        }
    }
}

TEST(Request, ServerEndFailures) {
    ProcedureProbe noReader;
    TvxError error;
    EXPECT_EQ(noReader.readClientItems(error), 1u);
    EXPECT_EQ(entryOf(error), product(103, {"526", "1"}, {"mandatory pointer is null"}));

    // a size as a reference item cannot be read
    ProcedureProbe server;
    server.receive(
        itemsOf([](TvxWriteItems& w) { ProcedureProbe::reference(w, TVX_CP_REPLY_BINARY_SIZE, "1"); }));
    TvxError error2;
    EXPECT_EQ(server.readClientItems(error2), 1u);
    EXPECT_EQ(entryOf(error2), product(103, {"526", "3"}, {"read data item error"}));
    EXPECT_TRUE(server.calls.empty());

    // the first setter that fails ends the setting
    Client client("T");
    client.writeClientItems(error);
    ProcedureProbe refusing;
    refusing.setterResult = 5;
    refusing.receive(client.request());
    EXPECT_EQ(refusing.readClientItems(error), 5u);
    EXPECT_EQ(refusing.calls, Calls{"connection 0 0"});
    EXPECT_EQ(refusing.ivResultCode, 5u);
}

// ---- the reply -----------------------------------------------------------

// The reply a server end writes for a result code and an error, with the
// writer it makes itself unless one is given.
Message replyOf(uint32_t resultCode, TvxError& error, TvxWriteItems* writer = nullptr,
                uint32_t replyCharacterSize = 0) {
    ProcedureProbe server;
    server.ivResultCode = resultCode;
    server.ivWriter = writer;
    server.ivReplyCharacterSize = replyCharacterSize;
    server.writeServerItems(error);
    Message m = ProcedureProbe::used(*server.ivWriter);
    return m;
}

struct Reply {
    uint32_t result;
    TvxError error;
};

Reply readReply(const Message& m) {
    Reply r{0, {}};
    ProcedureProbe client("T");
    client.receive(m);
    r.result = client.readServerItems(r.error);
    return r;
}

TEST(Reply, CarriesTheResultCodeAndTheServersError) {
    TvxError none;
    const Message ok = replyOf(0, none);
    EXPECT_EQ(Bytes(ok.binary.begin(), ok.binary.begin() + 9), (Bytes{0, 9, 0x44, 0x0C, 0xC1, 0, 0, 0, 0}));
    const Reply good = readReply(ok);
    EXPECT_EQ(good.result, 0u);
    EXPECT_EQ(good.error.status(), TVX_ERROR_NONE);

    TvxError failure;
    failure.setTvxError(260, 0x1B000999, 2);
    failure.addMsgParameter("INDEX1");
    const Reply bad = readReply(replyOf(8, failure));
    EXPECT_EQ(bad.result, 8u);
    EXPECT_EQ(entryOf(bad.error), product(260, {"INDEX1"}));
}

TEST(Reply, WithoutAResultCodeIs249) {
    TvxError error;
    const Message onlyGroup = itemsOf([&](TvxWriteItems& w) { w.writeErrorInformation(error); });
    const Message notReceived = itemsOf([&](TvxWriteItems& w) {
        w.writeUlongItem(TVX_CP_RESULT_CODE, TvxStoredProcedure::cvNoReplyCode);
        w.writeErrorInformation(error);
    });
    for (const Message& m : {onlyGroup, notReceived, Message{}}) {
        const Reply r = readReply(m);
        EXPECT_EQ(r.result, 1u);
        EXPECT_EQ(entryOf(r.error), product(249, {"tvxadmsv"}, {"read data item error"}));
        EXPECT_EQ(r.error.currentEntry().reason, 7u);
        EXPECT_EQ(r.error.currentEntry().functionId, 0x1B000210u);
    }
    ProcedureProbe noReader("T");
    EXPECT_EQ(noReader.readServerItems(error), 1u);
    EXPECT_EQ(entryOf(error), product(103, {"528", "3"}, {"mandatory pointer is null"}));
}

TvxError fiveEntries(size_t insertBytes) {
    TvxError e;
    for (int i = 0; i < 5; ++i) {
        e.setTvxError(300 + i, 0x1B000999, static_cast<uint64_t>(i));
        e.addMsgParameter(std::string(insertBytes / 5, static_cast<char>('a' + i)));
    }
    return e;
}

// The server's own writer has room for the whole error, within what the
// client can receive.
TEST(Reply, AWholeLargeErrorReachesTheClient) {
    TvxError sent = fiveEntries(1000);
    const Reply r = readReply(replyOf(3, sent));
    EXPECT_EQ(r.result, 3u);
    EXPECT_EQ(tvxerrtest::shape(r.error.ivErrorInfo), tvxerrtest::shape(sent.ivErrorInfo));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tvxerrtest::inserts(r.error.ivErrorInfo.entries[i]),
                  tvxerrtest::inserts(sent.ivErrorInfo.entries[i]));

    // a client that offers 600 characters gets at most 600, newest first
    const Message bounded = replyOf(3, sent, nullptr, 600);
    EXPECT_LE(bounded.character.size(), 600u);
    const Reply cut = readReply(bounded);
    EXPECT_EQ(cut.result, 3u);
    EXPECT_EQ(cut.error.currentEntry().errorCode, 304);
}

TEST(Reply, AGroupThatDoesNotFitFailsOnBothEnds) {
    TvxError error;
    TvxError scratch;
    const Message m = replyOf(0, error, new TvxWriteItems(1024, 2, scratch));
    EXPECT_EQ(entryOf(error), product(103, {"529", "5"}, {"write data item error"}));
    const Reply r = readReply(m);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(entryOf(r.error), product(103, {"528", "5"}, {"read data item error"}));

    // the command's own error stays on the server end
    TvxError command;
    command.setTvxError(260, 0x1B000999, 2);
    ProcedureProbe server;
    server.ivWriter = new TvxWriteItems(1024, 2, scratch);
    EXPECT_EQ(server.writeServerItems(command), 1u);
    EXPECT_EQ(command.currentEntry().errorCode, 260);
    EXPECT_EQ(server.ivResultCode, 1u);
}

TEST(StoredProcedure, NamesAndNumbers) {
    EXPECT_EQ(TvxStoredProcedure::getProcedureName(), "TVXSRVSP");
    EXPECT_EQ(TvxStoredProcedure::getProcedureSchema(), "XDQEXT");
    EXPECT_EQ(&TvxStoredProcedure::getSpecificSchema(), &TvxStoredProcedure::getProcedureSchema());
    EXPECT_EQ(TvxStoredProcedure::getSpecificName(), "ADMINISTRATION");
    EXPECT_EQ(TvxStoredProcedure::getExternalName(), "TVXSRVSP");
    EXPECT_EQ(TvxStoredProcedure::getLibraryName(), "tvxadm");
    EXPECT_EQ(ProcedureProbe::stringOf(uint32_t{4294967295u}), "4294967295");
    EXPECT_EQ(ProcedureProbe::stringOf(uint64_t{18446744073709551615ull}), "18446744073709551615");
    ProcedureProbe server;
    EXPECT_EQ(server.ivReplyBinarySize, 0u);
    EXPECT_EQ(server.ivReplyCharacterSize, 0u);
    ProcedureProbe client("T");
    EXPECT_EQ(client.ivReplyBinarySize, 1024u);
    EXPECT_EQ(client.ivReplyCharacterSize, 32000u);
}

}  // namespace
