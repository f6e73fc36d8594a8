// The model collection of an index: registry, lookup, lazy loading, the
// data file and the directory.
#define DUV_SOURCE "duv_dl/duv_documentmodels"

#include "duv_documentmodels.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "duv_exception.h"
#include "duv_gppmodel.h"
#include "duv_htmlmodel.h"
#include "duv_insomodel.h"
#include "duv_memory.h"
#include "duv_trace.h"
#include "duv_xmlerror.h"
#include "duv_xmlmodel.h"

namespace {

// Keeps an index's document models in two files: one holds the definition texts end to end, the
// other is an XML directory with name, kind, offset and default mark. load reads the directory
// into iv_pModelArray and parses the default models; getModel parses the others on first use
// through loadModel. addModel appends the text and then rewrites the directory, undoing both steps
// in memory and on disk if the second fails. Array order must match the order of the texts, since
// a text's length is the distance to the next offset. The collection owns its models, and the
// default pointers merely refer to them.
const uint64_t s_uiMaxDataSize = 0x7FFFFFFF;
const size_t s_ulDetectWindow = 1024;
const size_t s_ulDirectoryChunk = 4096;
const uint16_t s_usFirstCapacity = 31;
const uint16_t s_usCapacityStep = 16;
// Last capacity that can grow: 65519 + 16 = 65535 still fits uint16_t, and one more step would
// wrap around.
const uint16_t s_usLastGrowableCapacity = 65519;
const uint32_t s_ulMsgFileName = 3;
const uint32_t s_ulMsgDocumentFormat = 9;
const uint32_t s_ulMsgLoadingModels = 45;
const char s_szDirectoryHead[] = "<?xml version=\"1.0\"?> <ModelDirectory>\r\n";
const char s_szDirectoryTail[] = "</ModelDirectory>\r\n";

// Steps a test may make fail.
enum FaultStep {
    // Numbering starts at 1 and the following steps count on from it; the hook receives these
    // values.
    FAULT_DATA_OPEN = 1,
    FAULT_DATA_WRITE,
    FAULT_DIRECTORY_OPEN,
    FAULT_DIRECTORY_WRITE,
    FAULT_DIRECTORY_RENAME
};
DuvPfuModelFileFault s_pfuFault = nullptr;
// With no hook installed each step runs normally. When the hook answers true, the caller skips the
// real system call and takes its failure path.
bool faultAt(FaultStep enStep) { return s_pfuFault != nullptr && s_pfuFault(enStep); }

// Passes the file name as the exception's own context, whereas throwFileMessage below puts it into
// a separate message line.
[[noreturn]] void throwFileError(DuvEnReasonCode enReason, const ZolClFilenameABase& file) {
    DuvClException clException(enReason, file.getAsCString());
    DUV_THROW(clException);
}

[[noreturn]] void throwFileMessage(DuvEnReasonCode enReason, const ZolClFilenameABase& file) {
    DuvClException clException(enReason, nullptr);
    clException.addMessage(s_ulMsgFileName) << ": " << file.getAsCString();
    DUV_THROW(clException);
}

[[noreturn]] void throwCorrupted() {
    DuvClException clException(DuvEnReasonCode_Docmodel_mdx_file_corrupted, nullptr);
    DUV_THROW(clException);
}

const char* kindWord(DuvEnDocumentFormat enFormat) {
    switch (enFormat) {
        case DuvEnDocumentFormat_Html:
            return "HTML";
        case DuvEnDocumentFormat_Xml:
            return "XML";
        case DuvEnDocumentFormat_Structured:
            return "GPP";
        case DuvEnDocumentFormat_Inso:
            return "INSO";
        default:
            return "";
    }
}

// A name the directory carries: well-formed UTF-8 without control characters.
bool isWritableName(const char* pszName) {
    const auto* pb = reinterpret_cast<const unsigned char*>(pszName);
    while (*pb != 0) {
        const unsigned char b = *pb;
        // Control characters are refused because XML cannot carry most of them, and a tab or line
        // break in an attribute would come back as a blank.
        if (b < 0x20 || b == 0x7F) return false;
        int iFollow = 0;
        uint32_t ulCode = 0;
        if (b < 0x80) {
            ++pb;
            // Plain ASCII is finished after one byte and skips the code point checks at the end of
            // the loop.
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            // Lead bytes 0xC0 and 0xC1 are excluded by the range, as they could only start
            // overlong forms of ASCII.
            iFollow = 1;
            ulCode = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            iFollow = 2;
            ulCode = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            iFollow = 3;
            ulCode = b & 0x07;
        } else {
            return false;
        }
        ++pb;
        for (int i = 0; i < iFollow; ++i, ++pb) {
            // A name cut off inside a sequence fails here, because its terminating zero is no
            // continuation byte; the scan therefore does not run past the end.
            if ((*pb & 0xC0) != 0x80) return false;
            // Each following byte adds six bits. For E2 82 AC the lead gives 2, then 2 * 64 + 2 =
            // 130, then 130 * 64 + 44 = 8364, which is 0x20AC.
            ulCode = ulCode << 6 | (*pb & 0x3F);
        }
        // Refuses overlong forms, surrogates, values above 0x10FFFF, the control range 0x80 to
        // 0x9F and two noncharacters. C2 85, for example, decodes to 0x85 and is rejected.
        if ((iFollow == 2 && (ulCode < 0x800 || (ulCode >= 0xD800 && ulCode <= 0xDFFF))) ||
            (iFollow == 3 && (ulCode < 0x10000 || ulCode > 0x10FFFF)) || (ulCode >= 0x80 && ulCode <= 0x9F) ||
            ulCode == 0xFFFE || ulCode == 0xFFFF)
            return false;
    }
    return true;
}

void appendEscaped(std::string& rText, const char* pszName) {
    // Each source character is replaced once, so an ampersand added by an escape is not escaped
    // again: A&B becomes A&amp;B. An apostrophe may stay, since writeDirectory puts the name in
    // double quotes.
    for (const char* pch = pszName; *pch != '\0'; ++pch) {
        switch (*pch) {
            case '&':
                rText += "&amp;";
                break;
            case '<':
                rText += "&lt;";
                break;
            case '>':
                rText += "&gt;";
                break;
            case '"':
                rText += "&quot;";
                break;
            default:
                rText += *pch;
        }
    }
}

// A signed 32-bit decimal the way the directory's offsets are read:
// leading blanks and a sign, digits up to the first other character.
int64_t readOffset(const char* psz) {
    while (*psz == ' ' || *psz == '\t' || *psz == '\n' || *psz == '\r') ++psz;
    bool bNegative = false;
    // The sign is compared before the pointer moves on, so one test both records a minus and skips
    // either sign.
    if (*psz == '+' || *psz == '-') bNegative = *psz++ == '-';
    int64_t llValue = 0;
    for (; *psz >= '0' && *psz <= '9'; ++psz) {
        llValue = llValue * 10 + (*psz - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // 2147483647 passes, while 2147483648 returns -1.
        if (llValue > INT32_MAX) return -1;  // beyond any data file
    }
    // "12x" gives 12 and a text without digits gives 0. A negative result is turned into a
    // corruption error by directoryStartElement.
    return bNegative ? -llValue : llValue;
}

}  // namespace

// The hook is one static for the whole process and so affects every collection; null switches it
// off.
void duvSetModelFileFault(DuvPfuModelFileFault pfuFault) { s_pfuFault = pfuFault; }

const char* duvDocumentFormatName(DuvEnDocumentFormat enFormat) {
    switch (enFormat) {
        case DuvEnDocumentFormat_Text:
            return "TEXT";
        case DuvEnDocumentFormat_Html:
            return "HTML";
        case DuvEnDocumentFormat_Xml:
            return "XML";
        case DuvEnDocumentFormat_Structured:
            return "STRUCTURED";
        case DuvEnDocumentFormat_Inso:
            return "INSO";
        default:
            return "";
    }
}

// ---------------------------------------------------------------- lifecycle

DuvClDocumentModels::DuvClDocumentModels(const DuvClIndexIdentity* pclOwner, DuvClErrorData* pErrorData)
    : DuvClIndexFileBase(pclOwner),
      iv_pErrorData(pErrorData),
      iv_pModelArray(nullptr),
      iv_usModelArrayCapacity(0),
      iv_usNumModels(0),
      iv_pDefaultGppModel(nullptr),
      iv_pDefaultHtmlModel(nullptr),
      iv_pDefaultXmlModel(nullptr),
      iv_pDefaultInsoModel(nullptr),
      iv_uiModelFileSize(0),
      iv_pModelFile(nullptr),
      iv_bModelFileForRead(false),
      iv_bDirectoryExists(false),
      iv_bDirectoryError(false),
      iv_bInDirectory(false),
      iv_pDirectoryParser(nullptr) {
    // Both names come from the owner's directory and base name, and must be set before the
    // existence test below.
    makeFileNames(pclOwner->getIndexDirectory(), pclOwner->getBaseName(), iv_clModelFileName,
                  iv_clDirectoryFileName);
    // Taken once, at construction. load relies on this flag and returns without doing anything
    // when it is false.
    iv_bDirectoryExists = iv_clDirectoryFileName.isExistent();
}

DuvClDocumentModels::~DuvClDocumentModels() {
    // The quiet form is used because a destructor must not throw.
    closeModelFileQuietly();
    releaseModels();
}

void DuvClDocumentModels::makeFileNames(const char* pszDirectory, const char* pszBase, ZolClFilename& rclData,
                                        ZolClFilename& rclDirectory) const {
    // The data file and the directory share directory and base name and differ in the extension
    // alone.
    rclData.init(pszDirectory, pszBase, "mox");
    rclDirectory.init(pszDirectory, pszBase, "mdx");
}

void DuvClDocumentModels::create() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_MODEL);
    createFiles();
}

