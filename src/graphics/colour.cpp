#include "graphics/colour.h"

#include <cmath>

#include "foundations/numtext.h"

namespace kvt {

TRgb rgbOfColour(std::uint32_t colour) {
  return {static_cast<std::uint8_t>(colour & 0xffu),
          static_cast<std::uint8_t>((colour >> 8) & 0xffu),
          static_cast<std::uint8_t>((colour >> 16) & 0xffu)};
}

std::uint32_t colourOfRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
         (static_cast<std::uint32_t>(b) << 16);
}

int cadColourNumber(std::int64_t screenColour) {
  switch (screenColour) {
    case kClBlack: return 8;
    case kClRed: return 1;
    case kClYellow: return 2;
    case kClGreen: return 3;
    case kClOlive: return 4;
    case kClBlue: return 5;
    case kClMagenta: return 6;
    default: return 7;
  }
}

std::uint32_t listColour(int position) {
  static constexpr std::uint32_t colours[] = {kClRed,  kClYellow,  kClGreen, kClTeal,
                                              kClBlue, kClMagenta, kClBlack};
  if (position < 1 || position > 7) return kClBlack;
  return colours[position - 1];
}

bool colourOfField(std::string_view text, std::int64_t& colour) {
  double v = 0;
  if (!tryTxtToFloat(text, v) || !std::isfinite(v) || std::fabs(v) > 9.0e15) return false;
  colour = static_cast<std::int64_t>(std::llround(v));
  return true;
}

}  // namespace kvt
