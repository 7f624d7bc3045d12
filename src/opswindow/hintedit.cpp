/*
 * Keeps the hint box on one line and within `limit_` characters. Each text change reruns
 * keepWithinLimit, which turns every kind of line break into a space and cuts the text at the
 * limit. It then writes the result back with signals blocked, so the rewrite does not fire
 * textChanged and re-enter the check.
 */
#include "opswindow/hintedit.h"

#include <QSignalBlocker>
#include <QTextCursor>
#include <algorithm>

namespace opswindow {

HintEdit::HintEdit(int limit, QWidget* parent) : QPlainTextEdit(parent), limit_(limit) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The words stand 5 pixels in from both sides of the box.
    document()->setDocumentMargin(5);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { keepWithinLimit(); });
}

void HintEdit::setText(const QString& text) {
    setPlainText(text);
}

void HintEdit::keepWithinLimit() {
    const QString typed = toPlainText();
    QString kept = typed;
    kept.replace(QLatin1Char('\n'), QLatin1Char(' '));
    kept.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    kept.replace(QChar::LineSeparator, QLatin1Char(' '));
    kept.truncate(limit_);
    if (kept == typed) {
        return;
    }
    // The cursor keeps its place unless the cut text is shorter than it. For example, a cursor at
    // 30 with a limit of 20 lands at 20.
    const int position = std::min(textCursor().position(), static_cast<int>(kept.size()));
    const QSignalBlocker quiet(this);
    setPlainText(kept);
    QTextCursor cursor = textCursor();
    cursor.setPosition(position);
    setTextCursor(cursor);
}

} // namespace opswindow
