/*
 * Builds the sizing form on a PopupDialog and keeps it in step with the caller's SizingForm, which
 * it holds by reference. The slider's value is the public zone's megabytes, so every secure size
 * is derived as total minus that value. showSizes turns a secure size into the two labels, the
 * typed-size field and whether the password fields are enabled. showForm loads the form into the
 * widgets, and confirm writes them back and runs the check; a refused form is reloaded through
 * showForm. The constructor must create every widget before its closing showForm, since that call
 * reaches all of them.
 */
#include "skin/sizingdialog.h"

#include "skin/cfxbutton.h"
#include "skin/cfxlabel.h"
#include <QAbstractButton>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

#include "skin/cfxslider.h"
#include "skin/fonts.h"
#include "skin/popupstyle.h"

namespace skin {

namespace {

// Makes a bold label in the mapped Arial face at the given pixel height, always centred
// vertically, in the popup style's text colour; callers turn bold off or change the colour
// afterwards for the lighter captions.
QLabel* sizeLabel(QWidget* parent, const QRect& rect, Qt::Alignment alignment, int pixelHeight) {
    auto* label = new QLabel(parent);
    label->setGeometry(rect);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QFont face(mapFaceName(QStringLiteral("Arial")));
    face.setPixelSize(pixelHeight);
    face.setBold(true);
    label->setFont(face);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, popupstyle::kText);
    label->setPalette(colors);
    return label;
}

} // namespace

SizingDialog::SizingDialog(QWidget* parent, frontend::SizingForm& form,
                           frontend::FormCheck<frontend::SizingForm> accept, DisplayMetrics metrics)
    : PopupDialog(parent, kFormBackground, metrics), form_(form), accept_(std::move(accept)) {
    addPicture(1098, 343, QRect(30, 15, 120, 10));
    const int textHeight = pixelHeight(messagePointSize());
    public_ = sizeLabel(this, QRect(30, 46, 130, 18), Qt::AlignLeft, textHeight);
    public_->setObjectName(QStringLiteral("text1051"));
    secure_ = sizeLabel(this, QRect(160, 46, 130, 18), Qt::AlignRight, textHeight);
    secure_->setObjectName(QStringLiteral("text1052"));

    // An exact secure size, typed in megabytes and put on the slider by "Apply".
    size_ = addEdit(1053, QRect(30, 76, 95, 25), 14, 10, false);
    // The validator keeps typed text within 0 to INT32_MAX, but an empty field can still reach
    // applyTypedSize, which handles it.
    size_->setValidator(new QIntValidator(0, INT32_MAX, size_));
    size_->setPlaceholderText(QStringLiteral("Secure MB"));
    size_->setToolTip(QStringLiteral("Secure zone size in MB"));
    QAbstractButton* apply = addButton(3, kSizingThirdButton, QRect(135, 74, 52, 28), 0);
    apply->setToolTip(QStringLiteral("Put the typed size on the slider"));
    QObject::connect(apply, &QAbstractButton::clicked, this, [this] { applyTypedSize(); });

    // The slider counts the public zone's megabytes from its left end: the part left of the
    // thumb is drawn in the public zone's blue, the rest in the secure zone's green.
    slider_ = new CFxSlider(this);
    slider_->setObjectName(QStringLiteral("slider1050"));
    slider_->SetChannelBitmaps(359, 358, 357, kNoColor);
    slider_->SetThumbBitmaps(371, 372, kNoColor);
    slider_->setGeometry(31, 116, 258, 20);
    // The range is capped at INT32_MAX because the slider holds an int while totalMb is unsigned;
    // the page step is a twentieth of the range, at least 1, so 30520 MB gives 1526.
    slider_->setRange(0, static_cast<int>(std::min<std::uint32_t>(form.totalMb, INT32_MAX)));
    slider_->setPageStep(std::max(1, slider_->maximum() / 20));
    slider_->setSingleStep(1);
    // setValue emits valueChanged only when the value really changes, so this connection alone
    // does not cover every refresh.
    QObject::connect(slider_, &QAbstractSlider::valueChanged, this,
                     [this](int) { showSizes(secureMb()); });
    QLabel* publicEnd = sizeLabel(this, QRect(31, 142, 120, 14), Qt::AlignLeft, 11);
    publicEnd->setText(QStringLiteral("Public"));
    QLabel* secureEnd = sizeLabel(this, QRect(169, 142, 120, 14), Qt::AlignRight, 11);
    secureEnd->setText(QStringLiteral("Secure"));
    for (QLabel* end : {publicEnd, secureEnd}) {
        QFont face = end->font();
        face.setBold(false);
        end->setFont(face);
        QPalette colors = end->palette();
        colors.setColor(QPalette::WindowText, popupstyle::kMutedText);
        end->setPalette(colors);
    }

    QLabel* passwordNote = sizeLabel(this, QRect(40, 166, 250, 16), Qt::AlignLeft, 12);
    passwordNote->setText(QStringLiteral("The secure zone opens with this password:"));
    QFont noteFace = passwordNote->font();
    noteFace.setBold(false);
    passwordNote->setFont(noteFace);
    QPalette noteColors = passwordNote->palette();
    noteColors.setColor(QPalette::WindowText, popupstyle::kMutedText);
    passwordNote->setPalette(noteColors);

    addPicture(2117, 353, QRect(40, 195, 90, 12));
    addPicture(2118, 355, QRect(40, 240, 120, 12));
    addPicture(2119, 354, QRect(170, 195, 90, 12));
    password_ = addEdit(1080, QRect(40, 210, 90, 25), 16, 8, true);
    confirmation_ = addEdit(1082, QRect(40, 255, 90, 25), 16, 8, true);
    hint_ = addTextBox(1084, QRect(170, 210, 120, 70), 16, 40, false);

    QAbstractButton* ok = addButton(kIdFirstButton, kConfirmButton, QRect(70, 315, 65, 24), 0);
    QObject::connect(ok, &QAbstractButton::clicked, this, [this] { confirm(); });
    addButton(kIdSecondButton, kCancelButton, QRect(170, 315, 91, 24), 2);
    setEnterButton(ok);
    // The form is loaded last, once the slider, labels and fields all exist; a form whose secure
    // size is 0 leaves the password fields disabled.
    showForm();
    // The first thing to type is the new zone's password; with no secure zone, nothing.
    if (password_->isEnabled()) {
        password_->setFocus();
    } else {
        ok->setFocus();
    }
}

