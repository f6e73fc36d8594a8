/* The server module's process caches (xdqadapter_cache.h): the stale mark,
 * the catalog callbacks and the table made again once stale. */
#include "xdqadapter_cache.h"

#include "utils/inval.h"
#include "utils/memutils.h"

static void catalog_changed(Datum arg, int cacheid, uint32 hashvalue) {
    (void)cacheid;
    (void)hashvalue;
    ((XdqCache*)DatumGetPointer(arg))->stale = true;
}

static void relation_changed(Datum arg, Oid relid) {
    XdqCache* cache = (XdqCache*)DatumGetPointer(arg);
    /* InvalidOid is tested first, so watches is never asked about it. */
    if (relid == InvalidOid || cache->watches == NULL || cache->watches(relid)) cache->stale = true;
}

bool xdq_cache_ready(XdqCache* cache) {
    HASHCTL ctl;
    /* A NULL memory marks the first call. The callbacks are registered just once, as PostgreSQL
       has no call to remove them and holds the cache's address until the process ends. */
    if (cache->memory == NULL) {
        cache->memory = AllocSetContextCreate(TopMemoryContext, "xdq cache", ALLOCSET_SMALL_SIZES);
        MemoryContextSetIdentifier(cache->memory, cache->name);
        for (int i = 0; i < cache->catalogCount; ++i)
            CacheRegisterSyscacheCallback(cache->catalogs[i], catalog_changed, PointerGetDatum(cache));
        if (cache->relations) CacheRegisterRelcacheCallback(relation_changed, PointerGetDatum(cache));
    }
    if (xdq_cache_fresh(cache)) return false;
    /* Cleared before the reset frees the table: should an allocation below raise an error, the
       cache counts as not fresh and the next call builds it again. The reset frees entries without
       calling drop. */
    cache->table = NULL;
    MemoryContextReset(cache->memory);
    memset(&ctl, 0, sizeof ctl);
    ctl.keysize = cache->keySize;
    ctl.entrysize = cache->entrySize;
    ctl.hcxt = cache->memory;
    cache->table = hash_create(cache->name, 16, &ctl, HASH_ELEM | cache->keyKind | HASH_CONTEXT);
    cache->order =
        cache->limit > 0 ? MemoryContextAlloc(cache->memory, (Size)cache->limit * cache->keySize) : NULL;
    cache->oldest = cache->count = 0;
    cache->stale = false;
    ++cache->made;
    return true;
}

/* The slot of the i-th oldest key; i equal to count gives the next free one. With limit 4, oldest
   3 and count 2, the next key goes to slot (3 + 2) % 4 = 1. */
static char* ring_key(const XdqCache* cache, int i) {
    return cache->order + (Size)((cache->oldest + i) % cache->limit) * cache->keySize;
}

/* The oldest entry goes, with what it owns. */
static void drop_oldest(XdqCache* cache) {
    /* This points into the ring, not the entry, so it still holds for the removal after drop has
       run. */
    const char* key = ring_key(cache, 0);
    void* e = hash_search(cache->table, key, HASH_FIND, NULL);
    if (e != NULL && cache->drop != NULL) cache->drop(e);
    hash_search(cache->table, key, HASH_REMOVE, NULL);
    cache->oldest = (cache->oldest + 1) % cache->limit;
    --cache->count;
}

bool xdq_cache_fresh(const XdqCache* cache) { return cache->table != NULL && !cache->stale; }

void* xdq_cache_find(const XdqCache* cache, const void* key) {
    if (!xdq_cache_fresh(cache)) return NULL;
    return hash_search(cache->table, key, HASH_FIND, NULL);
}

void* xdq_cache_enter(XdqCache* cache, const void* key, bool* found) {
    void* e;
    if (cache->limit <= 0) return hash_search(cache->table, key, HASH_ENTER, found);
    /* A key already present drops nothing. Room is made before entering, since in a full ring the
       next slot is the oldest key's. */
    if (hash_search(cache->table, key, HASH_FIND, NULL) == NULL && cache->count == cache->limit)
        drop_oldest(cache);
    e = hash_search(cache->table, key, HASH_ENTER, found);
    if (!*found) {
        /* A string key may be shorter than keySize, so memcpy could read past its end. */
        if (cache->keyKind == HASH_STRINGS)
            strlcpy(ring_key(cache, cache->count), key, cache->keySize);
        else
            memcpy(ring_key(cache, cache->count), key, cache->keySize);
        ++cache->count;
    }
    return e;
}
