// The by-key factory's block road: many keys given at once, their rows read
// by one select ordered as the log orders its keys, handed out key by key;
// a key the select does not bring in turn is read alone. The block's own
// failures are traced and send its keys the single road, so the caller
// sees what setSelectKey and fetch would give.
#include <new>

#include "tvxcli_fail.h"
#include "tvxtxfac.h"
#include "tvxtxfac_block.h"

using tvxcli::failInternal;
using tvxcli::holdsError;

namespace {

constexpr uint64_t kProbeSelectKeys = 0x1B000D16;
constexpr uint64_t kProbeNextKey = 0x1B000D17;
constexpr uint64_t kProbeBlockSelect = 0x1B000D18;

}  // namespace

// The raised count no longer equals the waitingSince noted at the fetch, which is how
// takeFromBlock learns that a waiting row belongs to a finished unit of work.
void TvxXDQFactoryTextDocumentByKey::Block::Select::notifyCommit() {
    TvxCLISelectRowFetch::notifyCommit();
    ++ends;
}

void TvxXDQFactoryTextDocumentByKey::Block::Select::notifyRollback() {
    TvxCLISelectRowFetch::notifyRollback();
    ++ends;
}

// fetchNextKey has already moved next past the key being served, so that key is not compared: with
// keys A, B, C and B asked for, next is 2 and only C is looked at.
bool TvxXDQFactoryTextDocumentByKey::Block::comesLater(const TvxKeyColumns& row) const {
    for (size_t i = next; i < count; ++i)
        if (keys[i]->samePackedKey(row)) return true;
    return false;
}

// Copies the keys into the block's slots but runs nothing; the select is executed when the first
// key is asked for. More than kKeysPerBlock keys, or a null key, is refused with 103. An empty
// list is accepted, and fetchNextKey then has no key to hand out.
unsigned TvxXDQFactoryTextDocumentByKey::setSelectKeys(const std::vector<const TvxKeyColumns*>& keys,
                                                       TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeSelectKeys, rc);
    if (keys.size() > kKeysPerBlock) return rc = failInternal(error, 103, kProbeSelectKeys, 3);
    if (ivBlock == nullptr) {
        ivBlock.reset(new (std::nothrow) Block);
        if (ivBlock == nullptr) return rc = failInternal(error, 105, kProbeSelectKeys, 1);
    }
    Block& block = *ivBlock;
    const TvxKeyDescription* description = &ivInformation->getKeyDescription();
    // All slots are made however few keys came, because the statement has markers for the full
    // number. If a call fails midway, the slots it made stay and the next call adds the rest.
    while (block.keys.size() < kKeysPerBlock) {
        std::unique_ptr<TvxKeyColumns> slot(new (std::nothrow)
                                                TvxKeyColumns(description, *ivConnection, error));
        if (slot == nullptr) return rc = failInternal(error, 105, kProbeSelectKeys, 2);
        if (holdsError(error)) return rc;
        block.keys.push_back(std::move(slot));
    }
    block.count = 0;
    block.next = 0;
    try {
        for (const TvxKeyColumns* key : keys) {
            if (key == nullptr) return rc = failInternal(error, 103, kProbeSelectKeys, 4);
            *block.keys[block.count++] = *key;
        }
    } catch (const TvxErrorThrowable& thrown) {
        // The count has already gone up for the key whose copy threw, so it goes back to 0 and
        // fetchNextKey refuses the block.
        block.count = 0;
        error = thrown;
        return rc;
    }
    // With 3 keys, the slots from index 3 on are nulled; otherwise they could still hold keys of
    // an earlier block, and the select would bring those rows too.
    for (size_t i = block.count; i < kKeysPerBlock; ++i) block.keys[i]->setToNull();
    // A select that failed while running is tried again with the next block; one that could not be
    // made stays switched off.
    block.broken = block.unusable;
    block.executed = false;
    block.waiting = false;
    return rc = 0;
}

