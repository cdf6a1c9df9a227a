#include "ui/win32/Form1Window.h"

#include <algorithm>
#include <cwctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "form/Accessibility.h"
#include "form/FitLayout.h"
#include "form/Form1Layout.h"
#include "form/MousePointer.h"
#include "platform/win32/TrayPictures.h"
#include "ui/win32/AccessibleAnnotations.h"
#include "ui/win32/LevelMeterWindow.h"
#include "ui/win32/OptionsDialog.h"
#include "ui/win32/ToolTips.h"
#include "platform/win32/WideText.h"

#include <windows.h>
#include <commctrl.h>

namespace sonivell::win32 {

namespace {

constexpr wchar_t kClassName[] = L"SonivellForm1";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS;
// Control ids start above IDOK and IDCANCEL, which the dialog keyboard sends
// for Enter and Escape.
constexpr int kFirstControlId = 100;
// The accelerator's command (Ctrl+Q), far above the controls' ids.
constexpr WORD kQuitCommand = 0x7f00;
// A drop-down list's window is as tall as its open list.
constexpr int kListRows = 10;
// Room around the words, in the form's pixels: a push button's edges
// across and down, the gap after a check box's box, where a frame's title
// begins (and as much after it), an edit's or a list's border and margins
// across and down.
constexpr int kButtonPadding = 12;
constexpr int kButtonPaddingDown = 4;
constexpr int kCheckGap = 6;
constexpr int kTitleLeft = 8;
constexpr int kBoxMargins = 10;
constexpr int kBoxMarginsDown = 6;
// The threshold's widest reading.
constexpr char kWidestThreshold[] = "\u221290.3 dBFS";

COLORREF colourOf(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff); }

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (auto* face = reinterpret_cast<Form1Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return face->Message(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The pointer moving over a control that is a window of its own (the
// buttons, the folder box) reaches the form as a move over that control.
LRESULT CALLBACK pointerSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR data) {
    if (message == WM_MOUSEMOVE && (wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) {
        auto* face = reinterpret_cast<Form1Window*>(data);
        const auto* name = reinterpret_cast<const std::string*>(GetPropW(window, L"SonivellName"));
        if (face != nullptr && name != nullptr && face->MouseMove) face->MouseMove(*name);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

void registerClass(HBRUSH background) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = nullptr;  // WM_SETCURSOR shows the form's pointer
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = kClassName;
    UnregisterClassW(kClassName, GetModuleHandleW(nullptr));  // a previous window's brush is gone
    RegisterClassExW(&windowClass);
}

// The words a control shows: a single "&" marks the access key and is not
// drawn, unless the control shows its text as it is.
std::wstring shownWords(const std::wstring& text, bool marks) {
    if (!marks) return text;
    std::wstring words;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        words += text[i];
    }
    return words;
}

struct TextBox {
    int width = 0, height = 0;
};

// The text's extent in the font (its width, the font's line height).
TextBox measure(HFONT font, const std::wstring& text) {
    TextBox box;
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    if (!text.empty() && GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size)) {
        box.width = size.cx;
    }
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(dc, &metrics)) box.height = metrics.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return box;
}

// The texts a box of the form's may show at their longest: a number box's
// ends, a list's own entries.
std::vector<std::string> widestTexts(const form::LayoutControl& c) {
    std::vector<std::string> texts;
    if (c.className == "QDoubleSpinBox" || c.className == "QSpinBox") {
        // The number box's own defaults (NumberAdapter).
        for (const double end : {c.minimumNumber.value_or(0.0), c.maximumNumber.value_or(99.99)}) {
            char number[64];
            std::snprintf(number, sizeof number, "%.*f", c.decimals.value_or(2), end);
            texts.push_back(number + std::string(c.suffix.value_or("")));
        }
    }
    for (const std::string_view item : c.items) texts.emplace_back(item);
    return texts;
}

}  // namespace

// The fonts of the form file at the window's density, one per kind.
struct Form1Window::Fonts {
    explicit Fonts(const FontChange& change) : change(change) {}
    const FontChange& change;  // not owned: the window's
    std::map<std::pair<std::wstring, std::pair<double, bool>>, HFONT> made;
    HFONT scale = nullptr;  // the meter's tick labels

