// Builds or changes a text index for the search tests, run as the instance
// owner where the server's processes must open its files, and as another
// process of the tests where a search must see another process's change.
//
//   tvxue_sqlfunc_indexer [--rebuild | --add | --remove] <index directory>
//                         <index name> <documents file>
//   tvxue_sqlfunc_indexer --merge <index directory> <index name>
//
// The documents file holds one document a line: the document name in hex,
// a tab, then the text (--remove reads only the names). Without a mode the
// index is created; --rebuild destroys it first; --add updates documents
// into it and --remove removes them, in one commit; --merge merges it.
// Every document goes into the field "body" of an XML model through the
// index library's update exports. The program prints "indexed <n>" (the
// documents read) and ends with 0, or prints the failing step and ends with
// 1.
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "duvapi.h"

namespace {

bool fromHex(const std::string& hex, std::string* out) {
    if (hex.size() % 2 != 0) return false;
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const std::string pair = hex.substr(i, 2);
        char* end = nullptr;
        const long v = std::strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2) return false;
        out->push_back(static_cast<char>(v));
    }
    return true;
}

int fail(const char* step) {
    std::cout << "failed " << step << std::endl;
    return 1;
}

// Updates (or removes) the documents of the file in one commit.
int update(DuvTyIndexHandle index, const char* file, bool remove, int* n) {
    DuvTyIndexUpdateHandle run = nullptr;
    if (duvHandleNewIndexUpdate(index, &run) != DuvEnReturnCode_Success) return fail("update handle");
    std::ifstream docs(file);
    std::string line;
    while (std::getline(docs, line)) {
        const size_t tab = line.find('\t');
        std::string name;
        if (!fromHex(line.substr(0, tab), &name)) return fail("documents file");
        DuvTyDocumentIDHandle id = nullptr;
        if (duvHandleNewDocumentID(index, &id) != DuvEnReturnCode_Success ||
            duvDocumentIDSetName(id, reinterpret_cast<const uint8_t*>(name.data()), name.size()) !=
                DuvEnReturnCode_Success)
            return fail("document name");
        DuvEnReturnCode rc = DuvEnReturnCode_Success;
        if (remove) {
            rc = duvIndexUpdateRemoveDocument(run, id);
        } else {
            if (tab == std::string::npos) return fail("documents file");
            const std::string xml = "<doc><body>" + line.substr(tab + 1) + "</body></doc>";
            rc = duvIndexUpdateDocument(run, id, DuvEnDocumentFormat_Xml, nullptr, xml.data(), xml.size(),
                                        1208, "en_US");
        }
        duvHandleDeleteDocumentID(&id);
        if (rc != DuvEnReturnCode_Success) return fail("document");
        ++*n;
    }
    if (duvIndexUpdateProcess(run) != DuvEnReturnCode_Success) return fail("process");
    if (duvIndexUpdateCommit(run) != DuvEnReturnCode_Success) return fail("commit");
    duvHandleDeleteIndexUpdate(&run);
    return 0;
}

int merge(DuvTyIndexHandle index) {
    DuvTyIndexMergeHandle run = nullptr;
    if (duvHandleNewIndexMerge(index, &run) != DuvEnReturnCode_Success) return fail("merge handle");
    if (duvIndexMergeProcess(run) != DuvEnReturnCode_Success) return fail("merge");
    if (duvIndexMergeCommit(run) != DuvEnReturnCode_Success) return fail("merge commit");
    duvHandleDeleteIndexMerge(&run);
    return 0;
}

int create(DuvTyIndexHandle index, const std::string& dir) {
    const std::string ini = dir + "/../index.ini";
    std::ofstream(ini) << "[IndexId]\nVersion=4.6\n[Index]\nRespectCase=OFF\n[IndexV4]\nBlockMode=OFF\n";
    if (duvIndexCreate(index, ini.c_str()) != DuvEnReturnCode_Success) return fail("create");
    const std::string model = "<XMLModel><XMLFieldDefinition name=\"body\" locator=\"body\"/></XMLModel>";
    if (duvIndexAddDocumentModel(index, "m", model.data(), model.size()) != DuvEnReturnCode_Success ||
        duvIndexSetDefaultDocumentModel(index, DuvEnDocumentFormat_Xml, "m") != DuvEnReturnCode_Success)
        return fail("model");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 && std::strncmp(argv[1], "--", 2) == 0 ? argv[1] : "";
    const int first = mode.empty() ? 1 : 2;
    const int wanted = mode == "--merge" ? 2 : 3;
    if ((mode != "" && mode != "--rebuild" && mode != "--add" && mode != "--remove" && mode != "--merge") ||
        argc != first + wanted) {
        std::cerr
            << "usage: tvxue_sqlfunc_indexer [--rebuild | --add | --remove] <index directory> <index name> "
               "<documents file>\n       tvxue_sqlfunc_indexer --merge <index directory> <index name>\n";
        return 2;
    }
    const std::string dir = argv[first];
    DuvTyErrorInfoHandle info = nullptr;
    DuvTyContextHandle context = nullptr;
    DuvTyIndexHandle index = nullptr;
    if (duvHandleNewErrorInfo(&info) != DuvEnReturnCode_Success ||
        duvHandleNewContext(&context, info) != DuvEnReturnCode_Success ||
        duvHandleNewIndex(context, argv[first + 1], (dir + "/").c_str(), &index) != DuvEnReturnCode_Success)
        return fail("handles");
    int rc = 0, n = 0;
    if (mode == "--rebuild" && duvIndexDestroy(index) != DuvEnReturnCode_Success) rc = fail("destroy");
    if (rc == 0 && (mode.empty() || mode == "--rebuild")) rc = create(index, dir);
    if (rc == 0)
        rc = mode == "--merge" ? merge(index) : update(index, argv[first + 2], mode == "--remove", &n);
    duvHandleDeleteIndex(&index);
    duvHandleDeleteContext(&context);
    duvHandleDeleteErrorInfo(&info);
    if (rc == 0) std::cout << "indexed " << n << std::endl;
    return rc;
}