// Made once, into an error object of its own: a block that cannot be made
// costs only its speed.
unsigned TvxXDQFactoryTextDocumentByKey::makeBlockSelect(TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeBlockSelect, rc);
    Block& block = *ivBlock;
    // The block reads into a document of its own, apart from ivTextDocument, so the single road
    // can serve a key without overwriting the row held here.
    block.document.reset(new (std::nothrow) TvxTextDocument(*ivConnection, *ivInformation, error));
    if (block.document == nullptr) return rc = failInternal(error, 105, kProbeBlockSelect, 1);
    if (holdsError(error) || checkCatalogTexts(false, error) != 0) return rc;
    const TvxKeyDescription& key = ivInformation->getKeyDescription();
    std::string columns, arguments, order, markers, condition;
    if (block.document->getSelectColumns(columns, error) != 0 ||
        key.getParametersForTVX_ENCODE(false, arguments, error) != 0)
        return rc;
    // The select list runs document columns, packed key, key columns. The output binds further
    // down follow the same order, so a change to one needs the same change to the other.
    columns += ",SYSTARQ.PACK_TEXT_KEY(" + arguments + ")";
    if (key.getColumnNameList(false, "", "", columns, markers, error) != 0 ||
        key.getColumnNameList(false, "", "", order, markers, error) != 0 ||
        key.getOneOfCondition(kKeysPerBlock, false, condition, error) != 0)
        return rc;
    // The condition is built for kKeysPerBlock keys whatever the block holds, so one statement
    // serves blocks of every size.
    const std::string text = "Select " + columns + " from " + tableReference() + " where " + condition +
                             " order by " + order + " for read only";
    block.statement.reset(new (std::nothrow) Block::Select(*ivConnection, text, error));
    if (block.statement == nullptr) return rc = failInternal(error, 105, kProbeBlockSelect, 3);
    if (holdsError(error)) return rc;
    for (const std::unique_ptr<TvxKeyColumns>& slot : block.keys)
        if (slot->bindAsInputParameter(*block.statement, error) != 0) return rc;
    TvxKeyColumns& rowKey = keyColumnsOf(*block.document);
    if (block.document->bindOutputColumns(*block.statement, error) != 0 ||
        rowKey.ivPackedKey.bindOutputColumn(block.statement.get(), error) != 0 ||
        rowKey.bindColumns(*block.statement, error) != 0 || holdsError(error))
        return rc;
    // A held cursor stays open over a commit, so the interval commits in fetchNextKey do not cut
    // the block's result short.
    if (!ivCursorWithoutHold && block.statement->setCursorHoldOn(error) != 0) return rc;
    return rc = 0;
}

// True means the key's row is in the block's document; false sends the key the single road, be it
// for a failure, a missing row or a row of another key. Example: for keys A, B, C the select
// brings rows A and C. A takes its row; B meets row C, which comes later, and gets false; C then
// matches the waiting row without a new fetch.
bool TvxXDQFactoryTextDocumentByKey::takeFromBlock(const TvxKeyColumns& key) {
    Block& block = *ivBlock;
    if (block.broken) return false;
    TvxError local;
    // Failures land in the local error and are traced, so the caller's error object stays
    // untouched, and broken spares the block's other keys a further attempt.
    const auto give = [&] {
        local.trace(false);
        block.broken = true;
        return false;
    };
    if (!block.executed) {
        block.executed = true;
        block.atEnd = false;
        // makeBlockSelect can fail after the statement exists but before all is bound, so the
        // statement is dropped here and never executed half bound.
        if (block.statement == nullptr && makeBlockSelect(local) != 0) {
            block.unusable = true;
            block.statement.reset();
            return give();
        }
        if (block.statement->execute(local) != 0) return give();
    }
    for (;;) {
        if (block.waiting && block.waitingSince != block.statement->ends) block.waiting = false;
        if (!block.waiting) {
            if (block.atEnd) return false;
            if (fetchRow(*block.statement, *block.document, &block.atEnd, local) != 0) return give();
            if (block.atEnd) return false;
            block.waiting = true;
            block.waitingSince = block.statement->ends;
        }
        const TvxKeyColumns& row = keyColumnsOf(*block.document);
        if (row.samePackedKey(key)) {
            // One row serves one key. If A is given twice in a row, the second A finds the next
            // row instead and goes alone.
            block.waiting = false;
            return true;
        }
        // A row of a later key waits for it; one of a key gone by is passed.
        if (block.comesLater(row)) return false;
        block.waiting = false;
    }
}

unsigned TvxXDQFactoryTextDocumentByKey::fetchNextKey(TvxTextDocument*& document,
                                                      TvxTextDocumentFetchState* state, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeNextKey, rc);
    document = nullptr;
    // A call beyond the last key is an error with 103, not an end of data, so the caller has to
    // count its keys.
    if (state == nullptr || ivBlock == nullptr || ivBlock->next >= ivBlock->count ||
        ivTextDocument == nullptr)
        return rc = failInternal(error, 103, kProbeNextKey, 4);
    Block& block = *ivBlock;
    // The step comes before the lookup because comesLater searches from next; it also means a key
    // counts as handed out even if its fetch fails.
    const TvxKeyColumns& key = *block.keys[block.next++];
    state->sqlWarning = false;
    // Whichever document the previous key's row came in.
    rc = freePreviousLocator(error);
    if (rc == 0 && block.document != nullptr) rc = block.document->freeLocators(error);
    // The commit has to come before the row is fetched: one made afterwards would end the unit of
    // work in which the returned document's locator is valid.
    if (commitAtInterval(error) != 0) rc = 1;
    if (rc == 0 && takeFromBlock(key)) {
        state->endOfData = false;
        // The document still belongs to the block and is reused by later calls, so the caller must
        // not delete it.
        document = block.document.get();
        return rc;
    }
    if (rc == 0 && (rc = setSelectKey(&key, error)) != 0) return rc;
    return rc = fetchAfterInterval(rc, document, state, error);
}
