// Draws the level pictures, one per level slot (Resource/pic01.png .. pic03.png, the file names
// of shared/level_slots.h): a rounded, slightly see-through panel with a glowing edge and a
// gauge whose arc and needle show how high the level is. The picture carries no number: the level's
// name is its text, which the program writes into the bottom strip (rows 218 to 267, left calm for
// it), so that the overlay, the notifications and the tools name a level the same way. The corners
// are fully transparent so that the overlay's per-pixel alpha shows.
//
//   make_level_pictures <folder>
//
// Shapes are drawn from signed distances (anti-aliased by the distance to the edge) into
// premultiplied floating-point pixels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/gdiplus/png.h"
#include "shared/level_slots.h"

namespace {

constexpr int kSize = 268;
constexpr double kPi = 3.14159265358979323846;

struct Colour {
  double r, g, b;
};

Colour Mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Theme {
  Colour accent;  // arc, edge and hub
  Colour glow;    // the light around the edge
  Colour tint;    // the panel's colour cast
};

// Premultiplied RGBA in 0..1.
struct Pixel {
  double r = 0, g = 0, b = 0, a = 0;
};

class Picture {
 public:
  Picture() : pixels_(static_cast<std::size_t>(kSize) * kSize) {}

  // Composes colour at alpha times coverage over every pixel; coverage comes from the signed
  // distance (negative inside) with a one-pixel soft edge.
  void Fill(const std::function<double(double, double)>& distance,
            const std::function<Colour(double, double)>& colour, double alpha) {
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const double px = x + 0.5;
        const double py = y + 0.5;
        const double coverage = std::clamp(0.5 - distance(px, py), 0.0, 1.0);
        if (coverage > 0) {
          Over(x, y, colour(px, py), alpha * coverage);
        }
      }
    }
  }

  // Like Fill, with an alpha that changes from pixel to pixel.
  void Shade(const std::function<double(double, double)>& distance, Colour colour,
             const std::function<double(double, double)>& alpha) {
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const double px = x + 0.5;
        const double py = y + 0.5;
        const double coverage = std::clamp(0.5 - distance(px, py), 0.0, 1.0);
        if (coverage > 0) {
          Over(x, y, colour, alpha(px, py) * coverage);
        }
      }
    }
  }

  // Light that fades out over reach pixels outside a shape.
  void Glow(const std::function<double(double, double)>& distance, Colour colour, double alpha,
            double reach) {
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const double d = distance(x + 0.5, y + 0.5);
        if (d > 0 && d < reach) {
          const double t = 1 - d / reach;
          Over(x, y, colour, alpha * t * t);
        }
      }
    }
  }

  void Over(int x, int y, Colour c, double a) {
    Pixel& p = pixels_[static_cast<std::size_t>(y) * kSize + x];
    p.r = c.r * a + p.r * (1 - a);
    p.g = c.g * a + p.g * (1 - a);
    p.b = c.b * a + p.b * (1 - a);
    p.a = a + p.a * (1 - a);
  }

  bool Save(const std::filesystem::path& file) const {
    std::vector<std::uint8_t> bytes(pixels_.size() * 4);
    const auto byte = [](double v) {
      return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
      const Pixel& p = pixels_[i];
      bytes[i * 4 + 0] = byte(p.b);
      bytes[i * 4 + 1] = byte(p.g);
      bytes[i * 4 + 2] = byte(p.r);
      bytes[i * 4 + 3] = byte(p.a);
    }
    return platform::WritePng(file, kSize, kSize, bytes.data(), kSize * 4, true);
  }

 private:
  std::vector<Pixel> pixels_;
};

double RoundedBox(double x, double y, double cx, double cy, double half_w, double half_h,
                  double radius) {
  const double qx = std::abs(x - cx) - half_w + radius;
  const double qy = std::abs(y - cy) - half_h + radius;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) -
         radius;
}

double Segment(double x, double y, double ax, double ay, double bx, double by, double half) {
  const double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  const double t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - dx * t, py - dy * t) - half;
}

// Gauge angles run clockwise on screen from the lower left (start) to the lower right.
constexpr double kGaugeX = 134, kGaugeY = 126, kGaugeRadius = 80;
constexpr double kStart = 210 * kPi / 180, kSweep = 240 * kPi / 180;

double AngleAt(double fraction) {
  return kStart - kSweep * fraction;
}

// How far round the gauge, clockwise from its start, a point lies: 0 .. 2pi.
double FromStart(double x, double y) {
  const double from_start = kStart - std::atan2(kGaugeY - y, x - kGaugeX);
  return std::fmod(std::fmod(from_start, 2 * kPi) + 2 * kPi, 2 * kPi);
}
double PointX(double angle, double radius) {
  return kGaugeX + std::cos(angle) * radius;
}
double PointY(double angle, double radius) {
  return kGaugeY - std::sin(angle) * radius;
}

// A stroke along the gauge's circle from fraction 0 to fraction, with round ends.
double Arc(double x, double y, double fraction, double radius, double half) {
  const double dx = x - kGaugeX, dy = kGaugeY - y;
  if (FromStart(x, y) <= kSweep * fraction) {
    return std::abs(std::hypot(dx, dy) - radius) - half;
  }
  const double end = AngleAt(fraction);
  const double to_start = std::hypot(x - PointX(kStart, radius), y - PointY(kStart, radius));
  const double to_end = std::hypot(x - PointX(end, radius), y - PointY(end, radius));
  return std::min(to_start, to_end) - half;
}

