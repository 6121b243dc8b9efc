#include "graphics/line_types.h"

#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

const std::vector<TLineTypeDef>& builtinLineTypes() {
  static const std::vector<TLineTypeDef> defs = {
      {"实线", "Continuous", "*CONTINUOUS,Solid line", "A,"},
      {"虚线", "DASHED", "*DASHED,Dashed __ __ __ __ __ __ __ __ __ __ __ __ __ _", "A,.5,-.25"},
      {"点线", "DOT", "*DOT,Dot . . . . . . . . . . . . . . . . . . . . . . . .", "A,0,-.25"},
      {"点划线", "DASHDOT", "*DASHDOT,Dash dot __ . __ . __ . __ . __ . __ . __ . __",
       "A,.5,-.25,0,-.25"},
      {"双点划线", "DIVIDE", "*DIVIDE,Divide ____ . . ____ . . ____ . . ____ . . ____",
       "A,.5,-.25,0,-.25,0,-.25"},
  };
  return defs;
}

std::string drawingLineTypeName(std::string_view windowName) {
  const std::string w = trim(windowName);
  for (const TLineTypeDef& d : builtinLineTypes())
    if (w == d.windowName) return d.drawingName;
  return w;
}

namespace {

// The name of a definition line: between "*" and the first ",".
std::string definitionName(std::string_view line) {
  const std::string t = trim(line);
  if (t.empty() || t[0] != '*') return {};
  const std::size_t comma = t.find(',');
  return trim(
      std::string_view(t).substr(1, comma == std::string::npos ? std::string::npos : comma - 1));
}

}  // namespace

std::vector<std::string> lineTypeNames(const std::vector<std::string>& fileLines) {
  std::vector<std::string> out;
  for (const std::string& l : fileLines) {
    const std::string t = trim(l);
    if (!t.empty() && t[0] == '*') out.push_back(definitionName(t));
  }
  return out;
}

std::optional<TDxfLtype> ltypeFromLines(std::string_view definition, std::string_view pattern) {
  const std::string d = trim(definition);
  if (d.empty() || d[0] != '*') return std::nullopt;
  TDxfLtype lt;
  const std::size_t comma = d.find(',');
  lt.name = definitionName(d);
  if (comma != std::string::npos) lt.description = d.substr(comma + 1);
  TStrings p = splitStr(trim(pattern), ",");
  if (!p.empty() && sameText(trim(p[0]), "A")) p.erase(p.begin());
  for (const std::string& e : p) {
    const std::string t = trim(e);
    if (t.empty()) continue;  // "A," of a solid line has no elements
    double v = 0.0;
    if (!tryTxtToFloat(t, v)) return std::nullopt;
    lt.elements.push_back(t);
  }
  return lt;
}

std::optional<TDxfLtype> lineTypeRecord(std::string_view drawingName,
                                        const std::vector<std::string>* fileLines) {
  const std::string want = trim(drawingName);
  std::optional<TDxfLtype> lt;
  if (fileLines) {
    for (std::size_t i = 0; i < fileLines->size(); ++i) {
      if (!sameText(definitionName((*fileLines)[i]), want) ||
          definitionName((*fileLines)[i]).empty())
        continue;
      lt = ltypeFromLines((*fileLines)[i], i + 1 < fileLines->size()
                                               ? std::string_view((*fileLines)[i + 1])
                                               : std::string_view());
      break;
    }
  } else {
    for (const TLineTypeDef& d : builtinLineTypes())
      if (sameText(d.drawingName, want)) {
        lt = ltypeFromLines(d.definition, d.pattern);
        break;
      }
  }
  if (lt) lt->name = want;
  return lt;
}

}  // namespace kvt
