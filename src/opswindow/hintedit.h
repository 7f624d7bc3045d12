#pragma once
// The change-password panel's new-hint box: several lines tall, its words wrapped at its width.
// The drive keeps a hint of at most `limit` characters on one line, so the box holds no more
// than that and takes a line break (typed or pasted) as a space. Enter and Tab move on as in
// the other fields (the dialog handles them before the box sees them).
#include <QPlainTextEdit>

namespace opswindow {

class HintEdit : public QPlainTextEdit {
public:
    HintEdit(int limit, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);

private:
    void keepWithinLimit();

    int limit_;
};

} // namespace opswindow
