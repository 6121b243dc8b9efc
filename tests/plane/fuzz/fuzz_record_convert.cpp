// libFuzzer target: any bytes through every record converter and text tool. A converter may
// refuse the record (TrecordError); it must not crash or hang.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "foundations/text_file.h"
#include "plane/record_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kvt;
  const auto lines =
      splitLines(decodeText(std::string_view(reinterpret_cast<const char*>(data), size)));
  auto guard = [](auto f) {
    try {
      f();
    } catch (const TrecordError&) {}
  };
  guard([&] { convertFSDI(lines, true); });
  guard([&] { convertTCAS(lines, {}); });
  guard([&] { convertTCAS(lines, {true, 2, 2}); });
  guard([&] { convertSouth(lines, {}); });
  guard([&] { convertSouth(lines, {true, true}); });
  guard([&] { convertSUC(lines, false); });
  guard([&] { splitStationHeights(lines); });
  guard([&] { extractTrigHeights(lines, true); });
  guard([&] { convertSingleTraverse(lines); });
  removeHLines(lines);
  return 0;
}
