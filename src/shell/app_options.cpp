/*
 * Saves and restores the workbench options through one table that pairs each stored name with a
 * pointer to the matching TappOptions member. optionsToValues walks that table to turn every
 * member into text, optionsFromValues walks it to read text back, and operator== compares the
 * written forms, so a member takes part in saving, loading and comparison once it has a row in the
 * table. The remaining functions map information-pane positions and separator choices between
 * indexes, captions and stored text.
 */
#include "shell/app_options.h"

#include <variant>

#include "foundations/numtext.h"

namespace kvt::shell {

namespace {

using Member = std::variant<bool TappOptions::*, int TappOptions::*, double TappOptions::*,
                            std::string TappOptions::*>;

// A stored name and the member it reads and writes; the variant's alternative decides how the text
// is formatted and parsed.
struct OptionField {
  const char* name;
  Member member;
};

// The table is built once, on first use, and its order is the order of optionsToValues' output.
const std::vector<OptionField>& optionFields() {
  static const std::vector<OptionField> fields = {
      {"restartMsOffice", &TappOptions::restartMsOffice},
      {"restartAutoCAD", &TappOptions::restartAutoCAD},
      {"out2ExistsFile", &TappOptions::out2ExistsFile},
      {"wordSpeedUp", &TappOptions::wordSpeedUp},
      {"AutoCadOutType", &TappOptions::AutoCadOutType},
      {"infoRicheditPos", &TappOptions::infoRicheditPos},
      {"historyFileSum", &TappOptions::historyFileSum},
      {"recordHistFile", &TappOptions::recordHistFile},
      {"TxtImgAppend2ExistsFile", &TappOptions::TxtImgAppend2ExistsFile},
      {"closeNotNotify", &TappOptions::closeNotNotify},
      {"ScrMapScale", &TappOptions::ScrMapScale},
      {"dbgridOverWrite", &TappOptions::dbgridOverWrite},
      {"outTextSpaceStr", &TappOptions::outTextSpaceStr},
      {"autochkUpdate", &TappOptions::autochkUpdate},
      {"cadProgram", &TappOptions::cadProgram},
      {"versionPageUrl", &TappOptions::versionPageUrl},
      {"downloadUrl", &TappOptions::downloadUrl},
      {"homePageUrl", &TappOptions::homePageUrl},
      {"updatePageUrl", &TappOptions::updatePageUrl},
      {"helpSearchUrl", &TappOptions::helpSearchUrl},
      {"netTimeoutMs", &TappOptions::netTimeoutMs},
  };
  return fields;
}

// Only ASCII letters are folded, so all other bytes, including those of UTF-8 text, must match
// exactly.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// After trimming, "1", "true" and "yes" give true and "0", "false" and "no" give false, in any
// ASCII case; " Yes " gives true, while "2" gives nothing.
std::optional<bool> readBool(const std::string& text) {
  const std::string t = kvt::trim(text);
  if (t == "1" || equalNoCase(t, "true") || equalNoCase(t, "yes")) return true;
  if (t == "0" || equalNoCase(t, "false") || equalNoCase(t, "no")) return false;
  return std::nullopt;
}

}  // namespace

// Equality goes through the written text, so two option sets are equal exactly when saving would
// store the same values.
bool operator==(const TappOptions& a, const TappOptions& b) {
  return optionsToValues(a) == optionsToValues(b);
}

std::vector<std::pair<std::string, std::string>> optionsToValues(const TappOptions& o) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& f : optionFields()) {
    std::string text = std::visit(
        [&](auto member) -> std::string {
          const auto& v = o.*member;
          using T = std::decay_t<decltype(v)>;
          // The member pointer's type picks the form: a bool is "1" or "0", an int goes through
          // fmtNum(12, 0, …), a double through fmtNumTrim, and a string is stored unchanged.
          if constexpr (std::is_same_v<T, bool>)
            return v ? "1" : "0";
          else if constexpr (std::is_same_v<T, int>)
            return kvt::fmtNum(12, 0, v);
          else if constexpr (std::is_same_v<T, double>)
            return kvt::fmtNumTrim(v);
          else
            return v;
        },
        f.member);
    out.emplace_back(f.name, std::move(text));
  }
  return out;
}

