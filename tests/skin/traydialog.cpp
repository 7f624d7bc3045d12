// The notification-area logic of the main windows against a stand-in notification area.
#include "skin/traydialog.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using skin::TrayDialog;
using skin::TrayIconRecord;

namespace {

// What the stand-in notification area saw, kept outside it because the dialog owns the host.
struct TrayLog {
    // The value available() reports. add() also fails while this is false, whatever acceptAdd
    // says.
    bool available = true;
    // The accept flags decide whether the matching host call succeeds. Each counter below counts
    // only the calls that were accepted.
    bool acceptAdd = true;
    bool acceptRemove = true;
    bool acceptModify = true;
    int adds = 0;
    int removes = 0;
    int modifies = 0;
    // The record passed to the most recent add, modify or remove, kept even when that call was
    // refused.
    TrayIconRecord last;
};

// Routes every host call through take into the shared log. The log sits behind a shared_ptr so a
// test can still read it after the dialog that owns this host is gone.
class StandInTray : public skin::TrayHost {
public:
    explicit StandInTray(std::shared_ptr<TrayLog> log) : log_(std::move(log)) {}
    bool available() const override { return log_->available; }
    bool add(const TrayIconRecord& record) override {
        return take(record, log_->adds, log_->available && log_->acceptAdd);
    }
    bool modify(const TrayIconRecord& record) override {
        return take(record, log_->modifies, log_->acceptModify);
    }
    bool remove(const TrayIconRecord& record) override {
        return take(record, log_->removes, log_->acceptRemove);
    }
    // The user acting on the icon.
    void mouse(int iconId, int message, QPoint pos = {200, 700}) { notify(iconId, message, pos); }

private:
    // Stores the record before it checks acceptance, so log->last shows refused calls too. The
    // counter only goes up when the call succeeds.
    bool take(const TrayIconRecord& record, int& counter, bool accepted) {
        log_->last = record;
        if (accepted) {
            ++counter;
        }
        return accepted;
    }
    std::shared_ptr<TrayLog> log_;
};

// A solid 16x16 pixmap gives setIcon a non-null icon to accept.
QIcon someIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

// The menu of the main window's notification icon, by position.
std::vector<TrayDialog::MenuItem> trayMenu() {
    // Entries with id 0 and no text are separators. The positions are the indexes that itemState,
    // checkItem and the other item methods take. So positions 2 and 8 are separators, and 11 is
    // one past the last entry.
    return {{32771, "Install"},
            {32772, "Run On Startup"},
            {0, {}},
            {32774, "Write Protect Drive"},
            {32776, "Log off"},
            {32777, "Eject"},
            {32779, "Explorer"},
            {32780, "Exit"},
            {0, {}},
            {32782, "Drive info"},
            {32783, "About Zentrik"}};
}

} // namespace

class TrayDialogTest : public QObject {
    Q_OBJECT

    std::shared_ptr<TrayLog> log;
    // Held by unique_ptr so that cleanup and destroyingTheWindowRemovesItsIcon can destroy the
    // window at a chosen moment.
    std::unique_ptr<TrayDialog> dialog;
    // A non-owning pointer to the host that dialog owns. It is valid only while dialog lives,
    // which is why cleanup clears it.
    StandInTray* tray = nullptr;

    // Each call makes a fresh log, so counters start at zero. The raw tray pointer is taken before
    // the host is moved into the dialog.
    void makeDialog(bool withIcon = true) {
        log = std::make_shared<TrayLog>();
        dialog = std::make_unique<TrayDialog>();
        auto host = std::make_unique<StandInTray>(log);
        tray = host.get();
        dialog->setTrayHost(std::move(host));
        if (withIcon) {
            QVERIFY(dialog->setIcon(someIcon()));
        }
        dialog->setMenu(trayMenu());
        dialog->resize(200, 120);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }

private slots:
    // QtTest calls this after each test function, so every test's window and its host are
    // destroyed before the next makeDialog.
    void cleanup() {
        dialog.reset();
        tray = nullptr;
    }

