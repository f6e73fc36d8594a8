/* A cache the server module keeps per server process: a hash table whose
 * entries rest on catalog rows, dropped when PostgreSQL says that one of
 * those catalogs or relations changed.
 *
 * The catalog callbacks only mark the cache stale: PostgreSQL calls them
 * wherever this process takes in invalidation messages (the start of a
 * command, a lock taken, the middle of a catalog or SPI read), where
 * nothing may be freed. xdq_cache_ready drops a stale table and clears the
 * mark before anything is read into the new one, so an invalidation taken
 * in while an entry is read marks the new table stale at once: the reader
 * uses what it read, the next lookup reads again. A catalog callback counts
 * every row of its catalog (its hash value is not looked at); a relation
 * callback counts the relations the cache watches and always InvalidOid,
 * the reset of every relation after the queue of invalidations overflowed.
 *
 * A cache that a caller can fill with keys of its own choosing (names it
 * passes) has a limit: it keeps that many entries, dropping the oldest
 * entered first, so that no caller grows the process without bound.
 *
 * A cache is a static XdqCache whose initializer gives its kind with
 * XDQ_CACHE_OF, what drops it (XDQ_CACHE_CATALOGS, .relations, .watches)
 * and its bound (.limit, .drop); the fields below the line are the
 * helper's. */
#ifndef XDQADAPTER_CACHE_H
#define XDQADAPTER_CACHE_H

#include "postgres.h"

#include "utils/hsearch.h"

#define XDQ_CACHE_CATALOGS_MAX 4

/* The name (a constant), the key's and the entry's types (the key first
 * in the entry) and HASH_BLOBS or HASH_STRINGS. */
#define XDQ_CACHE_OF(cacheName, Key, Entry, kind) \
    .name = (cacheName), .keySize = sizeof(Key), .entrySize = sizeof(Entry), .keyKind = (kind)
/* The syscache ids whose changes drop the table. */
#define XDQ_CACHE_CATALOGS(...) \
    .catalogs = {__VA_ARGS__}, .catalogCount = (int)(sizeof((int[]){__VA_ARGS__}) / sizeof(int))

typedef struct XdqCache {
    const char* name;
    Size keySize;
    Size entrySize;
    int keyKind;                          /* HASH_BLOBS, or HASH_STRINGS for a NUL-ended key */
    int catalogs[XDQ_CACHE_CATALOGS_MAX]; /* syscache ids whose changes drop the table */
    int catalogCount;
    bool relations;             /* relation cache invalidations drop it too */
    bool (*watches)(Oid relid); /* which relations count; NULL: every relation */
    int limit;                  /* the most entries kept, the oldest entered dropped first; 0: no bound */
    void (*drop)(void* entry);  /* frees what an entry owns in memory, before it is dropped; NULL: nothing */
    /* ---- */
    MemoryContext memory; /* the table and everything its entries own */
    HTAB* table;
    bool stale;
    uint64 made; /* tables made: an answer copied out of one holds while this stays */
    char* order; /* with a limit: the keys in the order they entered, a ring of limit keys */
    int oldest;  /* the ring's first key */
    int count;   /* keys in the ring */
} XdqCache;

/* Registers the callbacks at the first call; drops a stale table and makes
 * an empty one. True when the table was made anew, so that the caller
 * drops what it keeps beside it (in cache->memory, which is reset). */
bool xdq_cache_ready(XdqCache* cache);

/* Whether the table holds and no invalidation came since it was made. */
bool xdq_cache_fresh(const XdqCache* cache);

/* The entry of the key in a fresh table, or NULL (also when stale: a stale
 * entry is never served). Reads nothing and raises no error. */
void* xdq_cache_find(const XdqCache* cache, const void* key);

/* The entry of the key, entered when missing (*found false); call after
 * xdq_cache_ready. With a limit, a key entered into a full table drops the
 * oldest entry first (any entry pointer held before is then void). */
void* xdq_cache_enter(XdqCache* cache, const void* key, bool* found);

#endif
