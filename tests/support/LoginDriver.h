#pragma once

// Drives the login dialog as a user would (for the tests that link the windows).
#include "app/TLogin.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

namespace lumaro::test {

inline QLineEdit* userEdit(TLogin& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("edtUsuario"));
}

inline QLineEdit* passwordEdit(TLogin& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("edtSenha"));
}

// Types the user name, Enter, the password, Enter (the focus leaves the password box: OK).
inline void typeLogin(TLogin& dialog, const QString& user, const QString& password)
{
    if (!dialog.isVisible()) {
        dialog.show();
        dialog.activateWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog.windowHandle());
    }
    QLineEdit* u = userEdit(dialog);
    QLineEdit* p = passwordEdit(dialog);
    u->clear();
    QTest::keyClicks(u, user);
    QTest::keyClick(u, Qt::Key_Return);
    QTest::keyClicks(p, password);
    QTest::keyClick(p, Qt::Key_Return);
    QCoreApplication::processEvents(); // OK runs once the focus has moved
}

} // namespace lumaro::test
