// Dictionary files: a small dictionary written with the record writers
// against golden bytes and read back, paths over one and two directories,
// the existence test, the version rule, and corrupted files that must stop
// every reader with 541 instead of a read past a buffer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cnet_fixture.h"
#include "tests/support/read_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Kind, then number: the golden records hold this as the bytes 3, 1 and kPlain as 0xff, 0.
constexpr HvkCNETRelation kSynonym{3, 1};
constexpr HvkCNETRelation kPlain{255, 0};

// Two synonyms "ab" and "cde" in one group.
std::vector<TestWord> synonymWords() {
    // Word numbers are positions in this list: "ab" is word 0 and names word 1 as related, "cde"
    // is word 1 and names word 0, both with strength 80.
    return {{"ab", {0}, {{1, kSynonym, 80, 0}}}, {"cde", {0}, {{0, kSynonym, 80, 0}}}};
}
std::vector<TestGroup> synonymGroups() {
    return {{kSynonym, {{0, 100, 0, kPlain}, {1, 100, 0, kPlain}}, {}}};
}

using tvxtest::readFileBytes;
void writeFile(const std::string& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
// Overwrites four bytes in place, most significant first; b must already reach at + 4.
void put32(Bytes& b, size_t at, uint32_t v) { cnet_Put32(b.data() + at, v); }

class DictFiles : public CnetScratch {
protected:
    void writeSynonyms() {
        ASSERT_EQ(0, writeDictionary(dir, "thes", synonymWords(), synonymGroups()).retcode);
    }
    // Reads the header, every word and every group; the first failure's status.
    HvkCNETStatus readAll() {
        // Keeps its own status and leaves st alone. Each step runs only while s is free of errors,
        // so the first failure ends the walk; after a failed open the zeroed header makes both
        // loops empty.
        HvkCNETStatus s;
        cnet_ClearStatus(&s);
        auto d = std::make_unique<HvkCNETDictionary>();
        cnet_SetupDictionary(d.get(), "thes", dir.c_str(), 0);
        cnet_OpenDictionary(d.get(), "rb", &s);
        HvkCNETHeader h{};
        if (!cnet_HasError(&s)) cnet_ReadHeader(d.get(), &h, &s);
        for (int32_t n = 0; !cnet_HasError(&s) && n < h.wordCount; ++n) {
            int32_t gc = 0, rc = 0, tl = 0;
            const int32_t* groups = nullptr;
            const HvkCNETRelated* related = nullptr;
            uint8_t term[CNET_TERM_MAX];
            cnet_ReadWord(d.get(), n, &gc, &groups, &rc, &related, term, &tl, &s);
        }
        for (int32_t g = 0; !cnet_HasError(&s) && g < h.groupCount; ++g) {
            HvkCNETGroupRecord rec{};
            const HvkCNETMember* entries = nullptr;
            cnet_ReadGroup(d.get(), g, &rec, &entries, &s);
        }
        cnet_CloseDictionary(d.get(), nullptr);
        return s;
    }
};

TEST_F(DictFiles, WrittenBytesMatchTheFormat) {
    writeSynonyms();
    // The header: magic, version 256, 2 words, 1 group and no skipped words; further on, the
    // largest plain member count 2 at offset 32 and the code page 5 as a single byte at offset 40.
    Bytes wdf = {'C', 'N', 'E', 'T', 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                 0,   0,   0,   0,   0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 5};
    // resize fills with zeros up to 80, where the first word record starts.
    wdf.resize(80);
    // One 20-byte record per word, starting with the offset in wdv, the term length, the related
    // count and the group count. "cde" has offset 0x10 because the variable part of "ab" takes 16
    // bytes.
    const Bytes words = {0, 0, 0, 0,    0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0,
                         0, 0, 0, 0x10, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    wdf.insert(wdf.end(), words.begin(), words.end());
    // The term padded with zeros to a multiple of 4, then 4 bytes per group number, then 8 per
    // related entry: word, kind, number, strength and a zero. For "ab" that is 4 + 4 + 8 = 16.
    const Bytes wdv = {'a', 'b', 0,   0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 1, 0x50, 0,
                       'c', 'd', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0x50, 0};
    // Begins with the offset in grv, the length 0x10 and the plain member count 2; the relation 3,
    // 1 sits at offset 16.
    const Bytes grf = {0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 2, 0, 0, 0, 0, 3, 1, 0, 0};
    // Eight bytes per member: the word number, strength 0x64 = 100, a zero, then the relation
    // 0xff, 0.
    const Bytes grv = {0, 0, 0, 0, 0x64, 0, 0xff, 0, 0, 0, 0, 1, 0x64, 0, 0xff, 0};
    EXPECT_EQ(wdf, readFileBytes(path("thes.wdf")));
    EXPECT_EQ(wdv, readFileBytes(path("thes.wdv")));
    EXPECT_EQ(grf, readFileBytes(path("thes.grf")));
    EXPECT_EQ(grv, readFileBytes(path("thes.grv")));
}

TEST_F(DictFiles, RecordsReadBack) {
    writeSynonyms();
    auto d = std::make_unique<HvkCNETDictionary>();
    ASSERT_TRUE(cnet_SetupDictionary(d.get(), "thes", dir.c_str(), 0));
    cnet_OpenDictionary(d.get(), "rb", &st);
    HvkCNETHeader h{};
    cnet_ReadHeader(d.get(), &h, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(0, memcmp("CNET", h.magic, 4));
    EXPECT_EQ(256u, h.version);
    EXPECT_EQ(2, h.wordCount);
    EXPECT_EQ(1, h.groupCount);
    EXPECT_EQ(2, h.maxPlainMembers);
    EXPECT_EQ(5, h.codePage);

    int32_t gc = 0, rc = 0, tl = 0;
    const int32_t* groups = nullptr;
    const HvkCNETRelated* related = nullptr;
    uint8_t term[CNET_TERM_MAX];
    // Reads word 1 without reading word 0 before it: a number from 0 up selects the record
    // directly.
    ASSERT_EQ(0, cnet_ReadWord(d.get(), 1, &gc, &groups, &rc, &related, term, &tl, &st));
    EXPECT_EQ("cde", std::string(reinterpret_cast<char*>(term), static_cast<size_t>(tl)));
    ASSERT_EQ(1, gc);
    EXPECT_EQ(0, groups[0]);
    ASSERT_EQ(1, rc);
    EXPECT_EQ(0, related[0].word);
    EXPECT_EQ(3, related[0].rel.kind);
    EXPECT_EQ(1, related[0].rel.number);
    EXPECT_EQ(80, related[0].strength);

    HvkCNETGroupRecord rec{};
    const HvkCNETMember* entries = nullptr;
    ASSERT_EQ(0, cnet_ReadGroup(d.get(), 0, &rec, &entries, &st));
    EXPECT_EQ(2, rec.plainCount);
    EXPECT_EQ(16, rec.length);
    EXPECT_EQ(3, rec.rel.kind);
    EXPECT_EQ(1, entries[1].word);
    EXPECT_EQ(100, entries[1].strength);
    EXPECT_EQ(255, entries[1].rel.kind);
    cnet_CloseDictionary(d.get(), &st);
    EXPECT_EQ(0, st.retcode);
}

TEST_F(DictFiles, SequentialReadsDoNotSeek) {
    writeSynonyms();
    auto d = std::make_unique<HvkCNETDictionary>();
    cnet_SetupDictionary(d.get(), "thes", dir.c_str(), 0);
    cnet_OpenDictionary(d.get(), "rb", &st);
    HvkCNETHeader h{};
    cnet_ReadHeader(d.get(), &h, &st);
    uint8_t term[CNET_TERM_MAX];
    int32_t tl = 0;
    ASSERT_EQ(0, cnet_ReadWord(d.get(), 0, nullptr, nullptr, nullptr, nullptr, term, &tl, &st));
    // Opening and the first read may seek, so these counts are the baseline; only growth after
    // this point matters.
    const uint32_t wdfSeeks = d->slot[CNET_WDF].seeks, wdvSeeks = d->slot[CNET_WDV].seeks;
    // -1 asks for the record after the one read last, here word 1.
    ASSERT_EQ(0, cnet_ReadWord(d.get(), -1, nullptr, nullptr, nullptr, nullptr, term, &tl, &st));
    EXPECT_EQ("cde", std::string(reinterpret_cast<char*>(term), static_cast<size_t>(tl)));
    EXPECT_EQ(wdfSeeks, d->slot[CNET_WDF].seeks);
    EXPECT_EQ(wdvSeeks, d->slot[CNET_WDV].seeks);
    // Past the last word is not a word.
    EXPECT_EQ(-1, cnet_ReadWord(d.get(), -1, nullptr, nullptr, nullptr, nullptr, term, &tl, &st));
    EXPECT_EQ(541, st.retcode);
    cnet_CloseDictionary(d.get(), nullptr);
}

TEST_F(DictFiles, VariablePartLengthAndRewrite) {
    // A 5-byte term, 2 groups and 3 related entries: 8 + 8 + 24 bytes.
    std::vector<TestWord> words = {
        {"abcde", {0, 1}, {{0, kSynonym, 1, 0}, {0, kSynonym, 2, 0}, {0, kSynonym, 3, 0}}}};
    std::vector<TestGroup> groups = {{kSynonym, {{0, 1, 0, kPlain}}, {}},
                                     {kSynonym, {{0, 1, 0, kPlain}}, {}}};
    ASSERT_EQ(0, writeDictionary(dir, "thes", words, groups).retcode);
    // The 5-byte term is padded to 8; group numbers take 4 bytes each and related entries 8.
    EXPECT_EQ(40u, std::filesystem::file_size(path("thes.wdv")));

    // Rewriting word 0 with a shorter variable part stays in place; a longer
    // one is appended.
    auto d = std::make_unique<HvkCNETDictionary>();
    cnet_SetupDictionary(d.get(), "thes", dir.c_str(), 0);
    cnet_OpenDictionary(d.get(), "rb+", &st);
    const int32_t g[] = {1, 0};
    // One group and a 2-byte term need 4 + 4 = 8 bytes, which fit in the 40 at offset 0.
    cnet_WriteWord(d.get(), 0, 1, g, 0, nullptr, reinterpret_cast<const uint8_t*>("xy"), 2, &st);
    const HvkCNETRelated r[] = {
        {0, kSynonym, 9, 0}, {0, kSynonym, 9, 0}, {0, kSynonym, 9, 0}, {0, kSynonym, 9, 0}};
    // 8 + 8 + 32 = 48 bytes don't fit in the old place, so they go to the end at offset 40.
    cnet_WriteWord(d.get(), 0, 2, g, 4, r, reinterpret_cast<const uint8_t*>("abcdefgh"), 8, &st);
    cnet_CloseDictionary(d.get(), &st);
    ASSERT_EQ(0, st.retcode);
    const Bytes wdf = readFileBytes(path("thes.wdf"));
    const Bytes wdv = readFileBytes(path("thes.wdv"));
    EXPECT_EQ(40u + 8 + 8 + 32, wdv.size());
    // Byte 80 starts the first word record with its offset in wdv, which must now point to the
    // appended part.
    EXPECT_EQ(40u, cnet_Get32(wdf.data() + 80));
    // The old place still shows the first rewrite, its term padded with zeros, because the second
    // one left it alone.
    EXPECT_EQ(0, memcmp("xy\0\0", wdv.data(), 4));
}

TEST_F(DictFiles, WritesStopBeforeTheOffsetLimit) {
    auto d = std::make_unique<HvkCNETDictionary>();
    cnet_SetupDictionary(d.get(), "thes", dir.c_str(), 0);
    cnet_OpenDictionary(d.get(), "wb", &st);
    ASSERT_EQ(0, st.retcode);
    const uint8_t four[4] = {1, 2, 3, 4};
    // 0x7ffffffd + 4 = 0x80000001 is past the largest signed 32-bit offset, so the write is
    // refused; the write after it shows that the slot still works.
    EXPECT_EQ(512, cnet_FileWrite(&d->slot[CNET_WDV], INT64_C(0x7ffffffd), four, 4));
    EXPECT_EQ(0, cnet_FileWrite(&d->slot[CNET_WDV], 0, four, 4));
    // The variable part of a word that would pass the limit.
    CnetFileSlot& wdv = d->slot[CNET_WDV];
    // Faking the position and the end brings the slot near the limit without a 2 GB file. The
    // 18-byte term takes 20 bytes when padded, and 0x7ffffff0 + 20 = 0x80000004.
    wdv.pos = wdv.end = INT64_C(0x7ffffff0);
    cnet_WriteWord(d.get(), 0, 0, nullptr, 0, nullptr, reinterpret_cast<const uint8_t*>("a long enough term"),
                   18, &st);
    EXPECT_EQ(512, st.retcode);
    EXPECT_EQ(373, st.errcode);
    cnet_CloseDictionary(d.get(), nullptr);
    EXPECT_EQ(4u, std::filesystem::file_size(path("thes.wdv")));
}

TEST_F(DictFiles, PathsOverOneOrTwoDirectories) {
    auto d = std::make_unique<HvkCNETDictionary>();
    ASSERT_TRUE(cnet_SetupDictionary(d.get(), "thes", "/", 0));
    EXPECT_STREQ("/thes.wdf", d->slot[CNET_WDF].path);
    // The last argument 1 puts that digit into the extension: .g1v in place of .grv.
    ASSERT_TRUE(cnet_SetupDictionary(d.get(), "thes", dir.c_str(), 1));
    EXPECT_EQ(path("thes.g1v"), d->slot[CNET_GRV].path);

    std::filesystem::create_directory(path("a"));
    std::filesystem::create_directory(path("b"));
    writeFile(path("b/thes.wdv"), {1});
    const std::string both = path("a") + "\t" + path("b");
    // A tab separates the two directories. A file found in the second is used there, here only
    // thes.wdv; files that are in neither get the first directory's path.
    ASSERT_TRUE(cnet_SetupDictionary(d.get(), "thes", both.c_str(), 0));
    EXPECT_EQ(path("a/thes.wdf"), d->slot[CNET_WDF].path);
    EXPECT_EQ(path("b/thes.wdv"), d->slot[CNET_WDV].path);
    EXPECT_EQ(path("a/thes.grf"), d->slot[CNET_GRF].path);
    EXPECT_EQ(path("a/thes.grv"), d->slot[CNET_GRV].path);
    EXPECT_STREQ(both.c_str(), d->dirArg);
}

TEST_F(DictFiles, ExistenceAndCodePage) {
    // No file at all is a plain no, without an error; a partial set, tested below, also returns 0
    // but sets 541 and names the absent file.
    EXPECT_EQ(0, cnet_DictionaryExists("thes", dir.c_str(), nullptr, &st));
    EXPECT_EQ(0, st.retcode);
    writeSynonyms();
    HvkCNETCodePageBlock cp;
    // The filler shows that the call itself clears the reserved bytes; memory that happened to be
    // zero would hide a gap.
    memset(&cp, 0xee, sizeof cp);
    EXPECT_EQ(1, cnet_DictionaryExists("thes", dir.c_str(), &cp, &st));
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(5, cp.codePage);
    EXPECT_EQ(nullptr, cnet_FirstNonZero(cp.rsv, sizeof cp.rsv));

    std::filesystem::remove(path("thes.grv"));
    EXPECT_EQ(0, cnet_DictionaryExists("thes", dir.c_str(), nullptr, &st));
    EXPECT_EQ(541, st.retcode);
    EXPECT_EQ(4304, st.errcode);
    EXPECT_EQ(path("thes.grv"), st.errfname1);
}

TEST_F(DictFiles, VersionBytes) {
    writeSynonyms();
    Bytes wdf = readFileBytes(path("thes.wdf"));
    put32(wdf, 4, 0);
    writeFile(path("thes.wdf"), wdf);
    EXPECT_EQ(0, readAll().retcode);
    // 65536, stored as the bytes 0, 1, 0, 0, gets its own code 542, apart from the 541 for corrupt
    // files. Version 0 above is accepted like the 256 the writer stores.
    put32(wdf, 4, 0x00010000);
    writeFile(path("thes.wdf"), wdf);
    const HvkCNETStatus s = readAll();
    EXPECT_EQ(542, s.retcode);
    EXPECT_EQ(4314, s.errcode);
}

TEST_F(DictFiles, CorruptFilesStopTheReaders) {
    writeSynonyms();
    const Bytes files[4] = {readFileBytes(path("thes.wdf")), readFileBytes(path("thes.wdv")),
                            readFileBytes(path("thes.grf")), readFileBytes(path("thes.grv"))};
    const char* names[4] = {"thes.wdf", "thes.wdv", "thes.grf", "thes.grv"};
    // Each row damages one place, at offsets from the layouts above: header fields lie below 80,
    // word 0 starts at 80 and word 1 at 100. Three words, for example, would need 80 + 3 * 20 =
    // 140 bytes where wdf has 120. The huge related count times 8 bytes gives 2^31, which no
    // longer fits a signed 32-bit length.
    const struct {
        const char* what;
        int slot;
        size_t at;  // a 32-bit field to set, or the size to truncate to
        uint32_t value;
        bool truncate;
        int32_t errcode;
    } cases[] = {
        {"bad magic", CNET_WDF, 0, 0x584e4554, false, 4313},
        {"word count past the file", CNET_WDF, 8, 3, false, 4305},
        {"negative word count", CNET_WDF, 8, 0xffffffff, false, 4305},
        {"skipped words over the count", CNET_WDF, 16, 3, false, 4305},
        {"group count past the file", CNET_WDF, 12, 2, false, 4305},
        {"code page 0", CNET_WDF, 40, 0, false, 4305},
        {"term length 0", CNET_WDF, 84, 0, false, 4305},
        {"term length 193", CNET_WDF, 84, 193, false, 4305},
        {"groups over the maximum", CNET_WDF, 92, 2, false, 4305},
        {"related over the maximum", CNET_WDF, 88, 2, false, 4305},
        {"huge related count", CNET_WDF, 88, 0x10000000, false, 4305},
        {"variable part past the end", CNET_WDF, 100, 0x100, false, 4305},
        {"group number out of range", CNET_WDV, 4, 1, false, 4305},
        {"related word out of range", CNET_WDV, 8, 7, false, 4305},
        {"group entries past the end", CNET_GRF, 0, 0x20, false, 4305},
        {"group length not its members", CNET_GRF, 4, 0x18, false, 4305},
        {"members over the maximum", CNET_GRF, 8, 3, false, 4305},
        {"member word out of range", CNET_GRV, 8, 2, false, 4305},
        {"header cut short", CNET_WDF, 50, 0, true, 4305},
        {"word records cut short", CNET_WDF, 90, 0, true, 4305},
        {"variable part cut short", CNET_WDV, 10, 0, true, 4305},
        {"group entries cut short", CNET_GRV, 12, 0, true, 4305},
    };
    for (const auto& c : cases) {
        // All four files are restored first, so damage from one case can't reach the next.
        for (int s = 0; s < 4; ++s) writeFile(path(names[s]), files[s]);
        Bytes b = files[c.slot];
        if (c.truncate) {
            b.resize(c.at);
        } else if (c.at == 40) {
            // The code page is a single byte, so writing 32 bits here would also set the three
            // bytes after it.
            b[40] = static_cast<uint8_t>(c.value);
        } else {
            put32(b, c.at, c.value);
        }
        writeFile(path(names[c.slot]), b);
        const HvkCNETStatus s = readAll();
        EXPECT_EQ(541, s.retcode) << c.what;
        EXPECT_EQ(c.errcode, s.errcode) << c.what;
        EXPECT_NE('\0', s.errfname1[0]) << c.what;
    }
}

TEST_F(DictFiles, RenameReplacesAndRemoveClears) {
    ASSERT_EQ(0, writeDictionary(dir, "thes", synonymWords(), synonymGroups(), 5, 1).retcode);
    // A stale target for one of the four files: this one must be replaced, while the other three
    // don't exist yet.
    writeFile(path("thes.wdf"), {9, 9});
    auto from = std::make_unique<HvkCNETDictionary>();
    auto to = std::make_unique<HvkCNETDictionary>();
    cnet_SetupDictionary(from.get(), "thes", dir.c_str(), 1);
    cnet_SetupDictionary(to.get(), "thes", dir.c_str(), 0);
    const Bytes newWdf = readFileBytes(path("thes.w1f"));
    cnet_RenameDictionaryFiles(from.get(), to.get(), &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(newWdf, readFileBytes(path("thes.wdf")));
    EXPECT_FALSE(exists("thes.w1f"));
    // Reads through all four files, so it fails if one wasn't moved.
    EXPECT_EQ(0, readAll().retcode);

    // The sources are gone now, so the same call must fail and name both paths.
    cnet_RenameDictionaryFiles(from.get(), to.get(), &st);
    EXPECT_EQ(516, st.retcode);
    EXPECT_EQ(4360, st.errcode);
    EXPECT_EQ(path("thes.w1f"), st.errfname1);
    EXPECT_EQ(path("thes.wdf"), st.errfname2);

    // The status still holds the 516, and the check after the removal must see that call's outcome
    // alone.
    cnet_ClearStatus(&st);
    // With one file already absent, removing the set must still succeed and clear the other three.
    std::filesystem::remove(path("thes.grf"));
    cnet_RemoveDictionaryFiles(to.get(), &st);
    EXPECT_EQ(0, st.retcode);
    for (const char* f : {"thes.wdf", "thes.wdv", "thes.grv"}) EXPECT_FALSE(exists(f)) << f;
}

TEST_F(DictFiles, OpenFailureNamesTheFile) {
    auto d = std::make_unique<HvkCNETDictionary>();
    // None of the four files exists here; wdf is the one reported.
    cnet_SetupDictionary(d.get(), "thes", path("missing").c_str(), 0);
    cnet_OpenDictionary(d.get(), "rb", &st);
    EXPECT_EQ(510, st.retcode);
    EXPECT_EQ(4357, st.errcode);
    EXPECT_EQ(path("missing/thes.wdf"), st.errfname1);
    cnet_CloseDictionary(d.get(), nullptr);
}

}  // namespace
