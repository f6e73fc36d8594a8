// The CONTROL command: CLEAR ALL LOCKS, LIST ALL LOCKS, SHOW CACHE STATUS
// (each for a database, or one index of it) and STATUS. It runs entirely in
// the caller's process, never through the stored procedure; the reports
// and lock operations are TvxControl's. Only the instance owner may run it,
// and every form first needs the instance's lock service.
#ifndef LIB_ADMIN_DBCMD_TVXCTLCMD_H
#define LIB_ADMIN_DBCMD_TVXCTLCMD_H

#include <cstdint>
#include <string>

#include "tvxadmci_export.h"
#include "tvxcmd.h"
#include "tvxerror.h"

class TVXADMCI_EXPORT TvxControlCommand : public TvxClientCommand {
public:
    /* The control function codes the command language sets. */
    enum Function : int32_t {
        CLEAR_ALL_LOCKS = 51,
        LIST_ALL_LOCKS = 52,
        STATUS = 53,
        SHOW_CACHE_STATUS = 55
    };

    /* Index schema, index name and control function as the input holds
     * them; no index definition. */
    explicit TvxControlCommand(const TvxCommandInput& input);
    /* Deletes the index definition. */
    ~TvxControlCommand() override;

    /* LIST ALL LOCKS writes its lines while it runs. */
    bool visualExecution() const override;

protected:
    uint32_t execute(TvxError& error) override;
    std::string getTableSchema() const override;
    std::string getTableName() const override;
    /* The catalog record of the named index, once. */
    uint32_t createIndexObject(TvxError& error) override;
    /* TvxControl::checkService for the command's instance. */
    uint32_t checkInstance(TvxError& error) const override;
    /* The framework's check, where a missing base table (135) passes. */
    uint32_t checkIndex(TvxError& error) override;
    /* The user owns the instance; else 228 reason 77 with the owner. */
    uint32_t checkAuthorization(TvxError& error) const override;
    /* The schema given, else the user identifier. */
    const std::string& getIndexSchema() const override;
    const std::string& getIndexName() const override;
    /* The definition's values; empty without a definition. */
    virtual std::string getIndexIdentifier() const;

    std::string ivIndexSchema;
    std::string ivIndexName;
    int32_t ivControlFunction;
    TvxTextIndexDefinition* ivIndexDefinition;

private:
    uint32_t clearLocks(TvxError& error);
    uint32_t listLocks(TvxError& error);
    uint32_t showCacheStatus(TvxError& error);
};

#endif
