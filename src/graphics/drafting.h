// Drafting into a drawing from a moving base point: the map window's command line. Each
// command line ("BP", "PN", "AD", "FR", "L", "R", "RA", "TK") moves the base point (x, y and a
// heading azimuth) and produces text-graphics lines for the drawing and a result for the
// point reached.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundations/fields.h"
#include "foundations/survey_types.h"

namespace kvt {

// The hint of the command line while typing: the entry of the command named by the first
// field, "未知命令" for an unknown one and kCommandEmptyHint for an empty line.
inline constexpr const char* kCommandLineHint = "输入命令:BP,PN,AD,FR,R,L,RA,TK";
inline constexpr const char* kCommandEmptyHint = "请输入命令:BP,AD,PN,FR,RA,L,R,TK";
inline constexpr const char* kCommandDoneHint = "输入命令:";
inline constexpr const char* kCommandUnknownHint = "未知命令";
std::string commandHint(std::string_view text);

// The name after `name`: a trailing run of digits counts up ("P9" -> "P10", "P009" -> "P10"),
// otherwise the last character becomes the next character ("A" -> "B"); an empty name counts
// as "0". A name that cannot be advanced (ending in ".", or in the last character there is)
// stays as it is.
std::string nextName(std::string_view name);

// The most characters a point name given with "PN" may have.
inline constexpr std::size_t kMaxPointName = 255;

enum class TdraftOutcome {
  moved,     // a new point was reached: lines and a result
  set,       // the state changed without a new point ("BP", "PN")
  needFile,  // "TK": the caller chooses a command file and runs its lines (runLines)
  unknown,   // not a command: nothing changed
  failed,    // a field that is not a number, an arc of radius 0 ...: nothing changed
};

struct TdraftResult {
  TdraftOutcome outcome = TdraftOutcome::unknown;
  std::vector<std::string> lines;  // new drawing lines
  std::string name;                // the point's name (pNum before it was advanced)
  coor_3 point;                    // x, y and heading (radians) of the point reached
  std::string why;                 // unknown, failed: what is wrong with the line
};

// Result lines of a point: with `horizontal` one line "name,x ,y,heading", otherwise the four
// lines "name:", "x:x", "y:y", "A:heading" (x, y with 4 decimals, heading d.mmss with 5).
std::vector<std::string> resultLines(const TdraftResult& r, bool horizontal);

class TmapDrafter {
 public:
  coor_3 baseP;        // x, y and the heading azimuth (radians, in [0, 2π))
  std::string pNum;    // name of the next point
  std::string cmdStr;  // the last command line
  TStrings cmdElm;     // the fields of the command being executed

  // Executes one command line. On anything but `moved`/`set` the state (base, heading, name)
  // is as it was before.
  TdraftResult execute(std::string_view line);
  // The non-blank lines of a command file, one after the other ("TK" lines inside it are not
  // run: a command file does not open another). Lines that fail leave the state as it was and
  // the run goes on; `failures` gets their 0-based indices and `reasons` what is wrong with each.
  std::vector<TdraftResult> runLines(const std::vector<std::string>& lines,
                                     std::vector<std::size_t>* failures = nullptr,
                                     std::vector<std::string>* reasons = nullptr);

 private:
  // Moves the base by (d, θ): heading += θ, point += d·(cos, sin)(heading), a negative d
  // turns the heading round afterwards.
  static void moveBy(coor_3& p, double d, double theta);
};

}  // namespace kvt
