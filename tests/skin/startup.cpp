// zentrik's start-up asks its questions with the program's dialogs: on a first run in a folder
// the agreement is shown, and start-up goes on only after "I Agree".
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "install/settings.h"
#include "platform/winpath.h"
#include "shell/startup.h"
#include "skin/qtfrontend.h"
#include "skin/textdialog.h"
#include "support/tempprefix.h"

using testsupport::TempPrefix;

class StartupDialogs : public QObject {
    Q_OBJECT

private slots:
    void agreementOnFirstRun();
};

namespace {

// Answers the agreement as a user would, with a click on one of its buttons; remembers what
// the dialog showed.
struct AgreementAnswer {
    bool agree = false;
    QString caption;
    bool shown = false;

    void start(QTimer& timer) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* dialog = dynamic_cast<skin::TextDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            shown = true;
            caption = dialog->windowTitle();
            QTest::mouseClick(agree ? dialog->agreeButton() : dialog->declineButton(),
                              Qt::LeftButton);
        });
        timer.start(20);
    }
};

} // namespace

void StartupDialogs::agreementOnFirstRun() {
    TempPrefix prefix;
    TempPrefix::writeFile(prefix.root() + "/app/Zentrik.exe", "x", 0755);
    install::WriteInstallFlags(1); // installation declined before: no install question
    const std::string line =
        "\"" + platform::windowsPathOf(prefix.root() + "/app/Zentrik.exe") + "\"";
    for (const bool agree : {false, true}) {
        shell::ShellApp app(line);
        skin::QtFrontEnd ui;
        QTimer timer;
        AgreementAnswer answer;
        answer.agree = agree;
        answer.start(timer);
        const shell::StartupResult result = app.Startup(ui);
        QVERIFY(answer.shown);
        QCOMPARE(answer.caption, QStringLiteral("ZenTrik - License (End User)"));
        QCOMPARE(result.outcome, agree ? shell::StartupOutcome::MainWindow
                                       : shell::StartupOutcome::EndedByDecisions);
        QCOMPARE(TempPrefix::exists(prefix.root() + "/app/ZenTrik.cfg"), agree);
    }
}

QTEST_MAIN(StartupDialogs)
#include "startup.moc"
