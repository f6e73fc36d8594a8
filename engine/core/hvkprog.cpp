/* The progress and timing report; see hvkprog.h. */
#include "hvkprog.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "hvkseam.h"

namespace {

// Local time as the calendar text without its newline.
void timeText(char* out, size_t cap) {
    time_t t = static_cast<time_t>(hvk_Now());
    struct tm tmv;
    char buf[64];
    if (localtime_r(&t, &tmv) == nullptr || asctime_r(&tmv, buf) == nullptr) {
        snprintf(out, cap, "?");
        return;
    }
    size_t n = strlen(buf);
    if (n > 0 && buf[n - 1] == '\n') buf[n - 1] = '\0';
    snprintf(out, cap, "%s", buf);
}

}  // namespace

int64_t hvk_ShowProgress(HvkTiming* t, const char* message, int16_t new_phase, char stamp, char display) {
    if (display != 'D') return t->start;
    int64_t n = hvk_Now();
    if (t->current >= 1 && t->current <= 5) t->phase[t->current - 1] += n - t->last_change;
    t->current = new_phase;
    t->last_change = n;
    if (stamp == 'T') {
        char tt[64];
        timeText(tt, sizeof tt);
        printf("\n%s ", tt);
    }
    printf("%s", message);
    fflush(stdout);
    if (t->start == 0) t->start = n;
    return t->start;
}

void hvk_ShowTimed(const char* message, char display) {
    if (display != 'D') return;
    char tt[64];
    timeText(tt, sizeof tt);
    printf("\n%s %s", tt, message);
    fflush(stdout);
}

void hvk_PrintTiming(const HvkTiming* t, char display) {
    if (display != 'D') return;
    printf("\n-----------------------------------------------------------------------\n");
    printf("Sort1                         %5lld (sec)\n", static_cast<long long>(t->phase[1]));
    printf("Sort2                         %5lld (sec)\n", static_cast<long long>(t->phase[2]));
    printf("Write                         %5lld (sec)\n", static_cast<long long>(t->phase[3]));
    printf("Other(including caller's time)%5lld (sec)\n", static_cast<long long>(t->phase[0]));
    if (t->phase[4] != 0)
        printf("Merge                         %5lld (sec)\n", static_cast<long long>(t->phase[4]));
    printf("Total                         %5lld (sec)\n", static_cast<long long>(t->last_change - t->start));
    fflush(stdout);
}
