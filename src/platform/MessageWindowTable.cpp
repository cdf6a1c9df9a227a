/*
 * Keeps the table of hidden message windows that concrete platforms build on: each window is a map
 * entry keyed by its handle, holding its names, a shared procedure, user data and owner ids.
 * createWindow takes a handle from makeHandle and installs a procedure that answers 0.
 * destroyWindow sends WM_DESTROY and then WM_NCDESTROY through the current procedure before it
 * erases the entry and releases the handle. Posted messages leave through the subclass's enqueue
 * and return through deliver, which looks the window up again. Thread and process ids come from
 * the running platform's own calls.
 */
#include "platform/MessageWindowTable.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace sonivell::platform {

namespace {

// The procedure of a freshly created window: answers everything with 0.
class DefaultProcedure final : public WindowProcedure {
public:
    LResult handle(Hwnd, UInt, WParam, LParam) override { return 0; }
};

#ifdef _WIN32
std::uint32_t currentThreadId() { return GetCurrentThreadId(); }
std::uint32_t thisProcessId() { return GetCurrentProcessId(); }
#else
std::uint32_t currentThreadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }
std::uint32_t thisProcessId() { return static_cast<std::uint32_t>(::getpid()); }
#endif

}  // namespace

// Handles start high and are never reused, so a message posted to a window
// that has since been destroyed can never reach a newer one.
MessageWindowTable::MessageWindowTable() : nextHandle_(0x10000) {}

// Each call returns the counter and then steps it by 4, so the first handles are 0x10000, 0x10004
// and 0x10008.
Hwnd MessageWindowTable::makeHandle() {
    const Hwnd handle = nextHandle_;
    nextHandle_ += 4;
    return handle;
}

void MessageWindowTable::releaseHandle(Hwnd) {}

Hwnd MessageWindowTable::createWindow(const std::string& className, const std::string& windowName) {
    const Hwnd handle = makeHandle();
    // A subclass's makeHandle returns 0 when it cannot make a handle; no entry is added in that
    // case.
    if (handle == 0) return 0;
    Window window;
    window.className = className;
    window.windowName = windowName;
    window.proc = std::make_shared<DefaultProcedure>();
    window.threadId = currentThreadId();
    window.processId = thisProcessId();
    windows_.emplace(handle, std::move(window));
    return handle;
}

bool MessageWindowTable::destroyWindow(Hwnd hWnd) {
    if (!find(hWnd)) return false;
    // Both notifications run while the entry still exists, so the procedure can still read its
    // user data. If the entry were erased first, sendMessage would find nothing and return 0.
    sendMessage(hWnd, WM_DESTROY, 0, 0);
    sendMessage(hWnd, WM_NCDESTROY, 0, 0);
    windows_.erase(hWnd);
    releaseHandle(hWnd);
    return true;
}

bool MessageWindowTable::isWindow(Hwnd hWnd) const { return find(hWnd) != nullptr; }

std::uint32_t MessageWindowTable::windowThreadProcessId(Hwnd hWnd, std::uint32_t* processId) const {
    const Window* window = find(hWnd);
    // For an unknown handle, *processId is set to 0 and the result is also 0.
    if (processId) *processId = window ? window->processId : 0;
    return window ? window->threadId : 0;
}

std::uint32_t MessageWindowTable::currentProcessId() const { return thisProcessId(); }

WindowProc MessageWindowTable::setWindowProc(Hwnd hWnd, WindowProc proc) {
    Window* window = find(hWnd);
    // An empty procedure is refused, so a window always keeps a procedure. After the swap, proc
    // holds the old procedure, which is returned.
    if (!window || !proc) return nullptr;
    std::swap(window->proc, proc);
    return proc;
}

WindowProc MessageWindowTable::windowProc(Hwnd hWnd) const {
    const Window* window = find(hWnd);
    return window ? window->proc : nullptr;
}

std::intptr_t MessageWindowTable::setUserData(Hwnd hWnd, std::intptr_t value) {
    Window* window = find(hWnd);
    if (!window) return 0;
    // After the swap, value holds the previous user data, which is returned.
    std::swap(window->userData, value);
    return value;
}

std::intptr_t MessageWindowTable::userData(Hwnd hWnd) const {
    const Window* window = find(hWnd);
    return window ? window->userData : 0;
}

bool MessageWindowTable::postMessage(Hwnd hWnd, UInt msg, WParam wParam, LParam lParam) {
    return enqueue(PostedMessage{hWnd, msg, wParam, lParam});
}

LResult MessageWindowTable::sendMessage(Hwnd hWnd, UInt msg, WParam wParam, LParam lParam) {
    const Window* window = find(hWnd);
    if (!window) return 0;
    // A copy keeps the procedure alive even if it replaces itself.
    const WindowProc proc = window->proc;
    return callWindowProc(proc, hWnd, msg, wParam, lParam);
}

LResult MessageWindowTable::callWindowProc(const WindowProc& proc, Hwnd hWnd, UInt msg, WParam wParam,
                                           LParam lParam) {
    return proc ? proc->handle(hWnd, msg, wParam, lParam) : 0;
}

void MessageWindowTable::deliver(const PostedMessage& message) {
    // sendMessage looks the handle up again, so a message for a window destroyed since it was
    // posted is dropped.
    sendMessage(message.hWnd, message.msg, message.wParam, message.lParam);
}

void MessageWindowTable::setOwner(Hwnd hWnd, std::uint32_t threadId, std::uint32_t processId) {
    if (Window* window = find(hWnd)) {
        window->threadId = threadId;
        window->processId = processId;
    }
}

// The pointer refers into the map and stays valid across other insertions, but not after its own
// entry is erased.
MessageWindowTable::Window* MessageWindowTable::find(Hwnd hWnd) {
    const auto it = windows_.find(hWnd);
    return it == windows_.end() ? nullptr : &it->second;
}

const MessageWindowTable::Window* MessageWindowTable::find(Hwnd hWnd) const {
    const auto it = windows_.find(hWnd);
    return it == windows_.end() ? nullptr : &it->second;
}

}  // namespace sonivell::platform
