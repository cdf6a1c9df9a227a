/*
 * Gives controls accessible names through the runtime's annotation service and removes them when
 * the object goes. The constructor starts COM and creates the service. name records each control
 * the runtime accepted. The destructor clears the name from those still windows, releases the
 * service, and ends COM only if its own start succeeded.
 */
#include "ui/win32/AccessibleNames.h"

#include "platform/win32/WideText.h"

#include <windows.h>
#include <initguid.h>
#include <oleacc.h>

namespace sonivell::win32 {

AccessibleNames::AccessibleNames() {
    comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    void* made = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices, &made))) {
        services_ = static_cast<IAccPropServices*>(made);
    }
}

AccessibleNames::~AccessibleNames() {
    if (services_ != nullptr) {
        MSAAPROPID name = PROPID_ACC_NAME;
        for (HWND control : named_) {
            if (IsWindow(control)) services_->ClearHwndProps(control, OBJID_CLIENT, CHILDID_SELF, &name, 1);
        }
        services_->Release();
    }
    if (comStarted_) CoUninitialize();
}

bool AccessibleNames::name(WindowHandle control, const std::string& name) {
    // Without a service or a control nothing is recorded.
    if (services_ == nullptr || control == nullptr) return false;
    const std::wstring wide = platform::win32::toWideForDisplay(name);
    if (FAILED(services_->SetHwndPropStr(control, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME, wide.c_str()))) {
        return false;
    }
    // A control named twice is pushed twice and cleared twice.
    named_.push_back(control);
    return true;
}

}  // namespace sonivell::win32
