/*
 * Draws the icon pixel by pixel into a 32-bit top-down DIB section, then pairs it with an all-zero
 * monochrome mask in an HICON. Each pixel comes from pixel(), which takes 16 samples of a design
 * on a 64-unit square scaled to the requested size. A sample belongs to the activity's dot first,
 * then to the blue T, then to the T's white outline.
 */
#include "platform/win32/TrayPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <windows.h>

namespace sonivell::platform::win32 {

namespace {

// Colours as 0xRRGGBB.
constexpr std::uint32_t kBlue = 0x1e5fd0;
constexpr std::uint32_t kWhite = 0xffffff;
constexpr std::uint32_t kGreen = 0x2f9e44;
constexpr std::uint32_t kRed = 0xe03131;

// The "T" on a 64-unit square, as the program's own picture draws it.
bool inT(double x, double y, double grow) {
    // The bar spans x 6..58 and y 5..23; the stem spans x 23..41 and y 23..60. grow widens every
    // side, so a grow of 1.25 makes the bar span x 4.75..59.25.
    const bool bar = x >= 6 - grow && x <= 58 + grow && y >= 5 - grow && y <= 23 + grow;
    const bool stem = x >= 23 - grow && x <= 41 + grow && y >= 23 - grow && y <= 60 + grow;
    return bar || stem;
}

// One premultiplied BGRA pixel, coverage-weighted over 4x4 samples.
std::uint32_t pixel(TrayIcon::Activity activity, int px, int py, int size) {
    double r = 0, g = 0, b = 0, a = 0;
    // Design units per pixel: a size of 16 gives 4, so the samples of pixel 0 lie at 0.5, 1.5, 2.5
    // and 3.5 units.
    const double scale = 64.0 / size;
    // The dot: half the size, in the lower right corner.
    const double d = 32.0;
    // The centre is at 46.7 on both axes, with a radius of 16.
    const double cx = 64 - d / 2 - 1.3, cy = 64 - d / 2 - 1.3;
    // At size 16 the edge is 4 units (one pixel); at size 32 it is 2.5 units.
    const double edge = std::max(2.5, scale);  // at least one pixel of white edge
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
            const double x = (px + (sx + 0.5) / 4) * scale, y = (py + (sy + 0.5) / 4) * scale;
            std::uint32_t colour = 0;
            bool covered = false;
            const double fromCentre = std::hypot(x - cx, y - cy);
            // The dot is tested before the T, so it covers the T. Recording fills the inside red.
            // Any other non-idle activity gets a green band, max(5, 1.5 × scale) units wide,
            // inside the white ring, with white within it.
            if (activity != TrayIcon::Activity::Idle && fromCentre <= d / 2 + edge / 2) {
                covered = true;
                if (fromCentre > d / 2 - edge / 2) colour = kWhite;
                else if (activity == TrayIcon::Activity::Recording) colour = kRed;
                else colour = fromCentre > d / 2 - edge / 2 - std::max(5.0, 1.5 * scale) ? kGreen : kWhite;
            } else if (inT(x, y, 0)) {
                covered = true;
                colour = kBlue;
            } else if (inT(x, y, edge / 2)) {
                covered = true;
                colour = kWhite;
            }
            // Uncovered samples add nothing to colour or alpha, so the sums are already
            // premultiplied.
            if (!covered) continue;
            r += (colour >> 16) & 0xff;
            g += (colour >> 8) & 0xff;
            b += colour & 0xff;
            a += 255;
        }
    }
    // The sums are divided by 16 samples. For example, 8 covered white samples give 127.5, which
    // rounds to 128 in alpha and in each colour.
    const auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(v / 16)); };
    return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

}  // namespace

void* drawProgramIcon(TrayIcon::Activity activity, int size) {
    // Sizes from 1 to 256 only.
    if (size <= 0 || size > 256) return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = size;
    header.bV5Height = -size;  // top-down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00ff0000;
    header.bV5GreenMask = 0x0000ff00;
    header.bV5BlueMask = 0x000000ff;
    header.bV5AlphaMask = 0xff000000;
    void* bits = nullptr;
    // The screen's DC is needed only to create the section and is released at once.
    const HDC screen = GetDC(nullptr);
    const HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                            nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (colour == nullptr) return nullptr;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) pixels[y * size + x] = pixel(activity, x, y, size);
    // With an alpha channel the mask is not used, but it must exist.
    std::vector<std::uint8_t> maskBits(static_cast<std::size_t>((size + 15) / 16 * 2 * size), 0);
    // Each mask row is padded to 16 bits, so size 16 needs 2 bytes per row (32 in all) and size 20
    // needs 4.
    const HBITMAP mask = CreateBitmap(size, size, 1, 1, maskBits.data());
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it
    // succeeded.
    const HICON icon = mask != nullptr ? CreateIconIndirect(&info) : nullptr;
    DeleteObject(colour);
    if (mask != nullptr) DeleteObject(mask);
    return icon;
}

}  // namespace sonivell::platform::win32