// The colours of each level slot's picture, from the lowest level up (index = level).
constexpr Theme kThemes[] = {
    {{0.20, 0.85, 0.55}, {0.10, 0.75, 0.45}, {0.05, 0.30, 0.20}},  // calm green
    {{0.25, 0.65, 1.00}, {0.15, 0.50, 1.00}, {0.05, 0.18, 0.40}},  // blue
    {{1.00, 0.45, 0.15}, {1.00, 0.30, 0.10}, {0.40, 0.10, 0.03}},  // hot orange
};
static_assert(std::size(kThemes) == skyramp::kLevelSlots.size(), "one theme per level slot");

// How far the gauge of a slot's picture is lit: a share per slot, the highest level lit fully.
double GaugeFraction(const skyramp::LevelSlot& slot) {
  return static_cast<double>(slot.level + 1) / static_cast<double>(skyramp::kLevelSlots.size());
}

// fraction: how high the level is, 0 .. 1.
void Draw(Picture& picture, double fraction, const Theme& theme) {
  const auto panel = [](double x, double y) { return RoundedBox(x, y, 134, 134, 124, 124, 34); };

  picture.Glow(panel, theme.glow, 0.55, 8);
  // The panel: dark, tinted at the top, a little see-through.
  picture.Fill(
      panel,
      [&](double, double y) {
        return Mix(Mix({0.08, 0.09, 0.11}, theme.tint, 0.35), {0.02, 0.02, 0.03},
                   std::clamp((y - 10) / 250, 0.0, 1.0));
      },
      0.86);
  // A soft light of the level's colour behind the gauge.
  picture.Shade(panel, theme.glow, [](double x, double y) {
    const double t = std::max(0.0, 1 - std::hypot(x - kGaugeX, y - kGaugeY) / 118);
    return 0.22 * t * t;
  });
  // The edge.
  picture.Fill([&](double x, double y) { return std::abs(panel(x, y) + 1.5) - 1.25; },
               [&](double, double) { return theme.accent; }, 0.95);

  // Gauge: ticks, the track, the lit arc with its glow, the needle and its hub.
  for (int i = 0; i <= 12; ++i) {
    const double angle = AngleAt(i / 12.0);
    const bool major = i % 4 == 0;
    const double inner = kGaugeRadius + (major ? 12 : 14);
    const double outer = kGaugeRadius + 20;
    const bool lit = i / 12.0 <= fraction + 1e-9;
    picture.Fill(
        [&](double x, double y) {
          return Segment(x, y, PointX(angle, inner), PointY(angle, inner), PointX(angle, outer),
                         PointY(angle, outer), major ? 1.6 : 1.0);
        },
        [&](double, double) {
          return lit ? theme.accent : Colour{0.8, 0.82, 0.86};
        },
        lit ? 0.95 : 0.45);
  }
  picture.Fill([](double x, double y) { return Arc(x, y, 1.0, kGaugeRadius, 6); },
               [](double, double) {
                 return Colour{1, 1, 1};
               },
               0.12);
  const auto lit_arc = [&](double x, double y) { return Arc(x, y, fraction, kGaugeRadius, 6); };
  picture.Glow(lit_arc, theme.glow, 0.5, 10);
  picture.Fill(
      lit_arc,
      [&](double x, double y) {
        // Brighter towards the end of the arc.
        // Round ends reach a little before the start: they count as the start.
        const double from_start = FromStart(x, y);
        const double along =
            from_start > (kSweep + 2 * kPi) / 2 ? 0.0 : std::min(from_start / kSweep, 1.0);
        return Mix(Mix(theme.accent, {0, 0, 0}, 0.35), theme.accent, along);
      },
      1.0);
  const double needle = AngleAt(fraction);
  const auto needle_shape = [&](double x, double y) {
    return Segment(x, y, PointX(needle + kPi, 12), PointY(needle + kPi, 12),
                   PointX(needle, kGaugeRadius - 14), PointY(needle, kGaugeRadius - 14), 2.2);
  };
  picture.Glow(needle_shape, {1, 1, 1}, 0.25, 5);
  picture.Fill(
      needle_shape,
      [](double, double) {
        return Colour{0.97, 0.97, 0.98};
      },
      1.0);
  picture.Fill([](double x, double y) { return std::hypot(x - kGaugeX, y - kGaugeY) - 9; },
               [&](double, double) { return theme.accent; }, 1.0);
  picture.Fill([](double x, double y) { return std::hypot(x - kGaugeX, y - kGaugeY) - 4; },
               [](double, double) {
                 return Colour{0.05, 0.05, 0.06};
               },
               1.0);

  // A thin line above the strip that carries the level's name.
  picture.Fill([](double x, double y) { return Segment(x, y, 44, 212, 224, 212, 0.6); },
               [](double, double) {
                 return Colour{1, 1, 1};
               },
               0.22);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  for (const skyramp::LevelSlot& slot : skyramp::kLevelSlots) {
    Picture picture;
    Draw(picture, GaugeFraction(slot), kThemes[slot.level]);
    const std::filesystem::path file = folder / slot.picture_file;
    if (!picture.Save(file)) {
      std::fprintf(stderr, "cannot write %s\n", file.string().c_str());
      return 1;
    }
  }
  return 0;
}