    ~Fonts() {
        for (const auto& [key, font] : made) DeleteObject(font);
        if (scale != nullptr) DeleteObject(scale);
    }
    static HFONT make(const std::wstring& family, double points, bool bold, int dpi) {
        LOGFONTW font{};
        font.lfHeight = -static_cast<LONG>(std::lround(points * dpi / 72.0));
        font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfQuality = CLEARTYPE_QUALITY;
        wcsncpy(font.lfFaceName, family.c_str(), LF_FACESIZE - 1);
        return CreateFontIndirectW(&font);
    }
    // The choice with the window's change of fonts.
    FontChoice changed(FontChoice choice) const {
        if (!change.family.empty()) choice.family = change.family;
        choice.points *= change.scale;
        return choice;
    }
    HFONT of(FontChoice choice, int dpi) {
        choice = changed(choice);
        const auto key = std::make_pair(platform::win32::toWideForDisplay(choice.family), std::make_pair(choice.points, choice.bold));
        if (const auto found = made.find(key); found != made.end()) return found->second;
        return made[key] = make(key.first, choice.points, choice.bold, dpi);
    }
};

Form1Window::Form1Window(Form1Services services) : Form1Window(std::move(services), FontChange{}) {}

Form1Window::Form1Window(Form1Services services, FontChange fonts)
    : layout_(form::Form1Layout::kControls), fontChange_(std::move(fonts)) {
    const form::LayoutControl& self = form::LayoutOf(layout_, "Form1");
    backgroundRgb_ = BackgroundOf(layout_, self);
    background_ = CreateSolidBrush(colourOf(backgroundRgb_));
    registerClass(background_);
    // Made hidden at the form's size; laid out for its monitor below.
    window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, platform::win32::toWideForDisplay(self.caption.value_or("")).c_str(), kWindowStyle,
                              CW_USEDEFAULT, CW_USEDEFAULT, self.width, self.height, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) {
        throw std::runtime_error("Could not create the main window: " + platform::win32::errorText(GetLastError()));
    }
    tips_ = std::make_unique<ToolTips>(window_);
    annotations_ = std::make_unique<AccessibleAnnotations>();
    ACCEL quit{FCONTROL | FVIRTKEY, 'Q', kQuitCommand};
    accelerators_ = CreateAcceleratorTableW(&quit, 1);
    CreateControls();
    NameControls();
    LayOut(static_cast<int>(GetDpiForWindow(window_)));
    BindControls(std::move(services));
}

Form1Window::~Form1Window() {
    // The form goes before the controls it talks to, the controls with the window.
    form_.reset();
    meter_.reset();
    annotations_.reset();
    tips_.reset();
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
    if (customPointer_ != nullptr) DestroyCursor(customPointer_);
    if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
    if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
    UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
    if (background_ != nullptr) DeleteObject(background_);
}

