/* The next-hit scan of approximate windows, shared by the windows over plain
 * key readers and those over key sets. A document is a candidate when the
 * windows standing on it cover the required characters; its window
 * positions are then chained and scored by hvk_WindowChain, and a chain
 * lying inside the last one delivered with no better similarity is passed
 * over.
 *
 * The kind of window is a class Windows with
 *   Cursor* cursor(int32_t i)             window i's cursor (doc, docEnd)
 *   void nextDoc(Cursor* c, int32_t doc)  moves it to doc or beyond
 *   int32_t offset(int32_t i)             its first character in the word
 *   bool collect(int32_t i, std::vector<HvkWindowHit>& v)
 *                                         appends its positions in its
 *                                         document (and their credits to
 *                                         the scan's, if it has them)
 *   static constexpr bool kStartTest      whether chain starts are tested,
 *                                         and then
 *   bool startAllowed(int32_t doc, const HvkWindowHit& e)
 *                                         whether one may start at e
 * which report failures through the status the scan is given. */
#ifndef HVKWIN_H
#define HVKWIN_H

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "hvkweval.h"

/* What both kinds keep between hits. */
struct HvkWindowScan {
    int32_t count; /* windows */
    int32_t n, k, precision, required, tolerance;
    uint8_t* ended;                   /* per window: nonzero once it has no document left */
    uint8_t* dup;                     /* per character offset: another window has its text */
    std::vector<HvkWindowHit>* elems; /* the current document's window positions */
    std::vector<int32_t>* credits;    /* k per element; null: 100 per character */
    int32_t elem_doc;
    int32_t last_doc, last_pos, last_end, last_sim;
};

/* Sets the word's sizes and the state before the first hit. */
void hvk_WindowScanInit(HvkWindowScan* s, int32_t n, int32_t k, int32_t precision);
/* Frees what the scan allocated (not the windows). */
void hvk_WindowScanFree(HvkWindowScan* s);
/* Points the collected elements at their credits, orders them by
 * (position, offset) and keeps, of windows with equal text at one
 * position, only the first. */
void hvk_WindowHitsOrder(HvkWindowScan* s);

/* The window positions of document doc; false on a failure. */
template <class Windows>
bool hvk_WindowsLoad(Windows& ws, HvkWindowScan* s, int32_t doc) {
    s->elems->clear();
    if (s->credits != nullptr) s->credits->clear();
    s->elem_doc = doc;
    for (int32_t i = 0; i < s->count; ++i) {
        if (s->ended[i] || ws.cursor(i)->doc != doc) continue;
        if (!ws.collect(i, *s->elems)) return false;
    }
    hvk_WindowHitsOrder(s);
    return true;
}

/* Moves the word to its first hit at or after (D, P) and stores it in w;
 * false when none is left or on a failure (see status): the caller then
 * releases the word. */
template <class Windows>
bool hvk_WindowsNext(Windows& ws, HvkWindowScan* s, HvkWordResult* w, int32_t D, int32_t P,
                     HvkStatus* status) {
    std::vector<uint8_t> covered(static_cast<size_t>(s->n), 0);
    for (;;) {
        if (s->elem_doc != D) {
            // The lowest document of any window, if the windows there cover enough.
            int32_t cand = HVK_DOC_END;
            for (int32_t i = 0; i < s->count; ++i) {
                if (s->ended[i]) continue;
                auto* c = ws.cursor(i);
                if (c->doc < D) ws.nextDoc(c, D);
                if (status->retcode != 0) return false;
                if (c->docEnd == 'Y') {
                    s->ended[i] = 1;
                    continue;
                }
                if (c->doc < cand) cand = c->doc;
            }
            if (cand == HVK_DOC_END) return false;
            std::fill(covered.begin(), covered.end(), 0);
            for (int32_t i = 0; i < s->count; ++i) {
                if (s->ended[i] || ws.cursor(i)->doc != cand) continue;
                const int32_t o = ws.offset(i);
                for (int32_t c = o; c < o + s->k && c < s->n; ++c) covered[static_cast<size_t>(c)] = 1;
            }
            int32_t got = 0;
            for (uint8_t v : covered) got += v;
            if (cand != D) P = 1;
            D = cand;
            if (got < s->required) {
                D = cand + 1;
                continue;
            }
            if (!hvk_WindowsLoad(ws, s, cand)) return false;
        }
        auto& v = *s->elems;
        const int32_t size = static_cast<int32_t>(v.size());
        int32_t from = 0;
        while (from < size && v[static_cast<size_t>(from)].pos < P) ++from;
        for (;;) {
            if constexpr (Windows::kStartTest) {
                // The next window a chain may start with.
                while (from < size) {
                    const HvkWindowHit& e = v[static_cast<size_t>(from)];
                    if (e.offset <= s->tolerance && ws.startAllowed(D, e)) break;
                    if (status->retcode != 0) return false;
                    ++from;
                }
            }
            int32_t first = 0, span = 0;
            const int32_t sim =
                hvk_WindowChain(v.data(), size, &from, s->n, s->k, s->tolerance, &first, &span);
            if (sim < 0) break;
            if (sim < s->precision) continue;
            const int32_t endPos = first + span;
            if (sim <= s->last_sim && D == s->last_doc && first >= s->last_pos && endPos <= s->last_end)
                continue;
            s->last_doc = D;
            s->last_pos = first;
            s->last_end = endPos;
            s->last_sim = sim;
            w->cur_doc = D;
            w->cur_pos = first;
            w->cur_val = HvkHitValues{static_cast<uint16_t>(span), static_cast<uint8_t>(sim), 0, {}};
            w->resume_doc = D;
            w->resume_pos = first + 1;
            return true;
        }
        D += 1;
        P = 1;
    }
}

#endif
