// Writes review pictures of the program's artwork as the windows load it:
//
//   screenshots-artwork <output folder> <scale>
//
// icons.png: the notification icons (and the program's icon) at 16, 22 and 32 pixels on a light and
// on a dark panel, as they would sit in a desktop's notification area; artwork.png: every bitmap
// with its number and size; artwork-layout.png: the pieces put together where the windows place
// them. At scale 2 the files end in @2x.png and show the doubled renderings.
#include "skin/artwork.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One row of the icon sheet: the number passed to skin::icon and the label printed beside it.
struct IconRow {
    int number;
    const char* meaning;
};
constexpr IconRow kIconRows[] = {{150, "drive, public zone"},
                                 {143, "logged in"},
                                 {161, "logged in, write-protected"},
                                 {159, "write-protected"},
                                 {235, "no drive"},
                                 {436, "operation running"},
                                 {128, "the program (window, desktop entry)"}};
// Each icon is drawn at these three sizes, side by side in every row.
constexpr int kIconSizes[] = {16, 22, 32};

// If the named family is not installed, Qt substitutes another font, so the labels still render.
QFont labelFont(int pixelSize, bool bold = false) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// size is in logical pixels; the buffer gets size times scale pixels and a device pixel ratio of
// scale, so painters keep drawing in logical coordinates. At scale 2 a 660 by 358 canvas holds
// 1320 by 716 pixels.
QImage canvas(QSize size, int scale, QColor fill) {
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(fill);
    return image;
}

bool save(const QImage& image, const QString& folder, const QString& stem, int scale) {
    const QString name =
        scale == 1 ? stem + QStringLiteral(".png") : stem + QStringLiteral("@%1x.png").arg(scale);
    return image.save(QDir(folder).filePath(name), "PNG");
}

bool writeIcons(const QString& folder, int scale) {
    const int rowHeight = 44;
    const int panelWidth = 330;
    // Two panels side by side; with seven rows the height is 40 + 44 × 7 + 10 = 358 pixels.
    const QSize size(panelWidth * 2, 40 + rowHeight * int(std::size(kIconRows)) + 10);
    QImage image = canvas(size, scale, QColor(0xf5, 0xf7, 0xfa));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor panels[] = {QColor(0xf3, 0xf4, 0xf6), QColor(0x1f, 0x24, 0x30)};
    const QColor inks[] = {QColor(0x1e, 0x27, 0x33), QColor(0xe6, 0xea, 0xf0)};
    for (int p = 0; p < 2; ++p) {
        const int left = p * panelWidth;
        painter.fillRect(QRect(left, 0, panelWidth, size.height()), panels[p]);
        painter.setPen(inks[p]);
        painter.setFont(labelFont(12, true));
        painter.drawText(QPointF(left + 14, 24), p == 0
                                                     ? QStringLiteral("Light panel: 16, 22, 32 px")
                                                     : QStringLiteral("Dark panel: 16, 22, 32 px"));
        for (int i = 0; i < int(std::size(kIconRows)); ++i) {
            const int number = kIconRows[i].number;
            const QIcon icon = skin::icon(number);
            const int top = 40 + i * rowHeight;
            int x = left + 14;
            for (int px : kIconSizes) {
                const QPixmap pixmap = icon.pixmap(QSize(px, px), scale);
                // Smaller icons are centred in a 32-pixel slot: the 16-pixel icon starts 8 pixels
                // down, the 22-pixel one 5.
                painter.drawPixmap(QRect(x, top + (32 - px) / 2, px, px), pixmap);
                // After the three icons x is left + 126, so the number and meaning start at left +
                // 130.
                x += px + 14;
            }
            painter.setFont(labelFont(12, true));
            painter.drawText(QPointF(x + 4, top + 14), QString::number(number));
            painter.setFont(labelFont(11));
            painter.drawText(QPointF(x + 4, top + 29), QString::fromLatin1(kIconRows[i].meaning));
        }
    }
    painter.end();
    return save(image, folder, QStringLiteral("icons"), scale);
}

