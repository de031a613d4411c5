/*
 * Builds Pango layouts from a TextStyle and uses them to measure text, place the caret and map a
 * tap to a character. createTextLayout is the single place where a style's font, alignment,
 * wrapping, ellipsizing, spacing and ranges become layout settings. caretRect, indexAtPoint and
 * measureText each build a fresh layout on a per-thread measuring context and release it before
 * returning. Ranges in a style count code points and are converted to UTF-8 byte offsets, while
 * caret and tap positions are byte offsets throughout.
 */
#include "ui/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

// The context keeps its own copy of the font options, so they are destroyed right away.
// pango_context_changed makes layouts pick up the new resolution and options.
void configurePangoContext(PangoContext* context) {
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_changed(context);
}

// Steps through lead bytes (1 to 4 bytes by the lead byte's range), counting code points, and
// records byte offsets when the count reaches location and then location + length. For example,
// text "aéb" with location 1 and length 1 gives start 1 and end 3.
std::pair<size_t, size_t> utf8ByteRange(const std::string& text, size_t location, size_t length) {
    size_t index = 0, codePoint = 0, start = text.size(), end = text.size();
    while (index <= text.size()) {
        if (codePoint == location) start = index;
        if (codePoint == location + length) {
            end = index;
            break;
        }
        if (index == text.size()) break;
        unsigned char c = static_cast<unsigned char>(text[index]);
        index += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // A truncated sequence at the end stops at the text size instead of running past it.
        if (index > text.size()) index = text.size();
        ++codePoint;
    }
    // A range beyond the end collapses to an empty range at the text end, which callers skip.
    if (start > end) start = end;
    return {start, end};
}

PangoLayout* createTextLayout(PangoContext* context, const std::string& text, const TextStyle& style, double width) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, text.c_str(), int(text.size()));

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, style.font.family.c_str());
    // Absolute size in Pango units; with the 72 dpi context, pointSize maps directly to layout
    // points.
    pango_font_description_set_absolute_size(desc, style.font.pointSize * PANGO_SCALE);
    pango_font_description_set_weight(desc, style.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    pango_layout_set_alignment(layout, style.alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                                       : style.alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                                 : PANGO_ALIGN_LEFT);
    // numberOfLines 1 is the only non-wrapping case; 0 and larger counts wrap.
    bool wraps = style.numberOfLines != 1;
    // Without a positive width the layout stays unbounded, with no wrapping or ellipsizing.
    if (width > 0) {
        pango_layout_set_width(layout, int(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, style.lineBreakMode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR
                                                                                      : PANGO_WRAP_WORD_CHAR);
        PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
        switch (style.lineBreakMode) {
        case LineBreakMode::TruncateHead: ellipsize = PANGO_ELLIPSIZE_START; break;
        case LineBreakMode::TruncateMiddle: ellipsize = PANGO_ELLIPSIZE_MIDDLE; break;
        case LineBreakMode::TruncateTail: ellipsize = PANGO_ELLIPSIZE_END; break;
        default: break;
        }
        if (!wraps && ellipsize == PANGO_ELLIPSIZE_NONE) {
            // One line that clips: no wrapping width, the drawing is clipped to the label.
            pango_layout_set_width(layout, -1);
        } else {
            pango_layout_set_ellipsize(layout, ellipsize);
            // A negative height limits Pango to that many lines; 0 lines maps to a very large
            // count so ellipsizing still applies.
            if (ellipsize != PANGO_ELLIPSIZE_NONE)
                pango_layout_set_height(layout, style.numberOfLines > 0 ? -style.numberOfLines : -1000000);
        }
        // A single ellipsized line gets height −1, meaning one line, which replaces any limit set
        // above.
        if (!wraps && ellipsize != PANGO_ELLIPSIZE_NONE) pango_layout_set_height(layout, -1);
    }

    if (style.lineSpacing > 0) pango_layout_set_spacing(layout, int(style.lineSpacing * PANGO_SCALE));
    // An attribute list is built only when some attribute is needed.
    if (!style.coloredRanges.empty() || style.kerning != 0 || !style.underlinedRanges.empty()) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (style.kerning != 0) pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(int(style.kerning * PANGO_SCALE)));
        for (const auto& range : style.underlinedRanges) {
            auto [start, end] = utf8ByteRange(text, range.location, range.length);
            if (start >= end) continue;
            PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            // Pango attributes take byte indices, hence the conversion from code points.
            underline->start_index = guint(start);
            underline->end_index = guint(end);
            pango_attr_list_insert(attrs, underline);
        }
        for (const auto& range : style.coloredRanges) {
            auto [start, end] = utf8ByteRange(text, range.location, range.length);
            if (start >= end) continue;
            // Clamps each channel to 0..1 and scales it to 16 bits; for example, 0.5 becomes
            // 32768.
            auto c16 = [](double v) { return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); };
            PangoAttribute* fg = pango_attr_foreground_new(c16(range.color.r), c16(range.color.g), c16(range.color.b));
            fg->start_index = guint(start);
            fg->end_index = guint(end);
            pango_attr_list_insert(attrs, fg);
            PangoAttribute* alpha = pango_attr_foreground_alpha_new(c16(range.color.a));
            alpha->start_index = guint(start);
            alpha->end_index = guint(end);
            pango_attr_list_insert(attrs, alpha);
        }
        pango_layout_set_attributes(layout, attrs);
        // The layout holds its own reference to the list, so this one is released.
        pango_attr_list_unref(attrs);
    }
    return layout;
}

