#pragma once
// The first-time tips a window shows now: NDemo's frames inside it.
#include <QFrame>
#include <QList>
#include <QWidget>

namespace tarvo::test {

inline QList<QFrame*> ShownTips(QWidget* window)
{
    QList<QFrame*> shown;
    for (QFrame* tip : window->findChildren<QFrame*>(QStringLiteral("DemoTip")))
        if (tip->isVisible()) shown << tip;
    return shown;
}

} // namespace tarvo::test
