// A test's index handles on a private directory: the handle tree, an index
// directory "idx/", a resource location with the stop-word list of en_us,
// configuration files to create from, and the reads of the error
// information after a call.
#ifndef DUV_INDEX_FIXTURE_H
#define DUV_INDEX_FIXTURE_H

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_docnamemapping.h"
#include "duv_index.h"
#include "duv_kernel_interface.h"
#include "duvapi.h"
#include "tests/duv_api/duv_tree_fixture.h"
#include "tests/duv_common/duv_test_dir.h"
#include "zol_mempool.h"

namespace duvtest {

class IndexApiTest : public DuvTreeTest {
protected:
    void SetUp() override {
        DuvTreeTest::SetUp();
        std::filesystem::create_directories(dir.file("res"));
        // "the" and "and", UTF-16 little-endian with its mark.
        const std::u16string words = u"\uFEFFthe\r\nand\r\n";
        writeBytes(dir.file("res/en-us.tsw"),
                   std::string(reinterpret_cast<const char*>(words.data()), words.size() * 2));
        writeIni("en.ini", "en_us");
    }
    void TearDown() override {
        duvSetIndexStepFault(nullptr);
        for (DuvTyIndexHandle& h : handles) {
            if (h != nullptr) {
                EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndex(&h));
            }
        }
        DuvTreeTest::TearDown();
    }

    // A configuration with stop-word deletion for that language.
    void writeIni(const char* file, const char* language,
                  const std::string& indexLines = "RespectCase=ON\n") {
        writeBytes(dir.file(file),
                   "[IndexId]\nVersion=4.6\n[Index]\nResourceLocation=" + dir.file("res") + "\n" +
                       indexLines +
                       "[IndexV4]\nBlockMode=OFF\nDeleteStopwords=ON\nStopwordLanguage=" + language + "\n");
    }
    std::string idx() const { return dir.file("idx") + "/"; }
    std::string path(const std::string& where, const char* name, const char* ext) const {
        return where + name + "." + ext;
    }

    // A handle kept until the test ends.
    DuvTyIndexHandle open(const char* name, const std::string& where = "") {
        DuvTyIndexHandle h = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success,
                  duvHandleNewIndex(m_context, name, (where.empty() ? idx() : where).c_str(), &h));
        handles.push_back(h);
        return h;
    }
    DuvTyIndexHandle created(const char* name, const char* ini = "en.ini") {
        DuvTyIndexHandle h = open(name);
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexCreate(h, dir.file(ini).c_str()));
        return h;
    }

    // The documents "n<first>" to "n<first + count - 1>" committed in one
    // update of the document maps and the engine index: the first update
    // makes the engine's part 0, later ones add to its part 1.
    void update(DuvTyIndexHandle h, uint64_t first, uint64_t count) {
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexLoad(h));
        DuvClKernelInterface& k = *h->getKernelInterface();
        DuvClDocNameMapping& m = *h->getDocNameMapping();
        ZolClMemoryPool pool(65536, 65536, 4096);
        k.beginUpdate(pool, nullptr, false, nullptr);
        m.setNumberFloor(static_cast<DuvTyDocumentNumber>(k.getCurrentMaxDocument()));
        const std::u16string text = u"word";
        for (uint64_t i = first; i < first + count; ++i) {
            const std::string name = "n" + std::to_string(i);
            uint64_t number = 0;
            bool fNew = false;
            m.obtainNumber(
                {reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size())}, number,
                fNew);
            k.openDocument(number, fNew);
            k.appendText(reinterpret_cast<const DuvTyUTF16Unit*>(text.data()), text.size());
            k.processDocument(false);
            pool.deleteAll();
        }
        k.finishDocuments();
        m.processUpdate();
        k.commitUpdate();
        m.commitUpdate();
        EXPECT_EQ(DuvEnReturnCode_Success, m.finishCommit());
    }
    // A deleted-documents file of that many entries.
    void writeDeleted(DuvTyIndexHandle h, uint64_t entries) {
        std::string bytes;
        for (uint64_t n = 1; n <= entries; ++n)
            for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
        writeBytes(std::string(duvIndexGetDirectory(h)) + duvIndexGetName(h) + ".del", bytes);
    }

    DuvEnReasonCode reason() const { return duvErrorInfoGetReasonCode(m_info); }
    // Without the line ends that close the text.
    std::string context() const {
        std::string text = duvErrorInfoGetContext(m_info);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    std::string origin() const { return duvErrorInfoGetOrigin(m_info); }

    TempDir dir;
    std::vector<DuvTyIndexHandle> handles;
};

}  // namespace duvtest

#endif
