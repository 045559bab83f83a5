#pragma once

#include <QApplication>

namespace lumaro {

// The program's application object: Portuguese dialogs and formats (Qt's translations, the
// default locale, and Brazilian dates in Qt's own widgets, which follow the system locale),
// the program's icon on every window, and a last guard so that an error escaping an event
// handler is shown instead of ending the program. Create it before any other Qt object.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // From now on a long upgrade of the database (the first start over years of registers)
    // shows how far it is in a window of its own, closed when it ends.
    static void showUpgradeProgress();
};

} // namespace lumaro
