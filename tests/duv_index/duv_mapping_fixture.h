// Test support of the document-name mapping: an index's live and working
// directory, a mapping made afresh as a new index object would, a model of
// the names that should be live, and the map files' bytes.
#ifndef DUV_MAPPING_FIXTURE_H
#define DUV_MAPPING_FIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "duv_docnamemapping.h"
#include "duv_errinfo.h"
#include "duv_raised.h"
#include "platform/win/win_file.h"
#include "tests/duv_common/duv_test_dir.h"

namespace duvtest {

inline DuvStDocumentId docId(const std::string& name) {
    return DuvStDocumentId{reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size())};
}

// Every file of a directory with its bytes.
using Files = std::map<std::string, std::string>;
inline Files filesOf(const std::string& dir) {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = readBytes(entry.path().string());
    return files;
}

// The map files of a directory, without backups and temporaries.
inline Files liveSetOf(const std::string& dir) {
    Files files;
    for (const char* ext : {".did", ".dii", ".ded", ".dei", ".del"}) {
        const std::string name = std::string("ix") + ext;
        if (exists(dir + "/" + name)) files[name] = readBytes(dir + "/" + name);
    }
    return files;
}

inline void noSleep(uint32_t) {}

class MappingTest : public ::testing::Test {
protected:
    MappingTest() : identity("ix", live.path().c_str(), work.path().c_str()) {
        // Files in use are retried without waiting.
        winSetSleepFunction(&noSleep);
    }
    ~MappingTest() override {
        winSetFileFaultHook(nullptr);
        winSetSleepFunction(nullptr);
    }

    // A mapping as a new index object makes it.
    DuvClDocNameMapping& fresh(uint16_t usNameSize = 32, bool fFixed = false) {
        mapping.reset();
        mapping = std::make_unique<DuvClDocNameMapping>(&identity, &errors);
        mapping->setNameSize(usNameSize, fFixed);
        return *mapping;
    }
    DuvClDocNameMapping& m() { return *mapping; }

    uint64_t number(const std::string& name) {
        uint64_t n = 0;
        bool fNew = false;
        m().obtainNumber(docId(name), n, fNew);
        return n;
    }
    // Process, commit and finish, as the update object does once the
    // engine has committed.
    void commitAll() {
        m().processUpdate();
        m().commitUpdate();
        EXPECT_EQ(DuvEnReturnCode_Success, m().finishCommit());
    }
    // One committed update that adds the names, then a fresh mapping.
    void committed(std::initializer_list<const char*> names) {
        fresh();
        for (const char* name : names) number(name);
        commitAll();
        fresh();
    }
    // Names of numbers through the variant of the map's kind.
    std::vector<std::string> namesOf(const std::vector<uint64_t>& numbers, bool fInOrder = true) {
        const uint16_t usL = m().getDix().getMaxDocumentIDLength();
        std::vector<uint16_t> lengths(numbers.size());
        std::string names(numbers.size() * usL, '\0');
        uint8_t* pb = reinterpret_cast<uint8_t*>(names.data());
        const uint32_t ul = static_cast<uint32_t>(numbers.size());
        if (m().getDix().getBlockFix() != nullptr) {
            m().obtainDocumentIdsFix(ul, usL, numbers.data(), nullptr, pb, fInOrder);
            for (auto& l : lengths) l = usL;
        } else {
            m().obtainDocumentIdsSeq(ul, usL, numbers.data(), lengths.data(), pb, fInOrder);
        }
        std::vector<std::string> out;
        for (size_t i = 0; i < numbers.size(); ++i) out.push_back(names.substr(i * usL, lengths[i]));
        return out;
    }
    std::string liveFile(const char* ext) const { return live.file(std::string("ix") + ext); }
    std::string workFile(const char* ext) const { return work.file(std::string("ix") + ext); }

    TempDir live;
    TempDir work;
    DuvClIndexIdentity identity;
    DuvClErrorInfo errors;
    std::unique_ptr<DuvClDocNameMapping> mapping;
};

}  // namespace duvtest

#endif
