// The ANSI code page over iconv.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/advapi32/registry.h"
#include "platform/core/service_slot.h"
#include "platform/kernel32/code_page.h"

namespace platform {
namespace {

// 65001 is named UTF-8; every other id becomes "CP" and its decimal digits, so 1252 gives
// "CP1252". Whether iconv knows that name is checked later, by Usable.
std::string IconvName(UINT id) {
  if (id == 65001) {
    return "UTF-8";
  }
  return "CP" + std::to_string(id);
}

// For these ids each byte stands for one character, so ToWide passes a byte the code page does not
// define through as the wide character of the same value instead of U+FFFD.
bool IsSingleByte(UINT id) {
  return id == 437 || id == 850 || id == 852 || id == 866 || id == 874 ||
         (id >= 1250 && id <= 1258) || (id >= 28591 && id <= 28605);
}

// One conversion at a time per descriptor: iconv_t is not safe across threads, so each call
// opens its own.
class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (ok()) {
      iconv_close(cd_);
    }
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  // iconv_open reports failure as (iconv_t)-1, not as null; such a descriptor is not closed, and
  // the conversions return an empty result instead of using it.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }
  // Null input and output put the descriptor back into its initial state, which is needed after a
  // failed sequence before converting further.
  void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

 private:
  iconv_t cd_;
};

class IconvCodePage final : public CodePage {
 public:
  explicit IconvCodePage(UINT id) : id_(id), name_(IconvName(id)) {}

  // Both directions must open, since ToWide and ToAnsi each open one of them.
  bool Usable() const { return Iconv("WCHAR_T", name_).ok() && Iconv(name_, "WCHAR_T").ok(); }

  UINT Id() const override { return id_; }

  std::wstring ToWide(std::string_view ansi) const override {
    Iconv cd("WCHAR_T", name_);
    std::wstring out;
    if (!cd.ok()) {
      return out;
    }
    out.reserve(ansi.size());
    char* in = const_cast<char*>(ansi.data());
    std::size_t in_left = ansi.size();
    std::vector<wchar_t> chunk(256);
    while (in_left > 0) {
      char* dst = reinterpret_cast<char*>(chunk.data());
      std::size_t dst_left = chunk.size() * sizeof(wchar_t);
      const std::size_t result = iconv(cd.get(), &in, &in_left, &dst, &dst_left);
      // produced counts whole wide characters written: with 4-byte wchar_t and 24 bytes left of
      // 1024, (1024 - 24) / 4 = 250.
      const std::size_t produced = (chunk.size() * sizeof(wchar_t) - dst_left) / sizeof(wchar_t);
      out.append(chunk.data(), produced);
      if (result != static_cast<std::size_t>(-1)) {
        break;
      }
      // E2BIG only means the chunk is full; what fitted was appended above, so the loop goes on
      // with a fresh chunk from where iconv stopped.
      if (errno == E2BIG) {
        continue;
      }
      // A byte the code page does not define, or a sequence cut short at the end.
      const auto byte = static_cast<unsigned char>(*in);
      out.push_back(IsSingleByte(id_) ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(0xFFFD));
      ++in;
      --in_left;
      cd.Reset();
    }
    return out;
  }

  std::string ToAnsi(std::wstring_view wide) const override {
    Iconv cd(name_, "WCHAR_T");
    std::string out;
    if (!cd.ok()) {
      return out;
    }
    char buffer[16];
    // Each character is converted on its own into a 16-byte buffer, so one that iconv cannot map
    // becomes a single '?' and the rest of the text still converts.
    for (const wchar_t c : wide) {
      char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(&c));
      std::size_t in_left = sizeof(wchar_t);
      char* dst = buffer;
      std::size_t dst_left = sizeof buffer;
      if (iconv(cd.get(), &in, &in_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
        cd.Reset();
        out.push_back('?');
        continue;
      }
      out.append(buffer, sizeof buffer - dst_left);
    }
    return out;
  }

 private:
  UINT id_;
  std::string name_;
};

UINT ConfiguredCodePage() {
  const auto text = ReadRegistryString(
      RegistryRoot::LocalMachine, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"ACP");
  // The value must be one to five decimal digits, at most 99999, so the UINT cannot overflow;
  // anything else gives the default.
  if (!text || text->empty() || text->size() > 5) {
    return kDefaultAnsiCodePage;
  }
  UINT id = 0;
  for (const wchar_t c : *text) {
    if (c < L'0' || c > L'9') {
      return kDefaultAnsiCodePage;
    }
    // For "1252" id goes 1, 12, 125, 1252.
    id = id * 10 + static_cast<UINT>(c - L'0');
  }
  return id;
}

// The system's code page, chosen from the registry at first use.
class SystemCodePage final : public CodePage {
 public:
  UINT Id() const override { return Get().Id(); }
  std::wstring ToWide(std::string_view ansi) const override { return Get().ToWide(ansi); }
  std::string ToAnsi(std::wstring_view wide) const override { return Get().ToAnsi(wide); }

 private:
  const IconvCodePage& Get() const {
    // A function-local static is made once, thread-safely, at the first call; a configured id that
    // iconv cannot convert in both directions is replaced by kDefaultAnsiCodePage, which is taken
    // as it is.
    static const IconvCodePage page = [] {
      IconvCodePage configured(ConfiguredCodePage());
      return configured.Usable() ? configured : IconvCodePage(kDefaultAnsiCodePage);
    }();
    return page;
  }
};

}  // namespace

std::unique_ptr<CodePage> MakeCodePage(UINT id) {
  auto page = std::make_unique<IconvCodePage>(id);
  // A null result tells the caller that iconv lacks a conversion for this id in at least one
  // direction.
  if (!page->Usable()) {
    return nullptr;
  }
  return page;
}

PLATFORM_DEFINE_SERVICE(CodePage, CodePage, SystemCodePage)

std::wstring AnsiToWide(std::string_view ansi) {
  return CurrentCodePage().ToWide(ansi);
}
std::string WideToAnsi(std::wstring_view wide) {
  return CurrentCodePage().ToAnsi(wide);
}

}  // namespace platform
