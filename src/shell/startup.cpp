/*
 * ShellApp's start-up runs here. The constructor opens the instance guard. Startup then detects
 * the OS kind, cleans the command line and stores the program path, and goes through a fixed order
 * of checks, each of which can stop with its own outcome. installContext builds the context that
 * messages and decisions use; it is rebuilt after the program path is known, because each context
 * holds copies of the values current when it was made. Its releaseInstanceGuard and postQuit
 * callbacks capture this, so the ShellApp must outlive every context it hands out.
 */
#include "shell/startup.h"

#include "frontend/frontend.h"
#include "install/messages.h"
#include "install/settings.h"
#include "shell/oskind.h"
#include "shell/startupdecisions.h"

namespace shell {

ShellApp::ShellApp(const std::string& commandLine) : commandLine_(commandLine) {
    guard_.open(kInstanceName, commandLine, instanceMessage_);
}

install::InstallContext ShellApp::installContext(frontend::FrontEnd& ui) {
    install::InstallContext context;
    context.ui = &ui;
    context.osKind = osKind_;
    // Only the 9x kind gets the operations window variant; every other kind, unsupported included,
    // gets the main window variant.
    context.variant = osKind_ == kOs9x ? install::WindowVariant::OperationsWindow
                                       : install::WindowVariant::MainWindow;
    context.programPath = programPath_;
    context.releaseInstanceGuard = [this] { guard_.close(); };
    // This only records the request. Startup copies it into result.quitPosted when the decisions
    // end the run.
    context.postQuit = [this] { quitPosted_ = true; };
    return context;
}

StartupResult ShellApp::Startup(frontend::FrontEnd& ui) {
    StartupResult result;
    osKind_ = DetectOsKind();
    result.osKind = osKind_;
    // Built early so the unsupported message can be shown; programPath_ has not been read from the
    // command line yet.
    install::InstallContext context = installContext(ui);
    if (osKind_ == kOsUnsupported) {
        install::showString(context, 511, install::kTitleDefault, install::kIconStop);
        result.outcome = StartupOutcome::Unsupported;
        return result;
    }
    // Uses the command line the guard reports while it is still open, and falls back to the
    // process's own when the guard is closed or reports an empty one.
    std::string commandLine = guard_.closed() ? commandLine_ : guard_.commandLine();
    if (commandLine.empty())
        commandLine = commandLine_;
    result.values = CleanCommandLine(commandLine);
    programPath_ = result.values.exePath;
    install::setProfileProgramPath(programPath_);
    // Rebuilt so the context carries the program path just read.
    context = installContext(ui);
    // A second copy shows the update notice only if an update is needed, then ends.
    if (!guard_.isFirst()) {
        SecondInstanceNotice(context);
        result.outcome = StartupOutcome::SecondInstance;
        return result;
    }
    // The decisions below read and write the settings; a hive that cannot be read would make
    // an installed program look new and ask everything again. Say what is wrong and end.
    if (const std::string damage = install::SettingsDamage(); !damage.empty()) {
        frontend::SystemMessage message;
        message.caption = "Zentrik";
        message.icon = frontend::BoxIcon::Error;
        message.text = "Zentrik cannot start: " + damage + ".";
        ui.messageBox(message);
        result.outcome = StartupOutcome::DamagedSettings;
        return result;
    }
    if (RunStartupDecisions(context, result.values) == Decision::End) {
        result.outcome = StartupOutcome::EndedByDecisions;
        result.quitPosted = quitPosted_;
        return result;
    }
    // No COM classes are served on this system: the registration switches only end the process.
    if (hasRegistrationSwitch(commandLine_)) {
        result.outcome = StartupOutcome::RegistrationSwitch;
        return result;
    }
    // Like the registration check, this reads the process's own command line, not the one the
    // guard may have reported.
    if (asksForEmbedding(commandLine_)) {
        result.outcome = StartupOutcome::Embedding;
        return result;
    }
    // Matches the variant chosen in installContext: 9x gets the operations dialog.
    result.outcome =
        osKind_ == kOs9x ? StartupOutcome::OperationsDialog : StartupOutcome::MainWindow;
    return result;
}

} // namespace shell
