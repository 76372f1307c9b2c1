#pragma once
// Symbols of the platform library (libskyplatform.so) that the rest of the code base calls.
// The library is shared so that every module of a process (the program, the libraries it
// loads, a test host) sees the same services, as every module of a Windows process sees the
// same kernel32 and user32.
#if defined(_WIN32)
#define PLATFORM_API __declspec(dllexport)
#else
#define PLATFORM_API __attribute__((visibility("default")))
#endif

// Functions that a module exports by name with C linkage (the names other programs bind).
#if defined(_WIN32)
#define SKYRAMP_EXPORT extern "C" __declspec(dllexport)
#else
#define SKYRAMP_EXPORT extern "C" __attribute__((visibility("default")))
#endif