void Form1Window::CreateControls() {
    // The tab order is the order of creation: the form's tab stops first,
    // each after the label that names it (a label just before its control
    // names it for assistive technology, and its access key moves the focus
    // there), then the rest, the frames last, so that they lie under what
    // they hold.
    std::vector<const form::LayoutControl*> order;
    std::vector<const form::LayoutControl*> tabStops;
    for (const std::string_view name : form::Form1Layout::kTabOrder) {
        for (const form::NamingCaption& naming : form::kNamingCaptions) {
            const form::LayoutControl& caption = form::LayoutOf(layout_, naming.caption);
            if (naming.control == name && caption.className == "QLabel") order.push_back(&caption);
        }
        order.push_back(&form::LayoutOf(layout_, name));
        tabStops.push_back(order.back());
    }
    const auto placed = [&](const form::LayoutControl& c) {
        return std::find(order.begin(), order.end(), &c) != order.end();
    };
    for (const form::LayoutControl& c : layout_) {
        if (!c.parent.empty() && c.className != "QGroupBox" && !placed(c)) order.push_back(&c);
    }
    for (const form::LayoutControl& c : layout_) {
        if (c.className == "QGroupBox") order.push_back(&c);
    }
    int id = kFirstControlId;
    for (const form::LayoutControl* c : order) {
        const bool tabStop = std::find(tabStops.begin(), tabStops.end(), c) != tabStops.end();
        controls_[std::string(c->name)] = CreateControl(*c, id++, tabStop);
    }
    // The pointer-move handlers of the controls that are windows of their own.
    for (const PointerOverControl& entry : kPointerTable) {
        const WindowHandle child = control(entry.control);
        if (child == nullptr || form::LayoutOf(layout_, entry.control).className == "QGroupBox") continue;
        SetPropW(child, L"SonivellName", const_cast<std::string*>(&controls_.find(entry.control)->first));
        SetWindowSubclass(child, &pointerSubclass, 1, reinterpret_cast<DWORD_PTR>(this));
    }
}

void Form1Window::NameControls() {
    // A label names the control after it by itself; a frame's title and the
    // form's own names go through the runtime.
    const auto give = [&](std::string_view controlName, const std::string& name) {
        if (annotations_->name(control(controlName), name)) givenNames_[std::string(controlName)] = name;
    };
    for (const form::NamingCaption& naming : form::kNamingCaptions) {
        const form::LayoutControl& caption = form::LayoutOf(layout_, naming.caption);
        if (caption.className == "QGroupBox") give(naming.control, form::NameFromCaption(caption.caption.value_or("")));
    }
    for (const form::OwnName& own : form::kOwnNames) give(own.control, std::string(own.name));
}

WindowHandle Form1Window::CreateControl(const form::LayoutControl& c, int id, bool tabStop) {
    // A caption that names a control shows its access key (the words stay).
    const form::NamingCaption* naming = nullptr;
    for (const form::NamingCaption& entry : form::kNamingCaptions) {
        if (entry.caption == c.name) naming = &entry;
    }
    const std::string text(c.caption.value_or(""));
    const std::wstring caption = platform::win32::toWideForDisplay(naming ? form::WithAccessKey(text, naming->key) : text);
    const DWORD common = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | (tabStop ? WS_TABSTOP : 0);
    const auto make = [&](DWORD exStyle, const wchar_t* windowClass, const std::wstring& text, DWORD style) {
        return CreateWindowExW(exStyle, windowClass, text.c_str(), common | style, 0, 0, 0, 0, window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    };
    const std::string_view kind = c.className;
    HWND made = nullptr;
    if (kind == "QPushButton") {
        made = make(0, WC_BUTTONW, caption, BS_PUSHBUTTON);
    } else if (kind == "QCheckBox") {
        made = make(0, WC_BUTTONW, caption, BS_AUTOCHECKBOX);
    } else if (kind == "QGroupBox") {
        made = make(0, WC_BUTTONW, caption, BS_GROUPBOX);
    } else if (kind == "QLabel") {
        const DWORD align = c.alignment == form::Alignment::Right    ? SS_RIGHT
                            : c.alignment == form::Alignment::Center ? SS_CENTER
                                                                     : SS_LEFT;
        made = make(0, WC_STATICW, caption, align | (naming ? 0 : SS_NOPREFIX) | SS_ENDELLIPSIS | SS_NOTIFY);
    } else if (kind == "QComboBox") {
        made = make(0, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL);
        for (const std::string_view item : c.items) {
            SendMessageW(made, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::win32::toWideForDisplay(item).c_str()));
        }
    } else if (kind == "QSlider") {
        made = make(0, TRACKBAR_CLASSW, L"", TBS_HORZ | TBS_NOTICKS | TBS_BOTH);
    } else if (kind == "QLineEdit") {
        made = make(WS_EX_CLIENTEDGE, WC_EDITW, caption, ES_AUTOHSCROLL);
    } else if (kind == "QDoubleSpinBox" || kind == "QSpinBox") {
        made = make(WS_EX_CLIENTEDGE, WC_EDITW, L"", ES_AUTOHSCROLL | ES_RIGHT);
        const HWND arrows = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS |
                                            UDS_NOTHOUSANDS, 0, 0, 0, 0, window_, nullptr,
                                            GetModuleHandleW(nullptr), nullptr);
        SendMessageW(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(made), 0);
        // Up is up: the arrows' own default range runs downwards. The box
        // keeps the value; the arrows only say which way.
        SendMessageW(arrows, UDM_SETRANGE32, 0, 1000);
        controls_[std::string(c.name) + ".arrows"] = arrows;
    } else if (kind == "sonivell::LevelMeter") {
        meter_ = std::make_unique<LevelMeterWindow>(window_, *annotations_);
        made = meter_->window();
        SetWindowLongPtrW(made, GWLP_ID, id);
    } else {
        throw std::runtime_error("The Windows face has no control for " + std::string(kind) + " (" +
                                 std::string(c.name) + ")");
    }
    if (made == nullptr) throw std::runtime_error("Could not create the control " + std::string(c.name));
    if (c.toolTip) tips_->set(made, std::string(*c.toolTip));
    return made;
}

