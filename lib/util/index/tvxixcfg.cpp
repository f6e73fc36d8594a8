// The engine configuration file of one index: the installation's template
// <installation>/xdqext/tvxixcfg.ini, loaded once, with the index's
// configuration rows and its maximum key length merged in:
//
//   INDEXSTOPWORDS "1"       INDEXV4 DeleteStopWords 0
//   INDEXSTOPWORDS "0"       INDEXV4 DeleteStopWords 1, INDEX ResourceLocation
//                            <installation>/xdqext/resources
//   TREATNUMBERSASWORDS      INDEXV4 TreatNumbersAsWords the row's value
//   (always, after the rows) INDEXV4 StopWordLanguage the index's language,
//                            INDEX MaxDocumentIDLength MAXIMUMKEYLENGTH
//
// The language is the index's whatever the stop-word row says: besides the
// stop-word list it chooses the engine's code page (the Turkish letters of
// TR_TR) and the language a search separates its terms in (Thai).
//
// Names of sections and options compare without regard to case, so the
// template may spell them as the index library's reader does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <new>

#include "tvxcli_fail.h"
#include "tvxixcfg.h"
#include "tvxixdef.h"
#include "tvxixdef_steps.h"
#include "tvxutil.h"
#include "zol_assert.h"
#include "zol_filename.h"
#include "zol_inisave.h"

using tvxcli::holdsError;
using tvxixdef::bindColumns;
using tvxixdef::bindParameters;
using tvxixdef::setText;
using tvxutil::Record;

namespace {

constexpr uint64_t kProbeConstruct = 0x1B000900;
constexpr uint64_t kProbeLoadAndMerge = 0x1B000901;
constexpr uint64_t kProbeMergeCurrent = 0x1B000902;
constexpr uint64_t kProbeMergeOption = 0x1B000903;
constexpr uint64_t kProbeGenerate = 0x1B000904;

const char* const kIndexSection = "INDEX";
const char* const kIndexV4Section = "INDEXV4";

// The file exists with owner-only access before the stream writes into it:
// it names an index's settings, and a wider file left by an earlier run is
// narrowed.
bool createOwnerOnly(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool narrowed = ::fchmod(fd, 0600) == 0;
    return ::close(fd) == 0 && narrowed;
}

}  // namespace

TvxIndexConfigurationFile::TvxIndexConfigurationFile(const TvxTextIndexDefinition& definition,
                                                     TvxCLIConnection& connection, TvxError& error)
    : ivDefinition(definition),
      ivPx5IniFile(nullptr),
      ivIndexIdentifier(18, error),
      ivParameterName(30, error),
      ivParameterValue(512, error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeConstruct, rc);
    if (holdsError(error)) return;
    if (setText(ivIndexIdentifier, definition.getIndexIdentifier(), error) != 0) return;
    std::string installation;
    if (TvxUtilities::getDBMInstallationPath(installation, error) != 0) return;
    ivResourceDirectory = installation + "/xdqext" + "/resources";
    const std::string templatePath = installation + "/xdqext" + "/tvxixcfg.ini";
    ivPx5IniFile = new (std::nothrow) ZolClIniFileSave(ZolClFilename(templatePath.c_str()));
    if (ivPx5IniFile == nullptr) {
        tvxcli::failInternal(error, 105, kProbeConstruct, 1);
        return;
    }
    if (!ivPx5IniFile->load(false)) {
        tvxutil::fail(error, 213, kProbeConstruct, 2, Record::Trace, {templatePath});
        return;
    }
    rc = loadAndMerge(connection, error);
}

TvxIndexConfigurationFile::~TvxIndexConfigurationFile() { delete ivPx5IniFile; }

