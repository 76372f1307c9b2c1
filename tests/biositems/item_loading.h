#pragma once
// Items loaded from argument lists written for the test.
#include <memory>
#include <string>

#include "tests/support/argument_lists.h"

namespace biositems::testing {

template <class Item>
struct Loaded {
  std::unique_ptr<Item> item;
  bool loaded;
};

template <class Item>
Loaded<Item> Load(const std::string& description) {
  auto item = std::make_unique<Item>(testing_support::ArgumentOperations());
  const bool loaded =
      item->LoadRecord(description.data(), static_cast<std::uint32_t>(description.size()));
  return {std::move(item), loaded};
}

}  // namespace biositems::testing