void Form1Window::LayOut(int dpi) {
    dpi_ = dpi;
    // The fonts first: the places are fitted to the texts in them.
    auto fonts = std::make_unique<Fonts>(fontChange_);
    for (const form::LayoutControl& c : layout_) {
        if (c.parent.empty()) continue;
        SendMessageW(control(c.name), WM_SETFONT, reinterpret_cast<WPARAM>(fonts->of(FontOf(layout_, c), dpi)), FALSE);
    }
    const FontChoice meterFont = fonts->changed(FontOf(layout_, form::LayoutOf(layout_, "ProgressBar1")));
    fonts->scale = Fonts::make(platform::win32::toWideForDisplay(meterFont.family), std::max(6.5, meterFont.points - 1.5), false, dpi);
    meter_->setFont(fonts->of(FontOf(layout_, form::LayoutOf(layout_, "ProgressBar1")), dpi), fonts->scale);
    fonts_ = std::move(fonts);  // the old ones go once nothing shows them

    places_ = FitToText(dpi);
    for (const form::LayoutControl& c : layout_) {
        if (c.parent.empty()) continue;
        const HWND child = control(c.name);
        const PixelRect at = placeOf(c.name);
        int height = at.height;
        if (c.className == "QComboBox") {
            // The closed box is its place's height; the window holds the open list.
            SendMessageW(child, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::max(1, at.height - ScaleToDpi(6, dpi)));
            height = at.height * (kListRows + 1);
        }
        int width = at.width;
        if (const HWND arrows = control(std::string(c.name) + ".arrows")) {
            // The arrows take the right of the box's place, the edit the rest.
            const int arrowsWidth = GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(dpi));
            width = at.width - arrowsWidth;
            SetWindowPos(arrows, nullptr, at.x + width, at.y, arrowsWidth, at.height, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        SetWindowPos(child, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The client area holds what it holds; the window keeps its place.
    const PixelRect client = placeOf("Form1");
    // The frame is measured, not computed: the title bar's height at this
    // density is the desktop's to say.
    RECT outer{}, inner{};
    GetWindowRect(window_, &outer);
    GetClientRect(window_, &inner);
    const int frameWidth = (outer.right - outer.left) - inner.right;
    const int frameHeight = (outer.bottom - outer.top) - inner.bottom;
    SetWindowPos(window_, nullptr, 0, 0, client.width + frameWidth, client.height + frameHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, TRUE);
}

std::map<std::string, PixelRect, std::less<>> Form1Window::FitToText(int dpi) const {
    const auto pixels = [dpi](int formPixels) { return ScaleToDpi(formPixels, dpi); };
    const auto fontOf = [this](HWND child) { return reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)); };
    std::vector<form::FitBox> boxes;
    for (const form::LayoutControl& c : layout_) {
        // The form's place at this density, in its container.
        PixelRect at = PlaceInWindow(layout_, c, dpi);
        if (!c.parent.empty() && c.parent != "Form1") {
            const PixelRect container = PlaceInWindow(layout_, form::LayoutOf(layout_, c.parent), dpi);
            at.x -= container.x;
            at.y -= container.y;
        }
        form::FitBox box{std::string(c.name), std::string(c.parent), at.x, at.y, at.width, at.height, 0, 0, 0};
        const HWND child = control(c.name);
        const std::string_view kind = c.className;
        const HFONT font = child != nullptr ? fontOf(child) : nullptr;
        // A label marked SS_NOPREFIX shows its "&"s; buttons and frames never do.
        const bool marks = kind != "QLabel" || (GetWindowLongPtrW(child, GWL_STYLE) & SS_NOPREFIX) == 0;
        const TextBox text =
            font != nullptr ? measure(font, shownWords(platform::win32::toWideForDisplay(WindowText(child)), marks)) : TextBox{};
        if (kind == "QLabel") {
            box.neededWidth = text.width + 1;
            box.neededHeight = text.height;
            // The threshold's reading at its widest; the status line is as
            // wide as the window, whatever it says.
            if (c.name == "lblThreshold") {
                box.neededWidth = std::max(box.neededWidth, measure(font, platform::win32::toWideForDisplay(kWidestThreshold)).width + 1);
            }
            if (c.name == "lblStatus") box.neededWidth = 0;
        } else if (kind == "QCheckBox") {
            // The box, the gap after it, the words.
            const int check = GetSystemMetricsForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi));
            box.neededWidth = check + pixels(kCheckGap) + text.width;
            box.neededHeight = std::max(text.height, GetSystemMetricsForDpi(SM_CYMENUCHECK, static_cast<UINT>(dpi))) + 2;
        } else if (kind == "QPushButton") {
            box.neededWidth = text.width + pixels(kButtonPadding);
            box.neededHeight = text.height + pixels(kButtonPaddingDown);
        } else if (kind == "QGroupBox") {
            // Its title, as a box of its own on the frame's top line.
            boxes.push_back({std::string(c.name) + "/title", std::string(c.name), pixels(kTitleLeft), 0, 0, pixels(16),
                             text.width + pixels(kTitleLeft), text.height + 2, 0});
        } else if (kind == "QComboBox" || kind == "QLineEdit" || kind == "QDoubleSpinBox" || kind == "QSpinBox") {
            box.neededHeight = text.height + pixels(kBoxMarginsDown);
            box.minimumWidth = at.width * 3 / 5;
            // A number box shows its longest number whole, a list of the
            // form's own entries its longest entry, beside the arrows.
            int widest = 0;
            for (const std::string& shown : widestTexts(c)) {
                widest = std::max(widest, measure(font, platform::win32::toWideForDisplay(shown)).width);
            }
            if (widest > 0) {
                box.neededWidth = widest + GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(dpi)) + pixels(kBoxMargins);
            }
        } else if (kind == "QSlider") {
            box.minimumWidth = at.width * 3 / 5;
        } else if (kind == "sonivell::LevelMeter") {
            box.neededHeight = meter_->neededHeight();
        }
        boxes.push_back(std::move(box));
    }
    form::FitToText(boxes);

    // Back in the window's client area: each container's place added.
    std::map<std::string, PixelRect, std::less<>> fitted;
    std::map<std::string, const form::FitBox*, std::less<>> byName;
    for (const form::FitBox& box : boxes) byName[box.name] = &box;
    for (const form::FitBox& box : boxes) {
        if (box.name.find('/') != std::string::npos) continue;
        PixelRect at{box.x, box.y, box.width, box.height};
        if (box.parent.empty()) at.x = at.y = 0;
        for (std::string up = box.parent; !up.empty();) {
            const form::FitBox& container = *byName.at(up);
            if (container.parent.empty()) break;
            at.x += container.x;
            at.y += container.y;
            up = container.parent;
        }
        fitted[box.name] = at;
    }
    return fitted;
}

