/*
 * Exercises QuickLookPreview, a widget that takes a local file URL and picks one rendering: an
 * image view, a PDF view, a read-only code view for text, or a card with the file's details and an
 * Open With button. Before each case, init builds and shows a fresh 400 × 500 preview, and the
 * fixtures go into a temporary directory shared by all cases. Rendering completes asynchronously,
 * so checks poll with waitUntil or the QTRY macros instead of reading the state straight after
 * setUrl. Open With clicks are captured by routing file URLs to a recorder object.
 */
#include "editor/QuickLookPreview.h"
#include "editor/CodeTextEditor.h"
#include "editor/PreviewFileCard.h"
#include "editor/PreviewImageView.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "widgets/FileIcon.h"

#include <QDesktopServices>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Records what would have been handed to the desktop.
class DesktopRecorder : public QObject {
    Q_OBJECT

public:
    // Every URL passed to open, in order; an empty list means the preview handed nothing to the
    // desktop.
    QList<QUrl> opened;

public slots:
    // The slot's name must match the method name given to QDesktopServices::setUrlHandler, which
    // invokes it by that name.
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

// dir outlives all cases, so fixtures from earlier cases remain in it. preview is replaced before
// each case and destroyed after it.
class QuickLookPreviewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<QuickLookPreview> preview;

    // Writes bytes to name in dir, replacing any earlier file of that name. It aborts the whole
    // run if the bytes cannot be written in full, since every case relies on its fixtures.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the fixture");
        return file.fileName();
    }

    // Waits for any rendering other than none. The wait's result is not checked, so a timeout
    // shows up as none in the caller's comparison.
    QuickLookPreview::Rendering show(const QString& path) {
        preview->setUrl(QUrl::fromLocalFile(path));
        waitUntil([&] { return preview->rendering() != QuickLookPreview::Rendering::none; });
        return preview->rendering();
    }

    // Each page carries a label and a dark red block, and the pixel checks look for that block.
    QString writePdf(const QString& name, int pages) {
        const QString path = dir.filePath(name);
        QPdfWriter writer(path);
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 40));
            painter.drawText(QPointF(500, 1500), QStringLiteral("Page %1").arg(page + 1));
            painter.fillRect(QRectF(500, 2000, 4000, 2000), Qt::darkRed);
        }
        return path;
    }

    // Samples every second pixel in both directions and counts those with red above 100 and green
    // below 60. Qt::darkRed is 128, 0, 0, so the red fixtures pass.
    static int inkPixels(QWidget* widget) {
        const QImage image = widget->grab().toImage();
        int ink = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                ink += qRed(image.pixel(x, y)) > 100 && qGreen(image.pixel(x, y)) < 60;
        return ink;
    }

