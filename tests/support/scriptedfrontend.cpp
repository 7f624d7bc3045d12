/*
 * Replays scripted form input: each ask method takes entries from its queue in order, copies the
 * typed fields into the form and returns true at the first entry the check accepts. Rejected
 * entries are consumed too, and an empty queue means the form was cancelled.
 */
#include "support/scriptedfrontend.h"

namespace testsupport {

bool ScriptedFrontEnd::askLogin(frontend::LoginForm& form,
                                const frontend::FormCheck<frontend::LoginForm>& accept) {
    // The hint is recorded once per form, before any entry is tried; only the password of each
    // scripted login is used.
    storedHintsShown.push_back(form.storedHint);
    while (!logins.empty()) {
        form.password = logins.front().password;
        logins.pop_front();
        if (accept(form)) {
            return true;
        }
    }
    return false;
}

bool ScriptedFrontEnd::askChangePassword(
    frontend::ChangePasswordForm& form,
    const frontend::FormCheck<frontend::ChangePasswordForm>& accept) {
    storedHintsShown.push_back(form.storedHint);
    while (!changes.empty()) {
        const frontend::ChangePasswordForm typed = changes.front();
        changes.pop_front();
        form.oldPassword = typed.oldPassword;
        form.newPassword = typed.newPassword;
        form.confirmation = typed.confirmation;
        form.newHint = typed.newHint;
        if (accept(form)) {
            return true;
        }
    }
    return false;
}

bool ScriptedFrontEnd::askSizes(frontend::SizingForm& form,
                                const frontend::FormCheck<frontend::SizingForm>& accept) {
    while (!sizes.empty()) {
        const Sizes typed = sizes.front();
        sizes.pop_front();
        form.secureMb = typed.secureMb;
        form.password = typed.password;
        form.confirmation = typed.confirmation;
        form.hint = typed.hint;
        if (accept(form)) {
            // The form is stored after the check, so any correction the check made is kept.
            acceptedSizes.push_back(form);
            return true;
        }
    }
    return false;
}

// An empty browsedFolder cancels and leaves folder unchanged.
bool ScriptedFrontEnd::browseForFolder(const std::string&, std::string& folder) {
    if (browsedFolder.empty()) {
        return false;
    }
    folder = browsedFolder;
    return true;
}

} // namespace testsupport
