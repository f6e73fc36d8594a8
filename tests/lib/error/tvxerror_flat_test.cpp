// The flat form: sizes, the byte layout, round trips, cut forms and bounded
// imports.
#include <gtest/gtest.h>

#include <string>

#include "tests/lib/error/tvxerror_test_util.h"
#include "tvxerror.h"

using tvxerrtest::inserts;
using tvxerrtest::shape;

namespace {

// The buffer is filled with 0x7F, not zeros, so that a zero byte the export failed to write shows
// up in the comparison. The result is cut to the returned length.
std::string exported(const TvxErrorInfo& rec, size_t size) {
    std::string buffer(size, '\x7F');
    const size_t n = TvxErrorExport(&rec, size, buffer.data());
    buffer.resize(n);
    return buffer;
}

// The six bytes are kind "1", code "1", the empty string that ends the inserts and the empty
// string that ends the form. The literals are split after a zero because "\01" would be read as
// one octal escape, and the length is given because the text contains zeros.
TEST(FlatForm, FreshRecordIsSixBytes) {
    TvxError err;
    EXPECT_EQ(TvxErrorGetExportSize(&err.ivErrorInfo), 6u);
    EXPECT_EQ(exported(err.ivErrorInfo, 64), std::string("1\0"
                                                         "1\0\0\0",
                                                         6));
}

// The form runs from the newest entry to the oldest, while the record holds them oldest first, so
// the import has to turn the order round: 4/103 leads in the bytes but comes back as entries[1].
// The inserts "98" and "3" of error 103 come from setTvxError itself: 0x62 is 98, and 3 is the
// reason.
TEST(FlatForm, ExampleByteForByte) {
    TvxError err;
    TvxErrorSetTvxWarning(12, 0x1B000001, 1, &err.ivErrorInfo);
    err.setTvxError(103, 0x1B000062, 3);
    const std::string form(
        "4\0"
        "103\0"
        "98\0"
        "3\0"
        "\0"
        "257\0"
        "12\0"
        "\0"
        "\0",
        21);
    EXPECT_EQ(TvxErrorGetExportSize(&err.ivErrorInfo), form.size());
    EXPECT_EQ(exported(err.ivErrorInfo, form.size()), form);

    TvxError back;
    EXPECT_EQ(TvxErrorImport(form.data(), &back.ivErrorInfo), 0u);
    EXPECT_EQ(shape(back.ivErrorInfo), (std::vector<std::string>{"257/12", "4/103"}));
    EXPECT_EQ(inserts(back.ivErrorInfo.entries[1]), (std::vector<std::string>{"98", "3"}));
}

// Five entries are the most a record takes. Entry i gets 2 * i inserts from the loop, from none up
// to eight, so that lists of different lengths, one of them without added inserts, follow each
// other.
TEST(FlatForm, FiveEntriesRoundTrip) {
    TvxError err;
    for (int i = 0; i < 5; ++i) {
        err.setTvxError(150 + i, 0x1B000100 + i, 10 + i);
        for (int k = 0; k < i * 2; ++k)
            err.addMsgParameter("e" + std::to_string(i) + "i" + std::to_string(k));
    }
    const size_t size = TvxErrorGetExportSize(&err.ivErrorInfo);
    const std::string form = exported(err.ivErrorInfo, size);
    ASSERT_EQ(form.size(), size);
    // One zero ends the last string, one the insert list of the last entry and one the whole form.
    EXPECT_EQ(form.substr(size - 3), std::string(3, '\0'));
    TvxError back;
    ASSERT_EQ(TvxErrorImport(form.data(), &back.ivErrorInfo), 0u);
    ASSERT_EQ(shape(back.ivErrorInfo), shape(err.ivErrorInfo));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(inserts(back.ivErrorInfo.entries[i]), inserts(err.ivErrorInfo.entries[i])) << i;
        // The function id and the reason are not fields of the form, so an imported entry has 0
        // for both.
        EXPECT_EQ(back.ivErrorInfo.entries[i].functionId, 0u);
        EXPECT_EQ(back.ivErrorInfo.entries[i].reason, 0u);
    }
}

