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

}  // namespace

AccessibleAnnotations::AccessibleAnnotations() {
    comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    void* made = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices, &made))) {
        services_ = static_cast<IAccPropServices*>(made);
    }
}

AccessibleAnnotations::~AccessibleAnnotations() {
    if (services_ != nullptr) {
        std::array<MSAAPROPID, 4> given{PROPID_ACC_NAME, PROPID_ACC_VALUE, PROPID_ACC_ROLE, kLiveSettingProperty};
        for (HWND control : annotated_) {
            if (IsWindow(control)) {
                services_->ClearHwndProps(control, OBJID_CLIENT, CHILDID_SELF, given.data(), static_cast<int>(given.size()));
            }
        }
        services_->Release();
    }
    if (comStarted_) CoUninitialize();
}

void AccessibleAnnotations::annotated(WindowHandle control) {
    if (std::find(annotated_.begin(), annotated_.end(), control) == annotated_.end()) annotated_.push_back(control);
}

bool AccessibleAnnotations::name(WindowHandle control, const std::string& name) {
    if (services_ == nullptr || control == nullptr) return false;
    const std::wstring wide = platform::win32::toWideForDisplay(name);
    if (FAILED(services_->SetHwndPropStr(control, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME, wide.c_str()))) {
        return false;
    }
    annotated(control);
    return true;
}

bool AccessibleAnnotations::value(WindowHandle control, const std::string& value) {
    if (services_ == nullptr || control == nullptr) return false;
    const std::wstring wide = platform::win32::toWideForDisplay(value);
    if (FAILED(services_->SetHwndPropStr(control, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_VALUE, wide.c_str()))) {
        return false;
    }
    annotated(control);
    return true;
}

bool AccessibleAnnotations::role(WindowHandle control, long role) {
    if (services_ == nullptr || control == nullptr) return false;
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = role;
    if (FAILED(services_->SetHwndProp(control, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_ROLE, v))) return false;
    annotated(control);
    return true;
}

bool AccessibleAnnotations::politeLiveRegion(WindowHandle control) {
    if (services_ == nullptr || control == nullptr) return false;
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = kPolite;
    if (FAILED(services_->SetHwndProp(control, OBJID_CLIENT, CHILDID_SELF, kLiveSettingProperty, v))) return false;
    annotated(control);
    return true;
}

void AccessibleAnnotations::valueChanged(WindowHandle control) {
    if (control != nullptr) NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}

void AccessibleAnnotations::liveRegionChanged(WindowHandle control) {
    if (control != nullptr) NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, control, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace sonivell::win32
