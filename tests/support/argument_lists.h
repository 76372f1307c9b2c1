#pragma once
// Argument lists for tests: written with the ACPI channel stand-in's writer and read through
// its real argument operations.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

#include "biositems/acpi_operations.h"
#include "suite/vmacpi/argument_list.h"

namespace testing_support {

// One argument: an integer or a text.
struct Arg {
  // A template, so that a literal 0 is an integer and not a null text.
  template <std::integral Integer>
  Arg(Integer integer) : value(static_cast<std::uint32_t>(integer)) {}
  Arg(const char* text) : value(std::string(text)) {}
  Arg(std::string text) : value(std::move(text)) {}
  std::variant<std::uint32_t, std::string> value;
};

// The bytes of an argument list with these arguments and the terminator.
inline std::string Describe(std::initializer_list<Arg> args) {
  vmacpi::ArgumentListWriter list;
  for (const Arg& arg : args) {
    if (const auto* integer = std::get_if<std::uint32_t>(&arg.value)) {
      list.AddInteger(*integer);
    } else {
      list.AddText(std::get<std::string>(arg.value));
    }
  }
  return list.Finish();
}

// A group list of count entries whose entry i carries the reference i.
inline std::string GroupListOfIndices(std::size_t count) {
  vmacpi::ArgumentListWriter list;
  for (std::size_t i = 0; i < count; ++i) {
    list.AddInteger(static_cast<std::uint32_t>(i));
  }
  return list.Finish();
}

// The stand-in's argument operations; the channel operations are left empty.
inline biositems::AcpiOperations ArgumentOperations() {
  biositems::AcpiOperations acpi;
  acpi.get_arg_count = &vmacpi::ArgCount;
  acpi.first_arg = &vmacpi::FirstArg;
  acpi.next_arg = &vmacpi::NextArg;
  acpi.get_arg_data = &vmacpi::ArgData;
  return acpi;
}

}  // namespace testing_support