void SizingDialog::showSizes(std::uint32_t secureMb) {
    const std::uint32_t total = form_.totalMb;
    // The clamp keeps total - secureMb from wrapping: with 30520 MB in all, a secure 40000 shows
    // as 30520 secure and 0 public.
    secureMb = std::min(secureMb, total);
    public_->setText(QStringLiteral("Public Size: %1 MB").arg(total - secureMb));
    secure_->setText(QStringLiteral("Secure Size: %1 MB").arg(secureMb));
    // While the field has focus, slider moves leave it alone, so a size being typed is not
    // overwritten.
    if (focusWidget() != size_) {
        size_->setText(QString::number(secureMb));
    }
    // The password of a secure zone counts only while there is one.
    const bool secure = secureMb != 0;
    password_->setEnabled(secure);
    confirmation_->setEnabled(secure);
    hint_->setEnabled(secure);
}

void SizingDialog::showForm() {
    setSecureMb(form_.secureMb);
    // This explicit call covers the case where setSecureMb leaves the slider value unchanged, so
    // no valueChanged arrives.
    showSizes(secureMb());
    password_->setText(QString::fromStdString(form_.password));
    confirmation_->setText(QString::fromStdString(form_.confirmation));
    // The hint is replaced only when it differs, because setPlainText also resets the box's cursor
    // and undo history.
    if (hint_->toPlainText().toStdString() != form_.hint) {
        hint_->setPlainText(QString::fromStdString(form_.hint));
    }
}

std::uint32_t SizingDialog::secureMb() const {
    const auto publicMb = static_cast<std::uint32_t>(slider_->value());
    // With 30520 MB in all and the thumb at 22328, the secure size is 8192; a slider value at or
    // above the total gives 0 rather than wrapping.
    return form_.totalMb > publicMb ? form_.totalMb - publicMb : 0;
}

void SizingDialog::setSecureMb(std::uint32_t secureMb) {
    secureMb = std::min(secureMb, form_.totalMb);
    // Clamped first so total minus secure cannot wrap: secure 8192 of 30520 puts the thumb at
    // 22328.
    slider_->setValue(static_cast<int>(form_.totalMb - secureMb));
}

void SizingDialog::applyTypedSize() {
    bool number = false;
    const qulonglong typed = size_->text().toULongLong(&number);
    // Text that is not a number, such as an empty field, is replaced by the current secure size
    // and the slider does not move.
    if (!number) {
        size_->setText(QString::number(secureMb()));
        return;
    }
    // A size above the total is cut down to it: typing 50000 with 30520 in all moves the thumb to
    // 0. The field is rewritten last because showSizes skips it while it has focus.
    setSecureMb(static_cast<std::uint32_t>(std::min<qulonglong>(typed, form_.totalMb)));
    showSizes(secureMb());
    size_->setText(QString::number(secureMb()));
}

void SizingDialog::keyPressEvent(QKeyEvent* event) {
    // Enter in the size field applies the size; elsewhere it confirms the form.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        focusWidget() == size_) {
        // Returning here keeps this key from reaching PopupDialog's own key handling.
        applyTypedSize();
        return;
    }
    PopupDialog::keyPressEvent(event);
}

void SizingDialog::confirm() {
    // A size typed but not applied yet counts as applied.
    if (size_->text() != QString::number(secureMb())) {
        applyTypedSize();
    }
    form_.secureMb = secureMb();
    form_.password = password_->text().toStdString();
    form_.confirmation = confirmation_->text().toStdString();
    form_.hint = hint_->toPlainText().toStdString();
    // An empty check accepts the form. On acceptance the two password fields are emptied, leaving
    // those values only in the form, and the dialog answers 1.
    if (!accept_ || accept_(form_)) {
        password_->clear();
        confirmation_->clear();
        done(1);
        return;
    }
    // The check keeps the corrected sizes in the form and empties what it refused.
    showForm();
}

} // namespace skin
