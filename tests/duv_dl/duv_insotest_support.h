// Test support of the filter parser: a model collection with one model, a
// parser holder, and raw document bytes run into a recording consumer.
#ifndef DUV_INSOTEST_SUPPORT_H
#define DUV_INSOTEST_SUPPORT_H

#include <string>

#include <gtest/gtest.h>

#include "duv_exception.h"
#include "duv_parserinso.h"
#include "tests/duv_dl/duv_parser_test_support.h"

namespace duvtest {

class InsoFixture : public ::testing::Test {
protected:
    // The kit's directory for the filter parser that run() obtains.
    InsoFixture(const char* pszModelName, const std::string& model, std::string kitDirectory)
        : identity("IX1", dir.path().c_str(), dir.path().c_str()),
          models(&identity, &info),
          m_kitDirectory(std::move(kitDirectory)) {
        models.create();
        models.addModel(pszModelName, model.data(), model.size());
    }

    DuvClParser* obtain(const std::string& directory, int32_t lFallback = 4004) {
        DuvClParser* pParser = nullptr;
        EXPECT_TRUE(holder.obtainParser(&info, DuvEnDocumentFormat_Inso,
                                        DuvStFilterSetting(directory.c_str(), lFallback), &models, pParser));
        return pParser;
    }

    // One document through the held filter parser: the consumer's events.
    std::string run(const std::string& bytes, const char* model = nullptr) {
        DuvClParser* pParser = holder.getParser();
        if (pParser == nullptr || pParser->getDocumentFormat() != DuvEnDocumentFormat_Inso)
            pParser = obtain(m_kitDirectory);
        recorder.log.clear();
        scanner.reset();
        scanner.setInputRange(bytes.data(), bytes.size());
        pParser->startDocument(DuvEnParseMode_Index, &recorder, nullptr, nullptr, model);
        pParser->parseDocument(scanner);
        pParser->endDocument();
        return recorder.log;
    }

    // The exception a document raises.
    DuvClException failure(const std::string& bytes) {
        try {
            run(bytes);
        } catch (const DuvClException& e) {
            return e;
        }
        ADD_FAILURE() << "no exception for " << bytes;
        return DuvClException(DuvEnReasonCode_Success, nullptr);
    }

    TempDir dir;
    DuvClIndexIdentity identity;
    DuvClErrorInfo info;
    DuvClDocumentModels models;
    DuvClParserHolder holder;
    DuvClDocInputScanner scanner;
    Recorder recorder;

private:
    std::string m_kitDirectory;
};

}  // namespace duvtest

#endif
