// The least a Qt window program with a 25 ms level tick can cost: one shown
// widget, one 25 ms timer whose handler runs one pass of the event loop, as
// the level tick does, and nothing else. cpu_vs_arecord.sh measures it beside
// sonivell and arecord, so the figures show how much of sonivell's time is
// the tick itself.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    QTimer tick;
    tick.setInterval(25);
    QObject::connect(&tick, &QTimer::timeout, [] { QCoreApplication::processEvents(); });
    tick.start();
    return QApplication::exec();
}
