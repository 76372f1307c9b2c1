// The daemon's reading of inotify events on Linux.
#include "suite/service/linux/level_watch.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>

namespace vemoservice {
namespace {

TEST(LevelWatch, InotifyEventsAreReadWithinTheirBuffer) {
  std::string bytes;
  const auto add = [&](int watch, std::uint32_t mask, std::string name, std::uint32_t len) {
    inotify_event header{};
    header.wd = watch;
    header.mask = mask;
    header.len = len;
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    name.resize(len, '\0');
    bytes += name;
  };
  add(1, IN_MODIFY, "platform_profile", 32);
  add(2, IN_Q_OVERFLOW, "", 0);
  const auto events = ParseInotifyEvents(bytes);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].watch, 1);
  EXPECT_EQ(events[0].name, "platform_profile");
  EXPECT_EQ(events[1].mask, static_cast<std::uint32_t>(IN_Q_OVERFLOW));

  // A name that runs past the end, and a header cut short, end the list.
  add(3, IN_MODIFY, "x", 16);
  EXPECT_EQ(ParseInotifyEvents(std::string_view(bytes).substr(0, bytes.size() - 1)).size(), 2u);
  EXPECT_EQ(ParseInotifyEvents(std::string_view(bytes).substr(0, 10)).size(), 0u);
}

}  // namespace
}  // namespace vemoservice
