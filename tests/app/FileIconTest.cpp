/*
 * Checks how FileIcon sorts a remote entry into a kind and which symbol and colour each kind gets.
 * It also checks how a tinted rounded square is painted with the symbol in its middle. Colour
 * checks use a palette whose highlight and placeholder colours differ from the named colours, and
 * compare painted pixels with the expected blend within a small tolerance. FileIconView is checked
 * as a fixed-size widget that is silent to accessibility and repaints when its file changes.
 */
#include "widgets/FileIcon.h"
#include "support/TestMain.h"
#include "widgets/SymbolIcon.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

using Kind = FileIcon::Kind;

// Loops that count from zero up to this value reach every kind only while other is the last kind
// and the values run from zero without gaps.
constexpr int kindCount = int(Kind::other) + 1;

RemoteFile entry(const QString& name, bool isDirectory = false) {
    // The path puts the name under /srv/. Only path, name and the folder flag are given, and the
    // three trailing fields are left value-initialised.
    return RemoteFile{QStringLiteral("/srv/") + name, name, isDirectory, {}, {}, {}};
}

// A palette whose accent and secondary colours are easy to tell apart from the named ones.
QPalette testPalette() {
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0xD0));
    palette.setColor(QPalette::PlaceholderText, QColor(0x70, 0x70, 0x70));
    return palette;
}

// The colour `color` at `alpha` over white, as the raster engine blends it.
QColor overWhite(const QColor& color, qreal alpha) {
    // Source-over blending of an opaque colour at alpha onto white. For the highlight's blue of
    // 208 at 0.16: 255 × 0.84 + 208 × 0.16 = 214.2 + 33.28 = 247.48, which rounds to 247.
    const auto blend = [alpha](int channel) { return qRound(255 * (1 - alpha) + channel * alpha); };
    return QColor(blend(color.red()), blend(color.green()), blend(color.blue()));
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    // Each channel may differ by up to tolerance; alpha is not compared.
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage rendered(const RemoteFile& file, int size, const QPalette& palette) {
    // The image is filled with white so untouched pixels read back as white, as the corner checks
    // expect.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    FileIcon::paint(&painter, QRectF(0, 0, size, size), file, palette);
    // Ending the painter finishes the drawing before the image is returned and read.
    painter.end();
    return image;
}

} // namespace

// addColumn and QFETCH need FileIcon::Kind registered as a metatype.
Q_DECLARE_METATYPE(FileIcon::Kind)

