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
    if (relid == InvalidOid || cache->watches == NULL || cache->watches(relid)) cache->stale = true;
}

bool xdq_cache_ready(XdqCache* cache) {
    HASHCTL ctl;
    if (cache->memory == NULL) {
        cache->memory = AllocSetContextCreate(TopMemoryContext, "xdq cache", ALLOCSET_SMALL_SIZES);
        MemoryContextSetIdentifier(cache->memory, cache->name);
        for (int i = 0; i < cache->catalogCount; ++i)
            CacheRegisterSyscacheCallback(cache->catalogs[i], catalog_changed, PointerGetDatum(cache));
        if (cache->relations) CacheRegisterRelcacheCallback(relation_changed, PointerGetDatum(cache));
    }
    if (xdq_cache_fresh(cache)) return false;
    cache->table = NULL;
    MemoryContextReset(cache->memory);
    memset(&ctl, 0, sizeof ctl);
    ctl.keysize = cache->keySize;
    ctl.entrysize = cache->entrySize;
    ctl.hcxt = cache->memory;
    cache->table = hash_create(cache->name, 16, &ctl, HASH_ELEM | cache->keyKind | HASH_CONTEXT);
    cache->stale = false;
    ++cache->made;
    return true;
}

bool xdq_cache_fresh(const XdqCache* cache) { return cache->table != NULL && !cache->stale; }

void* xdq_cache_find(const XdqCache* cache, const void* key) {
    if (!xdq_cache_fresh(cache)) return NULL;
    return hash_search(cache->table, key, HASH_FIND, NULL);
}

void* xdq_cache_enter(XdqCache* cache, const void* key, bool* found) {
    return hash_search(cache->table, key, HASH_ENTER, found);
}
