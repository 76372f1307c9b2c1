/*
 * Picks case controllers out of the enumerated HID interface paths in two passes: first a cheap
 * attribute check on every path, then the identify exchange only on the paths that passed. Each
 * check opens its own handle to the path.
 */
#include "hidlink/discovery.h"

#include "hidlink/exchange.h"

namespace hidlink {
namespace {

bool HasCaseControllerIds(platform::HidService& hid, const std::wstring& path) {
  // A path that cannot be opened counts as no controller. The handle closes when the function
  // returns, so the second pass must open the path again.
  const std::unique_ptr<platform::HidDevice> device = hid.Open(path);
  if (!device) {
    return false;
  }
  const std::optional<platform::HidAttributes> attributes = device->Attributes();
  return attributes && attributes->vendor_id == kVendorId && attributes->product_id == kProductId;
}

bool AnswersAsCaseController(platform::HidService& hid, const std::wstring& path) {
  const std::unique_ptr<platform::HidDevice> device = hid.Open(path);
  if (!device) {
    return false;
  }
  // The reply starts zeroed and is only judged after the exchange succeeded.
  FeatureReport reply{};
  return IdentifyExchange(*device, reply) && IsCaseControllerIdentification(reply);
}

}  // namespace

std::vector<std::wstring> FindCaseControllers(platform::HidService& hid) {
  // All attribute checks come first, then the identify exchanges, each path opened afresh.
  std::vector<std::wstring> kept;
  for (const std::wstring& path : hid.EnumerateInterfaces()) {
    if (HasCaseControllerIds(hid, path)) {
      kept.push_back(path);
    }
  }
  std::vector<std::wstring> controllers;
  for (const std::wstring& path : kept) {
    if (AnswersAsCaseController(hid, path)) {
      controllers.push_back(path);
    }
  }
  return controllers;
}

}  // namespace hidlink
