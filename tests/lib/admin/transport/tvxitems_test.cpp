// The data items: the bytes each write produces, what does not fit, the
// sticky status code, the reads and their refusals, and the error group.
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/lib/admin/transport/transport_test_util.h"
#include "tvxtrans.h"

namespace {

using trtest::Bytes;
using trtest::Message;
using trtest::ProcedureProbe;

using namespace std::string_literals;

// A writer over buffers of these sizes.
struct Writer {
    // Members are initialised in the order they are declared, not in the order of this list. The
    // error object and both buffers must stay declared before items, because its constructor takes
    // pointers into the buffers and the error object itself. The fill values 0xEE and '#' make
    // bytes no write has touched differ from zeros and closing NULs.
    Writer(uint32_t binarySize, uint32_t characterSize)
        : binary(binarySize, 0xEE),
          character(characterSize, '#'),
          items(binarySize, binary.data(), characterSize, character.data(), error) {}
    Message used() const { return ProcedureProbe::used(items); }
    TvxError error;
    Bytes binary;
    std::string character;
    TvxWriteItems items;
};

// The caller owns the returned reader; the tests put it in a unique_ptr. The constructor's error
// is dropped here, so a test judges the reader by its status code and the results of its reads.
TvxReadItems* readerOf(const Message& m) {
    TvxError error;
    return new TvxReadItems(static_cast<uint32_t>(m.binary.size()), m.binary.data(),
                            static_cast<uint32_t>(m.character.size()), m.character.data(), error);
}

// Header bytes of an item: length, code point, kind.
Bytes header(uint16_t length, uint16_t codePoint, uint8_t kind) {
    // Both numbers go high byte first. The length counts the whole item, these 5 bytes included: a
    // start or end item has length 5, and an atomic item with 4 data bytes has length 9.
    return {static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length),
            static_cast<unsigned char>(codePoint >> 8), static_cast<unsigned char>(codePoint), kind};
}

Bytes reference(uint16_t codePoint, uint32_t first, uint32_t count) {
    // 13 is the 5 header bytes plus two 4-byte numbers: the index of the item's first string among
    // all strings of the character buffer, and how many strings belong to the item.
    Bytes b = header(13, codePoint, TVX_ITEM_REFERENCE);
    for (uint32_t v : {first, count})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(v >> shift));
    return b;
}

// The left operand is taken by value, so a chain of + extends a copy and leaves the caller's bytes
// unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(WriteItems, ItemsHaveTheirFixedBytes) {
    Writer w(64, 8);
    EXPECT_EQ(w.items.writeUlongItem(TVX_CP_RESULT_CODE, 1), 1u);
    EXPECT_EQ(w.items.writeStartItem(TVX_CP_ERROR_GROUP), 1u);
    EXPECT_EQ(w.items.writeEndItem(TVX_CP_ERROR_GROUP), 1u);
    const unsigned char abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(w.items.writeAtomicItem(0x0102, 3, abc), 1u);
    // Each row is one item: length, code point, kind, then data. The lengths 9, 5, 5 and 8 add up
    // to 27 of the 64 bytes, and used() ends there. The expected bytes are spelled out instead of
    // built with header(), so a changed constant or byte order shows here.
    EXPECT_EQ(w.used().binary, (Bytes{0x00, 0x09, 0x44, 0x0C, 0xC1, 0x00, 0x00, 0x00, 0x01,  //
                                      0x00, 0x05, 0x43, 0xF8, 0xE2,                          //
                                      0x00, 0x05, 0x43, 0xF8, 0xC5,                          //
                                      0x00, 0x08, 0x01, 0x02, 0xC1, 'a',  'b',  'c'}));
    EXPECT_EQ(w.used().character, "");
}

