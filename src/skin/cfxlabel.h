#pragma once
// The label: a text (or an icon, centred) in its own colours and font, on its own background.
#include "skin/colorref.h"

#include <QIcon>
#include <QLabel>

namespace skin {

class CFxLabel : public QLabel {
    Q_OBJECT

public:
    explicit CFxLabel(QWidget* parent = nullptr);
    explicit CFxLabel(const QString& text, QWidget* parent = nullptr);

    void SetTextColor(ColorRef colour, bool redraw = true);
    void SetBkColor(ColorRef colour, bool redraw = true);
    void SetBold(bool bold, bool redraw = true);
    // The face (at most 31 characters, mapped to an installed face) at the pixel height of
    // that point size on this label's screen.
    void SetFont(const QString& faceName, double pointSize, bool redraw = true);
    // An icon drawn centred instead of the text; a null icon shows the text again.
    void SetIcon(const QIcon& icon, bool redraw = true);
    // One vertically centred line instead of word-wrapped text.
    void SetCenterImage(bool centred, bool redraw = true);

    ColorRef textColor() const { return text_; }
    ColorRef bkColor() const { return back_; }
    bool bold() const { return bold_; }
    QString faceName() const { return face_; }
    double pointSize() const { return points_; }

    // Pixels per inch used for the point size; 0 (the default) takes the screen's.
    void setDisplayDpi(double dpi);
    double displayDpi() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyFont(bool redraw);

    ColorRef text_;
    ColorRef back_;
    bool bold_ = false;
    bool centred_ = false;
    QString face_;
    double points_ = 0;
    double dpi_ = 0;
    QIcon icon_;
};

} // namespace skin