void DuvClDocumentModels::createFiles() {
    // Opening with "wb" creates the data file or empties an existing one. The fclose result counts
    // as well, since the file is finished only when that succeeds.
    FILE* pFile = faultAt(FAULT_DATA_OPEN) ? nullptr : fopen(iv_clModelFileName.getAsCString(), "wb");
    if (pFile == nullptr || fclose(pFile) != 0)
        throwFileError(DuvEnReasonCode_Io_write_error, iv_clModelFileName);
    // The directory follows the data file, so a failure above leaves the directory untouched.
    writeDirectory();
}

void DuvClDocumentModels::destroy() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_MODEL);
    // The stream is closed and the models are dropped before the files go, so nothing in memory
    // refers to removed data. A file that is already absent is skipped.
    closeModelFileQuietly();
    releaseModels();
    iv_uiModelFileSize = 0;
    if (iv_clModelFileName.isExistent()) removeFile(iv_clModelFileName);
    iv_bDirectoryExists = false;
    if (iv_clDirectoryFileName.isExistent()) removeFile(iv_clDirectoryFileName);
}

void DuvClDocumentModels::rename(const char* pszNewIndexName) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_MODEL);
    closeModelFileQuietly();
    ZolClFilename clData, clDirectory;
    makeFileNames(getOwner().getIndexDirectory(), pszNewIndexName, clData, clDirectory);
    // The old names are copied because the members are overwritten before renameFile needs its
    // source.
    const ZolClFilename clOldData = iv_clModelFileName, clOldDirectory = iv_clDirectoryFileName;
    iv_clModelFileName = clData;
    renameFile(clOldData, iv_clModelFileName);
    iv_clDirectoryFileName = clDirectory;
    renameFile(clOldDirectory, iv_clDirectoryFileName);
}

