// The skin file beside the program: the bytes as the skin, loaded and
// applied to a window and the application as at start-up.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

#include "fuzz/FuzzSupport.h"
#include "platform/linux/QtSkinFramework.h"

using namespace sonivell;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Set before the QApplication is built, so widgets can be created and grabbed without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::FuzzFolder folder;
    // Built once and reused by every input; winId gives it a native handle, which ApplyWindow then
    // takes.
    static QWidget* window = [] {
        auto* w = new QWidget;
        auto* layout = new QVBoxLayout(w);
        layout->addWidget(new QLabel("Sound Level"));
        layout->addWidget(new QCheckBox("Start at logon"));
        (void)w->winId();
        return w;
    }();
    const std::string path = folder.file("o.cjs");
    fuzz::writeFile(path, data, size);
    platform::linux_::QtSkinFramework skin;
    // An input that LoadSkin rejects with runtime_error ends here, before anything is applied.
    try {
        skin.LoadSkin(path, "");
    } catch (const std::runtime_error&) {
        return 0;  // the error report's message
    }
    skin.setApplyOptions(skin.ApplyOptions() | 1);
    skin.setAutoApplyNewWindows(true);
    skin.ApplyWindow(static_cast<platform::Hwnd>(window->winId()));
    window->ensurePolished();
    // Polishing the window and then each child makes every widget evaluate the applied style.
    for (QWidget* child : window->findChildren<QWidget*>()) child->ensurePolished();
    (void)window->grab(QRect(0, 0, 40, 20));
    // The window outlives each input, so both style sheets are cleared and none set for this input
    // carries into the next.
    qApp->setStyleSheet(QString());
    window->setStyleSheet(QString());
    return 0;
}
