#pragma once
// What the skinned pop-ups share: a borderless modal dialog sized to its background bitmap
// (360 for messages, 361 for the taller forms), pictures and buttons placed at fixed client
// positions, and message labels in "Helve" sized for the screen.
#include <QRect>

#include "skin/cfxbutton.h"
#include "skin/cfxdialog.h"
#include "skin/cfxlabel.h"

class QAbstractButton;
class QLabel;

class QLineEdit;
class QPlainTextEdit;

namespace skin {

// Bitmap triples of the pop-ups' buttons (normal, pressed, hover); the text is drawn only when
// the artwork is missing, so that a button can still be told apart.
struct ButtonBitmaps {
    int normal;
    int pressed;
    int hover;
    const char* fallbackText;
};
inline constexpr ButtonBitmaps kConfirmButton{362, 364, 363, "OK"};
inline constexpr ButtonBitmaps kCancelButton{365, 367, 366, "Cancel"};
inline constexpr ButtonBitmaps kHintButton{376, 378, 377, "?"};
inline constexpr ButtonBitmaps kSizingThirdButton{368, 370, 369, "Apply"};
inline constexpr ButtonBitmaps kAcceptButton{382, 384, 383, "I Agree"};
inline constexpr ButtonBitmaps kDeclineButton{385, 387, 386, "I Do Not Agree"};

inline constexpr int kMessageBackground = 360;
inline constexpr int kFormBackground = 361;

// Control ids the pop-ups share.
inline constexpr int kIdFirstButton = 1;     // IDOK
inline constexpr int kIdSecondButton = 2;    // IDCANCEL
inline constexpr int kIdSingleButton = 1093; // the one button of a one-button message

// The screen's resolution, measured once when a dialog is made; tests give their own.
struct DisplayMetrics {
    double dpiX = 96.0;
    double dpiY = 96.0;
    // Pixels per inch divided by 96 across.
    double horizontalScale() const { return dpiX / 96.0; }
    static DisplayMetrics ofScreen();
};

// A message as a label shows it: the program's texts break lines with "\r\n" and also "\n\r".
QString labelText(QString text);

class PopupDialog : public CFxDialog {
public:
    // `background` is the bitmap number; the window takes its size.
    PopupDialog(QWidget* parent, int background, DisplayMetrics metrics);

    const DisplayMetrics& metrics() const { return metrics_; }
    // The button of that control id, or null.
    CFxButton* button(int id) const;
    // Message text size in points: 9 divided by the horizontal scale, so the text keeps the
    // pixel height it has at 96 pixels per inch.
    double messagePointSize() const { return 9.0 / metrics_.horizontalScale(); }
    // The pixel height of a point size on this screen (the vertical resolution counts).
    int pixelHeight(double pointSize) const;

    // A dialog that ends only by a click: Enter and Escape do nothing.
    void setKeysSwallowed(bool swallowed) { keysSwallowed_ = swallowed; }
    // Ends with 2 (the second button's answer) when closed by the window system.
    void reject() override;

protected:
    // A picture control showing bitmap `number` at `rect`'s corner; empty when there is no
    // such bitmap (the dialog still runs).
    QLabel* addPicture(int id, int number, const QRect& rect);
    void setPicture(QLabel* picture, int number);
    // A skinned button that ends the dialog with `result` when clicked (0: does not end it).
    CFxButton* addButton(int id, const ButtonBitmaps& bitmaps, const QRect& rect, int result);
    // A word-wrapped message label: bold "Helve" at messagePointSize(), on white.
    CFxLabel* addMessageLabel(int id, const QRect& rect, const QString& text, const QColor& color);
    // A one-line entry in "Arial" of `pixelHeight`; `masked` shows stars; `limit` 0: none.
    QLineEdit* addEdit(int id, const QRect& rect, int pixelHeight, int limit, bool masked);
    // A multi-line hint box; `limit` characters at most (0: none).
    QPlainTextEdit* addTextBox(int id, const QRect& rect, int pixelHeight, int limit,
                               bool readOnly);
    // The button Enter presses (forms: the confirm button).
    void setEnterButton(QAbstractButton* button) { enterButton_ = button; }
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DisplayMetrics metrics_;
    bool keysSwallowed_ = false;
    QAbstractButton* enterButton_ = nullptr;
};

} // namespace skin
