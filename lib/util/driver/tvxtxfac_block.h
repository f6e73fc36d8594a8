// The by-key factory's block road (tvxtxfac.h): the keys of a block in
// marker slots, the select that reads their rows in the keys' order, and
// the row that select brought but no key has taken yet.
//
// Invariants: the slots are bound to the statement's markers once; those
// past the block's keys are null, so they match no row. At most one row
// waits in the block's document, and only while the connection is in the
// unit of work in which it was fetched. A key is taken from the block only
// when the row's packed key is the key's; anything else sends the key the
// single road.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tvxtxfac.h"

struct TvxXDQFactoryTextDocumentByKey::Block {
    // The block's select, counting the ends of its connection's units of
    // work (a row fetched before one has lost its locator).
    class Select : public TvxCLISelectRowFetch {
    public:
        using TvxCLISelectRowFetch::TvxCLISelectRowFetch;
        void notifyCommit() override;
        void notifyRollback() override;
        uint64_t ends = 0;
    };

    // Whether a key not yet handed out has the row's packed key.
    bool comesLater(const TvxKeyColumns& row) const;

    std::vector<std::unique_ptr<TvxKeyColumns>> keys;
    size_t count = 0;
    size_t next = 0;
    std::unique_ptr<TvxTextDocument> document;
    std::unique_ptr<Select> statement;
    bool unusable = false;  // the statement could not be made: every key alone
    bool broken = false;    // the block's select failed: its other keys alone
    bool executed = false;
    bool atEnd = false;
    bool waiting = false;  // a row in the document that no key has taken
    uint64_t waitingSince = 0;
};
