// The search the tests of an index's road run on what they made: the
// number of documents that the index library's query finds for one word in
// an index directory.
#pragma once

#include <cstdint>
#include <string>

#include "duvapi.h"

namespace drivertest {

// The number of documents of the index (its identifier, its partition
// directory) that the index library's query finds for one word; -1 when
// the search fails.
inline int64_t documentsWith(const std::string& identifier, const std::string& directory,
                             const std::string& word) {
    DuvTyErrorInfoHandle info = nullptr;
    DuvTyContextHandle context = nullptr;
    DuvTyIndexHandle index = nullptr;
    DuvTyIndexSearchHandle search = nullptr;
    DuvTySearchStringHandle text = nullptr;
    DuvTySearchTermHandle term = nullptr;
    DuvTyQueryHandle query = nullptr;
    DuvTyQueryResultHandle result = nullptr;
    DuvTyListHandle list = nullptr;
    int64_t found = -1;
    if (duvHandleNewErrorInfo(&info) == 0 && duvHandleNewContext(&context, info) == 0 &&
        duvHandleNewIndex(context, identifier.c_str(), directory.c_str(), &index) == 0 &&
        duvHandleNewIndexSearch(index, &search) <= DuvEnReturnCode_Warning &&
        duvHandleNewSearchString(word.data(), word.size(), &text, &info) == 0 &&
        duvHandleNewSearchTerm(text, &term, &info) == 0 &&
        duvHandleNewQuery(search, "en_US", 1208, &query) == 0 && duvQueryAddSearchTerm(query, term) == 0 &&
        duvHandleNewQueryResult(&result, context) == 0 &&
        duvQueryProcess(query, result, &list) <= DuvEnReturnCode_Warning) {
        DuvTyDocumentCount documents = 0;
        int32_t occurrences = 0;
        DuvTyFlag ranked = 0;
        if (duvQueryResultObtainStatistics(result, &documents, &occurrences, &ranked) == 0)
            found = static_cast<int64_t>(documents);
    }
    if (list != nullptr) duvHandleDeleteList(&list);
    if (result != nullptr) duvHandleDeleteQueryResult(&result);
    if (query != nullptr) duvHandleDeleteQuery(&query);
    if (term != nullptr) duvHandleDeleteSearchTerm(&term);
    if (text != nullptr) duvHandleDeleteSearchString(&text);
    if (search != nullptr) duvHandleDeleteIndexSearch(&search);
    if (index != nullptr) duvHandleDeleteIndex(&index);
    if (context != nullptr) duvHandleDeleteContext(&context);
    if (info != nullptr) duvHandleDeleteErrorInfo(&info);
    return found;
}

}  // namespace drivertest
