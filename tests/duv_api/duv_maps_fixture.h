// An index on a private directory whose document maps are filled through
// its document-name mapping (no engine index), for the exports that show,
// change and migrate the maps; the reads of the error information.
#ifndef DUV_MAPS_FIXTURE_H
#define DUV_MAPS_FIXTURE_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_context.h"
#include "duv_docnamemapping.h"
#include "duv_errinfo.h"
#include "duv_index.h"
#include "duvapi.h"
#include "tests/duv_common/duv_test_dir.h"

namespace duvtest {

inline DuvStDocumentId docId(const std::string& name) {
    return {reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size())};
}

class MapsTest : public ::testing::Test {
protected:
    MapsTest() : context(&errorInfo) {}

    // An index "docs" of that layout, created but never updated.
    void makeIndex(uint16_t usMaxLength, bool fFixed) {
        std::string lines = "MaxDocumentIDLength=" + std::to_string(usMaxLength) + "\n";
        if (fFixed) lines += "DocumentIDSizeIsFix=ON\n";
        writeBytes(dir.file("src.ini"), "[IndexId]\nVersion=4.6\n[Index]\nRespectCase=ON\n" + lines +
                                            "[IndexV4]\nBlockMode=OFF\n");
        index = open();
        index->create(dir.file("src.ini").c_str());
    }
    // Another index object on the same files, as another process makes one.
    std::unique_ptr<DuvClIndex> open() {
        auto p = std::make_unique<DuvClIndex>("docs", (dir.path() + "/").c_str(), &context);
        p->initialize();
        return p;
    }
    // One committed update through the mapping: the added names numbered
    // in order, then the removals.
    std::vector<DuvTyDocumentNumber> update(const std::vector<std::string>& added,
                                            const std::vector<std::string>& removed = {}) {
        index->prepareDocMapFiles();
        DuvClDocNameMapping& m = *index->getDocNameMapping();
        std::vector<DuvTyDocumentNumber> numbers;
        for (const std::string& name : added) {
            DuvTyDocumentNumber n = 0;
            bool fNew = false;
            m.obtainNumber(docId(name), n, fNew);
            numbers.push_back(n);
        }
        for (const std::string& name : removed) m.removeDocument(docId(name));
        m.processUpdate();
        m.commitUpdate();
        EXPECT_EQ(DuvEnReturnCode_Success, m.finishCommit());
        return numbers;
    }
    // The number a fresh reader finds for the name (0: none).
    DuvTyDocumentNumber numberOf(const std::string& name) {
        std::unique_ptr<DuvClIndex> reader = open();
        DuvTyIndexSearchHandle h = nullptr;
        const DuvEnReturnCode rc = duvHandleNewIndexSearch(reader.get(), &h);
        EXPECT_TRUE(rc == DuvEnReturnCode_Success || rc == DuvEnReturnCode_Warning) << rc;
        DuvStDocumentId id = docId(name);
        DuvTyDocumentNumber n = 0;
        EXPECT_EQ(DuvEnReturnCode_Success, duvDocMapIdToNumber(h, &id, &n));
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&h));
        return n;
    }
    std::string file(const char* ext) const { return dir.file(std::string("docs.") + ext); }

    DuvEnReasonCode reason() const { return errorInfo.getReasonCode(); }
    // Without the line ends that close the text.
    std::string contextText() const {
        std::string text = errorInfo.getContext();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    TempDir dir;
    DuvClErrorInfo errorInfo;
    DuvClContext context;
    std::unique_ptr<DuvClIndex> index;
};

}  // namespace duvtest

#endif
