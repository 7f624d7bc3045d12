// Renders the program's bitmaps and icons from their sources into PNG files and a Qt resource
// list, at build time:
//
//   renderartwork <source folder> <font folder> <output folder>
//
// The source folder holds artwork.json (palette, styles and the table of every picture) and the
// SVG files it names. Every bitmap is written at scale 1 and 2 (<n>.png, <n>@2x.png), every icon
// at its sizes (icon-<n>-<size>.png); artwork.qrc lists them under the prefix /art. Text is drawn
// with the font files of the font folder, never with whatever the build machine has installed,
// so two builds give the same pictures.
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

// Every icon is drawn once at each of these pixel sizes. Sizes 16 and 22 take the icon's small
// SVG, because renderIcon switches at size <= 22.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The only exception main catches. Any Failure stops the whole run, prints its message and exits
// with code 1, so the output folder may be left with only some of the pictures written.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Built from the three folders, then run() once. The constructor loads the table, palette, styles
// and fonts. run() draws and saves each picture, recording every file name in files_ so the
// resource list can be written last.
class Renderer {
public:
    // Each font file is registered with the application's font database only. family_ is
    // overwritten by each one loaded, so all text uses the family of the last font loaded; files
    // of one family, such as regular and bold, share that name.
    Renderer(const QString& sourceDir, const QString& fontDir, const QString& outputDir)
        : source_(sourceDir), output_(outputDir) {
        QFile file(source_.filePath(QStringLiteral("artwork.json")));
        if (!file.open(QIODevice::ReadOnly)) {
            throw Failure("cannot read artwork.json");
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        // fromJson returns a null document only when parsing fails, and error then tells where.
        if (doc.isNull()) {
            throw Failure("artwork.json: " + error.errorString().toStdString());
        }
        table_ = doc.object();
        const QJsonObject palette = table_.value(QStringLiteral("palette")).toObject();
        // Palette values are kept as strings and turned into colours only when used, by colour()
        // and svgSource().
        for (auto it = palette.begin(); it != palette.end(); ++it) {
            palette_[it.key()] = it.value().toString();
        }
        styles_ = table_.value(QStringLiteral("styles")).toObject();
        const QJsonObject fonts = table_.value(QStringLiteral("fonts")).toObject();
        for (const QString& key : fonts.keys()) {
            const QString path = QDir(fontDir).filePath(fonts.value(key).toString());
            const int id = QFontDatabase::addApplicationFont(path);
            // addApplicationFont returns -1 when the file cannot be read or is not a font.
            if (id < 0) {
                throw Failure("cannot load font " + path.toStdString());
            }
            family_ = QFontDatabase::applicationFontFamilies(id).value(0);
        }
    }

    void run() {
        // Creates the output folder and any missing parents. A folder that still cannot be written
        // shows up as a Failure in save().
        QDir().mkpath(output_.path());
        // Bitmaps first, then icons. The resource list must come last, since it lists only the
        // files that save() has already recorded.
        for (const QJsonValue& value : table_.value(QStringLiteral("bitmaps")).toArray()) {
            renderEntry(value.toObject());
        }
        for (const QJsonValue& value : table_.value(QStringLiteral("icons")).toArray()) {
            renderIcon(value.toObject());
        }
        writeResourceList();
    }

private:
    // A palette name or a literal colour ("#rrggbb", "#aarrggbb", "none").
    QColor colour(const QString& name) const {
        // A missing key reads as an empty string, so an entry with no colour draws in transparent,
        // that is, invisibly.
        if (name.isEmpty() || name == QLatin1String("none")) {
            return Qt::transparent;
        }
        const auto it = palette_.find(name);
        // A palette name wins over a literal. A string that is neither gives an invalid QColor.
        return QColor(it == palette_.end() ? name : it->second);
    }

    // The SVG source with its palette names ({brand}, {ink}, ...) and the glyph colour {c}
    // put in.
    QByteArray svgSource(const QString& name, const QColor& glyphColour = Qt::black) const {
        // SVG files live in the svg subfolder of the source folder.
        QFile file(source_.filePath(QStringLiteral("svg/") + name));
        if (!file.open(QIODevice::ReadOnly)) {
            throw Failure("cannot read svg/" + name.toStdString());
        }
        QString text = QString::fromUtf8(file.readAll());
        for (const auto& [key, value] : palette_) {
            // QColor::name() gives #rrggbb and drops alpha. A palette entry "#80ff0000" therefore
            // puts "#ff0000" into the SVG at full opacity.
            text.replace(QLatin1Char('{') + key + QLatin1Char('}'), QColor(value).name());
        }
        // For the same reason a transparent glyph colour, such as "none", becomes "#000000" here.
        text.replace(QStringLiteral("{c}"), glyphColour.name());
        // Any brace left over fails the run. That includes a palette name that is not defined, and
        // also any literal brace in the SVG text, such as one in a CSS style block.
        if (text.contains(QLatin1Char('{'))) {
            throw Failure("svg/" + name.toStdString() + ": unknown colour name");
        }
        return text.toUtf8();
    }

    void drawSvg(QPainter& painter, const QString& name, const QRectF& where,
                 const QColor& glyphColour = Qt::black) const {
        // The renderer parses the substituted text, not the file, so each call rereads and
        // resubstitutes the SVG.
        QSvgRenderer svg(svgSource(name, glyphColour));
        if (!svg.isValid()) {
            throw Failure("svg/" + name.toStdString() + " is not valid SVG");
        }
        // The SVG's own viewport is scaled to fill `where`, in the painter's logical coordinates.
        svg.render(&painter, where);
    }

    QFont font(double pixelSize, bool bold, double letterSpacing = 0) const {
        QFont f(family_);
        // The pixel size is rounded and kept at least 1: 11.6 gives 12, and 0.3 gives 1.
        f.setPixelSize(qMax(1, qRound(pixelSize)));
        f.setBold(bold);
        // With hinting off, glyph outlines are not snapped to either scale's pixel grid, so the
        // scale 1 and scale 2 pictures share one layout.
        f.setHintingPreference(QFont::PreferNoHinting);
        f.setStyleStrategy(QFont::PreferAntialias);
        if (letterSpacing != 0) {
            // AbsoluteSpacing adds this many pixels after every character. It may be negative to
            // tighten text.
            f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
        }
        return f;
    }

    // The largest size from `size` down to `minimum` at which the text fits `width`.
    QFont fittedFont(const QString& text, double size, double minimum, bool bold,
                     double letterSpacing, double width, const std::string& what) const {
        // Tries whole steps down from `size`; the 0.01 absorbs rounding so `minimum` itself is
        // still tried. With size 14 and minimum 11 it tries 14, 13, 12 and 11. Widths are measured
        // in logical pixels, before the painter's scale.
        for (double s = size; s >= minimum - 0.01; s -= 1) {
            const QFont f = font(s, bold, letterSpacing);
            if (QFontMetricsF(f).horizontalAdvance(text) <= width) {
                return f;
            }
        }
        // `what` is the entry's number, so the message names the table entry to change.
        throw Failure(what + ": \"" + text.toStdString() + "\" does not fit its bitmap");
    }

    QImage canvas(QSize size, int scale) const {
        // The image holds scale times the logical size in device pixels. It is filled transparent
        // because a new QImage's pixels are not initialised.
        QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }

    void save(const QImage& image, const QString& name) {
        const QString path = output_.filePath(name);
        if (!image.save(path, "PNG")) {
            throw Failure("cannot write " + path.toStdString());
        }
        // A name is recorded only after its file is written, and the resource list keeps this
        // order.
        files_.push_back(name);
    }

    void renderEntry(const QJsonObject& entry) {
        const QJsonArray sizeArray = entry.value(QStringLiteral("size")).toArray();
        // A missing or short "size" array reads as 0, which isEmpty() rejects along with any
        // negative side.
        const QSize size(sizeArray.at(0).toInt(), sizeArray.at(1).toInt());
        if (size.isEmpty()) {
            throw Failure("an entry without a size");
        }
        // A "first" key marks a button. With first 40 and states [normal, hover, pressed], it
        // writes 40, 41 and 42, each with its @2x file.
        if (entry.contains(QStringLiteral("first"))) {
            // A button: consecutive numbers, one per state in the order given.
            int number = entry.value(QStringLiteral("first")).toInt();
            for (const QJsonValue& state : entry.value(QStringLiteral("states")).toArray()) {
                for (int scale : {1, 2}) {
                    QImage image = canvas(size, scale);
                    // drawButton paints through its own painter, which is destroyed when it
                    // returns, so painting is finished before save() reads the image.
                    drawButton(image, scale, size, entry, state.toString(), number);
                    save(image, fileName(number, scale));
                }
                ++number;
            }
            return;
        }
        // Other bitmaps draw in layers in this order: SVG, glyph, text block, placed texts. Each
        // later layer paints over the earlier ones.
        const int number = entry.value(QStringLiteral("number")).toInt();
        for (int scale : {1, 2}) {
            QImage image = canvas(size, scale);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            // After this scale, every coordinate from the table is in scale 1 pixels, at both
            // scales.
            painter.scale(scale, scale);
            if (entry.contains(QStringLiteral("svg"))) {
                drawSvg(painter, entry.value(QStringLiteral("svg")).toString(),
                        QRectF(QPointF(0, 0), size));
            }
            if (entry.contains(QStringLiteral("glyph"))) {
                // A lone glyph filling its bitmap, in one colour.
                drawSvg(painter,
                        QStringLiteral("glyph-%1.svg")
                            .arg(entry.value(QStringLiteral("glyph")).toString()),
                        QRectF(QPointF(0, 0), size),
                        colour(entry.value(QStringLiteral("color")).toString()));
            }
            if (entry.contains(QStringLiteral("text"))) {
                // The entry number is passed only so that failures can name the entry.
                drawTextBlock(painter, size, entry, number);
            }
            for (const QJsonValue& text : entry.value(QStringLiteral("texts")).toArray()) {
                drawPlacedText(painter, text.toObject());
            }
            // Ends painting before the image is written.
            painter.end();
            save(image, fileName(number, scale));
        }
    }

    static QString fileName(int number, int scale) {
        return scale == 1 ? QStringLiteral("%1.png").arg(number)
                          : QStringLiteral("%1@%2x.png").arg(number).arg(scale);
    }

    // A text at a given baseline position on a picture, for the words of a background.
    void drawPlacedText(QPainter& painter, const QJsonObject& text) const {
        // Unlike text blocks, placed text is neither fitted nor aligned. x and y are the left end
        // of the baseline, in scale 1 pixels.
        const QFont f = font(text.value(QStringLiteral("size")).toDouble(),
                             text.value(QStringLiteral("bold")).toBool(),
                             text.value(QStringLiteral("letterSpacing")).toDouble());
        painter.setFont(f);
        painter.setPen(colour(text.value(QStringLiteral("color")).toString()));
        painter.drawText(QPointF(text.value(QStringLiteral("x")).toDouble(),
                                 text.value(QStringLiteral("y")).toDouble()),
                         text.value(QStringLiteral("text")).toString());
    }

    // A text-only bitmap (titles, field captions, the picture message): its lines laid out in
    // the style's font, shrunk where a line would not fit the width.
    void drawTextBlock(QPainter& painter, QSize size, const QJsonObject& entry, int number) const {
        const QJsonObject style =
            styles_.value(entry.value(QStringLiteral("style")).toString()).toObject();
        // A missing or unknown style name yields an empty object here.
        if (style.isEmpty()) {
            throw Failure(std::to_string(number) + ": unknown style");
        }
        const QStringList lines =
            entry.value(QStringLiteral("text")).toString().split(QLatin1Char('\n'));
        const double fontSize = style.value(QStringLiteral("fontSize")).toDouble();
        // minFontSize and lineHeight both default to fontSize, so a style without minFontSize
        // never shrinks.
        const double minimum = style.value(QStringLiteral("minFontSize")).toDouble(fontSize);
        const double spacing = style.value(QStringLiteral("letterSpacing")).toDouble();
        const bool firstBold = style.value(QStringLiteral("firstLineBold")).toBool();
        const bool bold = style.value(QStringLiteral("bold")).toBool();
        const double lineHeight = style.value(QStringLiteral("lineHeight")).toDouble(fontSize);
        const QString align = style.value(QStringLiteral("align")).toString();
        painter.setPen(colour(style.value(QStringLiteral("color")).toString()));
        // Single lines are centred on the cap height, so capitals sit in the middle of the
        // bitmap whatever its height; blocks start at the top.
        double y = 0;
        for (int i = 0; i < lines.size(); ++i) {
            const bool lineBold = bold || (firstBold && i == 0);
            // Each line is fitted on its own, so the lines of one block can end up at different
            // sizes.
            const QFont f = fittedFont(lines[i], fontSize, minimum, lineBold, spacing, size.width(),
                                       std::to_string(number));
            const QFontMetricsF metrics(f);
            painter.setFont(f);
            double baseline;
            if (lines.size() == 1) {
                // For example, with a height of 20 and a cap height of 10, the baseline is 15, so
                // the capitals span 5 to 15.
                baseline = (size.height() + metrics.capHeight()) / 2.0;
            } else {
                // Each line's top is y and its baseline is one ascent below it. The next line
                // starts lineHeight further down, whatever size this line was fitted to.
                baseline = y + metrics.ascent();
                y += lineHeight;
            }
            double x = 0;
            // Any align value other than "center", or none, leaves lines at the left edge.
            if (align == QLatin1String("center")) {
                x = (size.width() - metrics.horizontalAdvance(lines[i])) / 2.0;
            }
            painter.drawText(QPointF(x, baseline), lines[i]);
        }
        // After the loop y is the line count times lineHeight. Three lines at 14 in a 40-pixel
        // bitmap give 42, which fails; this throws before the image is saved. A single line is not
        // checked.
        if (lines.size() > 1 && y > size.height() + 0.01) {
            throw Failure(std::to_string(number) + ": the text is taller than its bitmap");
        }
    }

    // One state of a bitmap button: its shape in the state's fill (corners left transparent),
    // an optional border, then glyph and text, moved one pixel down and right when pressed.
    void drawButton(QImage& image, int scale, QSize size, const QJsonObject& entry,
                    const QString& state, int number) const {
        const QString styleName = entry.value(QStringLiteral("style")).toString();
        const QJsonObject style = styles_.value(styleName).toObject();
        // Each state name is a key of the style whose value holds that state's colours and offset,
        // so every state listed in the entry must appear in the style.
        const QJsonObject look = style.value(state).toObject();
        if (style.isEmpty() || look.isEmpty()) {
            throw Failure(std::to_string(number) + ": style " + styleName.toStdString() +
                          " has no state " + state.toStdString());
        }
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);

        const QRectF box(QPointF(0, 0), size);
        double radius = style.value(QStringLiteral("radius")).toDouble();
        if (style.value(QStringLiteral("round")).toBool()) {
            // A "round" style turns an 80 by 24 button into a pill with radius 12.
            radius = qMin(size.width(), size.height()) / 2.0;
        }
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        // The fill covers only the rounded shape, so everything outside the corners stays
        // transparent.
        painter.fillPath(shape, colour(look.value(QStringLiteral("fill")).toString()));
        const QColor border = colour(look.value(QStringLiteral("border")).toString());
        if (border.alpha() > 0) {
            QPainterPath inner;
            // The border is the shape minus a copy inset by one pixel on every side, giving a
            // one-pixel ring that follows the corners. A border colour of none, or no border at
            // all, has alpha 0 and skips it.
            inner.addRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
            painter.fillPath(shape.subtracted(inner), border);
        }

        // An offset of 1, typically set on a pressed state, moves glyph and text one pixel right
        // and down; the shape does not move.
        const double offset = look.value(QStringLiteral("offset")).toDouble();
        const QString text = entry.value(QStringLiteral("text")).toString();
        const QString glyph = entry.value(QStringLiteral("glyph")).toString();
        // An entry's glyphSize overrides the style's. Without a glyph the size is 0, so no room is
        // kept for one.
        const double glyphSize =
            glyph.isEmpty() ? 0.0
                            : entry.value(QStringLiteral("glyphSize"))
                                  .toDouble(style.value(QStringLiteral("glyphSize")).toDouble());
        // The gap separates glyph and text, so it counts only when both are present.
        const double gap =
            text.isEmpty() || glyph.isEmpty() ? 0.0 : style.value(QStringLiteral("gap")).toDouble();
        const double pad = style.value(QStringLiteral("pad")).toDouble();
        const bool left = style.value(QStringLiteral("align")).toString() == QLatin1String("left");

        QFont f;
        double textWidth = 0;
        if (!text.isEmpty()) {
            const double fontSize = style.value(QStringLiteral("fontSize")).toDouble();
            f = fittedFont(text, fontSize,
                           style.value(QStringLiteral("minFontSize")).toDouble(fontSize),
                           style.value(QStringLiteral("bold")).toBool(),
                           style.value(QStringLiteral("letterSpacing")).toDouble(),
                           size.width() - 2 * pad - glyphSize - gap, std::to_string(number));
            textWidth = QFontMetricsF(f).horizontalAdvance(text);
        }
        const double content = glyphSize + gap + textWidth;
        // Centred content of width 60 in a 100-pixel button starts at 20. Left-aligned content
        // starts at pad.
        double x = left ? pad : (size.width() - content) / 2.0;
        x += offset;
        const double middle = size.height() / 2.0 + offset;
        // The glyph leads the text, or follows it (a drop-down's chevron).
        const bool glyphAfter = entry.value(QStringLiteral("glyphAfter")).toBool();
        const double glyphX = glyphAfter ? x + textWidth + gap : x;
        const double textX = glyphAfter ? x : x + glyphSize + gap;
        if (glyphSize > 0) {
            // Whole pixels at scale 1, so the glyph's strokes stay sharp.
            const QRectF where(qRound(glyphX), qRound(middle - glyphSize / 2.0), glyphSize,
                               glyphSize);
            drawSvg(painter, QStringLiteral("glyph-%1.svg").arg(glyph), where,
                    colour(look.value(QStringLiteral("glyph")).toString()));
        }
        if (!text.isEmpty()) {
            painter.setFont(f);
            painter.setPen(colour(look.value(QStringLiteral("text")).toString()));
            // The baseline sits half a cap height below the middle, which centres the capitals
            // vertically.
            const double baseline = middle + QFontMetricsF(f).capHeight() / 2.0;
            painter.drawText(QPointF(textX, baseline), text);
        }
    }

