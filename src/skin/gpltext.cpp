#include "skin/gpltext.h"

#include <QFile>
#include <QStringList>

namespace skin {

QString paragraphsOf(const QString& licence) {
    QStringList paragraphs;
    QString current;
    const QStringList lines = licence.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            if (!current.isEmpty()) {
                paragraphs << current;
                current.clear();
            }
            continue;
        }
        // Lines indented far (tabs or many blanks) are centred headings, and lines indented by
        // exactly one blank are an address block: both stay lines of their own.
        const bool ownLine =
            raw.startsWith(QLatin1Char('\t')) || raw.startsWith(QLatin1String("        ")) ||
            (raw.startsWith(QLatin1Char(' ')) && raw.size() > 1 && raw[1] != QLatin1Char(' '));
        if (current.isEmpty()) {
            current = line;
        } else {
            current += ownLine ? QStringLiteral("\r\n") : QStringLiteral(" ");
            current += line;
        }
        if (line.contains(QLatin1String("END OF TERMS AND CONDITIONS"))) {
            paragraphs << current;
            current.clear();
            break;
        }
    }
    if (!current.isEmpty()) {
        paragraphs << current;
    }
    // Each paragraph is appended to the text so far as "%s\r\n\r\n" followed by the paragraph.
    QString text;
    for (const QString& paragraph : paragraphs) {
        text = text.isEmpty() ? paragraph : text + QStringLiteral("\r\n\r\n") + paragraph;
    }
    return text;
}

QString gplText() {
    QFile file(QStringLiteral(":/text/gpl-2.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return paragraphsOf(QString::fromUtf8(file.readAll()));
}

} // namespace skin
