// Integer types, status codes and the clock the game relies on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef int64 bigtime_t;
typedef int32 status_t;
typedef uint32 type_code;
typedef int32 team_id;

enum : status_t {
    B_OK = 0,
    B_ERROR = -1,
    B_NO_MEMORY = -0x7fffffff,
    B_BAD_VALUE = -0x7ffffffe,
    B_NO_INIT = -0x7ffffffd,
    B_NAME_NOT_FOUND = -0x7ffffffc,
    B_BAD_INDEX = -0x7ffffffb,
    B_BAD_TYPE = -0x7ffffffa,
    B_ENTRY_NOT_FOUND = -0x7ffffff0,
    B_FILE_EXISTS = -0x7fffffef,
    B_PERMISSION_DENIED = -0x7fffffee,
    B_NOT_A_DIRECTORY = -0x7fffffed,
    B_IS_A_DIRECTORY = -0x7fffffec,
    B_IO_ERROR = -0x7fffffeb,
    B_DEVICE_FULL = -0x7fffffea,
    B_NOT_A_REGULAR_FILE = -0x7fffffe9, // a FIFO, device or socket where a file was asked for
    B_ALREADY_RUNNING = -0x7fffffe0,
    B_LAUNCH_FAILED = -0x7fffffdf,
    B_BUSY = -0x7fffffde, // a resource in use elsewhere (a port another program listens on)
};

// Microseconds on a monotonic clock.
bigtime_t system_time();

// Waits the given time. On the GUI thread the other loopers keep running meanwhile.
void snooze(bigtime_t microseconds);

// Maps an errno value to a status code.
status_t status_from_errno(int err);
