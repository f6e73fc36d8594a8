/* Junk on the stack where the next call's frames will lie, so that a test
 * shows a buffer read before it is written. */
#ifndef TESTS_ENGINE_DIRTY_STACK_H
#define TESTS_ENGINE_DIRTY_STACK_H

#include <stddef.h>
#include <stdint.h>

__attribute__((noinline)) inline void dirtyStack() {
    volatile uint8_t junk[1 << 16];
    for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 0xA5;
}

#endif
