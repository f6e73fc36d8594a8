// What killed runs of an index's commands leave on a partition: the create's
// temporary configuration "<identifier>.TMP", files written beside their
// target under a name that begins with the target's, the engine files of an
// index whose drop was killed, and the work files in "TMP_<identifier>".
// Every file of an index is named after its identifier, which no other
// index of the directory shares, so once the index itself is gone,
// everything of that name is a leftover. Two layers below leave what is not
// named so, and each tells its own: a copy cut short (the platform's copy,
// winIsCopyTemporary) and the engine's runs (a temporary index, its work
// files), which the engine settles itself (HVK_removeLeftovers) before the
// names are removed.
#include <filesystem>
#include <string>
#include <vector>

#include "hvkapi.h"
#include "tvxftidx.h"
#include "win/win_file.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kProbeLeftovers = 0x1B000AB0;

// Removes the paths; the first that could not be removed is traced as 225
// with its name. 0, or 1.
unsigned removeAll(const std::vector<fs::path>& paths, uint64_t reason, TvxError& error) {
    for (const fs::path& path : paths) {
        std::error_code ec;
        fs::remove_all(path, ec);
        if (ec) {
            error.setTvxError(225, kProbeLeftovers, reason);
            error.addMsgParameter(path.string());
            error.trace(false);
            return 1;
        }
    }
    return 0;
}

// What the engine's killed runs left in directory, beyond the names of the
// index: 0, or 1 with the path that could not go traced as 225.
unsigned engineLeftovers(const std::string& directory, const std::string& identifier, TvxError& error) {
    HvkStatus st{};
    HVK_removeLeftovers(identifier.c_str(), directory.c_str(), &st);
    // A name the engine refuses names no engine index.
    if (st.retcode == 0 || st.retcode == HVK_RC_INDEXNAME) return 0;
    error.setTvxError(225, kProbeLeftovers, 1);
    error.addMsgParameter(st.errfname1[0] != '\0' ? st.errfname1 : directory);
    error.trace(false);
    return 1;
}

}  // namespace

unsigned TvxFullTextIndex::removeLeftovers(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeLeftovers, rc);
    std::error_code ec;
    if (fs::exists(fs::path(ivIndexDirectory) / (ivIndexIdentifier + ".ini"), ec)) return rc;
    std::vector<fs::path> found;
    for (const std::string& directory : {ivIndexDirectory, ivWorkDirectory}) {
        if (engineLeftovers(directory, ivIndexIdentifier, error) != 0) return rc = 1;
        for (const auto& entry : fs::directory_iterator(directory, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(ivIndexIdentifier, 0) == 0 ||
                winIsCopyTemporary(name.c_str(), ivIndexIdentifier.c_str()) != 0 ||
                name == "TMP_" + ivIndexIdentifier)
                found.push_back(entry.path());
        }
        if (ivWorkDirectory == ivIndexDirectory) break;
    }
    return rc = removeAll(found, 1, error);
}

unsigned TvxFullTextIndex::clearWorkFiles(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeLeftovers, rc);
    if (!ivUpdateLockValid) return rc;
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry :
         fs::directory_iterator(fs::path(ivWorkDirectory) / ("TMP_" + ivIndexIdentifier), ec))
        found.push_back(entry.path());
    return rc = removeAll(found, 2, error);
}
