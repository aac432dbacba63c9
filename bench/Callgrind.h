// Callgrind's client requests for the benchmark programs that count per pulse; without
// valgrind's headers they do nothing (the benchmark itself then says valgrind is missing).
#pragma once
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif
