// What killed runs of an index's commands leave on a partition: the create's
// temporary configuration "<identifier>.TMP", files written beside their
// target ("<identifier>.mdx.tmp", ".zolcopy.<identifier>.ini.XXXXXX" of a
// copy cut short), the engine files of an index whose drop was killed, and
// the work files in "TMP_<identifier>". Every file of an index is named
// after its identifier, which no other index of the directory shares, so
// once the index itself is gone, everything of that name is a leftover.
// The engine's runs name their temporary index after a shortened name
// ("IXssmm!xyz"): its run marker "<identifier>%run" and commit journal
// "<identifier>%commit" name it on their first line (the marker the run's
// work folder on its second), and it goes with them.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tvxftidx.h"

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

// A temporary index name as the engine's marker and journal give it: a bare
// name of its own scheme, never the index itself.
bool temporaryName(const std::string& name, const std::string& identifier) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('!') != std::string::npos &&
           name != "." && name != ".." && name != identifier;
}

// What an engine marker or journal names: the temporary index in the
// directory and, for a marker, its work files "<work folder>/<name>.*".
void namedByEngineFile(const fs::path& file, bool marker, const fs::path& directory,
                       const std::string& identifier, std::vector<fs::path>& found) {
    std::ifstream in(file, std::ios::binary);
    std::string temporary, workFolder;
    std::getline(in, temporary);
    std::getline(in, workFolder);
    if (!temporaryName(temporary, identifier)) return;
    found.push_back(directory / temporary);
    if (!marker || workFolder.empty()) return;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(workFolder, ec))
        if (entry.path().filename().string().rfind(temporary + ".", 0) == 0) found.push_back(entry.path());
}

}  // namespace

unsigned TvxFullTextIndex::removeLeftovers(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeLeftovers, rc);
    std::error_code ec;
    if (fs::exists(fs::path(ivIndexDirectory) / (ivIndexIdentifier + ".ini"), ec)) return rc;
    std::vector<fs::path> found;
    for (const std::string& directory : {ivIndexDirectory, ivWorkDirectory}) {
        for (const auto& entry : fs::directory_iterator(directory, ec)) {
            const std::string name = entry.path().filename().string();
            if (name == ivIndexIdentifier + "%run" || name == ivIndexIdentifier + "%commit")
                namedByEngineFile(entry.path(), name.back() == 'n', directory, ivIndexIdentifier, found);
            if (name.rfind(ivIndexIdentifier, 0) == 0 ||
                name.rfind(".zolcopy." + ivIndexIdentifier, 0) == 0 || name == "TMP_" + ivIndexIdentifier)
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
