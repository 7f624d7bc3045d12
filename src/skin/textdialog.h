#pragma once
// The plain text dialog: a read-only text with "I Agree" and "I do not Agree", or only "OK".
// Three modes, chosen when it opens:
// - agreement: the end-user agreement, caption "ZenTrik - License (End User)";
// - no information text: the GNU GPL version 2, caption "ZenTrik - License (FreeDos)";
// - an information text: that text, caption "Zentrik - Drive Information", only "OK".
// Answers 1 for "I Agree" or "OK", 2 for "I do not Agree" or when closed.
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace skin {

class TextDialog : public QDialog {
public:
    static constexpr const char* kCaption = "ZenTrik - License";
    static constexpr const char* kInformationCaption = "Zentrik - Drive Information";

    explicit TextDialog(QWidget* parent = nullptr);

    void setAgreementMode();
    void setInformationText(const QString& text);
    int DoModal() { return exec(); }

    QPlainTextEdit* textBox() const { return text_; }
    QPushButton* agreeButton() const { return agree_; }
    QPushButton* declineButton() const { return decline_; }
    QPushButton* okButton() const { return ok_; }

    void reject() override { done(2); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initialise();

    QPlainTextEdit* text_;
    QPushButton* agree_;
    QPushButton* decline_;
    QPushButton* ok_;
    bool agreement_ = false;
    bool hasInformation_ = false;
    QString information_;
    bool initialised_ = false;
};

} // namespace skin
