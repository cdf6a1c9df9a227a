/*
 * Routes a window's messages through a forwarding procedure that calls an owner's method before
 * and/or after the window's own procedure. sc_Subclass builds a shared RouteRecord, files it in
 * the registry under the window handle and installs a ForwardingProcedure that holds the same
 * record. The record's two MessageFilters start empty, so no callback runs until sc_WatchMessage
 * adds a message. Unsubclassing removes the registry entry at once but only marks the record; the
 * procedure gives the window its prior procedure back once no call into it is running. Every
 * failure becomes a log line and a message box through zReportError.
 */
#include "capture/MessageRouter.h"

#include <cstdio>
#include <new>
#include <vector>

#include "platform/EventLog.h"
#include "platform/MessageBoxes.h"

namespace sonivell {

using platform::Hwnd;
using platform::LParam;
using platform::LResult;
using platform::UInt;
using platform::WParam;

namespace {

// What the platform reports when a window is gone or memory has run out.
constexpr int kErrorInvalidWindowHandle = 1400;
constexpr int kErrorNotEnoughMemory = 8;

// Null comes from a failed lookup; released marks a record whose window already has its prior
// procedure back.
bool isValid(const std::shared_ptr<RouteRecord>& record) { return record && !record->released; }

// The window procedure installed on a routed window, bound to its record.
class ForwardingProcedure final : public platform::WindowProcedure {
public:
    ForwardingProcedure(std::shared_ptr<RouteRecord> record, platform::MessageWindows& windows)
        : record_(std::move(record)), windows_(windows) {}

