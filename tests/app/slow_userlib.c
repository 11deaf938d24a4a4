/* A user library whose calculation sometimes takes long, as code that asks a slow instrument does: whenever its
 * input T rises it waits 300 ms, and on while mx_slow_hold is set, for the first 20 rising edges (later edges pass
 * at once, so that a run nobody can stop still ends). Output N counts the calculations; the test reads the
 * counts at the end of each wait and at the run's stop. */
#include <stdatomic.h>
#include <string.h>
#include <time.h>

#define SLOW_WAITS 20
#define SLOW_WAIT_MS 300

atomic_int mx_slow_hold;
atomic_int mx_slow_waits_begun;
atomic_int mx_slow_waits_ended;
atomic_long mx_slow_calls;
long mx_slow_calls_at_wait_end[SLOW_WAITS];
atomic_long mx_slow_calls_at_stop;

static int g_level;

static long long nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

int NumInputs(void) { return 1; }
int NumOutputs(void) { return 1; }
void GetInputName(int index, char* name) { (void)index; strcpy(name, "T"); }
void GetOutputName(int index, char* name) { (void)index; strcpy(name, "N"); }

void CSimStart(double* in, double* out, double* user)
{
    (void)in;
    (void)out;
    (void)user;
    g_level = 0;
}

void CSimStop(double* in, double* out, double* user)
{
    (void)in;
    (void)out;
    (void)user;
    atomic_store(&mx_slow_calls_at_stop, atomic_load(&mx_slow_calls));
}

void CCalculate(double* in, double* out, double* user)
{
    (void)user;
    const long calls = atomic_fetch_add(&mx_slow_calls, 1) + 1;
    const int level = in[0] >= 2.5;
    const int rising = level && !g_level;
    g_level = level;
    out[0] = (double)calls;
    const int k = atomic_load(&mx_slow_waits_begun);
    if (!rising || k >= SLOW_WAITS)
        return;
    atomic_store(&mx_slow_waits_begun, k + 1);
    const long long start = nowMs();
    const struct timespec ms = {0, 1000000};
    while (nowMs() - start < SLOW_WAIT_MS || atomic_load(&mx_slow_hold))
        nanosleep(&ms, NULL);
    mx_slow_calls_at_wait_end[k] = calls;
    atomic_store(&mx_slow_waits_ended, k + 1);
}
