#include "duv_docmapnames.h"

namespace {

struct FileNames {
    const char* apszExtension[3];  // live, work, backup
    const char* pszSignature;
};

const FileNames s_astFiles[DUV_DOCMAP_FILE_COUNT] = {
    {{".ded", ".xed", ".!ed"}, "DOCMAP DED"}, {{".dei", ".xei", ".!ei"}, "DOCMAP DEI"},
    {{".did", ".xid", ".!id"}, "DOCMAP DID"}, {{".dii", ".xii", ".!ii"}, "DOCMAP DII"},
    {{".del", ".xel", ".!el"}, nullptr},
};

}  // namespace

const char* duvDocMapExtension(DuvEnDocMapFile enFile, DuvEnDocMapCopy enCopy) {
    return s_astFiles[enFile].apszExtension[enCopy];
}

const char* duvDocMapSignature(DuvEnDocMapFile enFile) { return s_astFiles[enFile].pszSignature; }

ZolClFilename duvDocMapFileName(const DuvClIndexIdentity& identity, DuvEnDocMapFile enFile,
                                DuvEnDocMapCopy enCopy) {
    const char* pszDirectory =
        enCopy == DUV_DOCMAP_WORK ? identity.getWorkingDirectory() : identity.getIndexDirectory();
    return ZolClFilename(pszDirectory, identity.getBaseName(), duvDocMapExtension(enFile, enCopy));
}

ZolClFilename duvDocMapWorkingFileName(const DuvClIndexIdentity& identity, const char* pszExtension) {
    return ZolClFilename(identity.getWorkingDirectory(), identity.getBaseName(), pszExtension);
}
