/* A stand-in for the EasyBus library: logs its calls; EBTransmit waits until released and answers with
   value + 1, integer * 2 and priority + 10. */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Records opens, closes and transmissions as text lines and holds transmissions open, so a test
   can look at the state while they are in progress. The log and the counters change only under one
   mutex. EBTransmit logs its request first, then waits on the condition variable until
   FakeB32E_Release grants a permit, uses that permit up and writes its answer through the
   pointers. */
static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_cond = PTHREAD_COND_INITIALIZER;
static char g_log[8192];
static int g_released = 0; /* transmissions allowed to finish */
static int g_running = 0;  /* transmissions inside EBTransmit now */
static int g_maxRunning = 0;

static void logLine(const char* line)
{
    /* The 2 covers the newline and the terminator. A line that does not fit is dropped whole. */
    if (strlen(g_log) + strlen(line) + 2 < sizeof g_log) {
        strcat(g_log, line);
        strcat(g_log, "\n");
    }
}

int32_t EBOpenCom(int32_t com, int32_t baud, int32_t converter)
{
    char line[64];
    snprintf(line, sizeof line, "open %d %d %d", com, baud, converter);
    pthread_mutex_lock(&g_mutex);
    logLine(line);
    pthread_mutex_unlock(&g_mutex);
    return 0;
}

int32_t EBCloseCom(void)
{
    pthread_mutex_lock(&g_mutex);
    logLine(g_running ? "close while transmitting" : "close");
    pthread_mutex_unlock(&g_mutex);
    return 0;
}

int32_t EBTransmit(int32_t address, int32_t function, int32_t* priority, double* value, int32_t* integer)
{
    char line[96];
    pthread_mutex_lock(&g_mutex);
    snprintf(line, sizeof line, "transmit %d %d %d %g %d", address, function, *priority, *value, *integer);
    logLine(line);
    ++g_running;
    if (g_running > g_maxRunning)
        g_maxRunning = g_running;
    /* Waiting gives up the mutex, so further calls can enter and raise g_running. The loop checks
       again because a broadcast wakes all waiters, while n permits let only n of them through. */
    while (g_released == 0)
        pthread_cond_wait(&g_cond, &g_mutex);
    --g_released;
    --g_running;
    *value += 1;
    *integer *= 2;
    *priority += 10;
    pthread_mutex_unlock(&g_mutex);
    return 0;
}

int32_t GetType(int32_t x) { return x; }
int32_t GetUnit(int32_t x) { return x; }

/* ---- control by the tests ---- */
void FakeB32E_Reset(void)
{
    pthread_mutex_lock(&g_mutex);
    g_log[0] = 0;
    g_released = 0;
    /* Transmissions still blocked stay counted, so the new peak starts from them. */
    g_maxRunning = g_running;
    pthread_mutex_unlock(&g_mutex);
}

void FakeB32E_Release(int n)
{
    pthread_mutex_lock(&g_mutex);
    /* Permits add up: one granted early lets a later transmission pass without waiting. */
    g_released += n;
    pthread_cond_broadcast(&g_cond);
    pthread_mutex_unlock(&g_mutex);
}

int FakeB32E_Running(void)
{
    pthread_mutex_lock(&g_mutex);
    int n = g_running;
    pthread_mutex_unlock(&g_mutex);
    return n;
}

int FakeB32E_MaxRunning(void)
{
    return g_maxRunning;
}

/* Copies the log into buf (at most size bytes with the terminator). */
void FakeB32E_Log(char* buf, int size)
{
    pthread_mutex_lock(&g_mutex);
    snprintf(buf, (size_t)size, "%s", g_log);
    pthread_mutex_unlock(&g_mutex);
}
