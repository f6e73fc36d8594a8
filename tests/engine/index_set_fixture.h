/* Small engine indexes on disk for the index-level maintenance tests: parts
 * that hold a basic-information record and an empty posting file, and a
 * snapshot of every file under a directory to show that nothing was lost. */
#ifndef TESTS_ENGINE_INDEX_SET_FIXTURE_H
#define TESTS_ENGINE_INDEX_SET_FIXTURE_H

#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/build/hvksect.h"
#include "engine/index/hvkbinf.h"
#include "engine/index/hvkidesc.h"

/* Writes one part: kind 0 full text, 1 item. */
inline void writeTestPart(const std::string& dir, const std::string& name, int kind, int32_t generation,
                          uint8_t subPart, int32_t maxDoc, int32_t docCount, uint8_t codepage = 2) {
    HvkIndexDesc* d = new HvkIndexDesc;
    HvkStatus st{};
    hvk_IndexDescSet(d, name.c_str(), dir.c_str(), 0, subPart, hvk_KindLetters[kind], hvk_PartNames[kind],
                     &st);
    ASSERT_EQ(0, st.retcode);
    d->generation = generation;
    hvk_PartDirsMake(d, &st);
    hvk_IndexOpenFiles(d, "wb+", &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    HvkBasicInfo* b = new HvkBasicInfo;
    memset(b, 0, sizeof *b);
    b->keyChars = 2;
    b->cellSize = 2;
    b->codepage = codepage;
    b->purpose = (uint8_t)(kind + 1);
    b->headUnits = 3;
    b->format[0] = 17;
    b->format[1] = 18;
    b->format[2] = 8;
    b->format[3] = kind == 0 ? 0 : 31;
    b->blockThreshold = 1500;
    b->blockSize = 4;
    b->specialNum = 2;
    b->special[0] = '-';
    b->special[1] = '_';
    b->maxPostDoc = maxDoc;
    b->docCount = docCount;
    for (HvkKeyRec& k : b->specialKeys) {
        k.kind = 'D';
        k.lastDoc = -1;
    }
    hvk_BasicInfoWrite(d, b, &st);
    EXPECT_EQ(0, st.retcode);
    hvk_IndexCloseFiles(d, &st);
    EXPECT_EQ(0, st.retcode);
    delete b;
    delete d;
}

/* Main and supplementary part of both sub-parts of one kind. */
inline void writeTestKind(const std::string& dir, const std::string& name, int kind, bool supp) {
    writeTestPart(dir, name, kind, HVK_GEN_MAIN, 0, 9, 5);
    writeTestPart(dir, name, kind, HVK_GEN_MAIN, 1, 3, 0);
    if (supp) {
        writeTestPart(dir, name, kind, HVK_GEN_SUPP, 0, 14, 3);
        writeTestPart(dir, name, kind, HVK_GEN_SUPP, 1, 2, 0);
    }
}

/* Relative path -> contents of every regular file under root. */
inline std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    if (!std::filesystem::exists(root)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[std::filesystem::relative(e.path(), root).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

#endif