    LResult handle(Hwnd hWnd, UInt uMsg, WParam wParam, LParam lParam) override {
        // The record stays alive for this call even if the routing is released below.
        const std::shared_ptr<RouteRecord> record = record_;
        // Once released, the record only passes messages on to the prior procedure.
        if (record->released) return windows_.callWindowProc(record->priorProc, hWnd, uMsg, wParam, lParam);

        bool handled = false;
        LResult result = 0;
        // Testing the callback as well covers the destructor, which clears callbacks without
        // releasing the record.
        if (record->beforeFilter.matches(uMsg) && record->callback) {
            record->callback(true, handled, result, record->hWnd, uMsg, wParam, lParam, record->userValue);
        }
        // A before call that sets handled skips both the window's procedure and the after call,
        // and its result is returned as set.
        if (handled) return result;

        // depth counts nested calls. A message sent to the same window from inside priorProc
        // re-enters handle and raises depth to 2, so only the outermost return, back at 0,
        // restores the prior procedure. Example: unsubclass during the inner call; the inner
        // return sees depth 1 and keeps forwarding, and the outer return restores.
        ++record->depth;
        result = windows_.callWindowProc(record->priorProc, hWnd, uMsg, wParam, lParam);
        --record->depth;
        if (record->depth == 0 && record->detachPending != 0) {
            // Unsubclassed meanwhile and nothing of ours is running below us:
            // give the window its own procedure back and let the record go.
            windows_.setWindowProc(record->hWnd, record->priorProc);
            record->released = true;
            // Dropping the callback releases whatever it captured; this last message gets no after
            // call.
            record->callback = nullptr;
            return result;
        }

        if (record->afterFilter.matches(uMsg) && record->callback) {
            record->callback(false, handled, result, record->hWnd, uMsg, wParam, lParam, record->userValue);
        }
        return result;
    }

private:
    std::shared_ptr<RouteRecord> record_;
    platform::MessageWindows& windows_;  // not owned
};

// Formats a message number for the zDelMsg report: 255 gives "FF".
std::string hexUpper(UInt value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

bool MessageFilter::matches(UInt uMsg) const {
    // -1 takes every message, 0 included.
    if (count == -1) return true;
    // The MSG_ENTRIES bound keeps a count above the table size from reading past it.
    for (std::int32_t i = 0; i < count && i < MSG_ENTRIES; ++i) {
        // A free slot holds 0 and stands for no message.
        if (entries[static_cast<std::size_t>(i)] == uMsg && uMsg != 0) return true;
    }
    return false;
}

MessageRouter::MessageRouter(std::string className, RouteOwner& defaultOwner, platform::MessageWindows& windows,
                             platform::MessageBoxes& boxes, platform::EventLog& log)
    : className_(std::move(className)), defaultOwner_(defaultOwner), windows_(windows), boxes_(boxes), log_(log) {}

MessageRouter::~MessageRouter() {
    // Unsubclassing cannot fail here (every registered window is known), so
    // no report is shown from a destructor.
    if (!registry_) return;
    for (auto& [hWnd, record] : *registry_) {
        if (!isValid(record)) continue;
        // Marking each record is enough. With empty filters and no callback, the forwarding
        // procedure only passes messages on, and it restores the prior procedure after the next
        // message that returns at depth 0. The records outlive the registry through the procedures
        // that share them.
        record->detachPending = -1;
        record->beforeFilter.count = 0;
        record->afterFilter.count = 0;
        record->callback = nullptr;
        record->owner = nullptr;
    }
}

// Each check returns before the window is touched; only the last step, installing the procedure,
// has to undo the registry entry.
bool MessageRouter::sc_Subclass(Hwnd hWnd, std::intptr_t lParamUser, int nOrdinal, RouteOwner* oCallback) {
    if (!windows_.isWindow(hWnd)) {
        zReportError("sc_Subclass", "Invalid window handle");
        return false;
    }
    std::uint32_t processId = 0;
    windows_.windowThreadProcessId(hWnd, &processId);
    // Only windows of this process can take a procedure here.
    if (processId != windows_.currentProcessId()) {
        zReportError("sc_Subclass", "Window handle belongs to another process");
        return false;
    }
    RouteOwner& owner = oCallback ? *oCallback : defaultOwner_;
    // An empty function means the owner has no method with that ordinal.
    RoutedMethod callback = zFindCallback(owner, nOrdinal);
    if (!callback) {
        zReportError("sc_Subclass", "Callback method not found");
        return false;
    }
    // Created on first use; it stays after the last window leaves, until sc_ReleaseAll.
    if (!registry_) registry_.emplace();

    std::shared_ptr<RouteRecord> record;
    try {
        record = std::make_shared<RouteRecord>();
    } catch (const std::bad_alloc&) {
        zReportError("sc_Subclass", "VirtualAlloc failed, error: " + std::to_string(kErrorNotEnoughMemory));
        return false;
    }
    // A window already in the registry is refused: the new record is dropped and the existing
    // routing is left as it was.
    if (!registry_->emplace(hWnd, record).second) {
        zReportError("sc_Subclass", "Window handle is already subclassed");
        return false;
    }
    // Owner, callback and user value are in place before the procedure goes in, because the
    // procedure reads them on every message.
    record->hWnd = hWnd;
    record->owner = &owner;
    record->callback = std::move(callback);
    record->userValue = lParamUser;

    // setWindowProc returns the procedure it replaced, and an empty result is taken as failure.
    platform::WindowProc prior = windows_.setWindowProc(hWnd, std::make_shared<ForwardingProcedure>(record, windows_));
    if (!prior) {
        // The entry goes with the record, so no later lookup finds a dead one.
        registry_->erase(hWnd);
        zReportError("sc_Subclass", "SetWindowLong failed, error #" + std::to_string(kErrorInvalidWindowHandle));
        return false;
    }
    record->priorProc = std::move(prior);
    return true;
}

void MessageRouter::sc_UnSubclass(Hwnd hWnd) {
    if (!registry_) {
        zReportError("sc_UnSubclass", "Window handle isn't subclassed");
        return;
    }
    const std::shared_ptr<RouteRecord> record = zMap_hWnd(hWnd);
    // For a known window, the filters are emptied so that no callback runs from now on.
    // detachPending lets the forwarding procedure restore the prior procedure when it next returns
    // at depth 0.
    if (isValid(record)) {
        record->detachPending = -1;
        zDelMsg(ALL_MESSAGES, record->beforeFilter);
        zDelMsg(ALL_MESSAGES, record->afterFilter);
    }
    // An unknown window has been reported by the lookup; there is nothing to remove.
    registry_->erase(hWnd);
}

void MessageRouter::sc_WatchMessage(Hwnd hWnd, UInt uMsg, int When) {
    const std::shared_ptr<RouteRecord> record = zMap_hWnd(hWnd);
    if (!isValid(record)) return;
    // When is a bit set: MSG_BEFORE_AND_AFTER (3) adds the message to both filters.
    if (When & MSG_BEFORE) zAddMsg(uMsg, record->beforeFilter);
    if (When & MSG_AFTER) zAddMsg(uMsg, record->afterFilter);
}

void MessageRouter::sc_UnwatchMessage(Hwnd hWnd, UInt uMsg, int When) {
    const std::shared_ptr<RouteRecord> record = zMap_hWnd(hWnd);
    if (!isValid(record)) return;
    if (When & MSG_BEFORE) zDelMsg(uMsg, record->beforeFilter);
    if (When & MSG_AFTER) zDelMsg(uMsg, record->afterFilter);
}

LResult MessageRouter::sc_ForwardMessage(Hwnd hWnd, UInt uMsg, WParam wParam, LParam lParam) {
    const std::shared_ptr<RouteRecord> record = zMap_hWnd(hWnd);
    if (!isValid(record)) return 0;
    // Calls the prior procedure directly, so neither callback runs and depth is not counted.
    return windows_.callWindowProc(record->priorProc, hWnd, uMsg, wParam, lParam);
}

std::intptr_t MessageRouter::sc_UserValue(Hwnd hWnd) {
    const std::shared_ptr<RouteRecord> record = zMap_hWnd(hWnd);
    // 0 is both the answer for an unrouted window (after a report) and a value that may be stored.
    return isValid(record) ? record->userValue : 0;
}

void MessageRouter::sc_UserValue(Hwnd hWnd, std::intptr_t value) {
    const std::shared_ptr<RouteRecord> record = zMap_hWnd(hWnd);
    if (isValid(record)) record->userValue = value;
}

void MessageRouter::sc_ReleaseAll() {
    if (!registry_) return;
    // sc_UnSubclass removes entries, so walk a snapshot, last entry first.
    std::vector<std::shared_ptr<RouteRecord>> records;
    // std::map orders by handle, so the reverse walk unsubclasses from the highest handle down.
    for (const auto& [hWnd, record] : *registry_) records.push_back(record);
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (isValid(*it)) sc_UnSubclass((*it)->hWnd);
    }
    // Without a registry, later lookups report that subclassing hasn't been started until the next
    // sc_Subclass creates a new one.
    registry_.reset();
}

// Unlike zMap_hWnd, this reports nothing, so inspecting an unknown window shows no box.
const RouteRecord* MessageRouter::record(Hwnd hWnd) const {
    if (!registry_) return nullptr;
    const auto it = registry_->find(hWnd);
    return it == registry_->end() ? nullptr : it->second.get();
}

void MessageRouter::zAddMsg(UInt uMsg, MessageFilter& filter) {
    // ALL_MESSAGES replaces any list with the every-message state.
    if (uMsg == ALL_MESSAGES) {
        filter.count = -1;
        return;
    }
    // The test is on count, the used length, so a table whose count has reached 32 refuses a new
    // message even if zDelMsg freed some of its slots.
    if (filter.count >= MessageFilter::MSG_ENTRIES) {
        zReportError("zAddMsg",
                     "Message table overflow. Either increase the value of Const MSG_ENTRIES or use "
                     "ALL_MESSAGES instead of specific message values");
        return;
    }
    // A filter that took every message becomes a filter of this one message.
    if (filter.count < 0) filter.count = 0;
    // The first free slot is reused, and a message met before any free slot is not added twice.
    // Example: entries {0x200, 0, 0x201} with count 3; adding 0x202 fills slot 1 and count stays
    // 3.
    for (std::int32_t i = 0; i < filter.count; ++i) {
        UInt& slot = filter.entries[static_cast<std::size_t>(i)];
        if (slot == 0) {
            slot = uMsg;
            return;
        }
        if (slot == uMsg) return;
    }
    // Otherwise the message goes after the used slots and count grows by one.
    filter.entries[static_cast<std::size_t>(filter.count)] = uMsg;
    ++filter.count;
}

void MessageRouter::zDelMsg(UInt uMsg, MessageFilter& filter) {
    // Empties the filter, whether it held a list or every message.
    if (uMsg == ALL_MESSAGES) {
        filter.count = 0;
        return;
    }
    // With count -1 the loop does not run, so removing one message from an every-message filter
    // reports it missing and keeps every message.
    for (std::int32_t i = 0; i < filter.count; ++i) {
        UInt& slot = filter.entries[static_cast<std::size_t>(i)];
        if (slot == uMsg) {
            // The slot is freed but neither compacted nor uncounted, so zAddMsg can reuse it.
            slot = 0;
            return;
        }
    }
    zReportError("zDelMsg", "Message &H" + hexUpper(uMsg) + " not found in table");
}

// Both failures report and return null, which isValid treats as no window.
std::shared_ptr<RouteRecord> MessageRouter::zMap_hWnd(Hwnd hWnd) {
    if (!registry_) {
        zReportError("zMap_hWnd", "Subclassing hasn't been started");
        return nullptr;
    }
    const auto it = registry_->find(hWnd);
    if (it == registry_->end()) {
        zReportError("zMap_hWnd", "Window handle isn't subclassed");
        return nullptr;
    }
    return it->second;
}

// The log gets the routine-qualified text; the box gets the message with a full stop and the
// routine in its title.
void MessageRouter::zReportError(const std::string& routine, const std::string& message) {
    log_.writeError(className_ + "." + routine + ": " + message);
    boxes_.show(message + ".", "Error in " + className_ + "." + routine, platform::MessageIcon::Exclamation);
}

// Ordinal 1 is the owner's last routed method; an unknown ordinal gives an empty function.
RoutedMethod MessageRouter::zFindCallback(RouteOwner& owner, int nOrdinal) { return owner.routedMethod(nOrdinal); }

}  // namespace sonivell
