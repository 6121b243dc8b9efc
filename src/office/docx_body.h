// The body content of a .docx as the writer makes it, shared by the writer and by the append to
// another program's document.
#pragma once

#include <string>
#include <string_view>

#include "office/office_sink.h"

namespace kvt::office {

// The blocks of `doc` as WordprocessingML body elements (prefix "w"), an empty paragraph after
// a final table; `topAttributes` (such as a namespace declaration) goes into every top-level
// element.
std::string bodyContentXml(const TDocument& doc, std::string_view topAttributes = {});
// OfficeError naming `path` when a table cell holds a number that is not finite.
void checkDocumentCells(const TDocument& doc, const std::string& path);

}  // namespace kvt::office
