#pragma once
// The process environment and private temporary folders for tests, on both systems: the C
// runtime of Windows has neither setenv nor mkdtemp. On Windows _putenv_s changes the
// system's copy of the environment too, so the platform's Windows code (which reads it with
// GetEnvironmentVariableW) and child processes see the change.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include "platform/gdi32/gdi_text.h"
#endif

namespace platform::testing {

// Sets the variable; a null value removes it. On Linux it waits first until a font
// configuration that a form of an earlier test began to read is read, since that reads the
// environment (WaitForFontsPrepared).
inline void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value ? value : "");  // an empty value removes the variable
#else
  WaitForFontsPrepared();
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

inline std::optional<std::string> ReadEnvironment(const char* name) {
  const char* value = getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// A new, empty folder of the user's own below the temporary folder, named <stem>-<random>;
// empty when none could be made.
inline std::filesystem::path MakeTempFolder(const std::string& stem) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) {
    return {};
  }
#if defined(_WIN32)
  // A folder made inside the user's profile (%TEMP%) carries the profile's access.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder = base / (stem + "-" + std::to_string(random()));
    if (std::filesystem::create_directory(folder, error)) {
      return folder;
    }
  }
  return {};
#else
  std::string pattern = (base / (stem + "-XXXXXX")).string();
  return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
#endif
}

}  // namespace platform::testing
