/*
 * Keeps a table from each registered child widget to its tip text and filters the events of those
 * children. On a tool-tip request it shows that text at the pointer, or hides any tip when tips
 * are off or the text is empty. A child's entry is removed when the child is destroyed.
 */
#include "skin/cfxtooltip.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace skin {

CFxToolTip::CFxToolTip(QObject* parent) : QObject(parent) {}

bool CFxToolTip::AddTool(QWidget* child, const QString& text) {
    if (!child) {
        return false;
    }
    // The filter and the destroyed hook are set up on the first add only; adding the same child
    // again just replaces its text.
    if (!tools_.contains(child)) {
        child->installEventFilter(this);
        connect(child, &QObject::destroyed, this, [this](QObject* gone) { tools_.remove(gone); });
    }
    tools_.insert(child, text);
    return true;
}

void CFxToolTip::DelTool(QWidget* child) {
    if (child && tools_.remove(child) > 0) {
        child->removeEventFilter(this);
    }
}

QString CFxToolTip::toolText(const QWidget* child) const {
    return tools_.value(child);
}

bool CFxToolTip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && tools_.contains(watched)) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (active_ && !tools_.value(watched).isEmpty()) {
            QToolTip::showText(help->globalPos(), tools_.value(watched),
                               qobject_cast<QWidget*>(watched));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace skin
