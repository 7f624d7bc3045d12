// The windows' front-end: a long run goes on a worker thread while the windows keep working,
// every question of the run is asked on the user-interface thread, and input to the windows is
// held off until the run ends.
#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "skin/cfxmessagedialog.h"
#include "skin/progresspanel.h"
#include "skin/qtfrontend.h"

using namespace std::chrono_literals;

class FrontEndRuns : public QObject {
    Q_OBJECT

private slots:
    void windowsKeepWorkingDuringALongRun();
    void questionsOfTheRunAreAskedOnTheUserInterfaceThread();
    void secondRunIsRefusedWhileOneGoesOn();
    void progressTimeLines_data();
    void progressTimeLines();
};

void FrontEndRuns::windowsKeepWorkingDuringALongRun() {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Login"), &window);
    button->resize(80, 24);
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(button, &QPushButton::clicked);

    skin::QtFrontEnd ui(&window);
    ui.setProgressDelay(0);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QString stepSeen;
    bool runningSeen = false;
    // While the run goes on: a click on the window's button is held off, and the panel shows
    // what the run reported.
    QTimer::singleShot(150, [&] {
        runningSeen = ui.running();
        QTest::mouseClick(button, Qt::LeftButton);
        if (auto* panel = static_cast<skin::ProgressPanel*>(ui.progressPanel())) {
            stepSeen = panel->stepText();
        }
    });
    const int result = ui.runOperation([](frontend::FrontEnd& threadSafe) {
        for (int i = 0; i < 40; ++i) {
            threadSafe.progress({"Erasing the secure zone", i / 40.0, 0, 900});
            std::this_thread::sleep_for(10ms);
        }
        return 7;
    });
    QCOMPARE(result, 7);
    // About 400 ms of work: the user-interface thread's timer kept firing all along.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QVERIFY(runningSeen);
    QCOMPARE(stepSeen, QStringLiteral("Erasing the secure zone"));
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!ui.running());
    QVERIFY(ui.progressPanel() == nullptr);
    // After the run the window takes input again.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void FrontEndRuns::questionsOfTheRunAreAskedOnTheUserInterfaceThread() {
    QWidget window;
    window.show();
    skin::QtFrontEnd ui(&window);
    QThread* uiThread = QThread::currentThread();
    QThread* dialogThread = nullptr;
    // Answers the question the run asks by a click on its first button, as a user would.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog =
                dynamic_cast<skin::CFxMessageDialog*>(QApplication::activeModalWidget())) {
            dialogThread = dialog->thread();
            QTest::mouseClick(dialog->button(skin::kIdFirstButton), Qt::LeftButton);
        }
    });
    answer.start(20);
    std::atomic<bool> workerOffUiThread{false};
    const int result = ui.runOperation([&](frontend::FrontEnd& threadSafe) {
        workerOffUiThread = QThread::currentThread() != uiThread;
        frontend::SkinnedMessage question;
        question.text = "Format will erase all your data !";
        question.singleButton = false;
        question.focusSecond = true;
        return threadSafe.showMessage(question);
    });
    QCOMPARE(result, frontend::IDOK);
    QVERIFY(workerOffUiThread);
    QCOMPARE(dialogThread, uiThread);
}

void FrontEndRuns::secondRunIsRefusedWhileOneGoesOn() {
    skin::QtFrontEnd ui;
    int inner = -100;
    bool innerRan = false;
    QTimer::singleShot(20, [&] {
        inner = ui.runOperation([&](frontend::FrontEnd&) {
            innerRan = true;
            return 0;
        });
    });
    const int outer = ui.runOperation([](frontend::FrontEnd&) {
        std::this_thread::sleep_for(150ms);
        return 0;
    });
    QCOMPARE(outer, 0);
    QCOMPARE(inner, skin::QtFrontEnd::kRunRefused);
    QVERIFY(!innerRan);
}

void FrontEndRuns::progressTimeLines_data() {
    QTest::addColumn<uint>("elapsed");
    QTest::addColumn<uint>("expected");
    QTest::addColumn<QString>("line");
    QTest::newRow("no estimate") << 5u << 0u << QStringLiteral("Elapsed 0:05");
    QTest::newRow("erase") << 125u << 900u << QStringLiteral("Elapsed 2:05 of about 15:00");
    QTest::newRow("hours") << 3725u << 0u << QStringLiteral("Elapsed 1:02:05");
}

void FrontEndRuns::progressTimeLines() {
    QFETCH(uint, elapsed);
    QFETCH(uint, expected);
    QFETCH(QString, line);
    QCOMPARE(skin::ProgressPanel::timeLine(elapsed, expected), line);
}

QTEST_MAIN(FrontEndRuns)
#include "qtfrontend.moc"