std::vector<std::string> optionsFromValues(const ValueLookup& lookup, TappOptions& o) {
  std::vector<std::string> absent;
  for (const auto& f : optionFields()) {
    // A missing name is reported and its member keeps whatever value `o` already held.
    const std::optional<std::string> text = lookup(f.name);
    if (!text) {
      absent.emplace_back(f.name);
      continue;
    }
    std::visit(
        [&](auto member) {
          auto& v = o.*member;
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, bool>) {
            // Text that readBool cannot read leaves the value as it was, and it is not reported as
            // absent.
            if (auto b = readBool(*text)) v = *b;
          } else if constexpr (std::is_same_v<T, int>) {
            double d = 0;
            // An int is read as a real and accepted only when it is whole and within int range:
            // "15" and "15.0" give 15, while "15.5" and "9999999999" are rejected and keep the
            // earlier value.
            if (kvt::tryTxtToFloat(*text, d) && d >= -2147483648.0 && d <= 2147483647.0 &&
                d == static_cast<double>(static_cast<long long>(d)))
              v = static_cast<int>(d);
          } else if constexpr (std::is_same_v<T, double>) {
            double d = 0;
            if (kvt::tryTxtToFloat(*text, d)) v = d;
          } else {
            v = *text;
          }
        },
        f.member);
  }
  return absent;
}

const std::vector<std::string>& retiredOptionNames() {
  static const std::vector<std::string> names = {
      "coorDecNum",    "distDecNum",          "azimDecNum",  "distVDecNum",
      "distErrDecNum", "pointNameFontHeight", "pointHeight", "ScrLineType",
      "ScrLineWidth",  "pointLineColor",      "DBSavetoXML"};
  return names;
}

// The stored spelling is returned rather than `name`, so the caller can address the key exactly as
// it is kept; when several match, the first one wins.
std::optional<std::string> findNameNoCase(const std::vector<std::string>& stored,
                                          std::string_view name) {
  for (const auto& s : stored)
    if (equalNoCase(s, name)) return s;
  return std::nullopt;
}

// For example, "road" gives "road/options".
std::string moduleOptionsGroup(std::string_view module) {
  return std::string(module) + "/" + optionsGroup;
}

// Any value other than bottom or left leads back to bottom.
int nextPanePos(int pos) {
  switch (pos) {
    case paneBottom: return paneLeft;
    case paneLeft: return paneRight;
    default: return paneBottom;
  }
}

// A position outside left and right is shown as the bottom pane.
std::string panePanelText(int pos) {
  switch (pos) {
    case paneLeft: return "信息栏:左";
    case paneRight: return "信息栏:右";
    default: return "信息栏:底";
  }
}

const std::vector<std::string>& panePosChoices() {
  static const std::vector<std::string> c = {"底部", "左侧", "右侧"};
  return c;
}

const std::vector<std::string>& separatorChoices() {
  static const std::vector<std::string> c = {"，（逗号）", " （空格）", "制表符", "：（冒号）"};
  return c;
}

// The indexes follow the order of separatorChoices; any index outside 0..3 gives a tab.
std::string separatorForChoice(int index) {
  switch (index) {
    case 0: return ",";
    case 1: return " ";
    case 2: return "\t";
    case 3: return ":";
    default: return "\t";
  }
}

// This is the inverse of separatorForChoice for its four texts; every other text gives -1.
int choiceForSeparator(std::string_view sep) {
  if (sep == ",") return 0;
  if (sep == " ") return 1;
  if (sep == "\t") return 2;
  if (sep == ":") return 3;
  return -1;
}

std::string effectiveSeparator(std::string_view option) {
  return option.empty() ? std::string(",") : std::string(option);
}

}  // namespace kvt::shell
