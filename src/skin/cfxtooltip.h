#pragma once
// Tool tips for child windows: each tool is a child with its text, shown when the mouse rests
// on it.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace skin {

class CFxToolTip : public QObject {
    Q_OBJECT

public:
    explicit CFxToolTip(QObject* parent = nullptr);

    // Adds (or re-texts) the tool for that child; false for a null child.
    bool AddTool(QWidget* child, const QString& text);
    void DelTool(QWidget* child);
    QString toolText(const QWidget* child) const;
    // Tips are shown only while active (on by default).
    void Activate(bool active) { active_ = active; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<const QObject*, QString> tools_;
    bool active_ = true;
};

} // namespace skin
