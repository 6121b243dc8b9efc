// A canvas that keeps every drawing operation, for checking what the screen map paints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/map_canvas.h"

namespace kvt::test {

struct Op {
  enum Kind { line, polyline, ellipse, text_ } kind;
  std::uint32_t pen = 0;
  std::vector<TPixel> pts;  // line ends, polyline points, ellipse box corners, text position
  std::string text, font;
  double height = 0, angle = 0;
};

class RecordingCanvas : public TMapCanvas {
 public:
  std::vector<Op> ops;
  void setPen(std::uint32_t colour) override { pen_ = colour; }
  void line(TPixel a, TPixel b) override { ops.push_back({Op::line, pen_, {a, b}, {}, {}, 0, 0}); }
  void polyline(const std::vector<TPixel>& p) override {
    ops.push_back({Op::polyline, pen_, p, {}, {}, 0, 0});
  }
  void ellipse(int l, int t, int r, int b) override {
    ops.push_back({Op::ellipse, pen_, {{l, t}, {r, b}}, {}, {}, 0, 0});
  }
  void text(TPixel at, std::string_view s, double h, std::string_view f, double a) override {
    ops.push_back({Op::text_, pen_, {at}, std::string(s), std::string(f), h, a});
  }
  std::size_t count(Op::Kind k) const {
    std::size_t n = 0;
    for (const Op& o : ops) n += o.kind == k;
    return n;
  }

 private:
  std::uint32_t pen_ = 0;
};

}  // namespace kvt::test