void DuvClDocumentModels::copy(const char* pszTargetDirectory) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_MODEL);
    // Closing first hands buffered output to the file before it is copied. The members keep their
    // names, so the collection goes on working with the source files.
    closeModelFileQuietly();
    ZolClFilename clData, clDirectory;
    makeFileNames(pszTargetDirectory, getOwner().getBaseName(), clData, clDirectory);
    copyFile(iv_clModelFileName, clData);
    copyFile(iv_clDirectoryFileName, clDirectory);
}

void DuvClDocumentModels::move(const char* pszTargetDirectory) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_MODEL);
    closeModelFileQuietly();
    ZolClFilename clData, clDirectory;
    makeFileNames(pszTargetDirectory, getOwner().getBaseName(), clData, clDirectory);
    // Unlike copy, the members change to the target names, and later reads and writes use the
    // moved files.
    const ZolClFilename clOldData = iv_clModelFileName, clOldDirectory = iv_clDirectoryFileName;
    iv_clModelFileName = clData;
    moveFile(clOldData, iv_clModelFileName);
    iv_clDirectoryFileName = clDirectory;
    moveFile(clOldDirectory, iv_clDirectoryFileName);
}

void DuvClDocumentModels::open() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_MODEL);
    load();
}

// ---------------------------------------------------------------- registry

void DuvClDocumentModels::addModel(const char* pszName, const char* pchDefinition, size_t ulLength) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_MODEL);
    clTrace.string("model name", pszName);
    clTrace.w64("model buffer length", ulLength);
    clTrace.bytes("model buffer", pchDefinition, ulLength);
    // The total must stay below 2147483647, so each offset written to the directory is one
    // readOffset accepts. With 2147483000 bytes stored, a text of 646 bytes fits and one of 647 is
    // refused.
    if (iv_uiModelFileSize + static_cast<uint64_t>(ulLength) >= s_uiMaxDataSize) {
        DuvClException clException(DuvEnReasonCode_Docmodel_models_overflow, nullptr);
        DUV_THROW(clException);
    }
    DuvEnDocumentFormat enFormat = DuvEnDocumentFormat_Text;
    detectModelKind(pchDefinition, ulLength, enFormat);
    clTrace.string("Model for format", duvDocumentFormatName(enFormat));
    if (enFormat != DuvEnDocumentFormat_Html && enFormat != DuvEnDocumentFormat_Xml &&
        enFormat != DuvEnDocumentFormat_Inso && enFormat != DuvEnDocumentFormat_Structured) {
        // A root element of no known kind.
        DuvClException clException(DuvEnReasonCode_Docmodel_syntax_error, nullptr);
        clException.addMessage(DUV_MSG_TAG_UNEXPECTED) << ": " << kindWord(enFormat) << "Model";
        DUV_THROW(clException);
    }
    // Checked before any file is touched, because the name must survive being written to the
    // directory and parsed again.
    if (!isWritableName(pszName))
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_name, DUV_MSG_INVALID_PARAMETER,
                                "name");
    // Room is made before anything is written, so storing the new entry further down cannot fail
    // once the bytes are in the data file.
    if (iv_usNumModels >= iv_usModelArrayCapacity) growModelArray();
    uint16_t usFound = 0;
    // Name and format together form the key: an HTML and an XML model may share one name.
    if (findModel(pszName, enFormat, usFound)) {
        DuvClException clException(DuvEnReasonCode_Docmodel_model_already_exists, nullptr);
        DUV_THROW(clException);
    }

    // The old size has two uses: it is the offset of the new text, and the length to cut back to
    // on failure. With 500 bytes stored and 200 added, the offset is 500 and the new size 700; an
    // undo returns to 500.
    const uint64_t uiFormerSize = iv_uiModelFileSize;
    DuvTyOwned<DuvClDocumentModel> pModel(createModel(enFormat, pszName));
    clTrace.string("model name after setName", pModel->getName());
    try {
        // The definition is parsed before the file is opened, so a text that does not parse leaves
        // the data file unchanged. It also leaves the new model loaded, and getModel need not read
        // it again.
        pModel->parseDefinition(pchDefinition, ulLength);
        openModelFileForAppend();
        // fflush belongs to the test because fwrite may merely fill the stream's buffer; without
        // it a full disk could show up after the model was registered.
        const bool bWritten = !faultAt(FAULT_DATA_WRITE) &&
                              fwrite(pchDefinition, 1, ulLength, iv_pModelFile) == ulLength &&
                              fflush(iv_pModelFile) == 0;
        if (!bWritten) {
            cutModelFile(uiFormerSize);
            throwFileError(DuvEnReasonCode_Io_write_error, iv_clModelFileName);
        }
    } catch (DuvClException& e) {
        // The model's name and parse position help with errors in the definition, but say nothing
        // about a failed write, so that reason goes on without them.
        if (!(e.getReturnCode() != DuvEnReturnCode_Success &&
              e.getReasonCode() == DuvEnReasonCode_Io_write_error))
            pModel->addErrorContext(e);
        throw;
    }
    // The array takes over ownership from pModel here. From this point the handler around
    // writeDirectory has to delete the model itself.
    iv_pModelArray[iv_usNumModels].pModel = pModel.release();
    iv_pModelArray[iv_usNumModels].uiOffset = uiFormerSize;
    ++iv_usNumModels;
    iv_uiModelFileSize += ulLength;
    try {
        writeDirectory();
    } catch (...) {
        // The model goes with its bytes, so both files stay as they were.
        --iv_usNumModels;
        duvDelete(iv_pModelArray[iv_usNumModels].pModel);
        // The size is restored before the cut, so the count and size in memory are right even if
        // cutModelFile throws.
        iv_uiModelFileSize = uiFormerSize;
        cutModelFile(uiFormerSize);
        throw;
    }
}

