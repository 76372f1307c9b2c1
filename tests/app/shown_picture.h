#pragma once
// What the screen shows of a level picture at alpha 255, for the end-to-end tests that read
// the overlay back.
#include <cstdint>
#include <vector>

namespace skyramp::testing {

// The side of a level picture and of the overlay, in pixels.
inline constexpr int kPictureSide = 268;

// A level picture as the program shows it: decoded from the program's Resource folder,
// premultiplied, the name written into its strip. Blue, green, red, alpha rows.
std::vector<std::uint8_t> ShownPicture(int level, const char* name);

}  // namespace skyramp::testing
