#include "platform/linux/QtTrayIcon.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <algorithm>
#include <type_traits>

namespace sonivell::platform::linux_ {

namespace {

// How long a balloon stays when the call names no time.
constexpr int kDefaultBalloonMs = 10000;

QString qs(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Qt shows the icon through D-Bus when a StatusNotifierWatcher with a host
// is on the session bus as the icon is made; otherwise as an XEmbed tray
// window (X11) or not at all (Wayland).
bool statusNotifierWatcherRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    if (!bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

// Tags a notice that is not a mouse action.
struct HostActivation {};

}  // namespace

QtTrayIcon::QtTrayIcon()
    : menu_(std::make_unique<QMenu>()),
      tray_(std::make_unique<QSystemTrayIcon>()),
      statusNotifierHost_(statusNotifierWatcherRegistered()) {
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (!shown_) return;
                         switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 post(Activation{MouseAction::Down, Button::Left});
                                 post(Activation{MouseAction::Up, Button::Left});
                                 // The only way such a host lets the user call the window back.
                                 if (statusNotifierHost_) post(HostActivation{});
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 post(Activation{MouseAction::DoubleClick, Button::Left});
                                 break;
                             case QSystemTrayIcon::Context:
                                 post(Activation{MouseAction::Down, Button::Right});
                                 post(Activation{MouseAction::Up, Button::Right});
                                 break;
                             case QSystemTrayIcon::MiddleClick:
                                 post(Activation{MouseAction::Down, Button::Middle});
                                 post(Activation{MouseAction::Up, Button::Middle});
                                 break;
                             case QSystemTrayIcon::Unknown: break;
                         }
                     });
    QObject::connect(tray_.get(), &QSystemTrayIcon::messageClicked, tray_.get(),
                     [this] { endBalloon(BalloonEnd::Clicked); });
    if (!statusNotifierHost_ && QDBusConnection::sessionBus().isConnected()) {
        lateItem_ = std::make_unique<StatusNotifierItem>(StatusNotifierItem::Callbacks{
            [this] {
                // A click on a host, as Qt reports one of its own.
                post(Activation{MouseAction::Down, Button::Left});
                post(Activation{MouseAction::Up, Button::Left});
                post(HostActivation{});
            },
            [this] {
                post(Activation{MouseAction::Down, Button::Middle});
                post(Activation{MouseAction::Up, Button::Middle});
            },
            [this](int x, int y) {
                if (!menu_->actions().isEmpty()) menu_->popup(QPoint(x, y));
            },
            [this](bool registered) {
                // One icon at a time: Qt's own steps aside while a host shows ours.
                if (!shown_) return;
                if (registered) {
                    tray_->hide();
                } else {
                    tray_->show();
                }
            }});
    }
    balloonTimer_.setSingleShot(true);
    QObject::connect(&balloonTimer_, &QTimer::timeout, tray_.get(), [this] { endBalloon(BalloonEnd::TimedOut); });
}

QtTrayIcon::~QtTrayIcon() {
    // Going: the item's leaving must not bring Qt's icon back.
    shown_ = false;
    lateItem_.reset();
    tray_->hide();
}

void QtTrayIcon::setMenu(std::vector<MenuEntry> entries) {
    menu_->clear();
    for (MenuEntry& entry : entries) {
        QAction* action = menu_->addAction(qs(entry.text));
        // Queued, like every notice: the menu is still closing when it fires.
        QObject::connect(action, &QAction::triggered, tray_.get(),
                         [this, chosen = std::move(entry.chosen)] {
                             QMetaObject::invokeMethod(
                                 tray_.get(),
                                 [this, chosen] {
                                     if (shown_ && chosen) chosen();
                                 },
                                 Qt::QueuedConnection);
                         });
    }
    tray_->setContextMenu(entries.empty() ? nullptr : menu_.get());
}

bool QtTrayIcon::setMenuText(std::size_t index, const std::string& text) {
    const QList<QAction*> actions = menu_->actions();
    if (index >= static_cast<std::size_t>(actions.size())) return false;
    actions[static_cast<qsizetype>(index)]->setText(qs(text));
    return true;
}

bool QtTrayIcon::isSystemTrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable() || (lateItem_ && lateItem_->registered());
}

IconHandle QtTrayIcon::addImage(const QIcon& image) {
    const IconHandle handle = nextImage_++;
    images_.emplace(handle, image);
    return handle;
}

Picture QtTrayIcon::programIcon() {
    if (programImage_ == 0) programImage_ = addImage(QIcon(QStringLiteral(":/sonivell.svg")));
    return {PictureType::Icon, programImage_};
}

