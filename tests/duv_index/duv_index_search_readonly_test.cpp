// A search beside a commit that a killed process left unsettled: at every
// step of the commit (the marker's, the name maps' with their commit copies,
// the engine's) a search changes no entry of the index folder (names, kinds,
// sizes, modification times) and answers the committed state, the one the
// next update's settling then keeps.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "duv_commitmarker.h"
#include "duv_index_search.h"
#include "engine/build/hvkcommit.h"
#include "tests/duv_index/duv_update_fixture.h"

namespace duvtest {
namespace {

// Where the child dies: before the n-th step of the marker's commit, of the
// engine's, or before the rename of the n-th name map ("tf", "an", "as").
enum class Hook { map, engine, nameMap };

// The index the killed batch commits on: new (its first batch loads 1 to
// 30 with "new"); "doc-0001" to "doc-0030" with "old"; the same with
// "doc-0030" removed again, so that a deleted list is live. The later
// batches replace 1 to 5 with "new", remove 6 to 10 and add 101 to 105.
enum class Start { fresh, loaded, withDeleted };

uint32_t g_ulRenames = 0;

bool killAtRename(int iStep) {
    if (iStep == 3 && ++g_ulRenames == g_ulKillAt) _exit(KILLED);
    return false;
}

struct Entry {
    bool fDirectory;
    off_t llSize;
    int64_t llModified;
    bool operator==(const Entry& o) const {
        return fDirectory == o.fDirectory && llSize == o.llSize && llModified == o.llModified;
    }
};

// What a search answers: the names of the documents holding "old" and
// "new", the count of the names map and the names among "doc-0001",
// "doc-0006" (removed by the batch), "doc-0030" (removed before) and
// "doc-0101" (added) that have a number.
struct Answer {
    std::set<std::string> oldHits, newHits;
    uint64_t ullMapped = 0;
    std::set<std::string> numbered;
    bool operator==(const Answer& o) const {
        return oldHits == o.oldHits && newHits == o.newHits && ullMapped == o.ullMapped &&
               numbered == o.numbered;
    }
};

class SearchBesideACommit : public UpdateFixture {
protected:
    void TearDown() override {
        duvSetCommitStepHook(nullptr);
        hvk_CommitSetStepHook(nullptr);
        duvSetNameMapFault(nullptr);
        UpdateFixture::TearDown();
    }

    void rebuild(Start enStart) {
        recreate();
        if (enStart == Start::fresh) return;
        newUpdate();
        for (int i = 1; i <= 30; ++i) text(docName(i), "old w" + std::to_string(i));
        processAndCommit();
        if (enStart == Start::withDeleted) {
            newUpdate();
            remove(docName(30));
            processAndCommit();
        }
        update.reset();
    }

    // The batch's commit in a child that dies at the hook's n-th step;
    // false when the commit ended before it.
    bool killedAt(Hook enHook, uint32_t ulStep, Start enStart) {
        return childEndsWith(KILLED, [&] {
            g_ulKillAt = ulStep;
            std::unique_ptr<DuvClIndex> own = makeIndex();
            own->prepareDocMapFiles();
            DuvClIndexUpdate u(*own);
            u.checkMemoryPool();
            if (enStart == Start::fresh) {
                for (int i = 1; i <= 30; ++i) runDocument(*own, u, docName(i), "new");
            } else {
                for (int i = 1; i <= 5; ++i) runDocument(*own, u, docName(i), "new");
                for (int i = 6; i <= 10; ++i) runDocument(*own, u, docName(i), nullptr);
                for (int i = 101; i <= 105; ++i) runDocument(*own, u, docName(i), "new");
            }
            u.process();
            if (enHook == Hook::map) duvSetCommitStepHook(killAtMapStep);
            if (enHook == Hook::engine) hvk_CommitSetStepHook(killAtEngineStep);
            if (enHook == Hook::nameMap) duvSetNameMapFault(killAtRename);
            u.commit();
        });
    }

    // Every entry below the index folder.
    std::map<std::string, Entry> listing() const {
        std::map<std::string, Entry> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(idxDir)) {
            struct stat st;
            if (::lstat(entry.path().c_str(), &st) != 0) continue;
            entries[std::filesystem::relative(entry.path(), idxDir).string()] =
                Entry{S_ISDIR(st.st_mode), S_ISDIR(st.st_mode) ? 0 : st.st_size,
                      st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
        }
        return entries;
    }

    // A search as the search side runs it: the index loaded by a search
    // object of an index object of its own, the engine's hits of a word,
    // their names through the document maps, the count of the names map.
    Answer search() {
        Answer answer;
        std::unique_ptr<DuvClIndex> reader = makeIndex();
        DuvClIndexSearch clSearch(reader.get());
        reader->obtainNumberOfDocuments(answer.ullMapped);
        for (int i : {1, 6, 30, 101}) {
            const std::string name = docName(i);
            const DuvStDocumentId stId{reinterpret_cast<const uint8_t*>(name.data()),
                                       static_cast<uint16_t>(name.size())};
            DuvTyDocumentNumber tyNumber = 0;
            EXPECT_EQ(DuvEnReturnCode_Success, duvDocMapIdToNumber(&clSearch, &stId, &tyNumber));
            if (tyNumber != 0) answer.numbered.insert(name);
        }
        DuvClDocNameMapping& mapping = *reader->getDocNameMapping();
        const uint16_t usMax = reader->getConfig()->getMaxDocumentIdLength();
        // Before the first commit there is no engine index to search.
        if (!DuvClKernelInterface::isIndexExistentAt("ix", idxDir.c_str())) return answer;
        for (auto [pszWord, pHits] : {std::pair{"old", &answer.oldHits}, std::pair{"new", &answer.newHits}}) {
            releaseSearch();
            const std::vector<int32_t> docs = word(pszWord);
            if (docs.empty()) continue;
            std::vector<DuvTyDocumentNumber> numbers(docs.begin(), docs.end());
            std::vector<uint16_t> lengths(docs.size());
            std::vector<uint8_t> buffer(docs.size() * usMax);
            mapping.obtainDocumentIdsSeq(static_cast<uint32_t>(docs.size()), usMax, numbers.data(),
                                         lengths.data(), buffer.data(), true);
            for (size_t i = 0; i < docs.size(); ++i)
                pHits->insert(std::string(reinterpret_cast<const char*>(&buffer[i * usMax]), lengths[i]));
        }
        releaseSearch();
        return answer;
    }

