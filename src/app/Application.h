#pragma once

#include <QApplication>

namespace lumaro {

// The program's application object: Portuguese dialogs and formats, and a last guard so
// that an error escaping an event handler is shown instead of ending the program.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace lumaro
