// Definition files: the grammar as a table of files with the blocks, the
// error or the warnings each gives; the line rules (comments, blanks, line
// ends, long lines); EBCDIC syntax; the writer's lines.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cnet_deffile.h"
#include "cnet_fixture.h"
#include "cnet_termsearch.h"

namespace {

constexpr uint8_t kCp = 5;

// A block as "<kind>,<number>|term:strength:kind,number|...".
struct Result {
    // For example "0,0|A:100|B:100:3,1" is a block with no relation of its own, the plain member A
    // and the member B tied to it by relation 3,1. A plain member has no third part.
    std::vector<std::string> blocks;
    int32_t retcode = 0;
    int32_t errcode = 0;
    uint32_t line = 0;
    std::string warnings;
};

// Display forms are upper case in code page 5.
std::vector<std::string> upper(std::vector<std::string> v) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 can be as char.
    for (std::string& s : v)
        for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return v;
}

std::string rel(HvkCNETRelation r) { return std::to_string(r.kind) + "," + std::to_string(r.number); }

class DefFiles : public CnetScratch {
protected:
    // Writes the text to def.txt, reads blocks until an error or the end, and returns what was
    // gathered up to then. Each call replaces the file and leaves the status clear, so a test may
    // call it several times.
    Result read(const std::string& text, uint16_t flags = 6, uint8_t cp = kCp) {
        {
            // The inner scope closes the file, so its contents are written out before the reader
            // opens it.
            std::ofstream out(path("def.txt"), std::ios::binary | std::ios::trunc);
            out << text;
        }
        Result res;
        HvkCNETFileSpec spec{};
        spec.kind = 2;
        const std::string p = path("def.txt");
        // The spec only points into p, so p has to outlive the reading.
        spec.path = p.c_str();
        HvkCNETDefReader r;
        cnet_OpenDefinitionFile(&r, &spec, cp, "rb", &st);
        testing::internal::CaptureStderr();
        while (!cnet_HasError(&st)) {
            cnet_ReadBlock(&r, flags, &st);
            // No error and no plain member means the end of the file. The two can't be confused
            // with a block lacking plain members, since the reader drops such a block with a
            // warning and goes on.
            if (cnet_HasError(&st) || r.plainCount == 0) break;
            std::string b = rel(r.rel);
            EXPECT_EQ(r.memberCount, r.plainCount + r.relationCount);
            for (int32_t i = 0; i < r.memberCount; ++i) {
                const CnetMember& m = r.members[i];
                // Plain members stand first and relation members after them; plainCount is the
                // border between the two.
                EXPECT_EQ(i < r.plainCount, m.rel.kind == CNET_KIND_PLAIN);
                b += "|" + displayTerm(cp, cnet_MemberTerm(&r, m), m.length) + ":" +
                     std::to_string(m.strength);
                if (m.rel.kind != CNET_KIND_PLAIN) b += ":" + rel(m.rel);
            }
            res.blocks.push_back(b);
        }
        // Both ways out of the loop lead here: the capture has to be ended before the next call
        // starts another.
        res.warnings = testing::internal::GetCapturedStderr();
        cnet_CloseDefinitionFile(&r, &st);
        // Copied before the status is cleared below.
        res.retcode = st.retcode;
        res.errcode = st.errcode;
        res.line = st.errline;
        if (st.retcode == 567) {
            EXPECT_EQ(p, st.errfname1);
        }
        // An error left in the shared status would keep the loop of the next call from starting.
        cnet_ClearStatus(&st);
        return res;
    }
    std::string warning(const std::string& text) { return path("def.txt") + ": " + text + "\n"; }
};

