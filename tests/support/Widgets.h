#pragma once

#include <QWidget>
#include <QtGlobal>

namespace lumaro::test {

// The named child widget of `parent`; a test that names one that is not there stops at once.
template<typename T> T* child(QWidget& parent, const char* name)
{
    T* w = parent.findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

} // namespace lumaro::test
