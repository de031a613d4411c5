/*
 * Builds each picture as an SVG document string and turns it into an Image through fromSvg, which
 * caches it by its exact text and the current screen scale. Colours are written into the text as
 * integer RGB, so each distinct colour makes and keeps its own image. Cached images stay for the
 * life of the program.
 */
#include "ui/SystemImages.h"

#include "ui/Screen.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace ui {

namespace {

std::string svgColor(const Color& c) {
    char buf[48];
    // Channels are taken as 0 to 1 and scaled to 0 to 255 with rounding, so 0.5 becomes 128; alpha
    // is not written.
    std::snprintf(buf, sizeof buf, "rgb(%d,%d,%d)", int(std::lround(c.r * 255)), int(std::lround(c.g * 255)),
                  int(std::lround(c.b * 255)));
    return buf;
}

// One image per outline and scale: the screen's scale can change between device profiles.
std::shared_ptr<Image> fromSvg(const std::string& svg) {
    // One map for the whole program, shared by every image function.
    static std::map<std::pair<std::string, double>, std::shared_ptr<Image>> cache;
    double scale = Screen::scale();
    // operator[] makes an empty slot on first use, which the next line fills; later calls find the
    // same image.
    auto& slot = cache[{svg, scale}];
    // The SVG text itself is the image data, rendered at the scale it is cached under.
    if (!slot) slot = Image::withData(std::vector<uint8_t>(svg.begin(), svg.end()), scale);
    return slot;
}

std::string svg(int w, int h, const std::string& body) {
    // Width, height and viewBox match, so one outline unit is one point of the image.
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" + std::to_string(h) +
           "' viewBox='0 0 " + std::to_string(w) + " " + std::to_string(h) + "'>" + body + "</svg>";
}

}  // namespace

std::shared_ptr<Image> SystemImages::disclosureIndicator() {
    return fromSvg(svg(8, 13,
                       "<path d='M1.5 1.5 L6.5 6.5 L1.5 11.5' fill='none' stroke='rgb(199,199,204)' "
                       "stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/>"));
}

std::shared_ptr<Image> SystemImages::checkmark(const Color& color) {
    return fromSvg(svg(14, 11,
                       "<path d='M1.5 5.5 L5.5 9.5 L12.5 1.5' fill='none' stroke='" + svgColor(color) +
                           "' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/>"));
}

std::shared_ptr<Image> SystemImages::selectionMark(bool selected, const Color& color) {
    // The empty ring ignores the colour, so all unselected marks share one image.
    if (!selected)
        return fromSvg(
            svg(22, 22, "<circle cx='11' cy='11' r='10' fill='none' stroke='rgb(199,199,204)' stroke-width='1'/>"));
    return fromSvg(svg(22, 22,
                       "<circle cx='11' cy='11' r='10.5' fill='" + svgColor(color) +
                           "'/><path d='M6 11.5 L9.5 15 L16 7.5' fill='none' stroke='white' stroke-width='1.8' "
                           "stroke-linecap='round' stroke-linejoin='round'/>"));
}

std::shared_ptr<Image> SystemImages::refreshArrow() {
    return fromSvg(svg(15, 40,
                       "<path d='M7.5 2 L7.5 36 M1.5 30 L7.5 37 L13.5 30' fill='none' stroke='rgb(150,150,150)' "
                       "stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/>"));
}

std::shared_ptr<Image> SystemImages::spinner() {
    return fromSvg(svg(20, 20,
                       "<path d='M10 2 A8 8 0 1 1 2.4 7.5' fill='none' stroke='rgb(150,150,150)' stroke-width='2' "
                       "stroke-linecap='round'/>"));
}

}  // namespace ui
