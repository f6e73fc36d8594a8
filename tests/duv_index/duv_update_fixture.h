// An index "ix" created from a configuration in the engine search
// fixture's scratch directory, update objects on it, and what a fresh
// reader finds: engine hits by word or attribute range turned into names
// through the batch lookup of a new index object.
#ifndef DUV_UPDATE_FIXTURE_H
#define DUV_UPDATE_FIXTURE_H

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_docid.h"
#include "duv_docnamemapping.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_update.h"
#include "duv_kernel_interface.h"
#include "duv_namemap.h"
#include "tests/duv_index/duv_kernel_fixture.h"
#include "zol_lang.h"

namespace duvtest {

class UpdateFixture : public KernelFixture {
protected:
    void SetUp() override {
        KernelFixture::SetUp();
        writeBytes(path("src.ini"), iniWith("", ""));
        index = makeIndex();
        index->create(path("src.ini").c_str());
        index->prepareDocMapFiles();
    }
    void TearDown() override {
        ids.clear();
        update.reset();
        index.reset();
        KernelFixture::TearDown();
    }

    std::unique_ptr<DuvClIndex> makeIndex() {
        auto p = std::make_unique<DuvClIndex>("ix", idxDir.c_str(), &context);
        p->initialize();
        return p;
    }
    // The index made anew on an emptied index directory, nothing held.
    void recreate() {
        ids.clear();
        update.reset();
        index.reset();
        releaseSearch();
        std::filesystem::remove_all(idxDir);
        std::filesystem::create_directories(idxDir);
        index = makeIndex();
        index->create(path("src.ini").c_str());
    }
    // A new update object on the test's index (the old one deleted first).
    DuvClIndexUpdate& newUpdate() {
        ids.clear();
        update.reset();
        index->prepareDocMapFiles();
        update = std::make_unique<DuvClIndexUpdate>(*index);
        update->checkMemoryPool();
        return *update;
    }
    DuvClDocumentId& id(const std::string& name) {
        const DuvClIndexConfig& config = *index->getConfig();
        ids.push_back(std::make_unique<DuvClDocumentId>(index.get(), config.getMaxDocumentIdLength(),
                                                        config.getDocumentIdMapping()));
        if (!name.empty())
            ids.back()->storeName(reinterpret_cast<const uint8_t*>(name.data()),
                                  static_cast<uint16_t>(name.size()));
        return *ids.back();
    }
    // One TEXT document in UTF-8, as the exports run it: the step, then the
    // reset; a failure is recorded, marks the update for an action of
    // Rollback or more, and is passed on after the reset.
    void text(DuvClDocumentId& d, const std::string& body) {
        step([&] {
            update->updateDocument(d, DuvEnDocumentFormat_Text, nullptr, body.data(), body.size(), 1208,
                                   ZolClLanguage("en_US"));
        });
    }
    template <class Step>
    void step(Step fn) {
        errorInfo.clearForCall();
        try {
            fn();
        } catch (DuvClException& e) {
            errorInfo.setFromException(e);
            if (errorInfo.getAction() >= DuvEnErrorAction_Rollback) update->setRollbackRequired();
            update->resetDocumentState();
            throw;
        }
        update->resetDocumentState();
    }
    void text(const std::string& name, const std::string& body) { text(id(name), body); }
    void remove(const std::string& name) {
        DuvClDocumentId& d = id(name);
        step([&] { update->removeDocument(d); });
    }
    void processAndCommit() {
        update->process();
        update->commit();
        releaseSearch();
    }
    void releaseSearch() {
        HvkStatus st{};
        HVKsearchIndex_Release(&handle, &st);
    }