void DuvClDocumentModels::detectModelKind(const char* pchDefinition, size_t ulLength,
                                          DuvEnDocumentFormat& renFormat) {
    // The search for the root tag is limited to the first 1024 bytes, or to the whole text when it
    // is shorter. An empty text gives an empty window and fails at the first memchr.
    const size_t ulWindow = ulLength < s_ulDetectWindow ? ulLength : s_ulDetectWindow;
    const char* pchEnd = pchDefinition + ulWindow;
    auto failWith = [](const char* pch, size_t ul) {
        DuvClException clException(DuvEnReasonCode_Docmodel_syntax_error, nullptr);
        // The text is copied into a string because the buffer has a length and no promised
        // terminator, while setContext takes a C string.
        clException.setContext(std::string(pch, ul).c_str());
        DUV_THROW(clException);
    };
    const char* pch = static_cast<const char*>(memchr(pchDefinition, '<', ulWindow));
    if (pch == nullptr) failWith(pchDefinition, ulLength);
    // Steps over the XML declaration, comments and a document type by jumping to the next opening
    // bracket until the tag is neither kind. The bound check comes first, so pch[1] is not read
    // past the end.
    while (pch + 1 < pchDefinition + ulLength && (pch[1] == '?' || pch[1] == '!')) {
        const char* pchNext =
            pch + 2 < pchEnd ? static_cast<const char*>(memchr(pch + 2, '<', pchEnd - pch - 2)) : nullptr;
        if (pchNext == nullptr) failWith(pchDefinition, ulLength);
        pch = pchNext;
    }
    static const struct {
        const char* pszRoot;
        DuvEnDocumentFormat enFormat;
    } s_astKinds[] = {{"GPPModel", DuvEnDocumentFormat_Structured},
                      {"HTMLModel", DuvEnDocumentFormat_Html},
                      {"XMLModel", DuvEnDocumentFormat_Xml},
                      {"INSOModel", DuvEnDocumentFormat_Inso}};
    // Counts the bytes after the bracket in the whole text, not the window, so a root tag that
    // begins at the window's edge can still be compared.
    const size_t ulAfter = static_cast<size_t>(pchDefinition + ulLength - pch - 1);
    for (const auto& st : s_astKinds) {
        // Three letters decide the kind, with case respected: HTM selects HTML and INS selects
        // INSO. The test for at least 3 bytes keeps memcmp inside the buffer.
        if (ulAfter >= 3 && memcmp(pch + 1, st.pszRoot, 3) == 0) {
            renFormat = st.enFormat;
            return;
        }
    }
    // Here the context starts at the offending tag, while the failures above give the whole text.
    failWith(pch, static_cast<size_t>(pchDefinition + ulLength - pch));
}

bool DuvClDocumentModels::findModel(const char* pszName, DuvEnDocumentFormat enFormat,
                                    uint16_t& rusIndex) const {
    // A linear search with exact, case-sensitive comparison. On a miss the index is set to the
    // model count, which is no valid entry, so callers must look at the result first.
    for (uint16_t us = 0; us < iv_usNumModels; ++us) {
        const DuvClDocumentModel* pModel = iv_pModelArray[us].pModel;
        if (pModel->getDocumentFormat() == enFormat && strcmp(pModel->getName(), pszName) == 0) {
            rusIndex = us;
            return true;
        }
    }
    rusIndex = iv_usNumModels;
    return false;
}

DuvClDocumentModel* DuvClDocumentModels::getModel(const char* pszName, DuvEnDocumentFormat enFormat) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_MODEL);
    // No name asks for the default. A format without a slot of its own, such as text, gets the XML
    // default, and the result is null when none is set. Defaults need no loading here, since load
    // and setDefaultModel parse them beforehand.
    if (pszName == nullptr) {
        DuvClDocumentModel** ppDefault = defaultFor(enFormat);
        return ppDefault != nullptr ? *ppDefault : iv_pDefaultXmlModel;
    }
    clTrace.string("model name", pszName);
    uint16_t usIndex = 0;
    // The array is null until the first model is added, and again after releaseModels.
    if (iv_pModelArray == nullptr || !findModel(pszName, enFormat, usIndex)) {
        DuvClException clException(DuvEnReasonCode_Docmodel_model_unknown, pszName);
        DUV_THROW(clException);
    }
    loadModel(usIndex);
    // The pointer remains the collection's property and becomes invalid after releaseModels, which
    // a repeated open also calls.
    return iv_pModelArray[usIndex].pModel;
}