// The strings a reference stores and counts; a second reference goes on
// from the strings before it.
TEST(WriteItems, ReferenceStoresAndCountsItsStrings) {
    struct Case {
        std::string data;
        std::string stored;
        uint32_t count;
    };
    // The s suffix keeps embedded NULs: "abc\0"s has four characters, while a string made from the
    // plain literal would end before the NUL.
    const Case cases[] = {
        {"abc", "abc\0"s, 1},       // a closing NUL is appended
        {"a\0b\0"s, "a\0b\0"s, 2},  // one string per NUL
        {"\0\0"s, "\0\0"s, 2},      // an empty string counts
        {"a\0b"s, "a\0b\0"s, 2},    // the last one closed
    };
    for (const Case& c : cases) {
        Writer w(32, 16);
        ASSERT_EQ(ProcedureProbe::reference(w.items, TVX_CP_COMMAND_TEXT, c.data), 1u);
        ASSERT_EQ(ProcedureProbe::reference(w.items, TVX_CP_USER_NAME, "u"), 1u);
        EXPECT_EQ(w.used().character, c.stored + "u\0"s) << c.data;
        // The first index counts strings, not bytes. After "a\0b\0", which is 4 bytes but 2
        // strings, the user name's reference is index 2, count 1.
        EXPECT_EQ(w.used().binary,
                  reference(TVX_CP_COMMAND_TEXT, 0, c.count) + reference(TVX_CP_USER_NAME, c.count, 1))
            << c.data;
    }
}

TEST(WriteItems, WhatDoesNotFitIsNotWrittenAndTheStatusStaysZero) {
    {
        Writer w(9, 0);
        EXPECT_EQ(w.items.writeUlongItem(TVX_CP_RESULT_CODE, 7), 1u);
        // The first item used all 9 bytes, so neither this item nor the 5-byte start item after it
        // has room.
        EXPECT_EQ(w.items.writeUlongItem(TVX_CP_RESULT_CODE, 8), 0u);
        EXPECT_EQ(w.items.writeStartItem(TVX_CP_ERROR_GROUP), 0u);
        EXPECT_EQ(w.items.getStatusCode(), 0u);
        EXPECT_EQ(w.used().binary.size(), 9u);
    }
    {
        // after the first failure even an item that fits is refused
        Writer w(14, 8);
        EXPECT_EQ(w.items.writeUlongItem(TVX_CP_RESULT_CODE, 7), 1u);
        EXPECT_EQ(w.items.writeUlongItem(TVX_CP_RESULT_CODE, 8), 0u);
        // 9 of the 14 bytes are used, so this 5-byte item would fill the buffer exactly. Its
        // refusal therefore comes from the status left by the failed write and not from a lack of
        // room.
        EXPECT_EQ(w.items.writeStartItem(TVX_CP_ERROR_GROUP), 0u);
        EXPECT_EQ(ProcedureProbe::reference(w.items, TVX_CP_USER_NAME, "u"), 0u);
        EXPECT_EQ(w.used().binary.size(), 9u);
        EXPECT_EQ(w.used().character, "");
    }
    // an N-byte character buffer takes N bytes that end in a NUL, not N
    // bytes without one
    for (const auto& [data, fits] : {std::pair{"abc\0"s, true}, std::pair{"abcd"s, false}}) {
        // "abc\0" is already closed and fills the 4 bytes; "abcd" would need a fifth for the NUL
        // that is appended. A refused reference leaves neither half behind: no item of 13 bytes
        // and no characters.
        Writer w(32, 4);
        EXPECT_EQ(ProcedureProbe::reference(w.items, TVX_CP_COMMAND_TEXT, data), fits ? 1u : 0u) << data;
        EXPECT_EQ(w.used().character.size(), fits ? 4u : 0u);
        EXPECT_EQ(w.used().binary.size(), fits ? 13u : 0u);
    }
    // a reference needs bytes; an atomic item 1 to 65530 of them
    const unsigned char byte = 1;
    // The 16-bit length includes the 5 header bytes, so 65530 + 5 = 65535 is the largest item it
    // can express. The last write points at a single byte, so it has to be refused before its data
    // is read.
    for (const auto& write : std::vector<std::function<uint32_t(TvxWriteItems&)>>{
             [](TvxWriteItems& i) { return ProcedureProbe::reference(i, TVX_CP_COMMAND_TEXT, ""); },
             [&](TvxWriteItems& i) { return i.writeAtomicItem(1, 0, &byte); },
             [](TvxWriteItems& i) { return i.writeAtomicItem(1, 1, nullptr); },
             [&](TvxWriteItems& i) { return i.writeAtomicItem(1, 65531, &byte); }}) {
        // Each refusal needs a fresh writer, since a status left at zero by one case would refuse
        // the next whatever its arguments.
        Writer w(32, 4);
        EXPECT_EQ(write(w.items), 0u);
        EXPECT_EQ(w.used().binary.size(), 0u);
    }
}