    void renderIcon(const QJsonObject& entry) {
        const int number = entry.value(QStringLiteral("number")).toInt();
        const QString large = entry.value(QStringLiteral("svg")).toString();
        // Without a "small" key, the small sizes use the large SVG.
        const QString small = entry.value(QStringLiteral("small")).toString(large);
        for (int size : kIconSizes) {
            // Icons are drawn at scale 1 only; their size list takes the place of the @2x files.
            QImage image = canvas(QSize(size, size), 1);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF whole(0, 0, size, size);
            // Glyph icons (drawn with {c}) take the entry's colour.
            drawSvg(painter, size <= 22 ? small : large, whole,
                    colour(entry.value(QStringLiteral("color")).toString(QStringLiteral("ink"))));
            if (entry.contains(QStringLiteral("badge"))) {
                // The badge sits in a gap cut out of the picture below it, so it stands apart
                // on light and dark panels alike. Its co-ordinates are on the 32-unit grid.
                const QJsonArray cut = entry.value(QStringLiteral("cut")).toArray();
                // With size 16 the unit is 0.5, so a cut of [24, 24, 9] clears a circle of radius
                // 4.5 centred at (12, 12).
                const double unit = size / 32.0;
                painter.save();
                // Clear mode makes every pixel inside the ellipse fully transparent, whatever
                // colour the brush has.
                painter.setCompositionMode(QPainter::CompositionMode_Clear);
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::black);
                painter.drawEllipse(
                    QPointF(cut.at(0).toDouble() * unit, cut.at(1).toDouble() * unit),
                    cut.at(2).toDouble() * unit, cut.at(2).toDouble() * unit);
                // Restoring brings back normal composition and pen before the badge is drawn.
                painter.restore();
                const QString badge = entry.value(QStringLiteral("badge")).toString();
                const QString smallBadge =
                    entry.value(QStringLiteral("smallBadge")).toString(badge);
                // The badge is rendered over the whole icon area, so its SVG must place itself
                // within the cut. With no colour given, any {c} in it becomes black.
                drawSvg(painter, size <= 22 ? smallBadge : badge, whole);
            }
            painter.end();
            save(image, QStringLiteral("icon-%1-%2.png").arg(number).arg(size));
        }
    }

    // Names are relative to the output folder, so the .qrc works only from that folder.
    void writeResourceList() {
        QByteArray text = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/art\">\n";
        for (const QString& name : files_) {
            text += "  <file>" + name.toUtf8() + "</file>\n";
        }
        text += "</qresource>\n</RCC>\n";
        QFile file(output_.filePath(QStringLiteral("artwork.qrc")));
        // Truncate replaces any list from an earlier run. write() returns -1 on error.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) < 0) {
            throw Failure("cannot write artwork.qrc");
        }
    }

    QDir source_;
    QDir output_;
    QJsonObject table_;
    QJsonObject styles_;
    // An ordered map, so palette names are substituted in sorted order.
    std::map<QString, QString> palette_;
    QString family_;
    // The order in which pictures were saved.
    QStringList files_;
};

