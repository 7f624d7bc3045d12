#include "skin/sizingdialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <algorithm>

#include "skin/fonts.h"
#include "skin/popupstyle.h"

namespace skin {

namespace {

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
    public_ = sizeLabel(this, QRect(30, 40, 260, 18), Qt::AlignLeft, textHeight);
    public_->setObjectName(QStringLiteral("text1051"));
    secure_ = sizeLabel(this, QRect(30, 58, 260, 18), Qt::AlignLeft, textHeight);
    secure_->setObjectName(QStringLiteral("text1052"));
    QAbstractButton* oneZone = addButton(3, kSizingThirdButton, QRect(135, 74, 52, 28), 0);
    oneZone->setToolTip(QStringLiteral("One public zone over the whole disk"));

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("slider1050"));
    slider_->setGeometry(30, 115, 260, 26);
    slider_->setRange(0, static_cast<int>(std::min<std::uint32_t>(form.totalMb, INT32_MAX)));
    slider_->setPageStep(std::max(1, slider_->maximum() / 20));
    slider_->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 6px; border-radius: 3px; "
                       "background: %1; }"
                       "QSlider::sub-page:horizontal { border-radius: 3px; background: %1; }"
                       "QSlider::add-page:horizontal { border-radius: 3px; background: %2; }"
                       "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -6px 0; "
                       "border-radius: 8px; background: #ffffff; border: 2px solid %3; }")
            .arg(popupstyle::kTrack.name(), QColor(0x2e, 0x9e, 0x5b).name(),
                 popupstyle::kBrand.name()));
    // The slider's left end is all public, its right end all secure.
    QObject::connect(slider_, &QSlider::valueChanged, this,
                     [this](int value) { showSizes(static_cast<std::uint32_t>(value)); });
    QObject::connect(oneZone, &QAbstractButton::clicked, this, [this] { slider_->setValue(0); });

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
    showForm();
    slider_->setFocus();
}

void SizingDialog::showSizes(std::uint32_t secureMb) {
    const std::uint32_t total = form_.totalMb;
    secureMb = std::min(secureMb, total);
    public_->setText(QStringLiteral("Public Size: %1 MB").arg(total - secureMb));
    secure_->setText(QStringLiteral("Secure Size: %1 MB").arg(secureMb));
    // The password of a secure zone counts only while there is one.
    const bool secure = secureMb != 0;
    password_->setEnabled(secure);
    confirmation_->setEnabled(secure);
    hint_->setEnabled(secure);
}

void SizingDialog::showForm() {
    slider_->setValue(static_cast<int>(std::min(form_.secureMb, form_.totalMb)));
    showSizes(form_.secureMb);
    password_->setText(QString::fromStdString(form_.password));
    confirmation_->setText(QString::fromStdString(form_.confirmation));
    if (hint_->toPlainText().toStdString() != form_.hint) {
        hint_->setPlainText(QString::fromStdString(form_.hint));
    }
}

void SizingDialog::confirm() {
    form_.secureMb = static_cast<std::uint32_t>(slider_->value());
    form_.password = password_->text().toStdString();
    form_.confirmation = confirmation_->text().toStdString();
    form_.hint = hint_->toPlainText().toStdString();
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