TEST(ReadItems, ReadsNeedTheirKindAndLength) {
    const unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned char ten[10] = {};
    for (const unsigned char* data : {eight, ten}) {
        Writer w(32, 0);
        w.items.writeAtomicItem(1, data == eight ? 8 : 10, data);
        std::unique_ptr<TvxReadItems> r(readerOf(w.used()));
        // The value starts at 99 so that the check below can tell an output set to 0 by the
        // refused read from one left alone.
        uint32_t value = 99;
        EXPECT_EQ(r->readUlongItem(value), 0u);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(r->getStatusCode(), 0u);
    }
    Writer w(64, 8);
    w.items.writeUlongItem(TVX_CP_RESULT_CODE, 0x01020304);
    w.items.writeAtomicItem(2, 8, eight);
    w.items.writeStartItem(3);
    std::unique_ptr<TvxReadItems> r(readerOf(w.used()));
    uint32_t length = 0;
    const unsigned char* data = nullptr;
    // The item was written as a ulong, but a ulong is an atomic item of 4 data bytes, so the
    // general read accepts it and gives the bytes high byte first.
    ASSERT_EQ(r->readAtomicItem(length, data), 1u);
    EXPECT_EQ(Bytes(data, data + length), (Bytes{1, 2, 3, 4}));
    ASSERT_EQ(r->readAtomicItem(length, data), 1u);
    EXPECT_EQ(Bytes(data, data + length), Bytes(eight, eight + 8));
    std::string text = "old";
    EXPECT_EQ(r->readReferenceItem(text), 0u);  // a start item
    EXPECT_EQ(text, "");
    EXPECT_EQ(r->readAtomicItem(length, data), 0u);
    EXPECT_EQ(data, nullptr);
}

TEST(ReadItems, StringsAreConsumedInItemOrder) {
    Writer w(64, 32);
    ProcedureProbe::reference(w.items, 1, "a\0b\0"s);
    ProcedureProbe::reference(w.items, 2, "skipped");
    ProcedureProbe::reference(w.items, 3, "c");
    std::unique_ptr<TvxReadItems> r(readerOf(w.used()));
    uint32_t length = 0;
    const char* data = nullptr;
    ASSERT_EQ(r->readReferenceItem(length, data), 1u);
    // This overload counts the closing NULs, so two strings come back as 4 bytes. The std::string
    // overload used below gives "c" without its NUL.
    EXPECT_EQ(std::string(data, length), "a\0b\0"s);
    EXPECT_EQ(ProcedureProbe::next(*r), 2);
    // Skipping a reference must also consume its strings. The three items start at string indexes
    // 0, 2 and 3; if "skipped" stayed unconsumed, the third item's index 3 would be out of order
    // and its read would fail.
    ASSERT_EQ(r->skipDataItem(), 1u);
    std::string text;
    ASSERT_EQ(r->readReferenceItem(text), 1u);
    EXPECT_EQ(text, "c");
    EXPECT_EQ(ProcedureProbe::left(*r), 0u);

    // A first-string index out of order fails that read and every later one.
    Message forged{reference(1, 1, 1) + header(9, 2, TVX_ITEM_ATOMIC) + Bytes{0, 0, 0, 5}, "x\0y\0"s};
    r.reset(readerOf(forged));
    EXPECT_EQ(r->readReferenceItem(text), 0u);
    uint32_t value = 1;
    EXPECT_EQ(r->skipDataItem(), 0u);
    // The atomic item behind the bad reference is well formed and holds 5, yet value comes back as
    // 0: nothing past a failed item is delivered.
    EXPECT_EQ(r->readUlongItem(value), 0u);
    EXPECT_EQ(value, 0u);
}

