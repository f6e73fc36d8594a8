// The steps of host and operating-system information: the start-up files,
// the database manager and database configuration, the cache status of
// every text index, the client and lock manager configuration and the
// listing of the installation's files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host/host_paths.h"
#include "supcollect.h"
#include "supconfig.h"
#include "supcopy.h"
#include "supnames.h"

namespace {

// The column order matters: collectCacheStatus binds its buffers in the same order, name before
// schema.
const char kIndexQuery[] = "select indexname,indexschema from xdqext.textcolumns";
constexpr int32_t kNameLength = 128;

// A nonzero return code from the query becomes an empty string, which callers must test before
// building a path from it.
std::string hostPath(int32_t (*query)(int32_t, char*, uint32_t)) {
    char path[4096];
    return query(-1, path, sizeof path) == 0 ? path : "";
}

void appendLine(const std::string& file, const std::string& line) {
    // Appending keeps what earlier indexes left in the file, and O_CREAT covers the case where
    // this line is the first. Only the owner can read a file created here.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::write(fd, line.data(), line.size()) < 0) {
        // The line is missing from the report, as a command's output would be.
    }
    ::close(fd);
}

// Reads up to the first zero byte, so the fetched value must be zero-terminated.
std::string valueOf(const TvxCLIVarchar& value) { return reinterpret_cast<const char*>(value.getValue()); }

}  // namespace

// This step and the four after it only name a temporary file and its texts; copyTemporaryFile does
// the work.
void SupportCollector::collectOperatingSystem() {
    copyTemporaryFile(VER, "Get name and version of operating system...\n",
                      "name and version of operating system");
}

void SupportCollector::collectHostLevel() { copyTemporaryFile(DBLEVEL, "Get XDQ level...\n", "xdqlevel"); }

void SupportCollector::collectProductLevel() {
    copyTemporaryFile(TEXTVERSION, "Get version of Velmora...\n", "version of xdqtext");
}

void SupportCollector::collectFreeDiskSpace() {
    copyTemporaryFile(CHKDSK, "Get free disk space...\n", "free disk space");
}

void SupportCollector::collectLocks() {
    copyTemporaryFile(ALLLOCKS, "Get all locks...\n", "get control all locks");
}

// The section header is written before the host is asked, so after a failed host call the section
// is still there, without rows.
void SupportCollector::collectManagerConfiguration() {
    say("Get database manager configuration...\n");
    ivReportFile->writeSectionHeader("database manager configuration");
    dumpManagerConfiguration(*ivReportFile);
}

void SupportCollector::collectDatabaseConfiguration() {
    say("Get database configuration...\n");
    ivReportFile->writeSectionHeader("database configuration for " + ivDatabaseName);
    dumpDatabaseConfiguration(*ivReportFile, ivDatabaseName);
}

// Fetches one index per row and gathers the output for all of them in one temporary file, which
// goes into the report after the last row and is then deleted. An index whose name cannot be
// turned into a command argument gets a line of its own instead, so it is not silently missing.
void SupportCollector::collectCacheStatus() {
    say("Get cache info...\n");
    // Both buffers are declared outside the block below because the select holds them as bound
    // columns; they must outlive it.
    TvxCLIVarchar indexName(kNameLength, ivError);
    TvxCLIVarchar indexSchema(kNameLength, ivError);
    ivReportFile->writeSectionHeader("Cache-Info(dummy)");
    const std::string control = temporaryPath("control");
    {
        TvxCLISelectRowFetch select(*ivConnection, kIndexQuery, ivError);
        indexName.bindOutputColumn(&select, ivError);
        indexSchema.bindOutputColumn(&select, ivError);
        select.execute(ivError);
        const std::string xdqtext = supportInstalledProgram("xdqtext");
        bool end = false;
        // A failing select or fetch ends the rows as their end does.
        while (select.fetch(&end, ivError) == 0 && !end) {
            // Copied out of the bound buffers, since the next fetch overwrites them.
            const std::string schema = valueOf(indexSchema), name = valueOf(indexName);
            std::string index;
            if (supportIndexArgument(schema, name, index))
                ivRunner.run(
                    xdqtext,
                    {"control", "show", "cache", "status", "for", "database", ivDatabaseName, "index", index},
                    control);
            else
                appendLine(control, "cache status not collected for index " + schema + "." + name + "\n");
        }
    }
    ivReportFile->appendFile(control);
    ::unlink(control.c_str());
}

// XDQTEMPDIR takes precedence over the install path; set but empty, it counts as not set. The
// result is empty when the host query fails too, and both callers check for that.
std::string SupportCollector::clientFolder() const {
    const char* folder = std::getenv("XDQTEMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : hostPath(hostInstallPath);
}

void SupportCollector::collectClientConfiguration() {
    say("Get content of xdqcli.ini...\n");
    ivReportFile->writeSectionHeader("content of xdqcli.ini");
    const std::string folder = clientFolder();
    // With no folder or no readable file, the section keeps its header and has no content.
    if (folder.empty()) return;
    std::ifstream in(folder + "/xdqcli.ini", std::ios::binary);
    if (!in) return;
    // The whole file is held in memory so that masking runs before any of it reaches the report.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ivReportFile->writeText(supportMaskedClientConfiguration(text));
}

void SupportCollector::collectLockManagerConfiguration() {
    say("Get lockmanager-configuration-file...\n");
    ivReportFile->writeSectionHeader("lockmanager-configuration-file");
    const std::string instance = hostPath(hostInstancePath);
    // Without an instance path the copy is skipped; otherwise the path would start at the root
    // folder.
    if (!instance.empty()) ivReportFile->copyFile(instance + "/xdqext/xdqextlm.cfg");
}

void SupportCollector::collectInstallationFiles() {
    say("Get list of installed files for current instance ...\n");
    ivReportFile->writeSectionHeader("Velmora installation files for current instance");
    const std::string folder = clientFolder();
    // An empty folder name is not passed on, because the listing puts "/" behind it to examine
    // each entry.
    if (!folder.empty()) ivReportFile->writeText(supportTreeListing(folder));
}
