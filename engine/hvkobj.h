/* Roots of the engine's index-structure classes.
 *
 * Every class of the index structures derives from CHvkObject and reports
 * failures by throwing CHvkException. Objects belong to whoever made them
 * and are deleted through the virtual destructor (hvk_Delete). */
#ifndef HVKOBJ_H
#define HVKOBJ_H

#include "hvkstatus.h"

class CHvkObject {
public:
    CHvkObject() = default;
    CHvkObject(const CHvkObject&) = delete;
    CHvkObject& operator=(const CHvkObject&) = delete;
    virtual ~CHvkObject() = default;
};

/* Destroys and frees an engine object; null is accepted. */
inline void hvk_Delete(CHvkObject* obj) { delete obj; }

#endif