// Lengths, counts and strings of a received message are not trusted.
TEST(ReadItems, ForgedItemsAreRefusedInsideTheBuffers) {
    const Message cases[] = {
        {header(4, 1, TVX_ITEM_START), ""},                 // length below 5
        {header(9, 1, TVX_ITEM_ATOMIC) + Bytes{0, 0}, ""},  // runs past the buffer
        {header(5, 1, TVX_ITEM_REFERENCE), "a\0"s},         // no index and count
        {reference(1, 0, 2), "a\0b"s},                      // a string without its NUL
        {reference(1, 0, 1), ""},                           // no character buffer
        {Bytes{0, 5, 0, 1}, ""},                            // fewer than 5 bytes
    };
    for (const Message& m : cases) {
        std::unique_ptr<TvxReadItems> r(readerOf(m));
        // Skipping takes no expected kind or type, so these refusals come from checks on the item
        // itself, which a skip makes too.
        EXPECT_EQ(r->skipDataItem(), 0u) << testing::PrintToString(m.binary);
        EXPECT_EQ(r->getStatusCode(), 0u);
    }
}

// ---- the error group -----------------------------------------------------

TvxError errorWith(int code, std::vector<std::string> inserts) {
    TvxError e;
    e.setTvxError(code, 0x1B000999, 2);
    // Inserts go to the current entry, so the error has to be set before they are added.
    for (const std::string& i : inserts) e.addMsgParameter(i.c_str());
    return e;
}

TEST(ErrorGroup, TravelsWithItsEntriesAndInserts) {
    TvxError sent = errorWith(260, {"first"});
    // A second setTvxError adds an entry instead of replacing the first: 260 with "first" stays at
    // entries[0], and 303 becomes the current entry.
    sent.setTvxError(303, 0x1B000998, 4);
    sent.addMsgParameter("second");
    Writer w(64, 256);
    w.items.writeUlongItem(TVX_CP_RESULT_CODE, 5);
    ASSERT_EQ(w.items.writeErrorInformation(sent), 1u);
    const Message m = w.used();
    // The first 9 bytes are the result code written before the group. The strings of both entries
    // travel under a single reference, nine in all.
    EXPECT_EQ(Bytes(m.binary.begin() + 9, m.binary.end()), header(5, TVX_CP_ERROR_GROUP, TVX_ITEM_START) +
                                                               reference(TVX_CP_ERROR_OBJECT, 0, 9) +
                                                               header(5, TVX_CP_ERROR_GROUP, TVX_ITEM_END));
    EXPECT_EQ(m.character.size(), TvxErrorGetExportSize(&sent.ivErrorInfo));

    std::unique_ptr<TvxReadItems> r(readerOf(m));
    // The entry already held here must be gone after the read; the shape comparison would show it
    // if the received entries were appended.
    TvxError received = errorWith(1, {"replaced"});
    ASSERT_EQ(r->readErrorInformation(received), 1u);  // the ulong before it is skipped
    EXPECT_EQ(tvxerrtest::shape(received.ivErrorInfo), tvxerrtest::shape(sent.ivErrorInfo));
    EXPECT_EQ(trtest::entryOf(received), trtest::product(303, {"second"}));
    EXPECT_EQ(tvxerrtest::inserts(received.ivErrorInfo.entries[0]), std::vector<std::string>{"first"});
}

TEST(ErrorGroup, NeedsRoomForTheFlatForm) {
    Writer w(64, 2);
    EXPECT_EQ(w.items.writeErrorInformation(errorWith(260, {})), 0u);
    // The start item is written before the form is tried and is not taken back on failure, so a
    // failed group leaves its opening in the buffer.
    EXPECT_EQ(w.used().binary, header(5, TVX_CP_ERROR_GROUP, TVX_ITEM_START));
}

// A group built by hand: start, optional 17430, the form, end.
Message group(uint16_t startCodePoint, const TvxError& error, std::optional<uint32_t> override) {
    std::vector<char> form(TvxErrorGetExportSize(&error.ivErrorInfo));
    const size_t n = TvxErrorExport(&error.ivErrorInfo, form.size(), form.data());
    // Each string of the form ends in a NUL, so counting the NULs gives the string count its
    // reference needs. Only the n bytes the export filled are counted and sent.
    uint32_t count = 0;
    for (size_t i = 0; i < n; ++i) count += form[i] == '\0';
    Bytes b = header(5, startCodePoint, TVX_ITEM_START);
    if (override)
        b = b + header(9, TVX_CP_REASON_OVERRIDE, TVX_ITEM_ATOMIC) +
            Bytes{0, 0, static_cast<unsigned char>(*override >> 8), static_cast<unsigned char>(*override)};
    // The end item has the error group's code point even when the start item was given another
    // one.
    b = b + reference(TVX_CP_ERROR_OBJECT, 0, count) + header(5, TVX_CP_ERROR_GROUP, TVX_ITEM_END);
    return {b, std::string(form.data(), n)};
}

