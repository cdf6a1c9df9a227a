/*
 * Builds the Options dialog as a hidden popup whose child controls come from the form's layout
 * table, and runs it modally in a message loop of its own. The constructor registers the class and
 * creates the window with `this` as its creation parameter, so that windowProcedure can route
 * every message to Message. It then makes the controls, sizes and centres the frame, and wraps
 * each number box and its arrows in one NumberAdapter. Message turns OK, Cancel and the close box
 * into End, and hands other commands and notifications to the adapter found in natives_ by the
 * sending control's handle. ShowModal loops until End clears running_ or the program quits.
 */
#include "ui/win32/OptionsDialog.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "form/OptionsLayout.h"
#include "platform/win32/WideText.h"
#include "ui/win32/FormPlacement.h"
#include "ui/win32/ToolTips.h"

#include <windows.h>
#include <commctrl.h>

namespace sonivell::win32 {

namespace {

using form::OptionsLayout::kControls;
// A captioned popup with a close box but no resizing border or minimize and maximize buttons;
// WS_CLIPCHILDREN keeps the background erase from painting over the controls.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
// Ids count up from here in creation order; OK and Cancel get IDOK and IDCANCEL instead, which
// Message and IsDialogMessageW both recognise.
constexpr int kFirstControlId = 100;

// WM_NCCREATE carries the OptionsDialog pointer given to CreateWindowExW; storing it in the
// window's user data lets the rest of creation and every later message reach Message. Messages
// before it, or after the destructor clears it, go to DefWindowProcW.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (auto* dialog = reinterpret_cast<OptionsDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return dialog->Message(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // COLOR_BTNFACE + 1 is the Win32 way of giving a system colour as a class brush, so the dialog
    // is filled in the button face colour.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = OptionsDialog::kClassName;
    // Registered once per process; a second registration fails harmlessly.
    RegisterClassExW(&windowClass);
}

// A negative lfHeight asks for the character height rather than the cell height; points become
// pixels as points × dpi / 72, so 9 pt at 144 dpi gives -18.
HFONT makeFont(const FontChoice& choice, int dpi) {
    LOGFONTW font{};
    font.lfHeight = -static_cast<LONG>(std::lround(choice.points * dpi / 72.0));
    font.lfWeight = choice.bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    const std::wstring family = platform::win32::toWideForDisplay(choice.family);
    // At most LF_FACESIZE - 1 characters are copied; the last slot stays zero from the
    // initialisation and ends the name.
    wcsncpy(font.lfFaceName, family.c_str(), LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

// The label that names a number box ("lblKeepFree" for "spnKeepFree").
std::string labelOf(std::string_view control) {
    // rfind at position 0 is a prefix test; a name without "spn" gives an empty string.
    if (control.rfind("spn", 0) != 0) return {};
    return "lbl" + std::string(control.substr(3));
}

}  // namespace

OptionsDialog::OptionsDialog(WindowHandle owner) : owner_(owner) {
    registerClass();
    const form::LayoutControl& self = form::LayoutOf(kControls, "frmOptions");
    // The `this` passed last is what windowProcedure stores; the form's width and height are only
    // a first size, replaced below by the placed one.
    window_ = CreateWindowExW(kExStyle, kClassName, platform::win32::toWideForDisplay(self.caption.value_or("")).c_str(),
                              kStyle, CW_USEDEFAULT, CW_USEDEFAULT, self.width, self.height, owner_, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) {
        throw std::runtime_error("Could not create the Options dialog: " + platform::win32::errorText(GetLastError()));
    }
    // The tooltips exist before the controls, since CreateControls gives each control its tip as
    // it makes it.
    tips_ = std::make_unique<ToolTips>(window_);
    // The density is the owner's when there is one, so the dialog matches the main window's scale
    // before it is ever placed.
    const int dpi = static_cast<int>(GetDpiForWindow(owner_ != nullptr ? owner_ : window_));
    CreateControls(dpi);

    // The client area is the form's at this density, the dialog over the
    // middle of its owner.
    const PixelRect client = PlaceInWindow(kControls, self, dpi);
    RECT frame{0, 0, client.width, client.height};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, static_cast<UINT>(dpi));
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT over{};
    // With no visible owner, or no rectangle for it, the dialog centres on the primary monitor's
    // work area instead.
    if (owner_ == nullptr || !IsWindowVisible(owner_) || !GetWindowRect(owner_, &over)) {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
    }
    // For example, an owner from x 100 to 900 and a 400-pixel-wide frame give a left of 100 + (800
    // - 400) / 2 = 300. SWP_NOACTIVATE keeps the hidden dialog from taking activation before
    // ShowModal.
    SetWindowPos(window_, nullptr, over.left + ((over.right - over.left) - width) / 2,
                 over.top + ((over.bottom - over.top) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

    // The edit and its ".arrows" up-down share one adapter, entered under both handles so that
    // WM_COMMAND from the edit and WM_NOTIFY from the arrows reach it. This must follow
    // CreateControls, since control() gives nullptr for names not yet made.
    const auto number = [&](std::unique_ptr<NumberAdapter>& adapter, std::string_view name) {
        adapter = std::make_unique<NumberAdapter>(control(name), control(std::string(name) + ".arrows"),
                                                  form::LayoutOf(kControls, name));
        natives_[adapter->window()] = adapter.get();
        natives_[adapter->arrows()] = adapter.get();
    };
    number(spnSilenceTimeout_, "spnSilenceTimeout");
    number(spnMinimumSound_, "spnMinimumSound");
    number(spnMaximumLength_, "spnMaximumLength");
    number(spnKeepFree_, "spnKeepFree");
}

// The tooltips go first, while the controls they name still exist. Clearing the user data before
// DestroyWindow keeps the destruction messages away from Message; fonts are deleted only once
// every control using them is gone.
OptionsDialog::~OptionsDialog() {
    tips_.reset();
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    for (HFONT font : fonts_) DeleteObject(font);
}

void OptionsDialog::CreateControls(int dpi) {
    // The tab order is the order of creation; a box's label just before it,
    // so that it names the box for assistive technology.
    std::vector<const form::LayoutControl*> order;
    // Each tab stop's label, when the layout has one, is pushed just before the stop itself.
    for (const std::string_view name : form::OptionsLayout::kTabOrder) {
        const std::string label = labelOf(name);
        for (const form::LayoutControl& c : kControls) {
            if (c.name == label) order.push_back(&c);
        }
        order.push_back(&form::LayoutOf(kControls, name));
    }
    // Every other control with a parent follows in table order; the form itself has none and is
    // skipped. These get no WS_TABSTOP below.
    for (const form::LayoutControl& c : kControls) {
        if (!c.parent.empty() && std::find(order.begin(), order.end(), &c) == order.end()) order.push_back(&c);
    }
    // Fonts are shared by family, size and boldness: each distinct choice is created once, and
    // fonts_ holds it for the destructor.
    std::map<std::pair<std::string_view, std::pair<double, bool>>, HFONT> made;
    int id = kFirstControlId;
    for (const form::LayoutControl* c : order) {
        const bool tabStop = std::find(form::OptionsLayout::kTabOrder.begin(), form::OptionsLayout::kTabOrder.end(),
                                       c->name) != form::OptionsLayout::kTabOrder.end();
        const DWORD common = WS_CHILD | WS_VISIBLE | (tabStop ? WS_TABSTOP : 0);
        const std::wstring caption = platform::win32::toWideForDisplay(c->caption.value_or(""));
        const PixelRect at = PlaceInWindow(kControls, *c, dpi);
        // The counter advances for OK and Cancel too, so every other control's id depends only on
        // its position in the order.
        int controlId = id++;
        if (c->name == "cmdOK") controlId = IDOK;
        if (c->name == "cmdCancel") controlId = IDCANCEL;
        const auto make = [&](DWORD exStyle, const wchar_t* windowClass, const std::wstring& text, DWORD style,
                              int width) {
            return CreateWindowExW(exStyle, windowClass, text.c_str(), common | style, at.x, at.y, width, at.height,
                                   window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                                   GetModuleHandleW(nullptr), nullptr);
        };
        HWND child = nullptr;
        const std::string_view kind = c->className;
        if (kind == "QPushButton") {
            // OK is the default push button, drawn with the heavier border.
            child = make(0, WC_BUTTONW, caption, c->name == "cmdOK" ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, at.width);
        } else if (kind == "QLabel") {
            // SS_NOPREFIX shows an ampersand as itself rather than underlining the next letter.
            child = make(0, WC_STATICW, caption, SS_LEFT | SS_NOPREFIX, at.width);
        } else if (kind == "QDoubleSpinBox" || kind == "QSpinBox") {
            // The arrows take the right of the box's place, the edit the rest.
            const int arrowsWidth = GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(dpi));
            // For example, a 120-pixel box with 17-pixel arrows gets a 103-pixel edit, and the
            // arrows start at x + 103.
            child = make(WS_EX_CLIENTEDGE, WC_EDITW, L"", ES_AUTOHSCROLL | ES_RIGHT, at.width - arrowsWidth);
            const HWND arrows = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS |
                                                UDS_NOTHOUSANDS, at.x + at.width - arrowsWidth, at.y, arrowsWidth,
                                                at.height, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
            // The buddy links the arrows to the edit; the 0 to 1000 range only lets the arrows
            // work, since NumberAdapter::Notify answers every move itself.
            SendMessageW(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(child), 0);
            SendMessageW(arrows, UDM_SETRANGE32, 0, 1000);
            // The arrows are filed under the box's name plus ".arrows", the name the constructor
            // looks up.
            controls_[std::string(c->name) + ".arrows"] = arrows;
        } else {
            // A class the layout uses but this face cannot make stops construction.
            throw std::runtime_error("The Windows face has no control for " + std::string(kind) + " (" +
                                     std::string(c->name) + ")");
        }
        if (child == nullptr) throw std::runtime_error("Could not create the control " + std::string(c->name));
        const FontChoice font = FontOf(kControls, *c);
        const auto key = std::make_pair(font.family, std::make_pair(font.points, font.bold));
        // The first use of a font choice creates it, stores it in made and hands it to fonts_ in
        // one step.
        if (!made.contains(key)) fonts_.push_back(made[key] = makeFont(font, dpi));
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(made[key]), FALSE);
        if (c->toolTip) tips_->set(child, std::string(*c->toolTip));
        controls_[std::string(c->name)] = child;
    }
}

// The map's std::less<> lets a string_view be looked up without building a string; an unknown name
// gives nullptr.
WindowHandle OptionsDialog::control(std::string_view name) const {
    const auto found = controls_.find(name);
    return found == controls_.end() ? nullptr : found->second;
}

// The dialog itself stands as the form's DialogControl, followed by the four number adapters the
// constructor made.
OptionsControls OptionsDialog::controls() {
    return OptionsControls{static_cast<form::DialogControl&>(*this), *spnSilenceTimeout_, *spnMinimumSound_,
                           *spnMaximumLength_, *spnKeepFree_};
}

bool OptionsDialog::ShowModal() {
    // The owner takes no input while the dialog is up; the program's other
    // windows (the tray's) and timers go on through this loop.
    const bool ownerWasEnabled = owner_ != nullptr && IsWindowEnabled(owner_);
    if (ownerWasEnabled) EnableWindow(owner_, FALSE);
    accepted_ = false;
    running_ = true;
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    // Focus starts on the first control of the tab order.
    SetFocus(control(form::OptionsLayout::kTabOrder.front()));
    MSG message{};
    while (running_) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW gives 0 on WM_QUIT and -1 on failure; the quit is posted again with its exit
        // code so the outer loop ends as well.
        if (got <= 0) {
            // The program ends: the loop outside hears it too.
            if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
            running_ = false;
            break;
        }
        // Only the dialog's own messages get dialog keyboard handling; everything else is
        // dispatched as usual.
        if (message.hwnd == window_ || IsChild(window_, message.hwnd)) {
            // Enter presses the focused button, as on the main window.
            if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
                HWND focus = GetFocus();
                // Sixteen characters hold "Button" and its terminator. Enter on a focused button
                // clicks it; otherwise IsDialogMessageW turns Enter into the default button's
                // command, IDOK, and Escape into IDCANCEL.
                wchar_t kind[16] = {};
                if (focus != nullptr && IsChild(window_, focus) && GetClassNameW(focus, kind, 16) != 0 &&
                    _wcsicmp(kind, WC_BUTTONW) == 0) {
                    SendMessageW(focus, BM_CLICK, 0, 0);
                    continue;
                }
            }
            if (IsDialogMessageW(window_, &message)) continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The owner is enabled before the dialog hides, so that it gets the
    // activation back.
    if (ownerWasEnabled) EnableWindow(owner_, TRUE);
    // The window is only hidden, so ShowModal can run again on the same controls.
    ShowWindow(window_, SW_HIDE);
    return accepted_;
}

void OptionsDialog::End(bool ok) {
    // Once the loop is over, a second OK, Cancel or close does nothing, and accepted_ keeps the
    // first answer.
    if (!running_) return;
    accepted_ = ok;
    running_ = false;
    // Wakes the loop, which may be waiting.
    PostMessageW(window_, WM_NULL, 0, 0);
}

std::intptr_t OptionsDialog::Message(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                     std::intptr_t lParam) {
    // While CreateWindowExW is still running, window_ is null, so the handle the message came with
    // is taken.
    if (window_ == nullptr) window_ = window;
    switch (message) {
        case WM_COMMAND: {
            const unsigned id = LOWORD(wParam);
            if (id == IDOK) {
                // What was typed last counts, even if the box still has the focus.
                End(true);
                return 0;
            }
            if (id == IDCANCEL) {
                End(false);
                return 0;
            }
            // For a control's command lParam is the control's handle; a command with none finds no
            // adapter and is dropped.
            const auto found = natives_.find(reinterpret_cast<HWND>(lParam));
            if (found != natives_.end()) found->second->Command(HIWORD(wParam));
            return 0;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            std::intptr_t result = 0;
            const auto found = natives_.find(header->hwndFrom);
            // An adapter that handles the notification supplies the result; otherwise the default
            // procedure answers.
            if (found != natives_.end() && found->second->Notify(header->code, header, result)) return result;
            break;
        }
        // The close box cancels; the window is not destroyed here but hidden by ShowModal.
        case WM_CLOSE: End(false); return 0;
        default: break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace sonivell::win32