// Every bitmap number the resources hold, in order.
std::vector<int> bitmapNumbers() {
    std::vector<int> numbers;
    // Only names made of digits followed by ".png" count; other files in the art folder are
    // skipped.
    static const QRegularExpression plain(QStringLiteral("^(\\d+)\\.png$"));
    for (const QString& name : QDir(QStringLiteral(":/art")).entryList()) {
        const QRegularExpressionMatch match = plain.match(name);
        if (match.hasMatch()) {
            numbers.push_back(match.captured(1).toInt());
        }
    }
    // entryList orders by name, putting "100.png" before "99.png"; sorting the parsed numbers
    // gives 99 before 100.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

bool writeSheet(const QString& folder, int scale) {
    const std::vector<int> numbers = bitmapNumbers();
    const int width = 1100;
    const int gap = 14;
    const int labelHeight = 26;
    // Lay the cells out in rows first, so the picture's height is known.
    struct Cell {
        int number;
        QRect box;
    };
    std::vector<Cell> cells;
    int x = gap;
    int y = gap;
    int rowHeight = 0;
    for (int number : numbers) {
        // Cells are measured from the scale 1 bitmaps, so the layout and the canvas height are the
        // same at both scales.
        const QSize size = skin::bitmap(number, 1.0).size();
        // Cells are at least 76 pixels wide so the number and size labels fit; a 300 by 20 bitmap
        // gives a cell of 312 by 58.
        const int cellWidth = std::max(size.width(), 64) + 12;
        const int cellHeight = size.height() + 12 + labelHeight;
        // A cell that would pass the right margin at 1086 starts a new row below the tallest cell
        // of the current one.
        if (x + cellWidth > width - gap) {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        cells.push_back({number, QRect(x, y, cellWidth, cellHeight)});
        x += cellWidth + gap;
        rowHeight = std::max(rowHeight, cellHeight);
    }
    // The height is only known after the last row, whose height rowHeight still holds.
    QImage image = canvas(QSize(width, y + rowHeight + gap), scale, QColor(0xe4, 0xe8, 0xee));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Cell& cell : cells) {
        const QPixmap pixmap = skin::bitmap(cell.number, scale);
        // deviceIndependentSize gives the picture's size in logical pixels, which the checker area
        // and the size label use.
        const QSize size = pixmap.deviceIndependentSize().toSize();
        painter.fillRect(cell.box, QColor(0xff, 0xff, 0xff));
        // A fine checker under the picture shows which parts are transparent.
        const QRect area(cell.box.left() + 6, cell.box.top() + 6, size.width(), size.height());
        for (int cy = 0; cy < area.height(); cy += 4) {
            for (int cx = 0; cx < area.width(); cx += 4) {
                // Squares alternate in 4-pixel steps: the square at (4, 0) is dark and the one at
                // (4, 4) light again.
                const bool dark = ((cx + cy) / 4) % 2 != 0;
                // The min calls clip the last square in each row and column to the picture's edge.
                painter.fillRect(QRect(area.left() + cx, area.top() + cy,
                                       std::min(4, area.width() - cx),
                                       std::min(4, area.height() - cy)),
                                 dark ? QColor(0xd8, 0xdc, 0xe3) : QColor(0xf1, 0xf3, 0xf6));
            }
        }
        painter.drawPixmap(area.topLeft(), pixmap);
        painter.setPen(QColor(0x1e, 0x27, 0x33));
        painter.setFont(labelFont(11, true));
        // QRect::bottom is the last row inside the area, so the label baseline sits 16 pixels
        // below the picture.
        const int textTop = area.bottom() + 16;
        painter.drawText(QPointF(cell.box.left() + 6, textTop), QString::number(cell.number));
        painter.setFont(labelFont(10));
        painter.setPen(QColor(0x5a, 0x66, 0x77));
        painter.drawText(QPointF(cell.box.left() + 32, textTop),
                         QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
    }
    painter.end();
    return save(image, folder, QStringLiteral("artwork"), scale);
}

struct Placed {
    int number;
    int x;
    int y;
};

void placeAll(QPainter& painter, QPoint origin, std::initializer_list<Placed> items, int scale) {
    for (const Placed& item : items) {
        // Items are drawn in list order, so later pieces paint over earlier ones where they
        // overlap.
        painter.drawPixmap(origin + QPoint(item.x, item.y), skin::bitmap(item.number, scale));
    }
}

void sampleText(QPainter& painter, QPoint at, const QString& text, bool bold = false) {
    painter.setPen(QColor(0x1e, 0x27, 0x33));
    painter.setFont(labelFont(11, bold));
    painter.drawText(at, text);
}

// The bitmaps put together where the windows place them: the main window with a category
// chosen and a hovered action, a message, the login form and the notice, so that the pieces
// can be judged as one design. The texts stand in for the windows' own labels.
bool writeLayout(const QString& folder, int scale) {
    // All offsets below are logical pixels, so the layout keeps its positions at scale 2.
    QImage image = canvas(QSize(1040, 420), scale, QColor(0xe4, 0xe8, 0xee));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Four groups sit at their own origins: the main window at (20, 20), the message and the
    // notice stacked at x 400, and the login form at x 700.
    const QPoint main(20, 20);
    placeAll(painter, main,
             {{290, 0, 0},
              {300, 300, 10},
              {291, 12, 100},
              {295, 12, 125},
              {297, 12, 150},
              {322, 110, 110},
              {318, 110, 126},
              {449, 110, 142},
              {416, 273, 69},
              {305, 15, 190},
              {303, 80, 190},
              {307, 205, 190},
              {337, 10, 250},
              {341, 40, 250},
              {339, 60, 250},
              {409, 252, 247}},
             scale);
    // Text is placed relative to the group origin, like the bitmaps, so a group moves as a whole.
    sampleText(painter, main + QPoint(16, 60), QStringLiteral("DRIVE:  E:\\"), true);
    sampleText(painter, main + QPoint(16, 80), QStringLiteral("  1 234 MB USED"));
    sampleText(painter, main + QPoint(130, 80), QStringLiteral("  27 914 MB FREE"));

    const QPoint message(400, 20);
    placeAll(painter, message,
             {{360, 0, 0}, {440, 30, 15}, {441, 50, 70}, {363, 40, 150}, {365, 150, 150}}, scale);
    sampleText(painter, message + QPoint(90, 72), QStringLiteral("Format will erase all"), true);
    sampleText(painter, message + QPoint(90, 86), QStringLiteral("your data !"), true);

    const QPoint notice(400, 225);
    placeAll(painter, notice, {{360, 0, 0}, {393, 30, 15}, {441, 30, 70}}, scale);
    sampleText(painter, notice + QPoint(100, 72), QStringLiteral("The Corvane Velmo Drive"), true);
    sampleText(painter, notice + QPoint(100, 86), QStringLiteral("can now be safely removed"),
               true);

    const QPoint login(700, 20);
    placeAll(painter, login,
             {{361, 0, 0},
              {375, 30, 15},
              {374, 30, 50},
              {373, 135, 50},
              {376, 165, 47},
              {362, 50, 150},
              {366, 130, 150},
              {343, 30, 200},
              {357, 30, 240},
              {358, 30, 240},
              {371, 140, 235},
              {368, 135, 265}},
             scale);
    // Thin outlines mark two rectangles inside the login group, placed relative to its origin like
    // the bitmaps.
    painter.setPen(QColor(0xc6, 0xd0, 0xdd));
    painter.drawRect(QRect(login + QPoint(30, 65), QSize(90, 25)));
    painter.drawRect(QRect(login + QPoint(135, 65), QSize(120, 70)));
    painter.end();
    return save(image, folder, QStringLiteral("artwork-layout"), scale);
}

} // namespace

int main(int argc, char** argv) {
    // The application object is made before any check, since QPixmap and fonts need it.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: screenshots-artwork <output folder> <scale>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Scales outside 1 to 2 are clamped: "3" gives 2, and text that is not a number reads as 0 and
    // so gives 1.
    const int scale = std::clamp(QString::fromLocal8Bit(argv[2]).toInt(), 1, 2);
    QDir().mkpath(folder);
    // An empty art folder fails at once; the writes run in order and the first failure skips the
    // rest.
    if (bitmapNumbers().empty() || !writeIcons(folder, scale) || !writeSheet(folder, scale) ||
        !writeLayout(folder, scale)) {
        std::fprintf(stderr, "screenshots-artwork: cannot write the pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