// When space runs out, the insert being written is shortened and the older entries are dropped. Of
// 100 bytes the head "4", "104" takes 6 and the closing zeros 3, which leaves 91 of the 1000
// characters.
TEST(FlatForm, CutFormKeepsTheNewestEntryAndEndsInThreeZeros) {
    TvxError err;
    err.setTvxError(150, 0x1B000001, 1);
    err.addMsgParameter("older");
    err.setTvxError(104, 0x1B000001, 2);
    err.addMsgParameter(std::string(1000, 'x'));
    const std::string form = exported(err.ivErrorInfo, 100);
    ASSERT_EQ(form.size(), 100u);
    EXPECT_EQ(form.substr(97), std::string(3, '\0'));
    EXPECT_EQ(form.substr(0, 6), std::string("4\0"
                                             "104\0",
                                             6));
    EXPECT_EQ(form.substr(6, 91), std::string(91, 'x'));

    // A shortened form is still complete, so the import accepts it and cannot tell that anything
    // was left out.
    TvxError back;
    ASSERT_EQ(TvxErrorImport(form.data(), &back.ivErrorInfo), 0u);
    EXPECT_EQ(shape(back.ivErrorInfo), std::vector<std::string>{"4/104"});
    EXPECT_EQ(inserts(back.ivErrorInfo.entries[0]), std::vector<std::string>{std::string(91, 'x')});
}

TEST(FlatForm, EntryWhoseHeadDoesNotFitIsLeftOut) {
    TvxError err;
    err.setTvxError(150, 0x1B000001, 1);
    err.setTvxError(104, 0x1B000001, 2);
    // "4" "104" "" take 7 bytes; the older entry's head cannot follow in 10.
    const std::string form = exported(err.ivErrorInfo, 10);
    // The 7 bytes of the newest entry and the zero that ends the form make 8, so the returned
    // length can be less than the buffer even when entries were dropped.
    EXPECT_EQ(form, std::string("4\0"
                                "104\0"
                                "\0"
                                "\0",
                                8));
    // Two bytes cannot hold even one head; nothing is written, which is why a null buffer will do
    // here.
    EXPECT_EQ(TvxErrorExport(&err.ivErrorInfo, 2, nullptr), 0u);
}

// Each entry takes 2 + 4 + 2 + 1 = 9 bytes. The sixth makes the import give up the whole form: the
// first five are not kept, and the record goes back to its fresh state 1/1. The code 1 sets this
// apart from 2, the answer to a cut or damaged form.
TEST(FlatForm, SixEntriesAreRefused) {
    std::string form;
    for (int i = 0; i < 6; ++i)
        form += std::string(
            "4\0"
            "150\0"
            "a\0"
            "\0",
            9);
    form += '\0';
    TvxError back;
    EXPECT_EQ(TvxErrorImport(form.data(), &back.ivErrorInfo), 1u);
    EXPECT_EQ(shape(back.ivErrorInfo), std::vector<std::string>{"1/1"});
    EXPECT_EQ(TvxErrorImportBuffer(form.data(), form.size(), &back.ivErrorInfo), 1u);
}

// An entry with both kind and code empty is accepted as TVX_ERROR_NONE, unlike a kind that lacks
// its code, which is refused as damaged.
TEST(FlatForm, ThreeZerosAreOneEmptyEntry) {
    TvxError back;
    EXPECT_EQ(TvxErrorImport(std::string(3, '\0').data(), &back.ivErrorInfo), 0u);
    EXPECT_EQ(back.ivErrorInfo.current, 0);
    EXPECT_EQ(back.ivErrorInfo.entries[0].kind, TVX_ERROR_NONE);
}

