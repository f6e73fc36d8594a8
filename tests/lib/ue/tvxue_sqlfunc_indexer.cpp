// Builds a text index for the end-to-end search tests, run as the instance
// owner so that the server's processes can open its files.
//
//   tvxue_sqlfunc_indexer <index directory> <index name> <documents file>
//
// The documents file holds one document a line: the document name in hex,
// a tab, then the text. Every document goes into the field "body" of an
// XML model through the index library's update exports, in one commit. The
// program prints "indexed <n>" and ends with 0, or prints the failing step
// and ends with 1.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: tvxue_sqlfunc_indexer <index directory> <index name> <documents file>\n";
        return 2;
    }
    const std::string dir = argv[1];
    const std::string ini = dir + "/../index.ini";
    std::ofstream(ini) << "[IndexId]\nVersion=4.6\n[Index]\nRespectCase=OFF\n[IndexV4]\nBlockMode=OFF\n";
    DuvTyErrorInfoHandle info = nullptr;
    DuvTyContextHandle context = nullptr;
    DuvTyIndexHandle index = nullptr;
    DuvTyIndexUpdateHandle update = nullptr;
    if (duvHandleNewErrorInfo(&info) != DuvEnReturnCode_Success ||
        duvHandleNewContext(&context, info) != DuvEnReturnCode_Success ||
        duvHandleNewIndex(context, argv[2], (dir + "/").c_str(), &index) != DuvEnReturnCode_Success)
        return fail("handles");
    if (duvIndexCreate(index, ini.c_str()) != DuvEnReturnCode_Success) return fail("create");
    const std::string model = "<XMLModel><XMLFieldDefinition name=\"body\" locator=\"body\"/></XMLModel>";
    if (duvIndexAddDocumentModel(index, "m", model.data(), model.size()) != DuvEnReturnCode_Success ||
        duvIndexSetDefaultDocumentModel(index, DuvEnDocumentFormat_Xml, "m") != DuvEnReturnCode_Success)
        return fail("model");
    if (duvHandleNewIndexUpdate(index, &update) != DuvEnReturnCode_Success) return fail("update handle");
    std::ifstream docs(argv[3]);
    std::string line;
    int n = 0;
    while (std::getline(docs, line)) {
        const size_t tab = line.find('\t');
        std::string name;
        if (tab == std::string::npos || !fromHex(line.substr(0, tab), &name)) return fail("documents file");
        const std::string xml = "<doc><body>" + line.substr(tab + 1) + "</body></doc>";
        DuvTyDocumentIDHandle id = nullptr;
        if (duvHandleNewDocumentID(index, &id) != DuvEnReturnCode_Success ||
            duvDocumentIDSetName(id, reinterpret_cast<const uint8_t*>(name.data()), name.size()) !=
                DuvEnReturnCode_Success ||
            duvIndexUpdateDocument(update, id, DuvEnDocumentFormat_Xml, nullptr, xml.data(), xml.size(), 1208,
                                   "en_US") != DuvEnReturnCode_Success)
            return fail("document");
        duvHandleDeleteDocumentID(&id);
        ++n;
    }
    if (duvIndexUpdateProcess(update) != DuvEnReturnCode_Success) return fail("process");
    if (duvIndexUpdateCommit(update) != DuvEnReturnCode_Success) return fail("commit");
    duvHandleDeleteIndexUpdate(&update);
    duvHandleDeleteIndex(&index);
    duvHandleDeleteContext(&context);
    duvHandleDeleteErrorInfo(&info);
    std::cout << "indexed " << n << std::endl;
    return 0;
}