private slots:
    // The preview is shown and exposed before each case, because the pixel checks grab what has
    // actually been painted.
    void init() {
        preview = std::make_unique<QuickLookPreview>();
        preview->resize(400, 500);
        preview->show();
        QVERIFY(QTest::qWaitForWindowExposed(preview.get()));
    }

    void cleanup() { preview.reset(); }

    void imagesOfEveryReadableFormatFit() {
        QImage wide(800, 200, QImage::Format_RGB32);
        wide.fill(Qt::darkRed);
        // Each format is saved, then previewed. An 800 × 200 image in the 400-wide pane must
        // shrink to a width above 300 but within the contents rect, and keep its 4:1 ratio within
        // 4 pixels of rounding.
        for (const char* format : {"png", "jpg", "bmp", "ppm"}) {
            const QString path = dir.filePath(QStringLiteral("wide.") + QLatin1String(format));
            QVERIFY(wide.save(path, format));
            QCOMPARE(show(path), QuickLookPreview::Rendering::image);
            auto* view = qobject_cast<PreviewImageView*>(preview->content());
            QCOMPARE(view->image().size(), QSize(800, 200));
            // Scaled down to the pane's width, keeping the proportions.
            const QRect drawn = view->imageRect();
            QVERIFY2(drawn.width() <= view->contentsRect().width() && drawn.width() > 300, format);
            QVERIFY(qAbs(drawn.width() - 4 * drawn.height()) <= 4);
        }
        const QString svg = write(QStringLiteral("shape.svg"),
                                  "<svg xmlns='http://www.w3.org/2000/svg' width='40' "
                                  "height='20'><rect width='40' height='20' fill='#a00'/></svg>");
        // The 40 × 20 SVG is drawn at its own size, and the QTRY waits until painting gives more
        // than 50 sampled reddish pixels.
        QCOMPARE(show(svg), QuickLookPreview::Rendering::image);
        // Small images keep their own size.
        const QRect drawn = qobject_cast<PreviewImageView*>(preview->content())->imageRect();
        QCOMPARE(drawn.size(), QSize(40, 20));
        QTRY_VERIFY(inkPixels(preview.get()) > 50);
    }

    void pdfPagesRender_data() {
        QTest::addColumn<int>("pages");
        QTest::newRow("one page") << 1;
        QTest::newRow("two pages") << 2;
    }

    // The PDF view must show every page written, and the red width is retried for up to 20 seconds
    // while pages render.
    void pdfPagesRender() {
        QFETCH(int, pages);
        QCOMPARE(show(writePdf(QStringLiteral("doc%1.pdf").arg(pages), pages)),
                 QuickLookPreview::Rendering::pdf);
        auto* view = qobject_cast<QPdfView*>(preview->content());
        QCOMPARE(view->document()->pageCount(), pages);
        // Pages are rendered in the background. The red block spans 40 % of the page's width, so
        // at the pane's width it is wider than a third of it.
        const auto redWidth = [view] {
            const QImage image = view->viewport()->grab().toImage();
            // left starts past the right edge and right at -1, so an image with no red yields a
            // negative width and the check keeps retrying.
            int left = image.width(), right = -1;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (qRed(image.pixel(x, y)) > 100 && qGreen(image.pixel(x, y)) < 60) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            return right - left;
        };
        QTRY_VERIFY_WITH_TIMEOUT(redWidth() > view->viewport()->width() / 3, 20000);
        // The upper bound rules out a zoom that draws the page wider than the pane.
        QVERIFY(redWidth() < view->viewport()->width() / 2);

        // Whether the scroll bar shows must not change the zoom, or the two chase each other and
        // every change throws the rendered pages away.
        const qreal zoom = view->zoomFactor();
        // A tall pane and a short one are tried in turn, and the zoom factor must stay the same
        // for both.
        for (const int height : {3000, 300}) {
            preview->resize(400, height);
            QApplication::processEvents();
            QCOMPARE(view->zoomFactor(), zoom);
        }
    }

    // A long text is read and laid out off the window's thread, and a file chosen meanwhile wins.
    void aLongTextLeavesTheWindowAnsweringAndTheLatestFileWins() {
        QByteArray big;
        big.reserve(8 * 1024 *
                    1024); // appending a built string grows the array by exactly its size
        // Numbered lines are appended until the text passes 7 MiB.
        for (int i = 0; big.size() < 7 * 1024 * 1024; ++i)
            big += "entry " + QByteArray::number(i) + " of a long log\n";
        const QString bigPath = write(QStringLiteral("big.log"), big);
        const QString smallPath = write(QStringLiteral("small.txt"), "small\n");

        // A 5 ms timer counts event-loop turns while the big file loads. At least 5 ticks show
        // that the window kept processing events instead of blocking in setUrl.
        int ticks = 0;
        QTimer timer;
        timer.start(5);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        preview->setUrl(QUrl::fromLocalFile(bigPath));
        QVERIFY(waitUntil([&] { return preview->rendering() == QuickLookPreview::Rendering::text; },
                          60000));
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        auto* view = qobject_cast<CodeTextEditor*>(preview->content());
        // One block per newline, plus the final empty block after the trailing newline.
        QCOMPARE(view->document()->blockCount(), big.count('\n') + 1);

        // Clearing, choosing the big file again and then the small one puts a slow load before a
        // fast one. The small file must be what stays shown.
        preview->setUrl(QUrl());
        preview->setUrl(QUrl::fromLocalFile(bigPath));
        preview->setUrl(QUrl::fromLocalFile(smallPath));
        QVERIFY(
            waitUntil([&] { return preview->rendering() == QuickLookPreview::Rendering::text; }));
        // Long enough for the first file to have come in, had it not been dropped.
        QTest::qWait(1500);
        view = qobject_cast<CodeTextEditor*>(preview->content());
        QCOMPARE(view->toPlainText(), QStringLiteral("small\n"));
    }

    void textAndSourceShowInTheCodeView() {
        struct Case {
            const char* name;
            QByteArray bytes;
            std::optional<QString> language;
        };
        // The language comes from the extension or the file name, and a name with neither gets
        // none. The empty file still renders as text, and each case checks that the view is
        // read-only.
        const Case cases[] = {
            {"script.py", "def main():\n    return 1\n", QStringLiteral("python")},
            {"NOTES", "plain words, no extension\n", std::nullopt},
            {"Dockerfile", "FROM debian:12\n", QStringLiteral("dockerfile")},
            {"empty.txt", "", std::nullopt},
        };
        for (const Case& c : cases) {
            QCOMPARE(show(write(QLatin1String(c.name), c.bytes)),
                     QuickLookPreview::Rendering::text);
            auto* view = qobject_cast<CodeTextEditor*>(preview->content());
            QCOMPARE(view->toPlainText(), QString::fromUtf8(c.bytes));
            QCOMPARE(view->language(), c.language);
            QVERIFY(view->isReadOnly());
        }
    }

    void anythingElseIsACard() {
        // 3000 zero bytes after a short prefix. The 3003 bytes in total show as 3 KB.
        QByteArray bytes(3000, '\0');
        bytes.prepend("\x89\x01\x02"
                      "binary");
        const QString path = write(QStringLiteral("blob.bin"), bytes);
        QCOMPARE(show(path), QuickLookPreview::Rendering::card);
        auto* card = qobject_cast<PreviewFileCard*>(preview->content());
        QCOMPARE(card->name(), QStringLiteral("blob.bin"));
        QCOMPARE(card->sizeText(), QStringLiteral("3 KB"));
        QVERIFY(!card->typeText().isEmpty());
        QCOMPARE(card->openButton()->text(), QStringLiteral("Open With…"));

        // A file that only looks like an image by its name, and text past the limit.
        QCOMPARE(show(write(QStringLiteral("broken.png"), "not a picture")),
                 QuickLookPreview::Rendering::card);
        // textLimit + 1 bytes of plain text falls back to a card rather than a text view.
        QCOMPARE(show(write(QStringLiteral("huge.log"),
                            QByteArray(QuickLookPreview::textLimit + 1, 'x'))),
                 QuickLookPreview::Rendering::card);
    }

    void openWithRefusesWhatWouldRun() {
        DesktopRecorder desktop;
        // Routes file URLs to the recorder so clicks never reach the real desktop; the handler is
        // removed at the end of the case.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
        const QString safe = write(QStringLiteral("data.bin"), QByteArray(100, '\x01'));
        QCOMPARE(show(safe), QuickLookPreview::Rendering::card);
        auto* card = qobject_cast<PreviewFileCard*>(preview->content());
        QTest::mouseClick(card->openButton(), Qt::LeftButton);
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(safe)});
        QCOMPARE(card->message(), QString());

        QByteArray elf("\x7f"
                       "ELF\x02\x01\x01");
        elf.append(QByteArray(200, '\0'));
        elf[16] = 2; // an executable, not an object file
        const QString launcher = write(QStringLiteral("app.desktop"),
                                       "[Desktop Entry]\nType=Application\nExec=sh -c id\n");
        const QString program = write(QStringLiteral("tool"), elf);
        const QString disguised = write(QStringLiteral("photo.dat"), elf);
        const QString marked = write(QStringLiteral("marked"), "data");
        QFile::setPermissions(marked, QFile::ReadOwner | QFile::ExeOwner);
        // openRefusal must give a reason for the launcher, for the executable header under both a
        // plain name and a .dat name, and for the data file marked executable. It must give none
        // for the plain data file.
        for (const QString& path : {launcher, program, disguised, marked})
            QVERIFY2(QuickLookPreview::openRefusal(path), qPrintable(path));
        QVERIFY(!QuickLookPreview::openRefusal(safe));

        // Clicking Open With on a refused file hands nothing more to the desktop, so the count
        // stays at 1, and the card shows the refusal sentence.
        QCOMPARE(show(program), QuickLookPreview::Rendering::card);
        card = qobject_cast<PreviewFileCard*>(preview->content());
        QTest::mouseClick(card->openButton(), Qt::LeftButton);
        QCOMPARE(desktop.opened.size(), 1);
        QCOMPARE(card->message(), *QuickLookPreview::openRefusal(program));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // Setting the URL already shown keeps the same content widget and emits no renderingChanged,
    // so the rewritten file on disk is not picked up.
    void anEqualUrlChangesNothing() {
        const QString path = write(QStringLiteral("same.txt"), "first");
        QCOMPARE(show(path), QuickLookPreview::Rendering::text);
        QWidget* before = preview->content();
        write(QStringLiteral("same.txt"), "second");
        QSignalSpy changes(preview.get(), &QuickLookPreview::renderingChanged);
        preview->setUrl(QUrl::fromLocalFile(path));
        QCOMPARE(preview->content(), before);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(qobject_cast<CodeTextEditor*>(before)->toPlainText(), QStringLiteral("first"));
    }
};

VORREL_TEST(QuickLookPreviewTest)
#include "QuickLookPreviewTest.moc"
