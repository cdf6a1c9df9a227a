/*
 * Gives one window's controls their tooltips through a single tooltip control, with one tool per
 * control, keyed by its handle. set adds the tool the first time and afterwards only updates its
 * text; tools_ records which controls have one, and text reads a tip back, up to 1023 characters.
 */
#include "ui/win32/ToolTips.h"

#include <vector>

#include "platform/win32/WideText.h"

#include <windows.h>
#include <commctrl.h>

namespace sonivell::win32 {

namespace {

// TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch the
// control's mouse itself, so nothing has to be relayed.
TOOLINFOW toolOf(HWND owner, HWND control) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    return tool;
}

}  // namespace

ToolTips::ToolTips(WindowHandle owner) : owner_(owner) {
    // TTS_ALWAYSTIP shows tips even while the owner is inactive.
    tips_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr),
                            nullptr);
    // Long tips wrap instead of running off the screen.
    if (tips_ != nullptr) SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, 400);
}

ToolTips::~ToolTips() {
    if (tips_ != nullptr) DestroyWindow(tips_);
}

void ToolTips::set(WindowHandle control, const std::string& text) {
    if (tips_ == nullptr) return;
    std::wstring wide = platform::win32::toWideForDisplay(text);
    TOOLINFOW tool = toolOf(owner_, control);
    tool.lpszText = wide.data();
    // insert reports false when the control was already there, so the tool exists and only its
    // text changes.
    const bool known = !tools_.insert(control).second;
    SendMessageW(tips_, known ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string ToolTips::text(WindowHandle control) const {
    if (tips_ == nullptr || tools_.count(control) == 0) return {};
    std::vector<wchar_t> buffer(1024, L'\0');
    TOOLINFOW tool = toolOf(owner_, control);
    tool.lpszText = buffer.data();
    SendMessageW(tips_, TTM_GETTEXTW, static_cast<WPARAM>(buffer.size()), reinterpret_cast<LPARAM>(&tool));
    return platform::win32::toUtf8(buffer.data());
}

}  // namespace sonivell::win32
