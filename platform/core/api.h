#pragma once
// Symbols of the platform library (libskyplatform.so) that the rest of the code base calls.
// The library is shared so that every module of a process (the program, the libraries it
// loads, a test host) sees the same services, as every module of a Windows process sees the
// same kernel32 and user32.
// On Windows the platform library (skyplatform.dll) exports them and every other module
// imports them.
#if defined(_WIN32) && defined(SKYRAMP_BUILDING_PLATFORM)
#define PLATFORM_API __declspec(dllexport)
#elif defined(_WIN32)
#define PLATFORM_API __declspec(dllimport)
#else
#define PLATFORM_API __attribute__((visibility("default")))
#endif

// Functions that a module exports by name with C linkage (the names other programs bind).
#if defined(_WIN32)
#define SKYRAMP_EXPORT extern "C" __declspec(dllexport)
#else
#define SKYRAMP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The calling convention of the Windows API (stdcall on 32-bit Windows). Functions that the
// system looks up by name in the system's own modules (user32, kernel32) are called through
// pointers of this convention, and so are the methods of COM objects.
#if defined(_WIN32)
#define PLATFORM_WINAPI __stdcall
#else
#define PLATFORM_WINAPI
#endif
