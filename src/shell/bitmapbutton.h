#pragma once
// A button of the main window drawn from three consecutive bitmaps (normal, pressed,
// highlighted); disabled it is drawn faded. Without artwork for its number it draws itself as a
// flat button with its text, in the window's colours, so the window stays usable.
#include <QAbstractButton>
#include <QString>

namespace shell {

class BitmapButton : public QAbstractButton {
    Q_OBJECT
public:
    // How the button looks without artwork: a category tab, an action line, an outlined button
    // or a link.
    enum class Look { Tab, Line, Outlined, Link };

    BitmapButton(int id, QWidget* parent);
    void setLook(Look look) { look_ = look; }

    int id() const { return id_; }
    // The first of the three bitmaps and the text drawn without artwork.
    void setBitmap(int first, const QString& fallbackText);
    int bitmapNumber() const { return bitmap_; }
    // The category buttons stay pressed while their category is shown.
    void setStaysDown(bool down);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int id_;
    int bitmap_ = 0;
    bool hovered_ = false;
    bool staysDown_ = false;
    Look look_ = Look::Outlined;
};

} // namespace shell
