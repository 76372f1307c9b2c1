/*
 * Splits a Windows-style command line into arguments and quotes a single argument so that
 * splitting gives it back. The program name is split by a simpler rule than the arguments after
 * it.
 */
#include "platform/kernel32/command_line.h"

namespace platform {
namespace {

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view text) {
  std::vector<std::wstring> arguments;
  std::size_t i = 0;
  const std::size_t n = text.size();

  // The program: quotes toggle, nothing is escaped.
  while (i < n && IsBlank(text[i])) {
    ++i;
  }
  // Text that is empty or all blanks gives no arguments at all, not even an empty program.
  if (i == n) {
    return arguments;
  }
  {
    std::wstring program;
    bool quoted = false;
    for (; i < n; ++i) {
      const wchar_t c = text[i];
      // Quotes in the program only toggle and backslashes stay literal, so C:\"my dir"\a.exe gives
      // C:\my dir\a.exe.
      if (c == L'"') {
        quoted = !quoted;
      } else if (!quoted && IsBlank(c)) {
        break;
      } else {
        program.push_back(c);
      }
    }
    arguments.push_back(std::move(program));
  }

  while (true) {
    while (i < n && IsBlank(text[i])) {
      ++i;
    }
    if (i == n) {
      break;
    }
    std::wstring argument;
    bool quoted = false;
    while (i < n) {
      // A run of backslashes is counted first, because its meaning depends on whether a double
      // quote follows it.
      std::size_t backslashes = 0;
      while (i < n && text[i] == L'\\') {
        ++backslashes;
        ++i;
      }
      if (i < n && text[i] == L'"') {
        // For example, three backslashes and a quote give one backslash and a literal quote. Two
        // backslashes and a quote give one backslash, and the quote toggles quoting.
        argument.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          argument.push_back(L'"');
          ++i;
        } else if (quoted && i + 1 < n && text[i + 1] == L'"') {
          argument.push_back(L'"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      argument.append(backslashes, L'\\');
      // Backslashes not followed by a quote are kept as they are. The argument ends at the end of
      // the text or an unquoted blank, so "" still yields an empty argument.
      if (i == n || (!quoted && IsBlank(text[i]))) {
        break;
      }
      argument.push_back(text[i]);
      ++i;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::wstring QuoteCommandLineArgument(std::wstring_view argument) {
  // An empty argument must be quoted, or splitting would drop it.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Backslashes before a quote are doubled, plus one to escape the quote. So a\"b becomes
      // "a\\\"b", which splits back to a\"b.
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

}  // namespace platform