// A form whose end is not within the bytes is refused with 2 and leaves
// the record initialised; a whole form is read up to its end, whatever
// follows it.
TEST(FlatForm, BufferImportRefusesACutForm) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t rc;
        std::vector<std::string> shape;
    };
    // 2 + 4 + 4 + 1 + 1 bytes; the row that takes 11 of them loses just the zero that ends the
    // form, and that alone must be enough for a refusal.
    const std::string whole(
        "4\0"
        "150\0"
        "abc\0"
        "\0"
        "\0",
        12);
    // In the row with the second entry cut the first one is complete, yet it must not be left in
    // the record: an import takes everything or nothing.
    const std::vector<Case> cases = {
        {"no terminator at all",
         std::string("4\0"
                     "150\0"
                     "abc",
                     9),
         2,
         {"1/1"}},
        {"cut inside the error code",
         std::string("4\0"
                     "15",
                     4),
         2,
         {"1/1"}},
        {"cut after the kind", std::string("257", 3), 2, {"1/1"}},
        {"empty", std::string(), 2, {"1/1"}},
        {"second entry cut",
         std::string("4\0"
                     "150\0"
                     "\0"
                     "257\0"
                     "1",
                     12),
         2,
         {"1/1"}},
        {"the form's end missing", whole.substr(0, 11), 2, {"1/1"}},
        {"one zero byte", std::string(1, '\0'), 2, {"1/1"}},
        {"a whole form", whole, 0, {"4/150"}},
        {"a whole form and more", whole + "257\0", 0, {"4/150"}},
    };
    for (const auto& c : cases) {
        // The bytes sit at the very end of a heap block, so that a read past
        // them is caught by the address sanitizer.
        auto* block = new char[c.bytes.size()];
        std::copy(c.bytes.begin(), c.bytes.end(), block);
        TvxError back;
        // The record starts with an error of its own, so 1/1 after a refusal shows that the import
        // cleared it and did not merely leave it alone.
        back.setTvxError(104, 0x1B000001, 3);
        EXPECT_EQ(TvxErrorImportBuffer(block, c.bytes.size(), &back.ivErrorInfo), c.rc) << c.name;
        delete[] block;
        EXPECT_EQ(shape(back.ivErrorInfo), c.shape) << c.name;
    }
    TvxError back;
    // A null buffer is answered like a cut form, even with a length that is not zero.
    EXPECT_EQ(TvxErrorImportBuffer(nullptr, 8, &back.ivErrorInfo), 2u);
}

// An entry without both numbers is a damaged form, refused by either
// reader.
TEST(FlatForm, DamagedFormsAreRefused) {
    // These forms all have their closing zeros, so it is the content that is refused and not a
    // missing end. 4294967296 is 2 to the power of 32, one more than 32 bits can hold.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"an entry without its code", std::string("4\0\0\0", 4)},
        {"a kind that is no number", std::string("x\0"
                                                 "150\0\0\0",
                                                 8)},
        {"a code with a letter", std::string("4\0"
                                             "15a\0\0\0",
                                             8)},
        {"a code beyond 32 bits", std::string("4\0"
                                              "4294967296\0\0\0",
                                              15)},
        {"a sign alone", std::string("-\0"
                                     "150\0\0\0",
                                     8)},
        {"a second entry without its code", std::string("4\0"
                                                        "150\0\0"
                                                        "257\0\0\0",
                                                        13)},
    };
    // Both readers must agree. TvxErrorImport gets no length and depends on the closing zeros,
    // while TvxErrorImportBuffer stops at the size it is given.
    for (const auto& [name, form] : cases) {
        TvxError back;
        EXPECT_EQ(TvxErrorImport(form.data(), &back.ivErrorInfo), 2u) << name;
        EXPECT_EQ(shape(back.ivErrorInfo), std::vector<std::string>{"1/1"}) << name;
        EXPECT_EQ(TvxErrorImportBuffer(form.data(), form.size(), &back.ivErrorInfo), 2u) << name;
    }
    // signed decimals of 32 bits are numbers
    TvxError back;
    // 2147483647 is the largest signed 32-bit value. The kind is only checked for being a number,
    // so -5 passes although no entry set in these tests has it. The temporary string lives until
    // the call has returned.
    EXPECT_EQ(TvxErrorImport(std::string("-5\0"
                                         "2147483647\0\0\0",
                                         16)
                                 .data(),
                             &back.ivErrorInfo),
              0u);
    EXPECT_EQ(shape(back.ivErrorInfo), std::vector<std::string>{"-5/2147483647"});
}

}  // namespace