unsigned TvxIndexConfigurationFile::loadAndMerge(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeLoadAndMerge, rc);
    TvxCLISelectRowFetch select(connection, tvxixdef::kSelectConfigurationRows, error);
    if (holdsError(error)) return rc;
    rc = bindParameters(select, {&ivIndexIdentifier}, error);
    if (rc == 0) rc = bindColumns(select, {&ivParameterName, &ivParameterValue}, error);
    // The row's texts stay in the two members, where the merge reads them.
    if (rc == 0)
        rc = tvxixdef::forEachTextPair(
            select, ivParameterName, ivParameterValue, error,
            [&](const char*, const char*) { return mergeCurrentParameterValue(error); });
    if (rc != 0) return rc;
    const std::string& language = ivDefinition.getLanguage();
    if (!language.empty())
        rc = mergeSectionParameterValue(kIndexV4Section, "StopWordLanguage", language.c_str(), error);
    if (rc != 0) return rc;
    char length[24];
    std::snprintf(length, sizeof length, "%d", static_cast<int>(ivDefinition.getMaximumKeyLength()));
    return rc = mergeSectionParameterValue(kIndexSection, "MaxDocumentIDLength", length, error);
}

unsigned TvxIndexConfigurationFile::mergeCurrentParameterValue(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeMergeCurrent, rc);
    const std::string name = reinterpret_cast<const char*>(ivParameterName.getValue());
    const std::string value = reinterpret_cast<const char*>(ivParameterValue.getValue());
    const auto refuse = [&](uint64_t reason) {
        return tvxutil::fail(error, 210, kProbeMergeCurrent, reason, Record::Trace, {value, name, "0, 1"});
    };
    if (name == TvxIndexConfiguration::cvINDEXSTOPWORDS) {
        if (value == "1")
            return rc = mergeSectionParameterValue(kIndexV4Section, "DeleteStopWords", "0", error);
        if (value != "0") return rc = refuse(1);
        rc = mergeSectionParameterValue(kIndexV4Section, "DeleteStopWords", "1", error);
        if (rc == 0)
            rc = mergeSectionParameterValue(kIndexSection, "ResourceLocation", ivResourceDirectory.c_str(),
                                            error);
        return rc;
    }
    if (name == TvxIndexConfiguration::cvTREATNUMBERSASWORDS) {
        if (value != "0" && value != "1") return rc = refuse(2);
        return rc = mergeSectionParameterValue(kIndexV4Section, "TreatNumbersAsWords", value.c_str(), error);
    }
    for (const char* ignored :
         {TvxIndexConfiguration::cvUPDATEDELAY, TvxIndexConfiguration::cvIGNOREEMPTYDOCS,
          TvxIndexConfiguration::cvAUXLOGSELECTION, TvxIndexConfiguration::cvAUXLOGSELECTIONPARTITIONED,
          TvxIndexConfiguration::cvAUXLOGSELECTIONNONPARTITIONED})
        if (name == ignored) return rc;
    return rc = tvxutil::fail(error, 211, kProbeMergeCurrent, 3, Record::Trace, {name});
}

unsigned TvxIndexConfigurationFile::mergeSectionParameterValue(const char* section, const char* option,
                                                               const char* value, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeMergeOption, rc);
    if (!ivPx5IniFile->setNewValue(section, option, value))
        rc = tvxutil::fail(error, 214, kProbeMergeOption, 1, Record::Trace, {section, option, value});
    return rc;
}

unsigned TvxIndexConfigurationFile::generateIniFile(const std::string& fileName, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeGenerate, rc);
    if (ivPx5IniFile == nullptr) zol__assert("ivPx5IniFile", "tvxixcfg", __LINE__);
    bool written = createOwnerOnly(fileName);
    if (written) {
        std::ofstream out(fileName, std::ios::out | std::ios::trunc | std::ios::binary);
        written = out.is_open() && ivPx5IniFile->save(out);
        out.close();
        written = written && !out.fail();
    }
    if (!written) rc = tvxutil::fail(error, 212, kProbeGenerate, 1, Record::Trace, {fileName});
    return rc;
}
