#pragma once
// Command lines in the Windows form: one text that names the program and its arguments. A
// process started from one gets its arguments by the rules of the Microsoft C runtime, and so
// does ours, since Linux programs take an argument vector and no shell ever sees the text:
//  - arguments are separated by spaces and tabs outside double quotes;
//  - the first argument (the program) ends at the first space or tab outside quotes; its
//    quotes are removed and its backslashes are plain characters;
//  - in every further argument, 2n backslashes before a double quote become n backslashes and
//    the quote opens or closes a quoted part; 2n+1 backslashes before a double quote become n
//    backslashes and a literal quote; backslashes elsewhere are plain characters;
//  - inside a quoted part, two double quotes in a row are one literal double quote;
//  - a quoted part may be empty ("" is an empty argument) and may run to the end of the text.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api.h"

namespace platform {

PLATFORM_API std::vector<std::wstring> SplitCommandLine(std::wstring_view command_line);

// The inverse for one argument: quoted only when it has to be, so that SplitCommandLine gives
// the argument back unchanged (for any argument after the first).
PLATFORM_API std::wstring QuoteCommandLineArgument(std::wstring_view argument);

}  // namespace platform
