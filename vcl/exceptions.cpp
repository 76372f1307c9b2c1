/*
 * Builds exceptions that keep a wide message and its UTF-8 form for what().
 */
#include "vcl/exceptions.h"

#include "platform/core/text.h"

namespace vcl {

Exception::Exception(std::wstring message)
    : message_(std::move(message)), utf8_(platform::WideToUtf8(message_)) {}

}  // namespace vcl
