/*
 * Exports this object on the session bus as a StatusNotifierItem and keeps it registered with
 * whichever StatusNotifierWatcher is present. show registers the object path and a per-process
 * service name, then asks the watcher to take the item. A service watcher repeats that request
 * each time the watcher service appears, and clears the registered state when it leaves. The
 * stream operators marshal the pixmap and tool-tip types, which the constructor registers before
 * any property can be read. The host's calls arrive as slots and are passed on to the callbacks.
 */
#include "platform/linux/StatusNotifierItem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QtEndian>

#include "platform/linux/ActivationToken.h"

#include <unistd.h>

namespace sonivell::platform::linux_ {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

}  // namespace

// A pixmap goes on the wire as one structure of width, height and the raw pixel bytes; both
// operators must keep this order.
QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

// The tool tip is a structure of icon name, pixmap list, title and text, in that order.
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

SniPixmaps sniPixmaps(const QIcon& icon) {
    SniPixmaps pixmaps;
    // Sizes the icon cannot render come back as null images and are skipped, so a null icon yields
    // an empty list.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        const QImage image = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) continue;
        SniPixmap pixmap{image.width(), image.height(), QByteArray()};
        // Four bytes per pixel; a 22×22 image takes 1936 bytes.
        pixmap.pixels.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
        // Format_ARGB32 holds each pixel as one 32-bit word in host order, so scan lines are read
        // and written a word at a time.
        auto* out = reinterpret_cast<quint32*>(pixmap.pixels.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            // ARGB32 in network order, as the protocol wants it.
            for (int x = 0; x < image.width(); ++x) *out++ = qToBigEndian(line[x]);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

StatusNotifierItem::StatusNotifierItem(Callbacks callbacks)
    : callbacks_(std::move(callbacks)),
      service_(QStringLiteral("org.kde.StatusNotifierItem-%1-sonivell").arg(::getpid())) {
    // The custom types must be known to the D-Bus type system before the properties that use them
    // are exported.
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
}

StatusNotifierItem::~StatusNotifierItem() { hide(); }

bool StatusNotifierItem::show() {
    // A second show is a no-op while the item is already on the bus.
    if (onBus_) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    if (!bus.registerObject(kItemPath, this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties)) {
        return false;
    }
    // If the name cannot be claimed, the object path is released again so that a later show starts
    // clean.
    if (!bus.registerService(service_)) {
        bus.unregisterObject(kItemPath);
        return false;
    }
    onBus_ = true;
    // The service watcher is made once and kept across hide and show; as a child of this object it
    // is deleted with it.
    if (watcher_ == nullptr) {
        watcher_ = new QDBusServiceWatcher(kWatcher, bus,
                                           QDBusServiceWatcher::WatchForRegistration |
                                               QDBusServiceWatcher::WatchForUnregistration,
                                           this);
        // A panel that starts, or starts again: the item goes to its watcher.
        connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { registerWithWatcher(); });
        // Losing the watcher only clears the flag; the next serviceRegistered signal registers the
        // item again.
        connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setRegistered(false); });
    }
    // With no watcher running this call fails, and registered stays false until one appears.
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::hide() {
    // Also reached from the destructor; clearing the flag here reports false to registeredChanged.
    if (!onBus_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(service_);
    bus.unregisterObject(kItemPath);
    onBus_ = false;
    setRegistered(false);
}

void StatusNotifierItem::registerWithWatcher() {
    // The service watcher outlives hide, so its signal can arrive while the item is off the bus.
    if (!onBus_) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcher, kWatcherPath, kWatcher, QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    // The call is asynchronous so that show does not wait on a slow panel; the pending watcher is
    // parented to this object.
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        // onBus_ is checked again because hide may have run before the reply arrived.
        if (onBus_ && !finished->isError()) setRegistered(true);
    });
}

void StatusNotifierItem::setRegistered(bool registered) {
    // Only real changes reach the callback, so repeated calls with the same value are silent.
    if (registered_ == registered) return;
    registered_ = registered;
    if (callbacks_.registeredChanged) callbacks_.registeredChanged(registered);
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
    pixmaps_ = sniPixmaps(icon);
    // The pixmaps are stored even off the bus, so a later show exports the current icon.
    if (onBus_) Q_EMIT NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& tip) {
    toolTip_ = tip;
    if (onBus_) Q_EMIT NewToolTip();
}

void StatusNotifierItem::Activate(int /*x*/, int /*y*/) {
    if (callbacks_.activate) callbacks_.activate();
}

void StatusNotifierItem::SecondaryActivate(int /*x*/, int /*y*/) {
    if (callbacks_.secondaryActivate) callbacks_.secondaryActivate();
}

void StatusNotifierItem::ContextMenu(int x, int y) {
    if (callbacks_.contextMenu) callbacks_.contextMenu(x, y);
}

// Scrolling on the item is ignored.
void StatusNotifierItem::Scroll(int /*delta*/, const QString& /*orientation*/) {}

void StatusNotifierItem::ProvideXdgActivationToken(const QString& token) {
    // The token is kept for the next activation, with the other member of ActivationTokens left
    // empty.
    useForNextActivation(ActivationTokens{token.toStdString(), {}});
}

}  // namespace sonivell::platform::linux_