namespace {

PangoContext* measuringContext() {
    // One per thread: Pango contexts are not thread-safe, and measuring happens on the main thread.
    thread_local PangoContext* context = [] {
        PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
        configurePangoContext(c);
        return c;
    }();
    return context;
}

}  // namespace

Rect caretRect(const std::string& text, const TextStyle& style, double width, size_t index) {
    PangoLayout* layout = createTextLayout(measuringContext(), text, style, width);
    PangoRectangle strong;
    // Uses the strong cursor and clamps the index to the text length; the returned rect has zero
    // width.
    pango_layout_get_cursor_pos(layout, int(std::min(index, text.size())), &strong, nullptr);
    g_object_unref(layout);
    return {strong.x / double(PANGO_SCALE), strong.y / double(PANGO_SCALE), 0, strong.height / double(PANGO_SCALE)};
}

size_t indexAtPoint(const std::string& text, const TextStyle& style, double width, Point point) {
    // Empty text returns 0 without building a layout.
    if (text.empty()) return 0;
    PangoLayout* layout = createTextLayout(measuringContext(), text, style, width);
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout, int(point.x * PANGO_SCALE), int(point.y * PANGO_SCALE), &index, &trailing);
    // Past the middle of a character the caret goes after it.
    const char* start = text.c_str() + index;
    for (; trailing > 0 && *start; --trailing) start = g_utf8_next_char(start);
    g_object_unref(layout);
    // Clamped so the result never exceeds the text's byte length.
    return std::min(text.size(), size_t(start - text.c_str()));
}

Size measureText(const std::string& text, const TextStyle& style, Size constraint) {
    if (text.empty()) return {0, 0};
    // A constraint width of 0 or less becomes −1, meaning no wrapping width.
    double width = constraint.width > 0 ? constraint.width : -1;
    TextStyle measured = style;
    // A single line is measured at its natural width; only the width limit truncates it.
    PangoLayout* layout = createTextLayout(measuringContext(), text, measured, style.numberOfLines == 1 ? -1 : width);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double w = logical.width / double(PANGO_SCALE);
    double h = logical.height / double(PANGO_SCALE);
    int lines = pango_layout_get_line_count(layout);
    // When the text exceeds its line limit, the height becomes the bottom of the last allowed
    // line. For example, a limit of 2 on 4 lines advances the iterator once and takes the second
    // line's bottom.
    if (style.numberOfLines > 0 && lines > style.numberOfLines) {
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        for (int i = 0; i < style.numberOfLines - 1; ++i) pango_layout_iter_next_line(iter);
        int y0, y1;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        h = y1 / double(PANGO_SCALE);
        pango_layout_iter_free(iter);
    }
    g_object_unref(layout);
    // Clamped to the constraint, then rounded up; for example, 16.2 becomes 17.
    if (constraint.width > 0) w = std::min(w, constraint.width);
    if (constraint.height > 0) h = std::min(h, constraint.height);
    return {std::ceil(w), std::ceil(h)};
}

double Font::lineHeight() const {
    TextStyle style;
    style.font = *this;
    style.lineBreakMode = LineBreakMode::Clip;
    // Measures a short sample string in this font on one clipped line; empty text would measure as
    // 0.
    return measureText("Ag", style, {}).height;
}

}  // namespace ui
