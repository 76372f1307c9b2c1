// Arbitrary bytes as an item description, read through the ACPI channel stand-in's argument
// operations: every item type loads them and answers every query and conversion; the same
// bytes also serve as a group list and as every entry's description for a group walk.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "biositems/bios_boolean_item.h"
#include "biositems/bios_number_item.h"
#include "biositems/bios_string_item.h"
#include "biositems/group_item_walker.h"
#include "platform/kernel32/code_page.h"
#include "platform/user32/message_box.h"
#include "suite/vmacpi/argument_list.h"

namespace {

class SilentMessageBox final : public platform::MessageBoxService {
 public:
  int Show(platform::HWND, std::wstring_view, std::wstring_view, platform::UINT) override {
    return platform::IDOK;
  }
};

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;

std::uint32_t CopyInput(void* buffer, std::uint32_t* capacity) {
  const std::size_t copied = std::min<std::size_t>(g_size, *capacity);
  if (copied > 0) {
    std::memcpy(buffer, g_data, copied);
  }
  // The size a careless channel might report: all of the input, even beyond the buffer.
  *capacity = static_cast<std::uint32_t>(std::min<std::size_t>(g_size, 0xFFFFFFFFu));
  return 1;
}

std::uint32_t FakeGGrp(std::uint32_t, void* buffer, std::uint32_t* capacity) {
  return CopyInput(buffer, capacity);
}
std::uint32_t FakeCallMethod(const void*, void* buffer, std::uint32_t* capacity) {
  return CopyInput(buffer, capacity);
}

biositems::AcpiOperations Operations() {
  biositems::AcpiOperations acpi;
  acpi.get_group = &FakeGGrp;
  acpi.call_method = &FakeCallMethod;
  acpi.get_arg_count = &vmacpi::ArgCount;
  acpi.first_arg = &vmacpi::FirstArg;
  acpi.next_arg = &vmacpi::NextArg;
  acpi.get_arg_data = &vmacpi::ArgData;
  return acpi;
}

void Exercise(biositems::BiosItemW& item) {
  item.GetId();
  item.GetRecordValue();
  item.HasAttribute8();
  item.IsFlagBit30Set();
  const std::uint32_t count = item.GetIndexCount();
  const std::uint32_t positions[] = {0, 1, 2, count - 1, count, count + 1, 0x7FFFFFFF, 0xFFFFFFFF};
  const auto convert = [&item](std::uint32_t position) {
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
    item.IndexToRational(position, numerator, denominator);
    item.IndexToValue(position);
    item.IndexToString(position);
  };
  for (std::uint32_t position = 0; position < std::min<std::uint32_t>(count, 16); ++position) {
    convert(position);
  }
  for (const std::uint32_t position : positions) {
    convert(position);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Silent boxes, and a fixed code page instead of the registry of a prefix.
  static SilentMessageBox boxes;
  static std::unique_ptr<platform::CodePage> code_page = platform::MakeCodePage(1252);
  platform::ReplaceService(static_cast<platform::MessageBoxService*>(&boxes));
  platform::ReplaceService(code_page.get());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_data = data;
  g_size = size;
  const biositems::AcpiOperations acpi = Operations();
  const auto size32 = static_cast<std::uint32_t>(std::min<std::size_t>(size, 0xFFFFFFFFu));

  biositems::BiosStringItemW string_item(acpi);
  string_item.LoadRecord(data, size32);
  Exercise(string_item);
  biositems::BiosNumberItemW number_item(acpi);
  number_item.LoadRecord(data, size32);
  Exercise(number_item);
  biositems::BiosBooleanItemW boolean_item(acpi);
  boolean_item.LoadRecord(data, size32);
  Exercise(boolean_item);

  biositems::GroupItemWalker walker(acpi);
  if (walker.Open(15)) {
    for (int entry = 0; entry < 8 && !walker.AtEnd(); ++entry, walker.Next()) {
      walker.CurrentId();
      Exercise(*walker.CreateItem());
    }
    walker.Close();
  }
  return 0;
}