void DuvClDocumentModels::setDefaultModel(const char* pszName, DuvEnDocumentFormat enFormat) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_MODEL);
    clTrace.string("model name", pszName);
    clTrace.string("model format", duvDocumentFormatName(enFormat));
    uint16_t usIndex = 0;
    if (iv_pModelArray == nullptr || !findModel(pszName, enFormat, usIndex)) {
        DuvClException clException(DuvEnReasonCode_Docmodel_model_unknown, pszName);
        DUV_THROW(clException);
    }
    // Loaded before the slot changes, so a definition that cannot be read or parsed does not
    // become the default.
    loadModel(usIndex);
    DuvClDocumentModel** ppDefault = defaultFor(enFormat);
    // No null test is needed: a model was found under this format, and createModel makes models
    // just for the four formats that have a slot.
    DuvClDocumentModel* pFormer = *ppDefault;
    *ppDefault = iv_pModelArray[usIndex].pModel;
    try {
        writeDirectory();
    } catch (...) {
        *ppDefault = pFormer;  // the directory on disk still names the former one
        throw;
    }
}

void DuvClDocumentModels::resetDefaultModel(DuvEnDocumentFormat enFormat) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_MODEL);
    clTrace.string("model format", duvDocumentFormatName(enFormat));
    DuvClDocumentModel** ppDefault = defaultFor(enFormat);
    // Here the format comes unchecked from the caller, so one without a slot has to be refused
    // before the pointer is used.
    if (ppDefault == nullptr) {
        DuvClException clException(DuvEnReasonCode_Invalid_argument, nullptr);
        clException.addMessage(s_ulMsgDocumentFormat) << ": " << static_cast<int32_t>(enFormat);
        DUV_THROW(clException);
    }
    DuvClDocumentModel* pFormer = *ppDefault;
    *ppDefault = nullptr;
    try {
        writeDirectory();
    } catch (...) {
        *ppDefault = pFormer;
        throw;
    }
}

void DuvClDocumentModels::loadModel(uint16_t usIndex) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    // The reference stays valid throughout, because nothing below grows the array.
    DuvStModelEntry& stEntry = iv_pModelArray[usIndex];
    if (stEntry.pModel->isLoaded()) return;
    const uint64_t uiOffset = stEntry.uiOffset;
    // A text ends where the next one starts, and the last ends with the file. Offsets 0, 120 and
    // 300 with a size of 450 give lengths of 120, 180 and 150.
    const uint64_t uiEnd =
        usIndex + 1 < iv_usNumModels ? iv_pModelArray[usIndex + 1].uiOffset : iv_uiModelFileSize;
    clTrace.w16("model index", usIndex);
    clTrace.w64("uiFilePos (model offset)", uiOffset);
    // Offsets were checked when they were read; a length beyond the data is a damaged file.
    if (uiEnd < uiOffset || uiEnd > iv_uiModelFileSize)
        throwFileError(DuvEnReasonCode_Io_read_error, iv_clModelFileName);
    const uint64_t uiLength = uiEnd - uiOffset;
    clTrace.w64("uiModelDescriptionLength", uiLength);
    openModelFileForRead();
    if (fseek(iv_pModelFile, static_cast<long>(uiOffset), SEEK_SET) != 0)
        throwFileError(DuvEnReasonCode_Io_read_error, iv_clModelFileName);
    // The extra byte keeps the request above zero when two offsets are equal. Such an empty text
    // then fails in the parser.
    char* pchBuffer = static_cast<char*>(duvAllocate(uiLength + 1));
    try {
        if (fread(pchBuffer, 1, uiLength, iv_pModelFile) != uiLength)
            throwFileError(DuvEnReasonCode_Io_read_error, iv_clModelFileName);
        try {
            stEntry.pModel->parseDefinition(pchBuffer, uiLength);
        } catch (DuvClException& e) {
            // Adds the loading message to the same exception object, so the bare throw passes on
            // the original error with its reason. The outer handler then frees the buffer.
            e.addMessage(s_ulMsgLoadingModels);
            throw;
        }
    } catch (...) {
        ZolClMemoryManager::free(pchBuffer);
        throw;
    }
    ZolClMemoryManager::free(pchBuffer);
}

void DuvClDocumentModels::growModelArray() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    clTrace.w16("iv_usModelArrayCapacity (old)", iv_usModelArrayCapacity);
    // Capacity 0 marks a collection without an array, both at the start and after releaseModels.
    if (iv_usModelArrayCapacity == 0) {
        iv_pModelArray =
            static_cast<DuvStModelEntry*>(duvAllocate(s_usFirstCapacity * sizeof(DuvStModelEntry)));
        iv_usModelArrayCapacity = s_usFirstCapacity;
    } else if (iv_usModelArrayCapacity > s_usLastGrowableCapacity) {
        // Every model is kept: the collection is full, not broken.
        DuvClException clException(DuvEnReasonCode_Docmodel_models_overflow, nullptr);
        DUV_THROW(clException);
    } else {
        const uint16_t usNew = static_cast<uint16_t>(iv_usModelArrayCapacity + s_usCapacityStep);
        // The entries may move to another address, so no reference to an entry may be held across
        // a growth. The models themselves stay where they are, and the default pointers remain
        // valid.
        iv_pModelArray = static_cast<DuvStModelEntry*>(
            ZolClMemoryManager::realloc(iv_pModelArray, usNew * sizeof(DuvStModelEntry)));
        iv_usModelArrayCapacity = usNew;
    }
    clTrace.w16("iv_usModelArrayCapacity (new)", iv_usModelArrayCapacity);
}

void DuvClDocumentModels::releaseModels() {
    for (uint16_t us = 0; us < iv_usNumModels; ++us) duvDelete(iv_pModelArray[us].pModel);
    ZolClMemoryManager::free(iv_pModelArray);
    iv_pModelArray = nullptr;
    iv_usModelArrayCapacity = 0;
    iv_usNumModels = 0;
    // The defaults point at models deleted above and would dangle if they were kept.
    iv_pDefaultGppModel = iv_pDefaultHtmlModel = iv_pDefaultXmlModel = iv_pDefaultInsoModel = nullptr;
}

