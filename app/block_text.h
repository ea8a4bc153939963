// The plain text of an entry block, without parsing it, when its values are
// plain words.
//
// Copying a large selection needs the text of tens of thousands of blocks;
// parsing each as HTML costs a good part of a millisecond. Values made of
// printable characters, single spaces between words and "&nbsp;" entities
// read as they stand, so their text can be put together directly; for
// anything else (markup, other entities, runs of spaces, control
// characters) the answer is nothing and the caller parses the block. The
// result is what QTextDocument::toPlainText gives for the document "head +
// block + foot": a line break, the five cells' texts each followed by a line
// break.
#pragma once

#include <QString>
#include <optional>

#include "app/page_parts.h"

namespace spisotek::app {

std::optional<QString> SimpleBlockText(const BlockTexts& texts);

}  // namespace spisotek::app