// A user number n is stored as n + 127: RELATED(3) gives 130 and LOWER_THAN(128) gives 255, so 1
// to 128 fill the upper half of a byte. Without a number, SYNONYM, SYNONYM_OF and HIGHER_THAN give
// 1. HIGHER_THAN is kind 1, LOWER_THAN kind 2, and the symmetric keywords share kind 3, so
// SYNONYM_OF(2) and RELATED_TO(2) both read as 3,129.
TEST_F(DefFiles, Grammar) {
    const std::string term65(65, 'q'), term64(64, 'q');
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> blocks;
        // As the rows show: 2 a bad or missing head, 3 an unknown keyword, 4 and 5 a missing
        // opening or closing parenthesis, 6 a user number out of range, 7 no term, 8 a term over
        // 64 bytes, 9 a malformed strength, 10 a strength out of range.
        int32_t errcode;  // 567's reason, 0 none
        // Counted over the physical lines, comments and blank ones included: the CR LF row has its
        // bad relation line at 10 although just six lines before it matter less than the count.
        uint32_t line;
    } cases[] = {
        {"synonym block", ":WORDS:SYNONYM\nx\ny\n", {"3,1|x:100|y:100"}, 0, 0},
        {"indented head, relation line", "  :WORDS\n a\n  .SYNONYM_OF b\n", {"0,0|a:100|b:100:3,1"}, 0, 0},
        {"related block with user number", ":WORDS:RELATED(3)\nb\na\n", {"3,130|a:100|b:100"}, 0, 0},
        {"members sorted, relation members last",
         ":WORDS\n.HIGHER_THAN c\nb\n.LOWER_THAN(128) a\nz\n",
         {"0,0|b:100|z:100|a:100:2,255|c:100:1,1"},
         0,
         0},
        {"user numbers of symmetric keywords",
         ":WORDS\nx\n.SYNONYM_OF(2) y\n.RELATED_TO(2) z\n",
         {"0,0|x:100|y:100:3,129|z:100:3,129"},
         0,
         0},
        {"head in lower case", ":words\na\nb\n", {}, 2, 1},
        {"head of five letters", ":WORD\na\nb\n", {}, 2, 1},
        {"member before any head", "* c\na\n:WORDS\n", {}, 2, 2},
        {"synonym keyword with a number", ":WORDS:SYNONYM(3)\na\nb\n", {}, 3, 1},
        {"unknown block keyword", ":WORDS:SAME\na\nb\n", {}, 3, 1},
        {"unknown relation keyword", ":WORDS\na\n.SAME b\n", {}, 3, 3},
        {"user number 0", ":WORDS\na\n.LOWER_THAN(0) b\n", {}, 6, 3},
        {"user number 129", ":WORDS\na\n.HIGHER_THAN(129) b\n", {}, 6, 3},
        {"no opening parenthesis", ":WORDS\na\n.LOWER_THAN3) b\n", {}, 4, 3},
        {"no closing parenthesis", ":WORDS\na\n.LOWER_THAN(3 b\n", {}, 5, 3},
        {"number after a blank is the term",
         ":WORDS\na\n.LOWER_THAN 3) b\n",
         {"0,0|a:100|3) b:100:2,1"},
         0,
         0},
        {"strength 80", ":WORDS\na\n.SYNONYM_OF b :80\n", {"0,0|a:100|b:80:3,1"}, 0, 0},
        {"strength with sign and blank", ":WORDS:SYNONYM\na : +7\nb\n", {"3,1|a:7|b:100"}, 0, 0},
        {"mark inside the term", ":WORDS:SYNONYM\nb:80\nc\n", {"3,1|b:80:100|c:100"}, 0, 0},
        {"bare strength mark", ":WORDS:SYNONYM\nb :\nc\n", {}, 9, 2},
        {"strength not a number", ":WORDS:SYNONYM\nb :8x\nc\n", {}, 9, 2},
        {"strength 101", ":WORDS:SYNONYM\nb :101\nc\n", {}, 10, 2},
        {"strength 0", ":WORDS:SYNONYM\nb :0\nc\n", {}, 10, 2},
        {"only a strength is a block head", ":WORDS:SYNONYM\nb\nc\n:50\n", {"3,1|b:100|c:100"}, 2, 4},
        {"relation line of only a strength", ":WORDS\na\n.SYNONYM_OF :50\n", {}, 7, 3},
        {"term of 65 bytes", ":WORDS:SYNONYM\n" + term65 + "\nc\n", {}, 8, 2},
        {"term of 64 bytes", ":WORDS:SYNONYM\n" + term64 + "\nc\n", {"3,1|c:100|" + term64 + ":100"}, 0, 0},
        {"comments, blank lines, CR LF",
         "* comment\r\n\r\n#:WORDS\r\n:WORDS:SYNONYM\r\n  \t\r\nx\r\n* y\r\nz\r\n:WORDS\r\n.FOO q\r\n",
         {"3,1|x:100|z:100"},
         3,
         10},
        {"CR alone ends a line", ":WORDS:SYNONYM\rx\ry\r.FOO\r", {}, 3, 4},
    };
    for (const auto& c : cases) {
        const Result r = read(c.text);
        if (c.errcode == 0) {
            EXPECT_EQ(0, r.retcode) << c.what << ": " << r.errcode;
        } else {
            EXPECT_EQ(567, r.retcode) << c.what;
            EXPECT_EQ(c.errcode, r.errcode) << c.what;
            EXPECT_EQ(c.line, r.line) << c.what;
        }
        // Checked for failing files too. A block completed before the error is still delivered:
        // ":50" starts with a colon, so it is taken as a head, which first ends the block of b and
        // c and then fails with 2.
        EXPECT_EQ(upper(c.blocks), r.blocks) << c.what;
    }
}

