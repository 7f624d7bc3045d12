#pragma once
// The GNU General Public License, version 2, the FreeDOS files come under: taken at build time
// from the system's own copy and laid out for a text box as paragraphs separated by blank lines
// (CR LF line ends), from the title to the end-of-terms line.
#include <QString>

namespace skin {

QString gplText();

// The same layout for any licence text as the system ships it: hard-wrapped lines of a
// paragraph joined, centred headings and the address block (one blank in) kept as lines, paragraphs
// joined with
// "%s\r\n\r\n"; the text ends after the line holding "END OF TERMS AND CONDITIONS" when there
// is one.
QString paragraphsOf(const QString& licence);

} // namespace skin
