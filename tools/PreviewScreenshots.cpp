// Pictures of the browser window with the preview pane showing an image and a PDF from a folder on
// the test server. Run through scripts/screenshots (needs root for the test server).

#include "Screenshots.h"
#include "app/BrowserView.h"
#include "app/FileListing.h"
#include "browser/SFTPBrowser.h"
#include "editor/FilePreviewPane.h"
#include "editor/QuickLookPreview.h"
#include "support/Await.h"
#include "support/TestServer.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QStyleFactory>
#include <QTemporaryDir>

namespace {

// A 1200×800 PNG encoded in memory: a vertical gradient from blue to orange, a pale disc, and a
// dark polygon whose first and last points are the bottom corners.
QByteArray picture() {
    QImage image(1200, 800, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(250, 180, 120));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(255, 230, 150));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(850, 420), 110, 110);
    painter.setBrush(QColor(30, 50, 60));
    painter.drawPolygon(QPolygonF({QPointF(0, 800), QPointF(300, 430), QPointF(560, 640),
                                   QPointF(820, 380), QPointF(1200, 800)}));
    painter.end();
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    // The QBuffer collects the encoded bytes, which data() returns.
    image.save(&bytes, "PNG");
    return bytes.data();
}

// Draws a one-page PDF at path with a title, three lines of text and four bars. QPdfWriter's
// default resolution is 1200 dpi, so 400 units are a third of an inch.
void writeReport(const QString& path) {
    QPdfWriter writer(path);
    writer.setTitle(QStringLiteral("Quarterly report"));
    // The painter ends when it is destroyed at return, which finishes the file.
    QPainter painter(&writer);
    const qreal width = writer.width();
    QFont heading(QStringLiteral("DejaVu Sans"), 28, QFont::Bold);
    painter.setFont(heading);
    painter.drawText(QRectF(0, 0, width, 1200), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Quarterly report"));
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    const QStringList lines = {
        QStringLiteral("Uploads grew by a third while the error rate halved."),
        QStringLiteral("The new mirrors in two regions carry most of the traffic."),
        QStringLiteral("Next quarter: faster folder listings and resumable downloads."),
    };
    qreal y = 1600;
    for (const QString& line : lines) {
        painter.drawText(QPointF(0, y), line);
        // Lines are 400 units apart, starting at 1600, below the 1200-unit band that holds the
        // title.
        y += 400;
    }
    const int bars[] = {40, 65, 55, 90};
    for (int i = 0; i < 4; ++i) {
        // Each bar rises from y 8000 by 40 units per point: 90 gives 3600, so the tallest spans
        // 4400 to 8000. Bars are 1000 wide and start every 1600 units from x 400.
        const qreal height = bars[i] * 40.0;
        painter.fillRect(QRectF(400 + i * 1600, 8000 - height, 1000, height), QColor(60, 120, 200));
    }
}

// Clicks the file in the listing, then polls for up to 20 s until the quick-look preview reports a
// rendering other than none. It then settles 1.5 s and saves the whole window to file.
void shoot(BrowserView& window, const QString& path, const QString& file) {
    window.listing()->click(path, Qt::NoModifier);
    FilePreviewPane* pane = window.previewPane();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000 &&
           pane->quickLook()->rendering() == QuickLookPreview::Rendering::none)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    Screenshots::settle(1500);
    window.grab().save(file);
    qInfo("%s", qPrintable(file));
}

} // namespace

// Saves preview-image.png and preview-pdf.png into the folder given as the first argument, or into
// the current directory.
int main(int argc, char** argv) {
    QTemporaryDir home;
    Screenshots::usePrivateHome(home);
    QApplication app(argc, argv);
    Screenshots::useFixedLook();
    const QString folder = app.arguments().value(1, QDir::currentPath());

    TestServer server;
    Screenshots::startServer(server);
    const QString project = server.freshFolder(QStringLiteral("photos"));
    server.writeFile(project + QStringLiteral("/mountains-at-dusk.png"), picture());
    // The PDF is written by QPdfWriter straight to this path, not through server.writeFile.
    writeReport(project + QStringLiteral("/quarterly-report.pdf"));
    // notes.md appears in the listing beside the others but is never previewed.
    server.writeFile(project + QStringLiteral("/notes.md"), "# Trip\n\nTwo days, one summit.\n");

    SFTPBrowser browser;
    server.fillLogin(browser);
    // Connects straight into the new folder, so the listing shows its three files.
    await(browser.connect(project));

    BrowserView window(browser);
    window.resize(1100, 680);
    window.show();
    Screenshots::settle(500);
    shoot(window, project + QStringLiteral("/mountains-at-dusk.png"),
          folder + QStringLiteral("/preview-image.png"));
    shoot(window, project + QStringLiteral("/quarterly-report.pdf"),
          folder + QStringLiteral("/preview-pdf.png"));
    return 0;
}
