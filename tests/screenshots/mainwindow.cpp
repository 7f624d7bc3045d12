// Renders the main window (dialog 118) in each of its states into PNG files: no drive, one
// drive logged off, logged in, write-protected, several drives, ejected, and a drive that stopped
// answering, and the title area's menu. argv[1] is the output folder, argv[2] the scale (2 adds
// "@2x" to the names).
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <functional>

#include "frontend/recordingfrontend.h"
#include "platform/drivemap.h"
#include "shell/mainwindow.h"
#include "skin/cfxbutton.h"
#include "skin/trayhost.h"
#include "support/drivelayout.h"
#include "support/scriptedfrontend.h"
#include "support/tempprefix.h"

namespace {

const std::string kPassword = "secret12";

// The screenshots are of the window alone: a notification area that takes everything.
class StandInTray : public skin::TrayHost {
public:
    bool available() const override { return true; }
    bool add(const skin::TrayIconRecord&) override { return true; }
    bool modify(const skin::TrayIconRecord&) override { return true; }
    bool remove(const skin::TrayIconRecord&) override { return true; }
};

struct Shot {
    const char* name;
    int drives; // how many drives are plugged
    std::uint32_t secureMb;
    // What is done with the window before it is drawn.
    std::function<void(shell::MainWindow&, testsupport::ScriptedFrontEnd&)> prepare;
    // A pop-up opened last and drawn over the window where it stands (none when it gives null).
    std::function<QWidget*(shell::MainWindow&)> popup = nullptr;
};

bool render(const Shot& shot, const QString& folder, int scale) {
    testsupport::TempPrefix prefix;
    for (int i = 0; i < shot.drives; ++i) {
        std::string error;
        const std::string id = "VELMO0" + std::to_string(i + 1);
        const char letter =
            testsupport::plugNewDrive(prefix.root() + "/" + id + ".img", id, 2048, error);
        if (letter == 0 || testsupport::layOutDrive(letter, shot.secureMb, kPassword) != 0) {
            std::fprintf(stderr, "screenshots: drive %s: %s\n", id.c_str(), error.c_str());
            return false;
        }
    }
    testsupport::ScriptedFrontEnd dialogs;
    shell::MainWindowOptions options;
    options.manualTimer = true;
    options.devicePollMs = 0;
    options.trayHost = std::make_shared<StandInTray>();
    options.settleSeconds = 0;
    options.desktop.open = [](const std::string&) { return true; };
    shell::MainWindow window(options, &dialogs);
    window.show();
    if (shot.prepare) {
        shot.prepare(window, dialogs);
    }
    window.show();
    QApplication::processEvents();
    QPixmap picture = window.grab();
    if (QWidget* popup = shot.popup ? shot.popup(window) : nullptr) {
        QApplication::processEvents();
        QPainter painter(&picture);
        painter.drawPixmap(window.mapFromGlobal(popup->pos()), popup->grab());
    }
    const QString name = QStringLiteral("%1/118-%2%3.png")
                             .arg(folder, QString::fromLatin1(shot.name),
                                  scale > 1 ? QStringLiteral("@2x") : QString());
    window.core().watcher().stop();
    if (!picture.save(name)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(name));
        return false;
    }
    return true;
}

void showCategory(shell::MainWindow& window, int category) {
    window.button(shell::control::kCategory1 + category - 1)->click();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const int scale = argc > 2 ? std::atoi(argv[2]) : 1;
    QDir().mkpath(folder);

    const Shot shots[] = {
        {"no-drive", 0, 0, nullptr},
        {"logged-off", 1, 512,
         [](shell::MainWindow& w, testsupport::ScriptedFrontEnd&) { showCategory(w, 2); }},
        {"logged-in", 1, 512,
         [](shell::MainWindow& w, testsupport::ScriptedFrontEnd& dialogs) {
             dialogs.logins.push_back({kPassword, ""});
             showCategory(w, 2);
             w.actionButton(0)->click();
             showCategory(w, 2);
         }},
        {"write-protected", 1, 0,
         [](shell::MainWindow& w, testsupport::ScriptedFrontEnd&) {
             showCategory(w, 2);
             w.actionButton(2)->click();
             showCategory(w, 1);
         }},
        {"several-drives", 3, 0, nullptr},
        {"ejected", 1, 0,
         [](shell::MainWindow& w, testsupport::ScriptedFrontEnd&) {
             w.button(shell::control::kEject)->click();
         }},
        {"no-response", 1, 0,
         [](shell::MainWindow& w, testsupport::ScriptedFrontEnd&) { w.core().driveNoResponse(0); }},
        {"title-menu", 1, 0, nullptr,
         [](shell::MainWindow& w) -> QWidget* {
             // A right click on the title area, with the window where the menu fits on the
             // small screen of the picture.
             w.move(0, 0);
             const QPoint at(150, 24);
             QContextMenuEvent click(QContextMenuEvent::Mouse, at, w.mapToGlobal(at));
             QApplication::sendEvent(&w, &click);
             return w.systemMenu();
         }},
    };
    bool ok = true;
    for (const Shot& shot : shots) {
        ok = render(shot, folder, scale) && ok;
    }
    return ok ? 0 : 1;
}