PixelRect Form1Window::placeOf(std::string_view name) const {
    const auto found = places_.find(name);
    return found == places_.end() ? PixelRect{} : found->second;
}

void Form1Window::BindControls(Form1Services services) {
    const auto at = [&](std::string_view name) -> const form::LayoutControl& { return form::LayoutOf(layout_, name); };
    const auto bind = [&](auto& adapter, auto made) -> auto& {
        adapter = std::move(made);
        natives_[adapter->window()] = adapter.get();
        return *adapter;
    };
    bind(PushButton1_, std::make_unique<ButtonAdapter>(control("PushButton1")));
    bind(cboDev_, std::make_unique<ListAdapter>(control("cboDev")));
    bind(cboRecLine_, std::make_unique<ListAdapter>(control("cboRecLine")));
    bind(sldVol_, std::make_unique<SliderAdapter>(control("sldVol"), at("sldVol"), *tips_, *annotations_));
    bind(lblVolPer_, std::make_unique<LabelAdapter>(control("lblVolPer"), *tips_));
    bind(Slider2_, std::make_unique<SliderAdapter>(control("Slider2"), at("Slider2"), *tips_, *annotations_));
    bind(lblThreshold_, std::make_unique<LabelAdapter>(control("lblThreshold"), *tips_));
    bind(spnPreRoll_, std::make_unique<NumberAdapter>(control("spnPreRoll"), control("spnPreRoll.arrows"),
                                                      at("spnPreRoll")));
    natives_[spnPreRoll_->arrows()] = spnPreRoll_.get();
    bind(Text1_, std::make_unique<TextAdapter>(control("Text1")));
    bind(PushButton9_, std::make_unique<ButtonAdapter>(control("PushButton9")));
    bind(cboFormat_, std::make_unique<ListAdapter>(control("cboFormat")));
    bind(Check3_, std::make_unique<CheckAdapter>(control("Check3")));
    bind(Check8_, std::make_unique<CheckAdapter>(control("Check8")));
    ProgressBar1_ = std::make_unique<LevelMeterAdapter>(*meter_);
    bind(lblStatus_, std::make_unique<StatusLineAdapter>(control("lblStatus"), *annotations_));
    bind(cmdOptions_, std::make_unique<ButtonAdapter>(control("cmdOptions")));
    bind(cmdNoise_, std::make_unique<ButtonAdapter>(control("cmdNoise")));
    form_ = std::make_unique<Form1>(
        std::move(services),
        Form1Controls{static_cast<form::WindowControl&>(*this), *PushButton1_, *cboDev_, *cboRecLine_, *sldVol_,
                      *lblVolPer_, *Slider2_, *lblThreshold_, *spnPreRoll_, *Text1_, *PushButton9_, *cboFormat_,
                      *Check3_, *Check8_, *ProgressBar1_, *lblStatus_, cmdOptions_.get(), cmdNoise_.get(),
                      [this] { return std::make_unique<OptionsDialog>(window_); }});
}

