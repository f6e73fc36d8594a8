// Test support of the DIX, DEX and deleted-documents maps: a live and a
// working directory, file bytes, index entries loaded as the owner does.
#ifndef DUV_DOCMAP_FIXTURE_H
#define DUV_DOCMAP_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "duv_docmapdex.h"
#include "duv_docmapdix.h"
#include "duv_memory.h"
#include "tests/duv_common/duv_test_dir.h"

namespace duvtest {

using Bytes = std::string;

inline uint64_t load64(const Bytes& b, size_t off) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[off + i]);
    return v;
}

inline DuvStDocumentId idOf(const std::string& name) {
    return DuvStDocumentId{reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size())};
}

// The index entries of a map's index work file, as the owner loads them:
// tyNumberEntries entries of usEntrySize bytes and a zero one behind.
inline uint8_t* loadEntries(const std::string& path, uint32_t ulEntries, uint16_t usEntrySize) {
    const Bytes b = readBytes(path);
    const size_t ulBytes = static_cast<size_t>(ulEntries + 1) * usEntrySize;
    uint8_t* pb = static_cast<uint8_t*>(duvAllocate(ulBytes));
    memset(pb, 0, ulBytes);
    const size_t ulHave = b.size() > 48 ? std::min(b.size() - 48, ulBytes - usEntrySize) : 0;
    memcpy(pb, b.data() + 48, ulHave);
    return pb;
}

class MapDirs : public ::testing::Test {
protected:
    MapDirs() : identity("ix", live.path().c_str(), work.path().c_str()) {}
    std::string workFile(const char* pszExt) const { return work.file(std::string("ix") + pszExt); }
    std::string liveFile(const char* pszExt) const { return live.file(std::string("ix") + pszExt); }

    TempDir live;
    TempDir work;
    DuvClIndexIdentity identity;
};

// Names to numbers in a DEX work map, written by its merge from records
// in name order.
inline void buildDex(DuvClDocMapDex& dex, const std::string& sortedFile, const std::string& outFile,
                     const std::vector<std::pair<std::string, uint64_t>>& sorted, uint8_t fRecount = 1) {
    const uint16_t usE = dex.getEntrySize();
    Bytes file(sorted.size() * usE, '\0');
    for (size_t i = 0; i < sorted.size(); ++i)
        duvPutNewEntry(reinterpret_cast<uint8_t*>(&file[i * usE]), usE, sorted[i].second,
                       reinterpret_cast<const uint8_t*>(sorted[i].first.data()),
                       static_cast<uint16_t>(sorted[i].first.size()));
    writeBytes(sortedFile, file);
    // The buffer holds the first records, as the sort leaves them.
    const uint32_t ulHeld = static_cast<uint32_t>(std::min<size_t>(sorted.size(), 5));
    std::vector<uint8_t> buffer(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(ulHeld * usE));
    dex.openWorkFiles();
    dex.mergeSortedEntries(sortedFile.c_str(), outFile.c_str(), buffer.empty() ? nullptr : buffer.data(),
                           ulHeld, fRecount);
}

// Opens the DEX work map for lookups with its entries loaded.
inline void openDex(DuvClDocMapDex& dex, const std::string& indexWorkFile) {
    dex.openWorkFiles();
    uint8_t fExists = 0;
    dex.openFiles(fExists);
    dex.adoptIndexEntries(
        loadEntries(indexWorkFile, dex.getIndexCtlRecord().tyNumberEntries, dex.getIndexEntrySize()));
}

}  // namespace duvtest

#endif