    static Answer before(Start enStart) {
        Answer a;
        if (enStart == Start::fresh) return a;
        const int iLast = enStart == Start::withDeleted ? 29 : 30;
        a.oldHits = docNames(1, iLast);
        a.ullMapped = iLast;
        a.numbered = {docName(1), docName(6)};
        if (iLast == 30) a.numbered.insert(docName(30));
        return a;
    }
    static Answer after(Start enStart) {
        Answer a;
        if (enStart == Start::fresh) {
            a.newHits = docNames(1, 30);
            a.ullMapped = 30;
            a.numbered = {docName(1), docName(6), docName(30)};
            return a;
        }
        const int iLast = enStart == Start::withDeleted ? 29 : 30;
        a.oldHits = docNames(11, iLast);
        a.ullMapped = iLast;
        a.numbered = {docName(1), docName(101)};
        if (iLast == 30) a.numbered.insert(docName(30));
        a.newHits = docNames(1, 5);
        for (const std::string& n : docNames(101, 105)) a.newHits.insert(n);
        return a;
    }

    bool markerPresent() const {
        return duvCommitMarkerExists(DuvClIndexIdentity("ix", idxDir.c_str(), wrkDir.c_str()));
    }
    bool commitCopyPresent() const {
        for (const char* psz : {"ix.tf$", "ix.an$", "ix.as$"})
            if (std::filesystem::exists(idxDir + psz)) return true;
        return false;
    }

    // What one trial meets, for the table's counts.
    struct Seen {
        bool fKilled = false, fMarker = false, fCommitCopy = false, fNew = false;
    };

    Seen trial(Hook enHook, uint32_t ulStep, Start enStart) {
        Seen seen;
        rebuild(enStart);
        seen.fKilled = killedAt(enHook, ulStep, enStart);
        seen.fMarker = markerPresent();
        seen.fCommitCopy = commitCopyPresent();
        const std::map<std::string, Entry> unread = listing();
        Answer found;
        try {
            found = search();
        } catch (const DuvClException& e) {
            ADD_FAILURE() << "the search failed: reason " << e.getReasonCode() << ": " << e.getContext();
            return seen;
        }
        EXPECT_TRUE(unread == listing()) << "the search changed the index folder";
        seen.fNew = found == after(enStart);
        EXPECT_TRUE(seen.fNew || found == before(enStart)) << "a state of neither side of the commit";
        // The committed state is what the next change keeps.
        makeIndex()->prepareDocMapFiles();
        EXPECT_FALSE(markerPresent());
        EXPECT_TRUE(found == search()) << "the settled index answers otherwise";
        return seen;
    }

    // Every step of one hook, until the commit runs to its end. Both sides
    // of the commit point are met, and the unsettled states the hook
    // reaches: the marker before and after the point, the commit copies.
    void everyStep(Hook enHook, Start enStart) {
        int iOldMarked = 0, iNewMarked = 0, iCopies = 0;
        for (uint32_t ulStep = 1;; ++ulStep) {
            SCOPED_TRACE("step " + std::to_string(ulStep));
            const Seen seen = trial(enHook, ulStep, enStart);
            if (HasFailure()) return;
            if (!seen.fKilled) {
                EXPECT_TRUE(seen.fNew);
                break;
            }
            if (seen.fMarker) (seen.fNew ? iNewMarked : iOldMarked) += 1;
            iCopies += seen.fCommitCopy;
            ASSERT_LT(ulStep, 40u);
        }
        EXPECT_GT(iOldMarked, 0);
        if (enHook == Hook::map) {
            EXPECT_GT(iNewMarked, 0);
        }
        if (enHook == Hook::nameMap) {
            EXPECT_EQ(iCopies, 3);
        }
    }
};

TEST_F(SearchBesideACommit, AtEveryStepOfTheMapsCommit) {
    for (Start enStart : {Start::fresh, Start::loaded, Start::withDeleted}) {
        SCOPED_TRACE(static_cast<int>(enStart));
        everyStep(Hook::map, enStart);
    }
}

TEST_F(SearchBesideACommit, AtEveryRenameOfANameMap) {
    everyStep(Hook::nameMap, Start::fresh);
    everyStep(Hook::nameMap, Start::loaded);
}

TEST_F(SearchBesideACommit, AtEveryStepOfTheEnginesCommit) { everyStep(Hook::engine, Start::withDeleted); }

}  // namespace
}  // namespace duvtest