WindowHandle Form1Window::control(std::string_view name) const {
    const auto found = controls_.find(name);
    return found == controls_.end() ? nullptr : found->second;
}

bool Form1Window::PreTranslateMessage(tagMSG& message) {
    if (window_ == nullptr || message.hwnd == nullptr) return false;
    if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
    // Ctrl+Q: the orderly close, as the close box.
    if (accelerators_ != nullptr && TranslateAcceleratorW(window_, accelerators_, &message) != 0) return true;
    const HWND focus = GetFocus();
    // Enter presses the focused button (the dialog keyboard would send IDOK).
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && focus != nullptr && IsChild(window_, focus) &&
        (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
        SendMessageW(focus, BM_CLICK, 0, 0);
        return true;
    }
    // A frame's access key moves the focus to the control it names: the
    // dialog keyboard would take the control after the frame, which lies
    // under everything it holds.
    const bool alt = message.message == WM_SYSCHAR;
    const bool plain = message.message == WM_CHAR && focus != nullptr &&
                       (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) == 0;
    if (alt || plain) {
        for (const form::NamingCaption& naming : form::kNamingCaptions) {
            if (form::LayoutOf(layout_, naming.caption).className != "QGroupBox") continue;
            if (towupper(static_cast<wint_t>(message.wParam)) != static_cast<wint_t>(naming.key)) continue;
            SetFocus(control(naming.control));
            return true;
        }
    }
    return IsDialogMessageW(window_, &message) != 0;
}

