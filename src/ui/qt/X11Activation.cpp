/*
 * On X11, hands the launcher's startup id from DESKTOP_STARTUP_ID to the window so the launch
 * completes. The id is set on the window as _NET_STARTUP_ID; when it carries a time, that time
 * becomes the window's user time and comes with a request to the window manager to activate it.
 * The startup notification's remove message then ends the launcher's feedback. The window must
 * already be created.
 */
#include "ui/qt/X11Activation.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sonivell::qt {

namespace {

// Interns the name, creating the atom if needed, and waits for the reply; a failed request gives
// XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// The user's time in a startup id, 0 when it names none.
std::uint32_t timeOf(const std::string& id) {
    // The digits after the last "_TIME": for "x_TIME1234", substr(at + 5) is "1234", giving 1234;
    // stoul stops at the first non-digit and throws when none leads.
    const std::size_t at = id.rfind("_TIME");
    if (at == std::string::npos) return 0;
    try {
        return static_cast<std::uint32_t>(std::stoul(id.substr(at + 5)));
    } catch (const std::exception&) {
        return 0;
    }
}

xcb_client_message_event_t clientMessage(xcb_window_t window, xcb_atom_t type) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    return event;
}

// The startup notification protocol's "remove": the launch is complete.
void endStartupNotification(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                            const std::string& id) {
    std::string message = "remove: ID=\"";
    for (const char c : id) {
        // Quotes and backslashes are escaped so the id stays one quoted value.
        if (c == '"' || c == '\\') message += '\\';
        message += c;
    }
    message += '"';
    // The terminating NUL is sent too, marking the message's end.
    message += '\0';
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    // Twenty bytes a message, the first as BEGIN, the rest as continuations.
    for (std::size_t at = 0; at < message.size(); at += 20) {
        xcb_client_message_event_t event = clientMessage(window, at == 0 ? begin : more);
        event.format = 8;
        std::memcpy(event.data.data8, message.data() + at, std::min<std::size_t>(20, message.size() - at));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
}

}  // namespace

void ActivateWithStartupId(QWidget& window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const QByteArray value = qgetenv("DESKTOP_STARTUP_ID");
    // Nothing to do off X11, without an id, or before the window has its native window.
    if (x11 == nullptr || value.isEmpty() || !window.testAttribute(Qt::WA_WState_Created)) return;
    // Unset so child processes do not inherit the id and a second call does nothing.
    qunsetenv("DESKTOP_STARTUP_ID");
    const std::string id = value.toStdString();
    xcb_connection_t* connection = x11->connection();
    const auto xwindow = static_cast<xcb_window_t>(window.winId());
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;

    const xcb_atom_t startupId = atom(connection, "_NET_STARTUP_ID");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xwindow, startupId, utf8, 8,
                        static_cast<std::uint32_t>(id.size()), id.data());
    if (const std::uint32_t time = timeOf(id); time != 0) {
        const std::uint32_t userTime = time;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xwindow, atom(connection, "_NET_WM_USER_TIME"),
                            XCB_ATOM_CARDINAL, 32, 1, &userTime);
        // Source 1: an application, at the time of the user's click.
        xcb_client_message_event_t event = clientMessage(xwindow, atom(connection, "_NET_ACTIVE_WINDOW"));
        event.data.data32[0] = 1;
        event.data.data32[1] = time;
        // Sent to the root with the substructure masks, the way client messages reach the window
        // manager.
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    endStartupNotification(connection, root, xwindow, id);
    // xcb buffers requests; flushing sends them now.
    xcb_flush(connection);
}

}  // namespace sonivell::qt