// A drawing the SVG renderer complains about would come out wrong: its warnings fail the run.
// Other messages of the platform (such as a missing runtime folder) do not concern the pictures.
bool svgComplained = false;

// This handler replaces Qt's default one, so every other message, of any type, is dropped
// unprinted. Messages whose category starts with "qt.svg" are printed and mark the run as failed,
// whatever their type.
void onMessage(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category != nullptr &&
        QLatin1String(context.category).startsWith(QLatin1String("qt.svg"))) {
        svgComplained = true;
        std::fprintf(stderr, "renderartwork: %s\n", qPrintable(message));
    }
}

} // namespace

int main(int argc, char** argv) {
    // Installed before the application object exists, so messages raised during start-up are
    // filtered as well.
    qInstallMessageHandler(onMessage);
    QGuiApplication app(argc, argv);
    // Checked after QGuiApplication is constructed, because it removes the Qt options it
    // recognises from argc and argv.
    if (argc != 4) {
        std::fprintf(stderr, "usage: renderartwork <source folder> <font folder> <output>\n");
        return 2;
    }
    try {
        // Failures thrown while loading artwork.json and the fonts in the constructor are caught
        // here too.
        Renderer(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                 QString::fromLocal8Bit(argv[3]))
            .run();
    } catch (const Failure& failure) {
        std::fprintf(stderr, "renderartwork: %s\n", failure.what());
        return 1;
    }
    // Even when every file was written, an SVG warning makes the build fail.
    return svgComplained ? 1 : 0;
}
