/*
 * Keeps an RGB32 image the size of the widget, paints it, and turns positions in user units into
 * pixels for the drawing and reading calls. Each writing call first fits the image to the widget's
 * current size (at least 1 × 1) and then writes straight into its scan lines before asking for a
 * repaint; reading calls read as fitting would leave the image, without changing it. Mouse
 * positions go the other way, from pixels back to units, and are sent as signals with summed
 * button and modifier values, while the click tracker decides whether a press and its release also
 * emit clicked.
 */
#include "ui/drawing_area.h"

#include "picture_io/picture_on_background.h"
#include "ui/colour_rgb.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int buttonValue(Qt::MouseButton button)
{
    // Any other button, a side button for instance, gives 0.
    switch (button) {
    case Qt::LeftButton:
        return DrawingArea::LeftButton;
    case Qt::RightButton:
        return DrawingArea::RightButton;
    case Qt::MiddleButton:
        return DrawingArea::MiddleButton;
    default:
        return 0;
    }
}

int buttonsValue(Qt::MouseButtons buttons)
{
    int value = 0;
    // Only the three known buttons count: left and middle held together give 1 + 4 = 5.
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        if (buttons & button)
            value += buttonValue(button);
    }
    return value;
}

int shiftValue(Qt::KeyboardModifiers modifiers)
{
    // Each modifier adds its own bit, so Shift with Ctrl gives 3.
    return (modifiers & Qt::ShiftModifier ? 1 : 0) + (modifiers & Qt::ControlModifier ? 2 : 0) +
           (modifiers & Qt::AltModifier ? 4 : 0);
}

// Pixel index of a coordinate already in pixels, kept inside int range so that
// positions far outside the area (or not numbers at all) cannot overflow.
int pixelIndex(double pixels)
{
    // A negated comparison, so that NaN, which fails every comparison, also ends here, outside the
    // area.
    if (!(pixels > -1e6))
        return -1000000;
    if (pixels > 1e6)
        return 1000000;
    // Floor rather than truncation, so that -0.5 becomes pixel -1 (outside) and not pixel 0.
    return static_cast<int>(std::floor(pixels));
}

// `image` at `size`: its pixels at the top left, the background beyond them.
QImage fitted(const QImage& image, QSize size, Colour background)
{
    // One QRgb per pixel, which the memcpy below and the scan-line casts in the methods rely on.
    QImage result(size, QImage::Format_RGB32);
    result.fill(rgbOf(background));
    // Only the overlap is copied: a 200 × 200 image fitted to 150 × 250 copies 150 pixels of each
    // of its 200 rows, and the last 50 rows keep the background. A null image (0 × 0) copies
    // nothing.
    const int width = std::min(image.width(), size.width());
    const int height = std::min(image.height(), size.height());
    for (int y = 0; y < height; ++y)
        std::memcpy(result.scanLine(y), image.constScanLine(y), std::size_t(width) * sizeof(QRgb));
    return result;
}

} // namespace

DrawingArea::DrawingArea(QWidget* parent) : QWidget(parent)
{
    // The paint event draws the whole image over the area, so nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The image starts null, so this makes the first one, filled with the background.
    fitImage();
}

QSize DrawingArea::imageSize() const
{
    // At least one pixel, so that the row loops, which step by the width, and the scale factors
    // never work with a zero size.
    return size().expandedTo(QSize(1, 1));
}

void DrawingArea::fitImage()
{
    // Rebuilt only when the size changed, since fitting allocates a new image and copies every
    // row.
    if (m_image.size() != imageSize())
        m_image = fitted(m_image, imageSize(), m_backColor);
}

void DrawingArea::resizeEvent(QResizeEvent*)
{
    fitImage();
}

void DrawingArea::setUserScale(double unitsWide, double unitsHigh)
{
    // Only later positions map differently; nothing drawn moves and nothing repaints.
    m_unitsWide = unitsWide;
    m_unitsHigh = unitsHigh;
}

void DrawingArea::setFramed(bool framed)
{
    m_framed = framed;
    update();
}

void DrawingArea::setBackColor(Colour colour)
{
    m_backColor = colour;
    // An area that only shows its background (a swatch) shows the new colour at once.
    clear();
}

void DrawingArea::clear()
{
    // Fitting first makes the fill cover the current size and not a stale one.
    fitImage();
    m_image.fill(rgbOf(m_backColor));
    update();
}

bool DrawingArea::pixelOf(QPointF point, int* x, int* y) const
{
    const QSize pixels = imageSize();
    // Pixels per unit, from the size the image will have once fitted, so that an unfitted hidden
    // area maps the same way; a scale of 0 or less means one pixel per unit.
    const double sx = m_unitsWide > 0 ? pixels.width() / m_unitsWide : 1.0;
    const double sy = m_unitsHigh > 0 ? pixels.height() / m_unitsHigh : 1.0;
    *x = pixelIndex(point.x() * sx);
    *y = pixelIndex(point.y() * sy);
    // The clamped indices are written even when the point is outside; fillRectangle relies on
    // them.
    return *x >= 0 && *y >= 0 && *x < pixels.width() && *y < pixels.height();
}

