#pragma once

#include <QDBusArgument>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QDBusServiceWatcher;

namespace sonivell::platform::linux_ {

// One picture of a StatusNotifierItem's icon: ARGB32 pixels, network order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using SniPixmaps = QList<SniPixmap>;
// The item's tool tip: icon name, pictures, title, text.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip);

// The pictures of an icon at the sizes panels ask for.
[[nodiscard]] SniPixmaps sniPixmaps(const QIcon& icon);

// A StatusNotifierItem of our own on the session bus, for a tray that comes
// after the program: Qt decides once, when its first tray icon is made,
// whether icons go to a StatusNotifierWatcher, so a panel that starts later
// never gets Qt's icon. This one registers with every watcher that appears,
// at once and again when one comes back (a panel restarted).
//
// The host's clicks arrive as the callbacks below, from the event loop.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(sonivell::platform::linux_::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ iconName)
    Q_PROPERTY(sonivell::platform::linux_::SniPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ iconName)
    Q_PROPERTY(sonivell::platform::linux_::SniPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ iconName)
    Q_PROPERTY(sonivell::platform::linux_::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)

public:
    struct Callbacks {
        std::function<void()> activate;             // a click
        std::function<void()> secondaryActivate;    // a middle click
        std::function<void(int x, int y)> contextMenu;
        // A watcher took the item (true) or went away (false).
        std::function<void(bool registered)> registeredChanged;
    };

    explicit StatusNotifierItem(Callbacks callbacks);
    ~StatusNotifierItem() override;
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Puts the item on the bus and registers it with the watcher, now and
    // whenever a watcher appears; false without a session bus.
    bool show();
    // Takes it off the bus.
    void hide();
    // Whether a watcher took it (a tray shows it).
    [[nodiscard]] bool registered() const { return registered_; }
    void setIcon(const QIcon& icon);
    void setToolTip(const QString& tip);

    // The D-Bus properties.
    [[nodiscard]] QString category() const { return QStringLiteral("ApplicationStatus"); }
    [[nodiscard]] QString id() const { return QStringLiteral("sonivell"); }
    [[nodiscard]] QString title() const { return QStringLiteral("Sonivell"); }
    [[nodiscard]] QString status() const { return QStringLiteral("Active"); }
    [[nodiscard]] int windowId() const { return 0; }
    [[nodiscard]] QString iconName() const { return {}; }
    [[nodiscard]] SniPixmaps iconPixmap() const { return pixmaps_; }
    [[nodiscard]] SniPixmaps noPixmaps() const { return {}; }
    [[nodiscard]] SniToolTip toolTip() const { return SniToolTip{QString(), pixmaps_, toolTip_, QString()}; }
    // No Menu property: the host asks for ours with ContextMenu.
    [[nodiscard]] bool itemIsMenu() const { return false; }

public Q_SLOTS:
    // The host's calls.
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);
    // A host on Wayland hands over the activation token of the click before
    // it calls Activate: the window's activation then uses it.
    void ProvideXdgActivationToken(const QString& token);

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    void registerWithWatcher();
    void setRegistered(bool registered);

    Callbacks callbacks_;
    QString service_;
    QDBusServiceWatcher* watcher_ = nullptr;  // a child
    SniPixmaps pixmaps_;
    QString toolTip_;
    bool onBus_ = false;
    bool registered_ = false;
};

}  // namespace sonivell::platform::linux_

Q_DECLARE_METATYPE(sonivell::platform::linux_::SniPixmap)
Q_DECLARE_METATYPE(sonivell::platform::linux_::SniToolTip)