// Returns the address of the slot, so one function serves both reading and setting. Null marks a
// format that has no default.
DuvClDocumentModel** DuvClDocumentModels::defaultFor(DuvEnDocumentFormat enFormat) {
    switch (enFormat) {
        case DuvEnDocumentFormat_Html:
            return &iv_pDefaultHtmlModel;
        case DuvEnDocumentFormat_Xml:
            return &iv_pDefaultXmlModel;
        case DuvEnDocumentFormat_Structured:
            return &iv_pDefaultGppModel;
        case DuvEnDocumentFormat_Inso:
            return &iv_pDefaultInsoModel;
        default:
            return nullptr;
    }
}

void DuvClDocumentModels::setDefault(DuvClDocumentModel* pModel, DuvEnDocumentFormat enFormat) {
    DuvClDocumentModel** ppDefault = defaultFor(enFormat);
    // A later entry marked as default replaces an earlier one of the same format.
    if (ppDefault != nullptr) *ppDefault = pModel;
}

DuvClDocumentModel* DuvClDocumentModels::createModel(DuvEnDocumentFormat enFormat, const char* pszName) {
    // Held by an owner until the end, because setName allocates and may throw. The caller receives
    // an unparsed model and takes over its ownership.
    DuvTyOwned<DuvClDocumentModel> pModel;
    if (enFormat == DuvEnDocumentFormat_Inso)
        pModel.reset(duvNew<DuvClInsoModel>(iv_pErrorData));
    else if (enFormat == DuvEnDocumentFormat_Html)
        pModel.reset(duvNew<DuvClHtmlModel>(iv_pErrorData));
    else if (enFormat == DuvEnDocumentFormat_Xml)
        pModel.reset(duvNew<DuvClXmlModel>(iv_pErrorData));
    else if (enFormat == DuvEnDocumentFormat_Structured)
        pModel.reset(duvNew<DuvClGppModel>(iv_pErrorData));
    else
        throwCorrupted();
    pModel->setName(pszName);
    return pModel.release();
}

// ---------------------------------------------------------------- data file

void DuvClDocumentModels::openModelFileForRead() {
    // A stream already open for reading is used again, so loading several models in turn costs one
    // open. loadModel seeks before each read, and the old position does not matter.
    if (iv_pModelFile != nullptr && iv_bModelFileForRead) return;
    // A stream left appending by addModel cannot read.
    closeModelFile();
    iv_pModelFile = fopen(iv_clModelFileName.getAsCString(), "rb");
    if (iv_pModelFile == nullptr) throwFileMessage(DuvEnReasonCode_Io_read_error, iv_clModelFileName);
    iv_bModelFileForRead = true;
}

void DuvClDocumentModels::openModelFileForAppend() {
    closeModelFile();
    // Append mode puts the bytes at the end of the file, which has to agree with
    // iv_uiModelFileSize for the recorded offset to be right. It also creates the file when it is
    // missing.
    iv_pModelFile = faultAt(FAULT_DATA_OPEN) ? nullptr : fopen(iv_clModelFileName.getAsCString(), "ab");
    if (iv_pModelFile == nullptr) throwFileMessage(DuvEnReasonCode_Io_write_error, iv_clModelFileName);
    iv_bModelFileForRead = false;
}

void DuvClDocumentModels::closeModelFile() {
    if (iv_pModelFile == nullptr) return;
    const int iResult = fclose(iv_pModelFile);
    // Cleared before the result is examined: after fclose the stream is gone even on failure, and
    // a second close must not happen when the exception leads to cleanup.
    iv_pModelFile = nullptr;
    if (iResult != 0) throwFileMessage(DuvEnReasonCode_Io_close_error, iv_clModelFileName);
}

// For cleanup and for steps that drop the stream anyway; a failed close is ignored so that it
// cannot replace an error already under way.
void DuvClDocumentModels::closeModelFileQuietly() {
    if (iv_pModelFile != nullptr) fclose(iv_pModelFile);
    iv_pModelFile = nullptr;
}

void DuvClDocumentModels::cutModelFile(uint64_t uiSize) {
    // The stream must be closed before the cut, since closing may still write buffered bytes and
    // would lengthen the file again.
    closeModelFileQuietly();
    // A missing file has nothing to cut and counts as success.
    if (::truncate(iv_clModelFileName.getAsCString(), static_cast<off_t>(uiSize)) != 0 && errno != ENOENT)
        throwFileError(DuvEnReasonCode_Io_write_error, iv_clModelFileName);
}

// ---------------------------------------------------------------- directory