namespace {

// The blue "T" with a dot in its lower right corner, drawn at the sizes
// trays ask for: a green ring while listening, a filled red disc while
// recording (the shapes differ too, for those who cannot tell the colours).
QIcon withDot(const QIcon& base, const QColor& colour, bool filled) {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = base.pixmap(QSize(size, size));
        if (pixmap.isNull()) {
            pixmap = QPixmap(size, size);
            pixmap.fill(Qt::transparent);
        }
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal d = size * 0.5;
        const QRectF disc(size - d - size * 0.02, size - d - size * 0.02, d, d);
        // A white edge keeps the dot apart from the "T" and from dark panels.
        painter.setPen(QPen(Qt::white, std::max(1.0, size / 16.0)));
        painter.setBrush(filled ? QBrush(colour) : QBrush(Qt::white));
        painter.drawEllipse(disc);
        if (!filled) {
            painter.setPen(QPen(colour, std::max(1.5, size / 10.0)));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(disc.adjusted(size / 12.0, size / 12.0, -size / 12.0, -size / 12.0));
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

Picture QtTrayIcon::activityIcon(Activity activity) {
    const QIcon& program = *image(programIcon().handle);
    switch (activity) {
        case Activity::Listening:
            if (listeningImage_ == 0) listeningImage_ = addImage(withDot(program, QColor(0x2f, 0x9e, 0x44), false));
            return {PictureType::Icon, listeningImage_};
        case Activity::Recording:
            if (recordingImage_ == 0) recordingImage_ = addImage(withDot(program, QColor(0xe0, 0x31, 0x31), true));
            return {PictureType::Icon, recordingImage_};
        case Activity::Idle: break;
    }
    return programIcon();
}

const QIcon* QtTrayIcon::image(IconHandle handle) const {
    const auto it = images_.find(handle);
    return it == images_.end() ? nullptr : &it->second;
}

QSystemTrayIcon* QtTrayIcon::systemTrayIcon() const { return shown_ ? tray_.get() : nullptr; }

template <typename Notice>
void QtTrayIcon::post(Notice notice) {
    // Queued on the tray icon: it goes with this object, and the generation
    // says whether the handlers still listen.
    QMetaObject::invokeMethod(
        tray_.get(),
        [this, handlers = handlers_, generation = generation_, notice] {
            if (generation != generation_ || !shown_) return;
            if constexpr (std::is_same_v<Notice, Activation>) {
                if (handlers.activated) handlers.activated(notice);
            } else if constexpr (std::is_same_v<Notice, HostActivation>) {
                if (handlers.hostActivated) handlers.hostActivated();
            } else {
                if (handlers.balloonGone) handlers.balloonGone(notice);
            }
        },
        Qt::QueuedConnection);
}

bool QtTrayIcon::show(const std::string& tip, IconHandle picture, Handlers handlers) {
    if (shown_) return false;
    // Qt cannot show an icon without an image: until one is given, the
    // program's own stands in, so the icon is never an invisible slot.
    const QIcon* shownImage = image(picture);
    tray_->setIcon(shownImage ? *shownImage : *image(programIcon().handle));
    tray_->setToolTip(qs(tip));
    handlers_ = std::move(handlers);
    ++generation_;
    shown_ = true;
    tray_->show();
    if (lateItem_) {
        lateItem_->setIcon(tray_->icon());
        lateItem_->setToolTip(qs(tip));
        lateItem_->show();
    }
    return true;
}

bool QtTrayIcon::hide() {
    if (!shown_) return false;
    endBalloon(BalloonEnd::Hidden);  // a notice nobody hears any more
    shown_ = false;
    ++generation_;
    handlers_ = Handlers{};
    tray_->hide();
    if (lateItem_) lateItem_->hide();
    return true;
}

bool QtTrayIcon::setPicture(IconHandle picture) {
    const QIcon* shownImage = image(picture);
    if (!shown_ || !shownImage) return false;
    tray_->setIcon(*shownImage);
    if (lateItem_) lateItem_->setIcon(*shownImage);
    return true;
}

bool QtTrayIcon::setTip(const std::string& tip) {
    if (!shown_) return false;
    tray_->setToolTip(qs(tip));
    if (lateItem_) lateItem_->setToolTip(qs(tip));
    return true;
}

bool QtTrayIcon::showBalloon(const std::string& title, const std::string& text, std::uint32_t timeoutMs) {
    if (!shown_) return false;
    const int ms = timeoutMs > 0 && timeoutMs <= INT32_MAX ? static_cast<int>(timeoutMs) : kDefaultBalloonMs;
    tray_->showMessage(qs(title), qs(text), QSystemTrayIcon::NoIcon, ms);
    balloonShowing_ = true;
    balloonTimer_.start(ms);
    return true;
}

bool QtTrayIcon::hideBalloon() {
    if (!shown_) return false;
    endBalloon(BalloonEnd::Hidden);
    return true;
}

void QtTrayIcon::endBalloon(BalloonEnd how) {
    if (!balloonShowing_) return;
    balloonShowing_ = false;
    balloonTimer_.stop();
    // An empty message takes Qt's balloon down.
    if (how == BalloonEnd::Hidden) tray_->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 0);
    post(how);
}

}  // namespace sonivell::platform::linux_