    void minimiseAndCloseHideIntoTheNotificationArea_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("minimise command") << "minimise";
        QTest::newRow("close command") << "close";
        QTest::newRow("window closed") << "closeEvent";
        QTest::newRow("window minimised") << "windowState";
    }
    // All four routes must end the same way: the window is hidden and the icon is added once. The
    // icon has id 1, callback message 0x401 and the icon flag. The window's result stays 0.
    void minimiseAndCloseHideIntoTheNotificationArea() {
        QFETCH(QString, how);
        makeDialog();
        if (how == "minimise") {
            dialog->systemCommand(TrayDialog::CommandMinimize);
        } else if (how == "close") {
            dialog->systemCommand(TrayDialog::CommandClose | 0x2); // low bits carry nothing
        } else if (how == "closeEvent") {
            QVERIFY(!dialog->close()); // refused: the window only hides
        } else {
            dialog->setWindowState(Qt::WindowMinimized);
        }
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY(dialog->isHiddenInTray());
        QVERIFY(dialog->iconShown);
        QCOMPARE(log->adds, 1);
        QCOMPARE(log->last.id, 1);
        QCOMPARE(log->last.callbackMessage, 0x401);
        QVERIFY(log->last.flags & TrayIconRecord::IconFlag);
        QCOMPARE(dialog->result(), 0); // the window was not ended
    }

    // A double click on icon 2 and a mouse move on icon 1 both leave the window hidden. Only a
    // left double click on icon 1 restores it. The icon is not removed afterwards.
    void doubleClickRestoresAndOnlyIconOneCounts() {
        makeDialog();
        dialog->systemCommand(TrayDialog::CommandMinimize);
        QVERIFY(!dialog->isVisible());
        tray->mouse(2, skin::TrayLeftDoubleClick);
        tray->mouse(1, skin::TrayMouseMove);
        QVERIFY(!dialog->isVisible());
        tray->mouse(1, skin::TrayLeftDoubleClick);
        QVERIFY(dialog->isVisible());
        QVERIFY(!(dialog->windowState() & Qt::WindowMinimized));
        QVERIFY(dialog->iconShown); // the icon stays
        QCOMPARE(log->removes, 0);
    }

    void rightClickHidesTheWindowAndPopsTheMenu_data() {
        QTest::addColumn<int>("message");
        QTest::newRow("right button") << int(skin::TrayRightDown);
        QTest::newRow("context menu") << int(skin::TrayContextMenu);
    }
    // Both a right-button press and a context-menu message open the menu. QRect::bottom() is y +
    // height - 1, so with the cursor at y 700 the menu's last row is 699.
    void rightClickHidesTheWindowAndPopsTheMenu() {
        QFETCH(int, message);
        makeDialog();
        const QPoint at(300, 700);
        tray->mouse(1, message, at);
        QMenu* menu = dialog->trayMenu();
        QTRY_VERIFY(menu->isVisible());
        QTRY_VERIFY(!dialog->isVisible()); // the posted minimise hid the window
        QVERIFY(dialog->isHiddenInTray());
        // The menu opens upwards with its bottom edge at the cursor.
        QCOMPARE(menu->geometry().bottom() + 1, at.y());
        menu->hide();
        QVERIFY(!dialog->isVisible()); // choosing nothing leaves the window hidden
    }

    // A missing or negative position makes the item methods return false. Checking and then
    // disabling item 1 combines both flags in its state.
    void menuItemsByPosition() {
        makeDialog();
        QSignalSpy commands(dialog.get(), &TrayDialog::trayCommand);
        QCOMPARE(dialog->itemState(0), int(TrayDialog::ItemEnabled));
        QCOMPARE(dialog->itemState(2), int(TrayDialog::ItemSeparator));
        QCOMPARE(dialog->itemState(11), int(TrayDialog::ItemMissing));
        QVERIFY(!dialog->disableItem(11));
        QVERIFY(!dialog->checkItem(-1));

        QVERIFY(dialog->checkItem(1));
        QVERIFY(dialog->isItemChecked(1));
        QVERIFY(dialog->disableItem(1));
        QCOMPARE(dialog->itemState(1), TrayDialog::ItemChecked | TrayDialog::ItemGrayed);
        QVERIFY(!dialog->isItemChecked(1)); // exactly the checked flag only
        QVERIFY(dialog->enableItem(1));
        QVERIFY(dialog->uncheckItem(1));
        QVERIFY(!dialog->isItemChecked(1));

        // The information line: enabled, re-texted and disabled again.
        dialog->enableItem(9);
        // The text change is made while the item is enabled. The itemText and itemState checks
        // afterwards show that it survives the item being disabled again.
        QVERIFY(dialog->setItemText(9, "No Velmo Hard Drive found."));
        dialog->disableItem(9);
        QCOMPARE(dialog->itemText(9), QString("No Velmo Hard Drive found."));
        QCOMPARE(dialog->itemState(9), int(TrayDialog::ItemGrayed));
        QCOMPARE(dialog->itemText(10), QString("About Zentrik"));

        // QMenu lists separators among its actions, so action index 7 matches list position 7,
        // Exit. Triggering it emits trayCommand with Exit's id, 32780.
        dialog->trayMenu()->actions().at(7)->trigger();
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.at(0).at(0).toInt(), 32780);
    }

    // The 64-byte limit includes the terminating zero, so at most 63 bytes remain. The cut falls
    // only between whole UTF-8 characters. U+00E4 takes 2 bytes, so 31 of them make 62. The 4-byte
    // character after 60 bytes would need 64, so it is dropped.
    void tipStaysUnder64BytesWithItsZero_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("short") << QString("Zentrik") << 7;
        QTest::newRow("63 bytes fit") << QString(63, 'x') << 63;
        QTest::newRow("64 bytes cut") << QString(64, 'x') << 63;
        QTest::newRow("long") << QString(200, 'x') << 63;
        // Two-byte characters: 31 fit in 62 bytes, the 32nd would need 64.
        QTest::newRow("two-byte characters") << QString(40, QChar(0x00E4)) << 62;
        // A four-byte character never split: 60 bytes + 4 would be 64.
        QTest::newRow("four-byte character at the end")
            << QString(60, 'y') + QString::fromUcs4(U"\U0001F4BE") << 60;
    }
    void tipStaysUnder64BytesWithItsZero() {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        makeDialog();
        dialog->setTip(text);
        // The record's tip is a UTF-8 byte string, and this compares its byte count. tip() returns
        // a prefix of the text that was set.
        QCOMPARE(int(dialog->iconRecord().tip.size()), bytes);
        QVERIFY(dialog->iconRecord().tip.size() + 1 <= skin::kTrayTipBytes);
        QVERIFY(text.startsWith(dialog->tip()));
        QVERIFY(dialog->iconRecord().flags & TrayIconRecord::TipFlag);
    }

    // iconShown changes only when the host accepts. A refused add leaves it false, and updateIcon
    // then fails without calling modify. A refused remove leaves it true.
    void shownFlagKeepsItsValueWhenTheDesktopRefuses() {
        makeDialog();
        log->acceptAdd = false;
        QVERIFY(!dialog->showIcon());
        QVERIFY(!dialog->iconShown);
        QVERIFY(!dialog->updateIcon()); // nothing to update while not shown
        QCOMPARE(log->modifies, 0);
        log->acceptAdd = true;
        QVERIFY(dialog->showIcon());
        dialog->setTip("Zentrik - logged in");
        QVERIFY(dialog->updateIcon());
        QCOMPARE(log->modifies, 1);
        QCOMPARE(QString::fromUtf8(log->last.tip), QString("Zentrik - logged in"));
        log->acceptRemove = false;
        QVERIFY(!dialog->hideIcon());
        QVERIFY(dialog->iconShown);
        log->acceptRemove = true;
        QVERIFY(dialog->hideIcon());
        QVERIFY(!dialog->iconShown);
    }

    // Both a null QIcon and an unknown resource id make setIcon return false. The unchanged
    // cacheKey shows that the stored icon was kept.
    void anIconThatDoesNotLoadKeepsThePreviousOne() {
        makeDialog();
        const qint64 before = dialog->iconRecord().icon.cacheKey();
        QVERIFY(!dialog->setIcon(QIcon()));
        QVERIFY(!dialog->setIcon(999999)); // no such icon resource
        QCOMPARE(dialog->iconRecord().icon.cacheKey(), before);
    }

    void withoutANotificationAreaTheWindowMinimisesNormally_data() {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("acceptAdd");
        QTest::newRow("no tray host") << false << true;
        QTest::newRow("tray refuses the icon") << true << false;
    }
    // If the host has no notification area, or refuses the icon, both minimise and close become an
    // ordinary minimise that stays on the taskbar. trayStatus is emitted only once, carrying
    // noTrayNotice, and the same text becomes the window's tooltip.
    void withoutANotificationAreaTheWindowMinimisesNormally() {
        QFETCH(bool, available);
        QFETCH(bool, acceptAdd);
        makeDialog();
        log->available = available;
        log->acceptAdd = acceptAdd;
        QSignalSpy status(dialog.get(), &TrayDialog::trayStatus);
        dialog->systemCommand(TrayDialog::CommandMinimize);
        QVERIFY(dialog->isVisible()); // reachable through the taskbar
        QVERIFY(dialog->windowState() & Qt::WindowMinimized);
        QVERIFY(!dialog->isHiddenInTray());
        QVERIFY(dialog->trayFallbackUsed());
        dialog->showNormal();
        QVERIFY(!dialog->close()); // close minimises too instead of ending the window
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->windowState() & Qt::WindowMinimized);
        QCOMPARE(status.size(), 1); // said once only
        QCOMPARE(status.at(0).at(0).toString(), TrayDialog::noTrayNotice());
        QCOMPARE(dialog->toolTip(), TrayDialog::noTrayNotice());
    }

    // Without setTrayHost, the window uses its own default host. Where that host reports no
    // notification area, a close command leaves the window shown, adds no icon and sets the
    // fallback flag.
    void theDesktopsOwnNotificationAreaIsMissingOffscreen() {
        // No stand-in: Qt's tray icon on a platform without a tray host.
        TrayDialog window;
        QVERIFY(window.setIcon(someIcon()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.trayHost().available());
        window.systemCommand(TrayDialog::CommandClose);
        QVERIFY(window.isVisible());
        QVERIFY(!window.iconShown);
        QVERIFY(window.trayFallbackUsed());
    }

    // With no icon set, close is not intercepted. The window really closes and add is never
    // called.
    void aWindowWithoutIconClosesNormally() {
        makeDialog(false);
        QVERIFY(dialog->close());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(log->adds, 0);
        QVERIFY(!dialog->iconShown);
    }

    // The timers are chained 10 ms apart and run inside exec's event loop. The window hides into
    // the notification area, is restored by a double click, and is then accepted. exec returns
    // Accepted, so hiding did not end the modal run.
    void theModalRunSurvivesHidingIntoTheNotificationArea() {
        makeDialog();
        dialog->hide();
        bool hiddenWhileRunning = false;
        QTimer::singleShot(10, dialog.get(), [&] {
            dialog->systemCommand(TrayDialog::CommandClose);
            hiddenWhileRunning = !dialog->isVisible();
            QTimer::singleShot(10, dialog.get(), [&] {
                tray->mouse(1, skin::TrayLeftDoubleClick);
                QTimer::singleShot(10, dialog.get(), [&] { dialog->accept(); });
            });
        });
        QCOMPARE(dialog->exec(), int(QDialog::Accepted));
        QVERIFY(hiddenWhileRunning);
    }

    // The copy in kept keeps the log alive after the host is destroyed along with the window. A
    // single remove shows that destruction takes the shown icon down.
    void destroyingTheWindowRemovesItsIcon() {
        makeDialog();
        QVERIFY(dialog->showIcon());
        auto kept = log;
        dialog.reset();
        QCOMPARE(kept->removes, 1);
    }
};

QTEST_MAIN(TrayDialogTest)
#include "traydialog.moc"