QPointF DrawingArea::unitsOf(QPointF pixelPosition) const
{
    // Units per pixel, the inverse of pixelOf: 80 units over 200 pixels turn pixel position 25
    // into unit 10.
    const double sx = m_unitsWide > 0 ? m_unitsWide / width() : 1.0;
    const double sy = m_unitsHigh > 0 ? m_unitsHigh / height() : 1.0;
    return {pixelPosition.x() * sx, pixelPosition.y() * sy};
}

Colour DrawingArea::pixelAt(int x, int y) const
{
    // A pixel inside the fitted size but beyond the held image, as in an area that grew while
    // hidden, reads as the background that fitting would put there.
    if (x < m_image.width() && y < m_image.height())
        return colourOf(reinterpret_cast<const QRgb*>(m_image.constScanLine(y))[x]);
    return m_backColor;
}

void DrawingArea::fillRectangle(QPointF corner1, QPointF corner2, Colour colour)
{
    fitImage();
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The results are ignored on purpose: a corner off the area keeps its clamped index, so
    // corners at pixels -5 and 10 fill columns 0 to 10.
    pixelOf(corner1, &x1, &y1);
    pixelOf(corner2, &x2, &y2);
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, m_image.width() - 1);
    y2 = std::min(y2, m_image.height() - 1);
    // Both corners beyond the same edge leave an empty range, and nothing is drawn.
    if (x1 > x2 || y1 > y2)
        return;
    const QRgb rgb = rgbOf(colour);
    for (int y = y1; y <= y2; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        // The + 1 includes the far corner's column.
        std::fill(line + x1, line + x2 + 1, rgb);
    }
    update();
}

Colour DrawingArea::readPoint(QPointF point) const
{
    int x = 0, y = 0;
    if (!pixelOf(point, &x, &y))
        return colours::none;
    return pixelAt(x, y);
}

void DrawingArea::setPoint(QPointF point, Colour colour)
{
    fitImage();
    int x = 0, y = 0;
    if (!pixelOf(point, &x, &y))
        return;
    // The image was fitted just above and pixelOf checked the point against that same size, so x
    // and y index inside it.
    reinterpret_cast<QRgb*>(m_image.scanLine(y))[x] = rgbOf(colour);
    update();
}

void DrawingArea::showPicture(const PictureCorner& picture)
{
    fitImage();
    // The colours come laid out at the image's width, the row length that showColours expects.
    showColours(pictureOnBackground(picture, m_image.width(), m_image.height(), m_backColor));
}

void DrawingArea::showColours(std::span<const Colour> colours)
{
    fitImage();
    const std::size_t width = std::size_t(m_image.width());
    // Colours past the last pixel are ignored; fewer colours leave the rest of the image as it
    // was.
    const std::size_t count = std::min(colours.size(), width * std::size_t(m_image.height()));
    for (std::size_t start = 0; start < count; start += width) {
        // start is always a multiple of the width, so start / width is the row.
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(int(start / width)));
        // The last row may be only partly given.
        const std::size_t end = std::min(start + width, count);
        std::transform(colours.begin() + start, colours.begin() + end, line, rgbOf);
    }
    update();
}

void DrawingArea::readColours(std::span<Colour> colours) const
{
    const QSize pixels = imageSize();
    const std::size_t width = std::size_t(pixels.width());
    const std::size_t inside = std::min(colours.size(), width * std::size_t(pixels.height()));
    // The fast path copies whole rows when the image is already fitted; otherwise each pixel goes
    // through pixelAt, which leaves this const object unchanged.
    if (m_image.size() == pixels) {
        for (std::size_t start = 0; start < inside; start += width) {
            const auto* line =
                reinterpret_cast<const QRgb*>(m_image.constScanLine(int(start / width)));
            const std::size_t count = std::min(width, inside - start);
            std::transform(line, line + count, colours.begin() + start, colourOf);
        }
    } else {
        for (std::size_t i = 0; i < inside; ++i)
            colours[i] = pixelAt(int(i % width), int(i / width));
    }
    // Cells beyond width × height of the area.
    std::fill(colours.begin() + inside, colours.end(), colours::none);
}

QImage DrawingArea::takeImage() const
{
    // QImage is implicitly shared, so no pixels are copied until one side writes.
    if (m_image.size() == imageSize())
        return m_image;
    return fitted(m_image, imageSize(), m_backColor);
}

void DrawingArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Drawn at its own size, which until a resize event fits it may differ from the area's.
    painter.drawImage(0, 0, m_image);
    if (m_framed)
        qDrawShadePanel(&painter, rect(), palette(), true, 1);
}

void DrawingArea::mousePressEvent(QMouseEvent* event)
{
    // The tracker records the press before the signal is sent.
    m_click.press(event);
    const QPointF at = unitsOf(event->position());
    emit mouseDown(buttonValue(event->button()), shiftValue(event->modifiers()),
                   static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void DrawingArea::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = unitsOf(event->position());
    emit mouseMove(buttonsValue(event->buttons()), shiftValue(event->modifiers()),
                   static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void DrawingArea::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = unitsOf(event->position());
    emit mouseUp(buttonValue(event->button()), shiftValue(event->modifiers()),
                 static_cast<float>(at.x()), static_cast<float>(at.y()));
    // clicked follows mouseUp, and only when the tracker accepts this release as completing its
    // press.
    if (m_click.release(event, this))
        emit clicked();
}