void DuvClDocumentModels::writeDirectory() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    // The whole directory is built in memory and rewritten on each change; there is no update in
    // place.
    std::string text = s_szDirectoryHead;
    for (uint16_t us = 0; us < iv_usNumModels; ++us) {
        const DuvClDocumentModel* pModel = iv_pModelArray[us].pModel;
        const DuvEnDocumentFormat enFormat = pModel->getDocumentFormat();
        text += "<ModelEntry name=\"";
        // Only the name is escaped. The kind is a fixed word and the offset consists of digits.
        appendEscaped(text, pModel->getName());
        text += "\" type=\"";
        text += kindWord(enFormat);
        text += "\" offset=\"";
        text += std::to_string(iv_pModelArray[us].uiOffset);
        text += "\"";
        DuvClDocumentModel** ppDefault = defaultFor(enFormat);
        // The default is recognised by pointer, not by name, and the mark is left out for other
        // models. An entry reads like <ModelEntry name="A" type="XML" offset="120"
        // isdefault="1"/>.
        if (ppDefault != nullptr && *ppDefault == pModel) text += " isdefault=\"1\"";
        text += "/>\r\n";
    }
    text += s_szDirectoryTail;

    // Written beside the directory and renamed over it: a failure keeps the old one.
    const std::string work = std::string(iv_clDirectoryFileName.getAsCString()) + ".tmp";
    const int iFd = faultAt(FAULT_DIRECTORY_OPEN)
                        ? -1
                        : ::open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (iFd < 0) throwFileError(DuvEnReasonCode_Io_open_error, iv_clDirectoryFileName);
    // A short write counts as a failure; it is not continued.
    const bool bWritten = !faultAt(FAULT_DIRECTORY_WRITE) &&
                          ::write(iFd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The data is forced to disk before the rename, so that a crash does not leave the directory's
    // name on incomplete contents.
    const bool bFlushed = bWritten && ::fsync(iFd) == 0;
    // Close is called whatever happened before, so the descriptor is not leaked on the error path.
    const bool bClosed = ::close(iFd) == 0;
    if (!bWritten || !bFlushed || !bClosed) {
        ::unlink(work.c_str());
        // A failed fsync is reported with the close reason; the write reason is kept for the write
        // itself.
        throwFileError(bWritten ? DuvEnReasonCode_Io_close_error : DuvEnReasonCode_Io_write_error,
                       iv_clDirectoryFileName);
    }
    if (faultAt(FAULT_DIRECTORY_RENAME) ||
        ::rename(work.c_str(), iv_clDirectoryFileName.getAsCString()) != 0) {
        ::unlink(work.c_str());
        throwFileError(DuvEnReasonCode_Io_write_error, iv_clDirectoryFileName);
    }
}

void DuvClDocumentModels::load() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    if (!iv_bDirectoryExists) return;
    // A repeated open starts afresh; a failed one keeps nothing.
    closeModelFileQuietly();
    releaseModels();
    try {
        // The order matters: the entries come first, then the size of the data file, then the
        // check of the entries against that size. Only after this may loadModel compute lengths.
        readDirectory();
        struct stat stData;
        if (::stat(iv_clModelFileName.getAsCString(), &stData) != 0)
            throwFileError(DuvEnReasonCode_Io_read_error, iv_clModelFileName);
        iv_uiModelFileSize = static_cast<uint64_t>(stData.st_size);
        clTrace.w64("iv_uiModelFileSize", iv_uiModelFileSize);
        checkOffsets();
        openModelFileForRead();
        const struct {
            DuvClDocumentModel* pModel;
            const char* pszLabel;
        } astDefaults[] = {{iv_pDefaultGppModel, "load default GPP model"},
                           {iv_pDefaultHtmlModel, "load default HTML model"},
                           {iv_pDefaultXmlModel, "load default XML model"},
                           {iv_pDefaultInsoModel, "load default INSO model"}};
        // Defaults are parsed at once because getModel hands them out without loading. The
        // remaining models keep just their name, format and offset until they are asked for.
        for (const auto& st : astDefaults) {
            if (st.pModel == nullptr) continue;
            clTrace.w16(st.pszLabel, st.pModel->getModelIndex());
            loadModel(st.pModel->getModelIndex());
        }
    } catch (...) {
        closeModelFileQuietly();
        // Entries read before the failure are dropped too, so a failed open leaves an empty
        // collection and not a partial one.
        releaseModels();
        iv_uiModelFileSize = 0;
        throw;
    }
}

void DuvClDocumentModels::checkOffsets() const {
    uint64_t uiPrevious = 0;
    for (uint16_t us = 0; us < iv_usNumModels; ++us) {
        const uint64_t uiOffset = iv_pModelArray[us].uiOffset;
        // Offsets must not decrease or lie beyond the file, as loadModel subtracts neighbours. 0,
        // 300, 120 fails at 120; equal offsets pass, as does one equal to the size.
        if (uiOffset < uiPrevious || uiOffset > iv_uiModelFileSize) throwCorrupted();
        uiPrevious = uiOffset;
    }
}

void XMLCALL DuvClDocumentModels::directoryStartElementHandler(void* pvModels, const XML_Char* pszElement,
                                                               const XML_Char** ppszAttributes) {
    auto* pModels = static_cast<DuvClDocumentModels*>(pvModels);
    // After a stop the parser may still deliver a callback. Ignoring it keeps the first exception,
    // which names the real cause.
    if (pModels->iv_bDirectoryError) return;
    try {
        pModels->directoryStartElement(pszElement, ppszAttributes);
    } catch (...) {
        // An exception must not unwind through the parser's C code, so it is stored here and
        // rethrown by readDirectory after cleanup.
        pModels->iv_pDirectoryException = std::current_exception();
        pModels->iv_bDirectoryError = true;
        XML_StopParser(pModels->iv_pDirectoryParser, XML_FALSE);
    }
}