// ---- The window as the form sees it ----

void Form1Window::SetCaption(const std::string& caption) { SetWindowTextW(window_, platform::win32::toWideForDisplay(caption).c_str()); }

void Form1Window::SetProgramIcon() {
    // The program's blue "T", drawn at the sizes the title bar and the task
    // list ask for at this density.
    for (const auto& [which, metric] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
        const int size = GetSystemMetricsForDpi(metric, static_cast<UINT>(dpi_));
        auto* icon = static_cast<HICON>(platform::win32::drawProgramIcon(platform::TrayIcon::Activity::Idle, size));
        if (icon == nullptr) continue;
        SendMessageW(window_, WM_SETICON, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(icon));
        HICON& kept = which == ICON_BIG ? bigIcon_ : smallIcon_;
        if (kept != nullptr) DestroyIcon(kept);
        kept = icon;
    }
}

bool Form1Window::IsVisible() const { return IsWindowVisible(window_) != 0; }

void Form1Window::Show() { ShowWindow(window_, minimized_ ? SW_SHOWMINNOACTIVE : SW_SHOW); }

void Form1Window::ShowMinimized() { ShowWindow(window_, SW_SHOWMINIMIZED); }

void Form1Window::Hide() { ShowWindow(window_, SW_HIDE); }

void Form1Window::BringToFront() {
    // The desktop's window may still be minimised from before it went to
    // the tray: it comes up normal too.
    ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
    minimized_ = false;
    SetForegroundWindow(window_);
    SetActiveWindow(window_);
}

void Form1Window::Close() { SendMessageW(window_, WM_CLOSE, 0, 0); }

platform::Hwnd Form1Window::Handle() const { return reinterpret_cast<platform::Hwnd>(window_); }

