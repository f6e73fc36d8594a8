// What the transport's tests share: a stored-procedure end whose protected
// operations and fields are in reach and whose connection setters record
// what a request carried, messages as byte strings, and the current error
// entry as values.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/lib/error/tvxerror_test_util.h"
#include "tvxtrans.h"

namespace trtest {

using Bytes = std::vector<unsigned char>;

// A message as the writer left it.
struct Message {
    Bytes binary;
    std::string character;
};

struct ProcedureProbe : TvxStoredProcedure {
    ProcedureProbe() = default;
    explicit ProcedureProbe(const std::string& commandText) : TvxStoredProcedure(commandText) {}

    using TvxStoredProcedure::cvMandatoryParameterIsZero;
    using TvxStoredProcedure::getConnection;
    using TvxStoredProcedure::ivCommandText;
    using TvxStoredProcedure::ivConnection;
    using TvxStoredProcedure::ivReader;
    using TvxStoredProcedure::ivReplyBinarySize;
    using TvxStoredProcedure::ivReplyCharacterSize;
    using TvxStoredProcedure::ivResultCode;
    using TvxStoredProcedure::ivWriter;
    using TvxStoredProcedure::readClientItems;
    using TvxStoredProcedure::readServerItems;
    using TvxStoredProcedure::stringOf;
    using TvxStoredProcedure::writeClientItems;
    using TvxStoredProcedure::writeServerItems;

    uint32_t execute(TvxError&) override { return 0; }
    uint32_t getEnvironmentHandle() override { return environment; }
    uint32_t getConnectionHandle() override { return connection; }
    uint32_t setConnection(uint32_t e, uint32_t c, TvxError&) override {
        calls.push_back("connection " + std::to_string(e) + " " + std::to_string(c));
        return setterResult;
    }
    uint32_t setDatabaseIdentifier(const std::string& alias, TvxError&) override {
        calls.push_back("alias " + alias);
        return 0;
    }
    uint32_t setUserIdentifier(const std::string& user, TvxError&) override {
        calls.push_back("user " + user);
        return 0;
    }

    // The writer's bytes, as far as they are used.
    static Message used(const TvxWriteItems& writer) {
        const unsigned char* b = binaryBytes(writer);
        return {Bytes(b, b + binaryBytesUsed(writer)),
                std::string(characterBytes(writer), characterBytesUsed(writer))};
    }
    static uint32_t reference(TvxWriteItems& writer, uint16_t codePoint, const std::string& bytes) {
        return writeReferenceItem(writer, codePoint, static_cast<uint32_t>(bytes.size()), bytes.data());
    }
    static uint16_t next(const TvxReadItems& reader) { return nextCodePoint(reader); }
    static uint32_t left(const TvxReadItems& reader) { return binaryBytesLeft(reader); }

    // A reader over a message, the one this end reads.
    void receive(const Message& m) {
        TvxError error;
        delete ivReader;
        ivReader = new TvxReadItems(static_cast<uint32_t>(m.binary.size()), m.binary.data(),
                                    static_cast<uint32_t>(m.character.size()), m.character.data(), error);
    }

    uint32_t environment = 0;
    uint32_t connection = 0;
    uint32_t setterResult = 0;
    std::vector<std::string> calls;
};

// The current entry: kind, error code, inserts and trace texts.
struct Entry {
    int32_t kind;
    int32_t code;
    std::vector<std::string> inserts;
    std::vector<std::string> trace;
    bool operator==(const Entry&) const = default;
};

inline Entry entryOf(const TvxError& error) {
    const TvxErrorEntry& e = error.currentEntry();
    std::vector<std::string> trace;
    for (const TvxErrorTraceNode* n = e.traceFirst; n != nullptr; n = n->next) trace.emplace_back(n->text);
    return {e.kind, e.errorCode, tvxerrtest::inserts(e), std::move(trace)};
}

inline void PrintTo(const Entry& e, std::ostream* os) {
    *os << "kind " << e.kind << " code " << e.code << " {";
    for (const std::string& i : e.inserts) *os << " \"" << i << "\"";
    *os << " } trace {";
    for (const std::string& t : e.trace) *os << " \"" << t << "\"";
    *os << " }";
}

// A product error entry of the transport: reason, and for 103 the function
// number and probe as inserts, then the trace texts.
inline Entry product(int32_t code, std::vector<std::string> inserts, std::vector<std::string> trace = {}) {
    return {TVX_ERROR_TVX, code, std::move(inserts), std::move(trace)};
}

}  // namespace trtest