TEST(ErrorGroup, ReasonOverrideAndTheStartOfAnotherCodePoint) {
    struct Case {
        uint16_t start;
        std::optional<uint32_t> override;
        int expected;
    };
    // An override of 0 counts as none, so the form's own 260 stays. 401 is sent as the bytes 0, 0,
    // 0x01, 0x91 and replaces the code, while the insert "x" is kept.
    const Case cases[] = {
        {TVX_CP_ERROR_GROUP, std::nullopt, 260},
        {TVX_CP_ERROR_GROUP, 0, 260},
        {TVX_CP_ERROR_GROUP, 401, 401},
        {0x4000, std::nullopt, 260},  // another start item opens the group
    };
    for (const Case& c : cases) {
        std::unique_ptr<TvxReadItems> r(readerOf(group(c.start, errorWith(260, {"x"}), c.override)));
        TvxError received;
        EXPECT_EQ(r->readErrorInformation(received), 1u);
        EXPECT_EQ(received.currentEntry().errorCode, c.expected);
        EXPECT_EQ(tvxerrtest::inserts(received.currentEntry()), std::vector<std::string>{"x"});
    }
    // an override leaves an entry that holds no error as it is
    std::unique_ptr<TvxReadItems> r(readerOf(group(TVX_CP_ERROR_GROUP, TvxError(), 401)));
    TvxError received;
    EXPECT_EQ(r->readErrorInformation(received), 1u);
    EXPECT_EQ(received.currentEntry().errorCode, 1);
}

TEST(ErrorGroup, WithoutAGroupOrItsEndTheErrorObjectStays) {
    Writer w(32, 8);
    w.items.writeUlongItem(TVX_CP_RESULT_CODE, 0);
    Message noEnd = group(TVX_CP_ERROR_GROUP, errorWith(260, {}), std::nullopt);
    // group() writes the end item last, so cutting 5 bytes removes exactly that item and leaves
    // the reference whole.
    noEnd.binary.resize(noEnd.binary.size() - 5);
    for (const Message& m : {w.used(), Message{}}) {
        std::unique_ptr<TvxReadItems> r(readerOf(m));
        TvxError kept = errorWith(444, {"kept"});
        EXPECT_EQ(r->readErrorInformation(kept), 0u);
        EXPECT_EQ(trtest::entryOf(kept), trtest::product(444, {"kept"}));
    }
    std::unique_ptr<TvxReadItems> r(readerOf(noEnd));
    TvxError received;
    EXPECT_EQ(r->readErrorInformation(received), 0u);
}

// The form of a forged group is read only as far as its reference covers:
// here two strings and no entry end, in a buffer of exactly those bytes.
TEST(ErrorGroup, AFormWithoutItsTerminatorsIsRefusedWithoutOverRead) {
    // The octal escape is written with all three digits because "103" follows it: "\0103" would be
    // read as the character \010 and a 3. The text is thus 6 bytes, "4" and "103" with a NUL each,
    // matching the count of 2.
    const Message forged{header(5, TVX_CP_ERROR_GROUP, TVX_ITEM_START) +
                             reference(TVX_CP_ERROR_OBJECT, 0, 2) +
                             header(5, TVX_CP_ERROR_GROUP, TVX_ITEM_END),
                         "4\000103\0"s};
    std::unique_ptr<TvxReadItems> r(readerOf(forged));
    TvxError received = errorWith(444, {});
    EXPECT_EQ(r->readErrorInformation(received), 0u);
    // The 444 set beforehand is gone although the read failed. A message without any group leaves
    // the caller's entry in place; a group with a refused form does not.
    EXPECT_EQ(received.status(), TVX_ERROR_NONE);
}

}  // namespace