TEST_F(DefFiles, DroppedBlocksWarn) {
    const Result r = read(
        ":WORDS\nsolo\n"
        ":WORDS:SYNONYM\nalone\n"
        ":WORDS\n.SYNONYM_OF only\n"
        ":WORDS\nfirst\nsecond\n"
        ":WORDS:SYNONYM\nkept\nword\n");
    EXPECT_EQ(0, r.retcode);
    EXPECT_EQ(upper({"3,1|kept:100|word:100"}), r.blocks);
    EXPECT_EQ(
        warning("hvkC703W: Warning: line 1: No relation is defined.  Group definition block is ignored.") +
            warning(
                "hvkC703W: Warning: line 3: No relation is defined.  Group definition block is ignored.") +
            warning("hvkC702W: Warning: line 5: No member is defined.  Group definition block is ignored.") +
            warning("hvkC703W: Warning: line 7: No relation is defined.  Group definition block is ignored."),
        r.warnings);
}

TEST_F(DefFiles, RepeatedWordKeepsTheLastLine) {
    const Result r = read(":WORDS:SYNONYM\nx\n* c\nsame\ny\n\n\n\nsame :40\n");
    EXPECT_EQ(upper({"3,1|same:40|x:100|y:100"}), r.blocks);
    EXPECT_EQ(warning("hvkC705W: Warning: line 4: Equivalent to the word in line 9.  Discarded."),
              r.warnings);
}

TEST_F(DefFiles, LongLinesAreCut) {
    const std::string exact(255, 'l');  // 255 bytes and its line end
    const std::string longer = std::string(300, 'm');
    const std::string comment = "*" + std::string(400, 'c');
    // The line of 255 bytes already draws the warning. Its text is still far over the 64 bytes of
    // a term, so error 8 follows on the same line and the longer lines after it are never reached.
    const Result r = read(":WORDS:SYNONYM\n" + exact + "\n" + longer + "\n" + comment + "\nz\n");
    EXPECT_EQ(567, r.retcode);
    EXPECT_EQ(8, r.errcode);
    EXPECT_EQ(2u, r.line);
    EXPECT_EQ(warning("hvkC701W: Warning: line 2: Too long line.  Truncated."), r.warnings);

    // A long head keeps its first 255 bytes; the rest of the line is gone.
    const Result head = read(":WORDS:SYNONYM " + std::string(260, 'h') + "\r\nx\r\ny\r\n");
    // The head has 275 bytes before its line end. Had the part cut off been read as a line of its
    // own, it would show up here as a third member.
    EXPECT_EQ(upper({"3,1|x:100|y:100"}), head.blocks);
    EXPECT_EQ(warning("hvkC701W: Warning: line 1: Too long line.  Truncated."), head.warnings);
}

TEST_F(DefFiles, WarningsOffWithFlagsOne) {
    // Flags 1 lacks the warning bit 4. The handling stays the same without the text: "solo" is
    // dropped, the second "a" replaces the first, and the long last head is cut and its empty
    // block dropped.
    const Result r = read(":WORDS\nsolo\n:WORDS:SYNONYM\na\na\nb\n:WORDS " + std::string(300, 'h') + "\n", 1);
    EXPECT_EQ(upper({"3,1|a:100|b:100"}), r.blocks);
    EXPECT_EQ("", r.warnings);
}

TEST_F(DefFiles, OnlyCommentsGiveNoBlock) {
    const Result r = read("* one\n\n# two\n   \n");
    EXPECT_EQ(0, r.retcode);
    EXPECT_TRUE(r.blocks.empty());
}

// EBCDIC bytes of a line of upper-case letters, digits and syntax characters.
std::string ebcdic(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        // The EBCDIC blank, which also stands in for characters not mapped below, such as
        // lower-case letters or "#".
        uint8_t b = 0x40;
        if (c >= 'A' && c <= 'I') b = static_cast<uint8_t>(0xC1 + (c - 'A'));
        if (c >= 'J' && c <= 'R') b = static_cast<uint8_t>(0xD1 + (c - 'J'));
        if (c >= 'S' && c <= 'Z') b = static_cast<uint8_t>(0xE2 + (c - 'S'));
        if (c >= '0' && c <= '9') b = static_cast<uint8_t>(0xF0 + (c - '0'));
        if (c == ':') b = 0x7A;
        if (c == '.') b = 0x4B;
        if (c == '_') b = 0x6D;
        if (c == '(') b = 0x4D;
        if (c == ')') b = 0x5D;
        if (c == '*') b = 0x5C;
        if (c == '\n') b = 0x25;
        out += static_cast<char>(b);
    }
    return out;
}

