/* The document models of one index, as one of its component files.
 *
 * Two files beside the index, named from the index directory and base name:
 *   "<name>.mox"  the data file: the definitions as they were added, back
 *                 to back, nothing else; only ever appended to.
 *   "<name>.mdx"  the directory, UTF-8 XML with CRLF line ends:
 *                   <?xml version="1.0"?> <ModelDirectory>
 *                   <ModelEntry name="n" type="XML" offset="0" isdefault="1"/>
 *                   </ModelDirectory>
 *                 one entry per model in data-file order ("HTML", "XML",
 *                 "GPP", "INSO"; isdefault only on a default); names carry
 *                 &amp; &lt; &gt; &quot; for those four characters. An
 *                 empty directory is exactly 59 bytes.
 * A definition runs from its offset to the next entry's (the last one to
 * the end of the data file). Offsets read back must ascend and lie inside
 * the data file, else the open fails with 213 and keeps nothing.
 *
 * The directory is written to a work file beside it, flushed and renamed
 * over it, so a failed write leaves the old one. A definition or directory
 * write that fails cuts the data file back to its former size, so both
 * files always open together. Opening reads the directory and the default
 * models; every other definition is read and parsed at its first lookup.
 * Neither file ever makes the library read another (no external entities). */
#ifndef DUV_DOCUMENTMODELS_H
#define DUV_DOCUMENTMODELS_H

#include <stdint.h>
#include <stdio.h>

#include <exception>

#include "duv_documentmodel.h"
#include "duv_indexfile.h"
#include "zol_filename.h"

struct DuvStModelEntry {
    DuvClDocumentModel* pModel;
    uint64_t uiOffset;
};

/* "TEXT", "HTML", "XML", "STRUCTURED", "INSO"; "" for other codes. */
const char* duvDocumentFormatName(DuvEnDocumentFormat enFormat);

/* A test hook: called before each file step of adding a model and writing
 * the directory; a true answer makes that step fail. */
typedef bool (*DuvPfuModelFileFault)(int iStep);
void duvSetModelFileFault(DuvPfuModelFileFault pfuFault);

class DuvClDocumentModels : public DuvClIndexFileBase {
public:
    DuvClDocumentModels(const DuvClIndexIdentity* pclOwner, DuvClErrorData* pErrorData);
    ~DuvClDocumentModels() override;

    void create() override;
    void clear() override {}
    void destroy() override;
    void rename(const char* pszNewIndexName) override;
    void copy(const char* pszTargetDirectory) override;
    void move(const char* pszTargetDirectory) override;
    void open() override;

    /* Adds a model: kind from the definition's root, refused twice per
     * format and name, parsed, appended to both files. */
    void addModel(const char* pszName, const char* pchDefinition, size_t ulLength);
    /* The named model of the format (loaded now if need be; 202 when there
     * is none), or for a null name the format's default, maybe null. */
    DuvClDocumentModel* getModel(const char* pszName, DuvEnDocumentFormat enFormat);
    void setDefaultModel(const char* pszName, DuvEnDocumentFormat enFormat);
    void resetDefaultModel(DuvEnDocumentFormat enFormat);

    /* The format of the root element in the first 1024 bytes; 209 else. */
    static void detectModelKind(const char* pchDefinition, size_t ulLength, DuvEnDocumentFormat& renFormat);
    bool findModel(const char* pszName, DuvEnDocumentFormat enFormat, uint16_t& rusIndex) const;
    void loadModel(uint16_t usIndex);

    uint16_t getNumModels() const { return iv_usNumModels; }
    const DuvStModelEntry& getEntry(uint16_t usIndex) const { return iv_pModelArray[usIndex]; }
    uint64_t getModelFileSize() const { return iv_uiModelFileSize; }
    const ZolClFilename& getModelFileName() const { return iv_clModelFileName; }
    const ZolClFilename& getDirectoryFileName() const { return iv_clDirectoryFileName; }

private:
    static void XMLCALL directoryStartElementHandler(void* pvModels, const XML_Char* pszElement,
                                                     const XML_Char** ppszAttributes);
    void directoryStartElement(const char* pszElement, const char** ppszAttributes);
    void growModelArray();
    void releaseModels();
    void openModelFileForRead();
    void openModelFileForAppend();
    void closeModelFile();
    void closeModelFileQuietly();
    void cutModelFile(uint64_t uiSize);
    void createFiles();
    void writeDirectory();
    void load();
    void readDirectory();
    void checkOffsets() const;
    DuvClDocumentModel* createModel(DuvEnDocumentFormat enFormat, const char* pszName);
    void setDefault(DuvClDocumentModel* pModel, DuvEnDocumentFormat enFormat);
    DuvClDocumentModel** defaultFor(DuvEnDocumentFormat enFormat);
    void makeFileNames(const char* pszDirectory, const char* pszBase, ZolClFilename& rclData,
                       ZolClFilename& rclDirectory) const;

    DuvClErrorData* iv_pErrorData;
    DuvStModelEntry* iv_pModelArray;
    uint16_t iv_usModelArrayCapacity;
    uint16_t iv_usNumModels;
    DuvClDocumentModel* iv_pDefaultGppModel;
    DuvClDocumentModel* iv_pDefaultHtmlModel;
    DuvClDocumentModel* iv_pDefaultXmlModel;
    DuvClDocumentModel* iv_pDefaultInsoModel;
    ZolClFilename iv_clModelFileName;
    ZolClFilename iv_clDirectoryFileName;
    uint64_t iv_uiModelFileSize;
    FILE* iv_pModelFile;
    bool iv_bModelFileForRead;
    bool iv_bDirectoryExists;
    bool iv_bDirectoryError;
    bool iv_bInDirectory;
    std::exception_ptr iv_pDirectoryException;
    XML_Parser iv_pDirectoryParser;
};

#endif
