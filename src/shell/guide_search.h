// The user guide's offline search: the built guide's pages (HTML, one per chapter) cut into
// sections at their headings, and the sections ranked for a question typed by the user.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kvt::shell {

// One section of the guide: a heading with its anchor and the text up to the next heading.
struct GuideSection {
  std::string page;    // file name of the chapter's page, e.g. "level.html"
  std::string anchor;  // the heading's id ("" for text before the first heading)
  std::string title;   // the heading's text
  std::string text;    // the section's text without tags, entities decoded
};

struct GuideHit {
  GuideSection section;
  int score = 0;
  // The page with its anchor, e.g. "level.html#闭合差".
  std::string target() const;
};

// Cuts one page's HTML into sections at its <h1>…<h6> headings.
std::vector<GuideSection> guideSections(std::string_view html, const std::string& page);

// Reads every chapter page (*.html, the contents page index.html left out) of a built guide
// folder, in file-name order. Empty when the folder holds no pages.
std::vector<GuideSection> loadGuide(const std::string& folder);

// The sections that match the question, best first, at most maxHits. Words separated by
// spaces are matched as they are; Chinese text is matched whole and, for a question
// written as a sentence, by its pairs of characters. A match in a heading counts more
// than one in the text.
std::vector<GuideHit> searchGuide(const std::vector<GuideSection>& sections,
                                  std::string_view question, std::size_t maxHits = 10);

}  // namespace kvt::shell
