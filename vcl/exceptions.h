#pragma once
// The class library's exceptions. Only the class library raises; what escapes to the
// application ends in its standard error box (application.h).
#include <exception>
#include <string>

namespace vcl {

class Exception : public std::exception {
 public:
  explicit Exception(std::wstring message);
  const std::wstring& Message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::wstring message_;
  std::string utf8_;
};

// A registry value that cannot be read or written as asked.
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace vcl
