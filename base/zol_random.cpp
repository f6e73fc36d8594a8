// IBAA generator. All arithmetic is unsigned 32-bit and wraps; the seeding
// step keeps the wrapped value rather than correcting a negative one, so the
// sequences match those of earlier releases.
#include "zol_random.h"

#include "win/win_kernel.h"

ZolClRandomNumberGenerator::ZolClRandomNumberGenerator() { init(GetTickCount()); }

void ZolClRandomNumberGenerator::init(uint32_t ulSeed) const {
    uint32_t x = ulSeed | 1u;
    for (uint32_t& word : m_aulMemory) {
        x = 16807u * (x % 127773u) - 2836u * (x / 127773u);
        word = x;
    }
    m_ulAccumulator = 0;
    m_ulPrevious = 0;
    ibaa();
    m_ulCount = 256;
}

void ZolClRandomNumberGenerator::ibaa() const {
    uint32_t a = m_ulAccumulator;
    uint32_t b = m_ulPrevious;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t x = m_aulMemory[i];
        a = ((a << 19) ^ (a >> 13)) + m_aulMemory[(i + 128) & 255u];
        uint32_t y = m_aulMemory[x & 255u] + a + b;
        m_aulMemory[i] = y;
        b = m_aulMemory[(y >> 8) & 255u] + x;
        m_aulResults[i] = b;
    }
    m_ulAccumulator = a;
    m_ulPrevious = b;
}

uint32_t ZolClRandomNumberGenerator::getRandomNumber() const {
    uint32_t c = m_ulCount--;
    if (c != 0) return m_aulResults[c - 1];
    ibaa();
    m_ulCount = 255;
    return m_aulResults[255];
}

uint32_t ZolClRandomNumberGenerator::getRandomNumber(uint32_t ulBound) const {
    double v = getRandomNumber();
    return static_cast<uint32_t>(static_cast<double>(ulBound) * (v / 4294967295.0));
}