TEST_F(DefFiles, EbcdicSyntax) {
    constexpr uint8_t kEbcdic = 15;
    const Result r = read(ebcdic("* NOTE\n:WORDS:RELATED(2)\nAB\nCD :30\n.HIGHER_THAN(4) EF\n"), 6, kEbcdic);
    ASSERT_EQ(0, r.retcode) << r.errcode;
    ASSERT_EQ(1u, r.blocks.size());
    // The terms' display forms are not compared, only the relation numbers and strengths around
    // them: RELATED(2) gives 129 and HIGHER_THAN(4) gives 131, by the same n + 127 as in code page
    // 5.
    EXPECT_EQ(0u, r.blocks[0].find("3,129|"));
    EXPECT_NE(std::string::npos, r.blocks[0].find(":30|"));
    EXPECT_NE(std::string::npos, r.blocks[0].find(":100:1,131"));
    const Result bad = read(ebcdic(":WORDS\nAB\n.LOWER_THAN(0) CD\n"), 6, kEbcdic);
    EXPECT_EQ(567, bad.retcode);
    EXPECT_EQ(6, bad.errcode);
    EXPECT_EQ(3u, bad.line);
}

TEST_F(DefFiles, WriterLines) {
    const Result in =
        read(":WORDS:RELATED(3)\nb :50\na\n.RELATED_TO(5) c\n.SYNONYM_OF d :7\n.LOWER_THAN(2) e\n");
    ASSERT_EQ(1u, in.blocks.size());
    // Read the block again and write it out.
    HvkCNETFileSpec spec{};
    spec.kind = 2;
    const std::string p = path("def.txt"), outPath = path("out.txt");
    spec.path = p.c_str();
    HvkCNETDefReader r;
    cnet_OpenDefinitionFile(&r, &spec, kCp, "rb", &st);
    cnet_ReadBlock(&r, 6, &st);
    ASSERT_EQ(0, st.retcode);
    HvkCNETDefReader w;
    HvkCNETFileSpec outSpec = spec;
    outSpec.path = outPath.c_str();
    cnet_OpenDefinitionFile(&w, &outSpec, kCp, "wb", &st);
    // After the swaps w holds the block's members and text and r has what w had; the relation and
    // the three counts must be copied as well for w to describe the same block.
    std::swap(w.members, r.members);
    std::swap(w.text, r.text);
    w.rel = r.rel;
    w.memberCount = r.memberCount;
    w.plainCount = r.plainCount;
    w.relationCount = r.relationCount;
    cnet_WriteBlock(&w, 6, &st);
    // Closing comes before the comparison, so that the output is complete when it is read.
    cnet_CloseDefinitionFile(&w, &st);
    cnet_CloseDefinitionFile(&r, &st);
    ASSERT_EQ(0, st.retcode);
    std::ifstream got(outPath, std::ios::binary);
    // Relation members are written before the plain ones, the reverse of their order in memory.
    // Numbers go back to the user's form, 130 to 3, and a strength of 100 is left out. Terms come
    // out in upper case and lines end in CR LF.
    EXPECT_EQ(
        ":WORDS:RELATED(3)\r\n"
        "  .RELATED_TO(5)  C\r\n"
        "  .SYNONYM_OF  D  :7\r\n"
        "  .LOWER_THAN(2)  E\r\n"
        "  A\r\n"
        "  B  :50\r\n",
        std::string(std::istreambuf_iterator<char>(got), {}));
    // What the writer wrote reads back as the same block.
    std::filesystem::copy_file(outPath, p, std::filesystem::copy_options::overwrite_existing);
    // The text is read completely into a string before the call, which then truncates this same
    // file.
    std::ifstream again(p, std::ios::binary);
    EXPECT_EQ(in.blocks, read(std::string(std::istreambuf_iterator<char>(again), {})).blocks);
}

TEST_F(DefFiles, OpenFailure) {
    HvkCNETFileSpec spec{};
    spec.kind = 2;
    const std::string p = path("missing.txt");
    spec.path = p.c_str();
    HvkCNETDefReader r;
    cnet_OpenDefinitionFile(&r, &spec, kCp, "rb", &st);
    EXPECT_EQ(510, st.retcode);
    EXPECT_EQ(4450, st.errcode);
    EXPECT_EQ(p, st.errfname1);
    // Closing has to work after a failed open too, and with no status to report to.
    cnet_CloseDefinitionFile(&r, nullptr);
}

}  // namespace