void Form1Window::ShowPointer(MousePointerShape shape) {
    pointerShape_ = shape;
    // Shown at once when the pointer is over the window; otherwise at its next move.
    POINT at{};
    if (GetCursorPos(&at) && WindowFromPoint(at) != nullptr &&
        (WindowFromPoint(at) == window_ || IsChild(window_, WindowFromPoint(at)))) {
        SendMessageW(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    }
}

void Form1Window::LoadPointerImage(const std::string& path) {
    const auto cursor = static_cast<HCURSOR>(
        LoadImageW(nullptr, platform::win32::toWideForDisplay(path).c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    // The error report's description, as the system gave it for a bad picture.
    if (cursor == nullptr) throw std::runtime_error("Invalid picture");
    if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
    if (customPointer_ != nullptr) DestroyCursor(customPointer_);
    customPointer_ = cursor;
}

// ---- The window's messages ----

NativeControl* Form1Window::ControlOf(WindowHandle window, unsigned id) const {
    if (window == nullptr) window = GetDlgItem(window_, static_cast<int>(id));
    const auto found = natives_.find(window);
    return found == natives_.end() ? nullptr : found->second;
}

std::string_view Form1Window::ControlAt(int x, int y) const {
    // The innermost control of the pointer table under the point; the
    // window's background otherwise.
    std::string_view over = "Form1";
    for (const form::LayoutControl& c : layout_) {
        if (c.parent.empty() || !PointerShapeOver(c.name)) continue;
        const PixelRect at = placeOf(c.name);
        if (x >= at.x && x < at.x + at.width && y >= at.y && y < at.y + at.height) over = c.name;
    }
    return over;
}

void Form1Window::SizeChanged(unsigned kind) {
    const bool minimized = kind == SIZE_MINIMIZED;
    if (kind != SIZE_MINIMIZED && kind != SIZE_RESTORED) return;
    if (minimized == minimized_) return;
    minimized_ = minimized;
    // As the form hears it from every face: the visibility first, then the state.
    if (VisibilityChanged) VisibilityChanged();
    if (StateChanged) StateChanged();
}

std::intptr_t Form1Window::Message(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                   std::intptr_t lParam) {
    // The window's first messages come before CreateWindowExW returns.
    if (window_ == nullptr) window_ = window;
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == 1 && LOWORD(wParam) == kQuitCommand) {
                Close();
                return 0;
            }
            if (NativeControl* c = ControlOf(reinterpret_cast<HWND>(lParam), LOWORD(wParam))) c->Command(HIWORD(wParam));
            return 0;
        case WM_HSCROLL:
            if (NativeControl* c = ControlOf(reinterpret_cast<HWND>(lParam), 0)) c->Scrolled();
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            std::intptr_t result = 0;
            if (NativeControl* c = ControlOf(header->hwndFrom, 0); c && c->Notify(header->code, header, result)) {
                return result;
            }
            break;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            // The form's background behind labels, frames, check boxes and sliders.
            const auto dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, colourOf(backgroundRgb_));
            NativeControl* c = ControlOf(reinterpret_cast<HWND>(lParam), 0);
            if (const auto colour = c != nullptr ? c->TextColour() : std::nullopt) SetTextColor(dc, colourOf(*colour));
            return reinterpret_cast<std::intptr_t>(background_);
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                HCURSOR cursor = LoadCursorW(nullptr, IDC_ARROW);
                if (pointerShape_ == MousePointerShape::Hourglass) cursor = LoadCursorW(nullptr, IDC_WAIT);
                if (pointerShape_ == MousePointerShape::Custom && customPointer_ != nullptr) cursor = customPointer_;
                SetCursor(cursor);
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE:
            if ((wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && MouseMove) {
                MouseMove(ControlAt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
            }
            return 0;
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            const LRESULT result = DefWindowProcW(window_, message, wParam, lParam);  // WM_SIZE
            if ((pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) != 0 && VisibilityChanged) VisibilityChanged();
            return result;
        }
        case WM_SIZE: SizeChanged(static_cast<unsigned>(wParam)); return 0;
        case WM_DPICHANGED: {
            LayOut(LOWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_NEXTDLGCTL: {
            // The dialog keyboard's focus moves (a label's access key: to the
            // label, then on to the next tab stop, its control); a dialog's
            // own procedure would do this.
            HWND to = nullptr;
            if (LOWORD(lParam) != 0) {
                to = reinterpret_cast<HWND>(wParam);
            } else {
                to = GetNextDlgTabItem(window_, GetFocus(), wParam != 0 ? TRUE : FALSE);
            }
            if (to != nullptr) SetFocus(to);
            return 0;
        }
        case WM_CLOSE:
            // The close box, a close from outside (taskkill), the program's
            // own Close(): the form's orderly close, then the window goes.
            if (Closing) Closing();
            ShowWindow(window_, SW_HIDE);
            return 0;
        case WM_QUERYENDSESSION: return TRUE;
        case WM_ENDSESSION:
            // The session ends: the same orderly close, before the process is
            // ended, so an open recording is completed.
            if (wParam != 0 && Closing) Closing();
            return 0;
        default: break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace sonivell::win32