    // The names of the documents a fresh reader finds.
    std::set<std::string> names(const std::vector<int32_t>& docs) {
        releaseSearch();
        std::set<std::string> out;
        if (docs.empty()) return out;
        std::unique_ptr<DuvClIndex> reader = makeIndex();
        reader->prepareDocMapFiles();
        const uint16_t usMax = reader->getConfig()->getMaxDocumentIdLength();
        std::vector<DuvTyDocumentNumber> numbers(docs.begin(), docs.end());
        std::vector<uint16_t> lengths(docs.size());
        std::vector<uint8_t> buffer(docs.size() * usMax);
        reader->getDocNameMapping()->obtainDocumentIdsSeq(
            static_cast<uint32_t>(docs.size()), usMax, numbers.data(), lengths.data(), buffer.data(), true);
        for (size_t i = 0; i < docs.size(); ++i)
            out.insert(std::string(reinterpret_cast<const char*>(&buffer[i * usMax]), lengths[i]));
        return out;
    }
    std::set<std::string> found(const char* w) {
        releaseSearch();
        return names(word(w));
    }
    uint64_t mappedDocuments() {
        std::unique_ptr<DuvClIndex> reader = makeIndex();
        uint64_t n = 0;
        reader->obtainNumberOfDocuments(n);
        return n;
    }
    // The live documents of the engine (both parts, without the deleted).
    int32_t engineHighest() {
        HvkStatus st{};
        return HVKgetIndexInfo("ix", idxDir.c_str(), nullptr, nullptr, nullptr, &st);
    }
    // The documents whose text item equals the value.
    std::vector<int32_t> itemText(int16_t item, const std::string& value) {
        releaseSearch();
        HvkItemCond ic{};
        ic.item_number = item;
        ic.item_type = 'C';
        ic.char_ptr = value.data();
        ic.char_len = static_cast<uint16_t>(value.size());
        ic.char_precision = 100;
        ic.char_casesens = 'N';
        HvkSearchCond c{};
        c.codepage = 34;
        c.kind = HVK_COND_ITEMS;
        c.item_num = 1;
        c.item = &ic;
        c.item_order = "1";
        return searched(c);
    }
    int16_t attribute(const char* name, DuvEnAttributeType type) {
        uint16_t n = 0;
        index->getAttributeNameMaps()->lookUpNumber(name, type, n);
        return static_cast<int16_t>(n);
    }

    // Every file below the index directory with its content.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(idxDir)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            files[std::filesystem::relative(entry.path(), idxDir).string()] = content.str();
        }
        return files;
    }

    std::unique_ptr<DuvClIndex> index;
    std::unique_ptr<DuvClIndexUpdate> update;
    std::vector<std::unique_ptr<DuvClDocumentId>> ids;
};

// One TEXT document in UTF-8 through an update object of the index (a null
// body removes the name), then the reset, as a process of its own runs it.
inline void runDocument(DuvClIndex& index, DuvClIndexUpdate& u, const std::string& name, const char* body) {
    DuvClDocumentId d(&index, index.getConfig()->getMaxDocumentIdLength(), true);
    d.storeName(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size()));
    if (body == nullptr)
        u.removeDocument(d);
    else
        u.updateDocument(d, DuvEnDocumentFormat_Text, nullptr, body, strlen(body), 1208,
                         ZolClLanguage("en_US"));
    u.resetDocumentState();
}

// The body in a child process of its own, which a kill may end: true when
// it ended with exit code iCode. A throw (code 99) or an end other than an
// exit fails the test.
inline bool childEndsWith(int iCode, const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            body();
        } catch (...) {
            _exit(99);
        }
        _exit(0);
    }
    int iStatus = 0;
    waitpid(pid, &iStatus, 0);
    EXPECT_TRUE(WIFEXITED(iStatus));
    EXPECT_NE(99, WEXITSTATUS(iStatus));
    return WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == iCode;
}

inline std::string docName(int i) {
    char ach[16];
    snprintf(ach, sizeof ach, "doc-%04d", i);
    return ach;
}

// The names docName(first) to docName(last).
inline std::set<std::string> docNames(int first, int last) {
    std::set<std::string> out;
    for (int i = first; i <= last; ++i) out.insert(docName(i));
    return out;
}

// The exit code of a child a commit hook killed, and the hooks: before
// the g_ulKillAt-th step of the marker's commit, or of the engine's.
inline constexpr int KILLED = 42;
inline uint32_t g_ulKillAt = 0;
inline void killAtMapStep(uint32_t ulStep) {
    if (ulStep == g_ulKillAt) _exit(KILLED);
}
inline int killAtEngineStep(int iStep) {
    if (static_cast<uint32_t>(iStep) == g_ulKillAt) _exit(KILLED);
    return 0;
}

}  // namespace duvtest

#endif