void DuvClDocumentModels::readDirectory() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    XML_Parser pParser = XML_ParserCreate_MM("UTF-8", &duvXmlMemorySuite(), nullptr);
    if (pParser == nullptr) {
        DuvClException clException(DuvEnReasonCode_Xmlparser_can_not_create_expat, nullptr);
        DUV_THROW(clException);
    }
    FILE* pFile = fopen(iv_clDirectoryFileName.getAsCString(), "rb");
    if (pFile == nullptr) {
        // The parser is a plain handle without an owner, so this exit has to free it by hand.
        XML_ParserFree(pParser);
        throwFileError(DuvEnReasonCode_Io_read_error, iv_clDirectoryFileName);
    }
    XML_SetUserData(pParser, this);
    XML_SetElementHandler(pParser, &directoryStartElementHandler, nullptr);
    iv_pDirectoryParser = pParser;
    // The handler's state is reset on each read, since a failed earlier one leaves the error flag
    // set.
    iv_bDirectoryError = false;
    iv_bInDirectory = false;
    iv_pDirectoryException = nullptr;

    char achChunk[s_ulDirectoryChunk];
    enum XML_Status enStatus = XML_STATUS_OK;
    size_t ulRead = 0;
    do {
        // A short read ends the loop. A file of exactly 8192 bytes takes three rounds, of 4096,
        // 4096 and 0 bytes, and the empty piece is harmless because it is not marked as final.
        ulRead = fread(achChunk, 1, sizeof achChunk, pFile);
        clTrace.w64("Bytes to model (XML) parser", ulRead);
        enStatus = XML_Parse(pParser, achChunk, static_cast<int>(ulRead), XML_FALSE);
        clTrace.i32("RC from model parser", enStatus);
    } while (enStatus == XML_STATUS_OK && ulRead == sizeof achChunk);
    const bool bReadError = ferror(pFile) != 0;
    if (enStatus == XML_STATUS_OK) {
        // The final call carries no data and tells the parser that the input is over. Without it a
        // directory cut off in the middle would pass as complete.
        enStatus = XML_Parse(pParser, achChunk, 0, XML_TRUE);
        clTrace.i32("RC from final call to model parser", enStatus);
    }
    // Fetched now because the parser is freed before the error is reported.
    const enum XML_Error enError = XML_GetErrorCode(pParser);
    iv_pDirectoryParser = nullptr;
    clTrace.string(
        enStatus == XML_STATUS_OK ? "calling XML_ParserFree" : "calling XML_ParserFree after error", "");
    XML_ParserFree(pParser);
    const bool bClosed = fclose(pFile) == 0;
    // The exception from the handler goes first, because the parser itself would merely report an
    // aborted parse. A read error comes next, since missing bytes can look like a syntax error.
    if (iv_pDirectoryException != nullptr) {
        std::exception_ptr pException = iv_pDirectoryException;
        iv_pDirectoryException = nullptr;
        std::rethrow_exception(pException);
    }
    if (bReadError) throwFileError(DuvEnReasonCode_Io_read_error, iv_clDirectoryFileName);
    if (enStatus != XML_STATUS_OK) {
        DuvClException clException(duvXmlErrorToReason(enError), nullptr);
        DUV_THROW(clException);
    }
    if (!bClosed) throwFileError(DuvEnReasonCode_Io_close_error, iv_clDirectoryFileName);
}

void DuvClDocumentModels::directoryStartElement(const char* pszElement, const char** ppszAttributes) {
    // The first start tag must be the root, and each one after it an entry. As no end tags are
    // seen, the flag is the whole state.
    if (!iv_bInDirectory) {
        if (strcmp(pszElement, "ModelDirectory") != 0) throwCorrupted();
        iv_bInDirectory = true;
        return;
    }
    if (strcmp(pszElement, "ModelEntry") != 0) throwCorrupted();
    const char* pszName = nullptr;
    // -1 stands for an offset not yet seen, just as the text format stands for a missing type;
    // both are tested after the loop.
    int64_t llOffset = -1;
    DuvEnDocumentFormat enFormat = DuvEnDocumentFormat_Text;
    bool bDefault = false;
    // The parser delivers names and values in pairs and ends the list with a null name, so the
    // step is two.
    for (const char** ppsz = ppszAttributes; ppsz[0] != nullptr; ppsz += 2) {
        const char* pszValue = ppsz[1];
        if (strcmp(ppsz[0], "name") == 0) {
            pszName = pszValue;
        } else if (strcmp(ppsz[0], "type") == 0) {
            switch (pszValue[0]) {
                case 'G':
                    enFormat = DuvEnDocumentFormat_Structured;
                    break;
                case 'H':
                    enFormat = DuvEnDocumentFormat_Html;
                    break;
                case 'I':
                    enFormat = DuvEnDocumentFormat_Inso;
                    break;
                case 'X':
                    enFormat = DuvEnDocumentFormat_Xml;
                    break;
                default:
                    throwCorrupted();
            }
        } else if (strcmp(ppsz[0], "offset") == 0) {
            llOffset = readOffset(pszValue);
            if (llOffset < 0) throwCorrupted();
        } else if (strcmp(ppsz[0], "isdefault") == 0) {
            // The mark is written for the default alone, so a value that does not begin with 1
            // counts as damage and not as "no".
            if (pszValue[0] != '1') throwCorrupted();
            bDefault = true;
        } else {
            // Unknown attributes are refused and not skipped.
            throwCorrupted();
        }
    }
    // Name, type and offset are all required, in any order; isdefault may be absent.
    if (pszName == nullptr || llOffset < 0 || enFormat == DuvEnDocumentFormat_Text) throwCorrupted();
    // The array grows before the model is created. If growing throws, there is no model yet that
    // nobody owns.
    if (iv_usNumModels >= iv_usModelArrayCapacity) growModelArray();
    DuvClDocumentModel* pModel = createModel(enFormat, pszName);
    // The index equals the position in the array, and load uses it to pass a default model to
    // loadModel.
    pModel->setModelIndex(iv_usNumModels);
    iv_pModelArray[iv_usNumModels].pModel = pModel;
    iv_pModelArray[iv_usNumModels].uiOffset = static_cast<uint64_t>(llOffset);
    // The entry is filled before it is counted, so releaseModels finds a valid pointer in each
    // counted slot.
    ++iv_usNumModels;
    if (bDefault) setDefault(pModel, enFormat);
}
