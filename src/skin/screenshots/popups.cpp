// Renders every pop-up dialog into PNG files for review: argv[1] the output folder, argv[2] the
// scale (2 writes "...@2x.png"). Runs on any platform plug-in, offscreen included.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "frontend/frontend.h"
#include "skin/aboutdialog.h"
#include "skin/cfxmessage2dialog.h"
#include "skin/cfxmessagedialog.h"
#include "skin/changepassworddialog.h"
#include "skin/gpldialog.h"
#include "skin/logindialog.h"
#include "skin/noticedialog.h"
#include "skin/picturemessagedialog.h"
#include "skin/progresspanel.h"
#include "skin/sizingdialog.h"
#include "skin/textdialog.h"
#include "skin/versionnoticedialog.h"

namespace {

// main sets these before any shot, and shoot reads them: the output folder, the file-name suffix
// ("@2x" or empty) and the number of pictures that could not be written.
QString folder;
QString suffix;
int failures = 0;

// Shows the window, lets it lay out and paint, and saves what it shows.
void shoot(QWidget& window, const QString& name) {
    // Showing the window and running the event loop a few times lets it lay out and paint before
    // grab takes its picture.
    window.show();
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
    const QPixmap picture = window.grab();
    const QString path = QDir(folder).filePath(name + suffix + QStringLiteral(".png"));
    // A failure is reported and counted but does not stop the run, so every later dialog is still
    // shot; hiding the window afterwards keeps it out of the next picture.
    if (picture.isNull() || !picture.save(path)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        ++failures;
    }
    window.hide();
}

} // namespace

// Each dialog lives in its own block, so it is destroyed before the next one is built. The exit
// code is 2 when the folder is missing, 1 when any picture failed and 0 when all were written.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [scale]\n", argv[0]);
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // Only an argument of exactly "2" adds "@2x", and it affects only the file names.
    suffix = argc > 2 && QByteArray(argv[2]) == "2" ? QStringLiteral("@2x") : QString();

    {
        skin::CFxMessageDialog dialog;
        dialog.SetText(QStringLiteral("Unable to eject Velmo Drive. Please ensure all programs "
                                      "that accesses the Velmo Drive are closed and then try "
                                      "again."));
        dialog.SetTitleBitmap(428);
        dialog.SetIconBitmap(442);
        dialog.SetSingleButton();
        shoot(dialog, QStringLiteral("438-message-one-button"));
    }
    {
        skin::CFxMessageDialog dialog;
        dialog.SetText(QStringLiteral("Install Corvane Velmo Drive Zentrik application?"));
        dialog.SetTitleBitmap(440);
        dialog.SetIconBitmap(441);
        dialog.SetFocusSecond();
        shoot(dialog, QStringLiteral("438-message-question"));
    }
    {
        skin::CFxMessage2Dialog dialog;
        dialog.SetText(QStringLiteral("Incorrect Password !"), QStringLiteral("Please try again."));
        dialog.SetTitleBitmap(428);
        dialog.SetIconBitmap(442);
        dialog.SetSingleButton();
        shoot(dialog, QStringLiteral("439-message-two-texts"));
    }
    {
        skin::PictureMessageDialog dialog;
        dialog.setFallbackText(QStringLiteral("The Velmo Drive is in use. Please close the "
                                              "programs that use it and try again."));
        shoot(dialog, QStringLiteral("111-picture"));
    }
    {
        skin::NoticeDialog dialog(nullptr, skin::DisplayMetrics::ofScreen(), 60000);
        shoot(dialog, QStringLiteral("113-notice"));
    }
    {
        // The login, password and sizing forms are filled with a stored hint or sizes so their
        // fields show content. Each gets an empty check, which is never run because no dialog is
        // confirmed here.
        frontend::LoginForm form;
        form.storedHint = "The name of my first bicycle";
        skin::LoginDialog dialog(nullptr, form, {});
        shoot(dialog, QStringLiteral("107-login"));
    }
    {
        frontend::ChangePasswordForm form;
        form.storedHint = "The name of my first bicycle";
        skin::ChangePasswordDialog dialog(nullptr, form, {});
        shoot(dialog, QStringLiteral("108-change-password"));
    }
    {
        frontend::SizingForm form;
        form.totalMb = 30520;
        form.secureMb = 8192;
        // With 30520 MB in all and 8192 secure, the slider starts at 30520 - 8192 = 22328, the
        // public zone's megabytes.
        skin::SizingDialog dialog(nullptr, form, {});
        shoot(dialog, QStringLiteral("110-sizing"));
    }
    {
        // These are the three text dialog modes: agreement, the default licence text and an
        // information text. Each setter is called before shoot because the dialog picks its text
        // when it is first shown.
        skin::TextDialog dialog;
        dialog.setAgreementMode();
        shoot(dialog, QStringLiteral("116-agreement"));
    }
    {
        skin::TextDialog dialog;
        shoot(dialog, QStringLiteral("116-gpl"));
    }
    {
        skin::TextDialog dialog;
        // The CR LF line ends in this text become single line feeds before the text reaches the
        // box.
        dialog.setInformationText(
            QStringLiteral("Power on hours: 1 204\r\nPower cycles: 311\r\nTemperature: 34 "
                           "degrees C\r\nReallocated sectors: 0\r\nPending sectors: 0"));
        shoot(dialog, QStringLiteral("116-information"));
    }
    {
        skin::GplDialog dialog;
        shoot(dialog, QStringLiteral("117-gpl"));
    }
    {
        skin::AboutDialog dialog;
        shoot(dialog, QStringLiteral("100-about"));
    }
    {
        skin::VersionNoticeDialog dialog;
        shoot(dialog, QStringLiteral("114-version"));
    }
    {
        skin::ProgressPanel panel(nullptr);
        panel.setProgress(
            {"Erasing the secure zone (10 to 15 minutes, while the LED blinks)", 0.42, 378, 900});
        shoot(panel, QStringLiteral("progress-erase"));
    }
    return failures == 0 ? 0 : 1;
}
