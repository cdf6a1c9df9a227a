/*
 * Gives controls accessibility properties through the runtime's annotation service and takes them
 * back when the object goes. The constructor starts COM on the calling thread and creates the
 * service. Each setter converts its text to wide characters or packs its number into a VARIANT,
 * and records the handle in annotated_ only when the runtime accepts it. The destructor clears the
 * four properties from each recorded handle that is still a window, releases the service, and ends
 * COM only if its own start succeeded. The two static notifiers work without a service.
 */
#include "ui/win32/AccessibleAnnotations.h"

#include <algorithm>
#include <array>

#include "platform/win32/WideText.h"

#include <windows.h>
#include <initguid.h>
#include <oleacc.h>

namespace sonivell::win32 {

namespace {

// UI Automation's live setting, as an annotation (not in every SDK's headers).
constexpr GUID kLiveSettingProperty{0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr long kPolite = 1;

// Without a service or a control this returns false, so the caller records nothing.
bool giveText(IAccPropServices* services, HWND control, const MSAAPROPID& property, const std::string& text) {
    if (services == nullptr || control == nullptr) return false;
    const std::wstring wide = platform::win32::toWideForDisplay(text);
    return SUCCEEDED(services->SetHwndPropStr(control, OBJID_CLIENT, CHILDID_SELF, property, wide.c_str()));
}

bool giveNumber(IAccPropServices* services, HWND control, const MSAAPROPID& property, long number) {
    if (services == nullptr || control == nullptr) return false;
    // A zeroed VARIANT typed as a 32-bit integer carries the number to the runtime.
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = number;
    return SUCCEEDED(services->SetHwndProp(control, OBJID_CLIENT, CHILDID_SELF, property, v));
}

}  // namespace

AccessibleAnnotations::AccessibleAnnotations() {
    // The result is kept so the destructor calls CoUninitialize only to balance a start made here.
    comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    void* made = nullptr;
    // On failure services_ stays null, and every setter then returns false.
    if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices, &made))) {
        services_ = static_cast<IAccPropServices*>(made);
    }
}

AccessibleAnnotations::~AccessibleAnnotations() {
    if (services_ != nullptr) {
        // These are all the properties any setter can give; they are cleared together for each
        // control.
        std::array<MSAAPROPID, 4> given{PROPID_ACC_NAME, PROPID_ACC_VALUE, PROPID_ACC_ROLE, kLiveSettingProperty};
        for (HWND control : annotated_) {
            // Handles of controls already destroyed are skipped.
            if (IsWindow(control)) {
                services_->ClearHwndProps(control, OBJID_CLIENT, CHILDID_SELF, given.data(), static_cast<int>(given.size()));
            }
        }
        services_->Release();
    }
    if (comStarted_) CoUninitialize();
}

void AccessibleAnnotations::annotated(WindowHandle control) {
    // Each control is kept only once, however many properties it was given.
    if (std::find(annotated_.begin(), annotated_.end(), control) == annotated_.end()) annotated_.push_back(control);
}

bool AccessibleAnnotations::took(WindowHandle control, bool given) {
    if (given) annotated(control);
    return given;
}

bool AccessibleAnnotations::name(WindowHandle control, const std::string& name) {
    return took(control, giveText(services_, control, PROPID_ACC_NAME, name));
}

bool AccessibleAnnotations::value(WindowHandle control, const std::string& value) {
    return took(control, giveText(services_, control, PROPID_ACC_VALUE, value));
}

bool AccessibleAnnotations::role(WindowHandle control, long role) {
    return took(control, giveNumber(services_, control, PROPID_ACC_ROLE, role));
}

bool AccessibleAnnotations::politeLiveRegion(WindowHandle control) {
    return took(control, giveNumber(services_, control, kLiveSettingProperty, kPolite));
}

// This is static and needs no service, so listeners hear changes even where the runtime gave
// nothing.
void AccessibleAnnotations::valueChanged(WindowHandle control) {
    if (control != nullptr) NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}

void AccessibleAnnotations::liveRegionChanged(WindowHandle control) {
    if (control != nullptr) NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, control, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace sonivell::win32