class FileIconTest : public QObject {
    Q_OBJECT

private slots:
    void kindComesFromTheExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("symbol");
        // Each row gives the entry's name, whether it is a folder, the expected kind and the
        // expected symbol name.
        const auto row = [](const char* tag, const char* name, bool folder, Kind kind,
                            const char* symbol) {
            QTest::newRow(tag) << QString::fromUtf8(name) << folder << kind
                               << QString::fromLatin1(symbol);
        };
        // A folder stays a folder whatever its extension. The rows below show that case is ignored
        // (X.JSON, install.SH) and that x.tar.gz counts as an archive. Names without a usable
        // extension, such as Makefile, .bashrc, "notes." and "a. sh", fall to other.
        row("folder named like a zip", "backup.zip", true, Kind::folder, "folder.fill");
        row("folder", "src", true, Kind::folder, "folder.fill");
        row("swift", "App.swift", false, Kind::swift, "swift");
        row("source", "main.rs", false, Kind::sourceCode,
            "chevron.left.forward.slash.chevron.right");
        row("header", "view.hpp", false, Kind::sourceCode,
            "chevron.left.forward.slash.chevron.right");
        row("data in capitals", "X.JSON", false, Kind::data, "curlybraces");
        row("lock file", "Cargo.lock", false, Kind::data, "curlybraces");
        row("web", "index.html", false, Kind::web, "chevron.left.slash.chevron.right");
        row("text", "README.md", false, Kind::text, "doc.text.fill");
        row("image", "photo.HEIC", false, Kind::image, "photo.fill");
        row("media", "clip.mkv", false, Kind::media, "play.rectangle.fill");
        row("two extensions", "x.tar.gz", false, Kind::archive, "shippingbox.fill");
        row("archive", "site.7z", false, Kind::archive, "shippingbox.fill");
        row("pdf", "report.pdf", false, Kind::pdf, "doc.richtext.fill");
        row("shell in capitals", "install.SH", false, Kind::shellScript, "terminal.fill");
        row("command", "run.command", false, Kind::shellScript, "terminal.fill");
        row("key", "server.pem", false, Kind::key, "key.fill");
        row("certificate", "ca.crt", false, Kind::key, "key.fill");
        row("Makefile", "Makefile", false, Kind::other, "doc.fill");
        row("Dockerfile", "Dockerfile", false, Kind::other, "doc.fill");
        row("dot-file", ".bashrc", false, Kind::other, "doc.fill");
        row("trailing dot", "notes.", false, Kind::other, "doc.fill");
        row("unknown extension", "data.bin", false, Kind::other, "doc.fill");
        row("extension with a space", "a. sh", false, Kind::other, "doc.fill");
    }
    void kindComesFromTheExtension() {
        QFETCH(QString, name);
        QFETCH(bool, isDirectory);
        QFETCH(Kind, kind);
        QFETCH(QString, symbol);
        // The kind is taken from the entry, and the symbol from the kind alone.
        QCOMPARE(FileIcon::kind(entry(name, isDirectory)), kind);
        QCOMPARE(FileIcon::symbolName(kind), symbol);
    }

    // Every symbol must come out of the theme as a shape that survives tinting: an icon drawn
    // edge to edge in colour would become a plain square.
    void everySymbolIsAGlyphInTheTheme() {
        for (int index = 0; index < kindCount; ++index) {
            const QString symbol = FileIcon::symbolName(Kind(index));
            // Every kind's symbol must map to a non-empty icon name in the theme.
            QVERIFY2(!SymbolIcon::iconName(symbol).isEmpty(), qPrintable(symbol));
            const QImage glyph = SymbolIcon::tinted(symbol, 16, Qt::black).toImage();
            QVERIFY2(!glyph.isNull(), qPrintable(symbol));
            // A pixel counts as covered when its alpha is above 128; the shape must cover more
            // than a twentieth and less than seven tenths of the image.
            int covered = 0;
            for (int y = 0; y < glyph.height(); ++y) {
                for (int x = 0; x < glyph.width(); ++x)
                    covered += qAlpha(glyph.pixel(x, y)) > 128;
            }
            const int area = glyph.width() * glyph.height();
            // For a 16 by 16 image, that means more than 12 and fewer than 179 of its 256 pixels,
            // so an empty glyph and a filled square both fail.
            QVERIFY2(covered > area / 20 && covered < area * 7 / 10,
                     qPrintable(symbol + QStringLiteral(": %1 of %2").arg(covered).arg(area)));
        }
    }

    void folderAndOtherTakeTheirColoursFromThePalette() {
        const QPalette palette = testPalette();
        // folder takes the palette's Highlight, and other takes its PlaceholderText.
        QCOMPARE(FileIcon::color(Kind::folder, palette), palette.color(QPalette::Highlight));
        QCOMPARE(FileIcon::color(Kind::other, palette), palette.color(QPalette::PlaceholderText));
        // The named colours stay apart from each other and from the palette's.
        QSet<QRgb> seen;
        // The set holds distinct RGB values, so its size equals kindCount only when no two kinds
        // share a colour.
        for (int index = 0; index < kindCount; ++index)
            seen.insert(FileIcon::color(Kind(index), palette).rgb());
        QCOMPARE(seen.size(), kindCount);
    }

    void figuresAtSize34() {
        // QCOMPARE on doubles compares fuzzily, so these fractional sizes need not be exact in
        // binary.
        QCOMPARE(FileIcon::cornerRadius(34), 8.84);
        QCOMPARE(FileIcon::symbolSize(34), 15.64);
    }

    void paintedIconShowsTheKindsColour_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDirectory");
        QTest::newRow("folder") << QStringLiteral("docs") << true;
        QTest::newRow("shell script") << QStringLiteral("deploy.sh") << false;
        QTest::newRow("pdf") << QStringLiteral("report.pdf") << false;
        QTest::newRow("other") << QStringLiteral("Makefile") << false;
    }
    void paintedIconShowsTheKindsColour() {
        QFETCH(QString, name);
        QFETCH(bool, isDirectory);
        const QPalette palette = testPalette();
        const RemoteFile file = entry(name, isDirectory);
        const QColor tint = FileIcon::color(FileIcon::kind(file), palette);
        // Drawn at 34 pixels over white with the test palette.
        const QImage image = rendered(file, 34, palette);

        // Inside the square, away from the symbol: the colour at 16 %.
        const QColor fill = overWhite(tint, 0.16);
        // These are the midpoints of the four edges, one pixel in from the border: inside the
        // square, clear of the rounded corners and of the central symbol.
        for (const QPoint at : {QPoint(17, 1), QPoint(1, 17), QPoint(32, 17), QPoint(17, 32)})
            QVERIFY2(near(image.pixelColor(at), fill, 3),
                     qPrintable(QStringLiteral("%1 at %2,%3 is %4, not %5")
                                    .arg(name)
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(image.pixelColor(at).name(), fill.name())));
        // The rounded corner leaves the very corner untouched.
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
        // The opposite corner, the last pixel on both axes, must be untouched as well.
        QCOMPARE(image.pixelColor(33, 33), QColor(Qt::white));

        // The symbol sits in the middle 15.64 points, in the full colour.
        int inTint = 0;
        // Any pixel within 8 of the full tint must lie in 9 to 25 on both axes. The 15.64-point
        // symbol centred in 34 pixels spans 9.18 to 24.82, and the extra pixel on each side allows
        // for antialiasing.
        for (int y = 0; y < 34; ++y) {
            for (int x = 0; x < 34; ++x) {
                if (!near(image.pixelColor(x, y), tint, 8))
                    continue;
                QVERIFY2(x >= 9 && x <= 25 && y >= 9 && y <= 25,
                         qPrintable(QStringLiteral("symbol pixel at %1,%2").arg(x).arg(y)));
                ++inTint;
            }
        }
        // At least 10 such pixels show that the symbol is drawn in the tint at all.
        QVERIFY2(inTint >= 10, qPrintable(QString::number(inTint)));
    }

    void iconViewPaintsAtItsFixedSize() {
        QWidget window;
        window.setAccessibleName(QStringLiteral("report.pdf"));
        // The view is made as a child of the window, at a size of 22.
        auto* view = new FileIconView(entry(QStringLiteral("report.pdf")), 22, &window);
        QCOMPARE(view->size(), QSize(22, 22));
        QCOMPARE(view->sizeHint(), QSize(22, 22));
        // Equal minimum and maximum sizes mean a layout cannot stretch or shrink the view.
        QCOMPARE(view->minimumSize(), view->maximumSize());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Nothing for accessibility to read: the surrounding row or header names the entry.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QString());

        // Over the window's background, the fill at 16 %.
        const auto fillOf = [&] {
            const QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
            // Samples one pixel in from the view's top edge, halfway across its 22 pixels, where
            // only the fill shows.
            return image.pixelColor(view->pos() + QPoint(11, 1));
        };
        const QColor background = window.palette().color(QPalette::Window);
        // The same blend as overWhite, but over the window's background: each channel is under ×
        // 0.84 + over × 0.16, with the tint taken from the view's own palette.
        const auto expected = [&](Kind kind) {
            const QColor tint = FileIcon::color(kind, view->palette());
            const auto blend = [](int under, int over) {
                return qRound(under * 0.84 + over * 0.16);
            };
            return QColor(blend(background.red(), tint.red()),
                          blend(background.green(), tint.green()),
                          blend(background.blue(), tint.blue()));
        };
        QVERIFY(near(fillOf(), expected(Kind::pdf), 3));
        // After setFile, the grab must show the folder colour, so the view repaints for its new
        // entry.
        view->setFile(entry(QStringLiteral("build"), true));
        QVERIFY(near(fillOf(), expected(Kind::folder), 3));
    }
};

VORREL_TEST(FileIconTest)
#include "FileIconTest.moc"
