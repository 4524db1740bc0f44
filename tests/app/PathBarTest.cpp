#include "app/PathBar.h"
#include "app/CrumbButton.h"
#include "browser/SFTPBrowser.h"
#include "git/GitBadge.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "widgets/CircleButton.h"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

using Crumbs = QVector<QPair<QString, QString>>;

QPair<QString, QString> crumb(const char* name, const char* path) {
    return {QString::fromUtf8(name), QString::fromUtf8(path)};
}

// The darkest grey of a crumb drawn over white: its text colour where the strokes cover pixels.
int darkest(QWidget* crumb) {
    QImage image(crumb->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    crumb->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int grey = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            grey = std::min(grey, qGray(image.pixel(x, y)));
    return grey;
}

} // namespace

class PathBarTest : public QObject {
    Q_OBJECT

    TestServer server;
    std::unique_ptr<SFTPBrowser> browser;
    // The bar sits in a window as it does in the browser window: its height is its own.
    std::unique_ptr<QWidget> window;
    PathBar* bar = nullptr;
    QString folder;

    void open(const QString& path) {
        await(browser->navigate(path));
        QCOMPARE(browser->errorMessage(), std::nullopt);
        QCOMPARE(browser->currentPath(), path);
    }

    // Every button of the bar by its accessible name.
    QAbstractButton* button(const QString& name) const {
        for (auto* candidate : bar->findChildren<QAbstractButton*>())
            if (candidate->accessibleName() == name)
                return candidate;
        return nullptr;
    }
    QList<CrumbButton*> crumbButtons() const { return bar->findChildren<CrumbButton*>(); }
    QStringList crumbNames() const {
        QStringList names;
        for (CrumbButton* crumb : crumbButtons())
            names << crumb->accessibleName();
        return names;
    }
    QWidget* indicator() const {
        return bar->findChild<QProgressBar*>(QStringLiteral("busyIndicator"));
    }
    QScrollArea* area() const {
        return bar->findChild<QScrollArea*>(QStringLiteral("currentPath"));
    }
    QAccessibleInterface* accessibleArea() const {
        return QAccessible::queryAccessibleInterface(area());
    }

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        browser = std::make_unique<SFTPBrowser>();
        server.fillLogin(*browser);
        await(browser->connect(QStringLiteral("/")));
        QVERIFY(browser->isConnected());
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new PathBar(*browser, window.get());
        layout->addWidget(bar);
        layout->addStretch(1);
        window->resize(720, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void init() {
        if (browser)
            folder = server.freshFolder(QStringLiteral("bar"));
    }

    void cleanupTestCase() {
        window.reset();
        if (browser)
            await(browser->disconnect());
        browser.reset();
    }

    void crumbsOfAPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Crumbs>("crumbs");
        QTest::newRow("root") << QStringLiteral("/") << Crumbs{};
        QTest::newRow("three levels")
            << QStringLiteral("/home/alice/docs")
            << Crumbs{crumb("home", "/home"), crumb("alice", "/home/alice"),
                      crumb("docs", "/home/alice/docs")};
        QTest::newRow("doubled and trailing slash")
            << QStringLiteral("/a//b/") << Crumbs{crumb("a", "/a"), crumb("b", "/a/b")};
        QTest::newRow("spaces kept")
            << QStringLiteral("/ x /y ") << Crumbs{crumb(" x ", "/ x "), crumb("y ", "/ x /y ")};
    }
    void crumbsOfAPath() {
        QFETCH(QString, path);
        QFETCH(Crumbs, crumbs);
        QCOMPARE(PathBar::crumbs(path), crumbs);
    }

    void atTheRootOnlyTheRootCrumbShows() {
        open(QStringLiteral("/"));
        QCOMPARE(crumbNames(), QStringList{QStringLiteral("Root directory")});
        CrumbButton* root = crumbButtons().first();
        QVERIFY(root->isCurrent());
        QVERIFY(!root->isEnabled());
        QVERIFY(!button(QStringLiteral("Parent Directory"))->isEnabled());
        QVERIFY(button(QStringLiteral("Refresh"))->isEnabled());
        QVERIFY(!indicator()->isVisible());
        QCOMPARE(accessibleArea()->text(QAccessible::Name), QStringLiteral("Current path"));
        QCOMPARE(accessibleArea()->text(QAccessible::Value), QStringLiteral("/"));

        QSignalSpy busy(browser.get(), &SFTPBrowser::isBusyChanged);
        QTest::mouseClick(root, Qt::LeftButton);
        QTest::mouseClick(button(QStringLiteral("Parent Directory")), Qt::LeftButton);
        QCOMPARE(busy.count(), 0);
    }

    void theCurrentCrumbCannotBeClicked() {
        const QString html = folder + QStringLiteral("/var/www/html");
        server.makeFolder(html);
        open(html);
        QCOMPARE(
            crumbNames().mid(crumbNames().size() - 3),
            (QStringList{QStringLiteral("var"), QStringLiteral("www"), QStringLiteral("html")}));
        QCOMPARE(crumbNames().size(), 1 + PathBar::crumbs(html).size());
        CrumbButton* current = crumbButtons().last();
        QVERIFY(current->isCurrent());
        QVERIFY(!current->isEnabled());
        // Disabled, yet drawn in the primary colour; the others in the fainter secondary one.
        QVERIFY2(darkest(current) < 60, qPrintable(QString::number(darkest(current))));
        for (CrumbButton* other : crumbButtons().mid(0, crumbButtons().size() - 1)) {
            QVERIFY(!other->isCurrent());
            QVERIFY(other->isEnabled());
            QVERIFY2(darkest(other) > 90, qPrintable(QString::number(darkest(other))));
        }
        QCOMPARE(accessibleArea()->text(QAccessible::Value), html);

        QSignalSpy busy(browser.get(), &SFTPBrowser::isBusyChanged);
        QTest::mouseClick(current, Qt::LeftButton);
        QCOMPARE(busy.count(), 0);
        QCOMPARE(browser->currentPath(), html);
    }

    // Each control starts its command at once; the whole bar waits while it runs.
    void clicksRunTheirCommand_data() {
        QTest::addColumn<QString>("start"); // below the test's folder
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("destination"); // below the test's folder; "/" for the root

        QTest::newRow("a crumb") << QStringLiteral("/var/www/html") << QStringLiteral("www")
                                 << QStringLiteral("/var/www");
        QTest::newRow("a crumb of a path with doubled slashes")
            << QStringLiteral("/a//b/") << QStringLiteral("a") << QStringLiteral("/a");
        QTest::newRow("the root crumb")
            << QStringLiteral("/var") << QStringLiteral("Root directory") << QStringLiteral("/");
        QTest::newRow("parent") << QStringLiteral("/var/www") << QStringLiteral("Parent Directory")
                                << QStringLiteral("/var");
        QTest::newRow("refresh") << QStringLiteral("/var") << QStringLiteral("Refresh")
                                 << QStringLiteral("/var");
    }
    void clicksRunTheirCommand() {
        QFETCH(QString, start);
        QFETCH(QString, control);
        QFETCH(QString, destination);

        server.makeFolder(folder + QStringLiteral("/var/www/html"));
        server.makeFolder(folder + QStringLiteral("/a/b"));
        open(folder + start);
        QAbstractButton* clicked = button(control);
        QVERIFY(clicked);
        QTest::mouseClick(clicked, Qt::LeftButton);

        QVERIFY(browser->isBusy());
        QVERIFY(indicator()->isVisible());
        QVERIFY(!button(QStringLiteral("Parent Directory"))->isEnabled());
        QVERIFY(!button(QStringLiteral("Refresh"))->isEnabled());
        for (CrumbButton* crumb : crumbButtons())
            QVERIFY2(!crumb->isEnabled(), qPrintable(crumb->accessibleName()));

        QVERIFY(waitUntil([this] { return !browser->isBusy(); }));
        QCOMPARE(browser->errorMessage(), std::nullopt);
        QCOMPARE(browser->currentPath(),
                 destination == QLatin1String("/") ? destination : folder + destination);
        QVERIFY(!indicator()->isVisible());
        QVERIFY(button(QStringLiteral("Refresh"))->isEnabled());
        QVERIFY(crumbButtons().last()->isCurrent());
        for (CrumbButton* crumb : crumbButtons().mid(0, crumbButtons().size() - 1))
            QVERIFY(crumb->isEnabled());
    }

    void aLongPathScrollsInsideTheBar() {
        open(folder);
        QAbstractButton* parent = button(QStringLiteral("Parent Directory"));
        QAbstractButton* refresh = button(QStringLiteral("Refresh"));
        const QRect parentPlace = parent->geometry();
        const QRect refreshPlace = refresh->geometry();
        const int height = bar->sizeHint().height();
        QCOMPARE(refreshPlace.right(), bar->width() - 1 - 12);

        QString deep = folder;
        for (int level = 0; level < 12; ++level)
            deep += QStringLiteral("/level-%1-with-a-rather-long-folder-name").arg(level);
        server.makeFolder(deep);
        open(deep);
        QScrollBar* sideways = area()->horizontalScrollBar();
        QVERIFY(waitUntil([&] { return sideways->maximum() > 0; }, 5000));
        QCOMPARE(parent->geometry(), parentPlace);
        QCOMPARE(refresh->geometry(), refreshPlace);
        QCOMPARE(bar->sizeHint().height(), height);
        QCOMPARE(bar->height(), height);
        // The leading crumbs show first.
        QCOMPARE(sideways->value(), 0);

        // A plain mouse wheel scrolls the crumbs sideways.
        QWheelEvent wheel(QPointF(20, 10), area()->viewport()->mapToGlobal(QPoint(20, 10)),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(area()->viewport(), &wheel);
        QVERIFY(sideways->value() > 0);
        QCOMPARE(parent->geometry(), parentPlace);
        QCOMPARE(refresh->geometry(), refreshPlace);
    }

    void theGitBadgeFollowsTheCrumbs() {
        const QString repo = folder + QStringLiteral("/repo");
        server.makeFolder(repo + QStringLiteral("/.git/refs/heads"));
        server.writeFile(repo + QStringLiteral("/.git/HEAD"), "ref: refs/heads/main\n");
        server.writeFile(repo + QStringLiteral("/.git/refs/heads/main"),
                         "1a2b3c4d5e6f708192a3b4c5d6e7f80911223344\n");
        open(repo);
        QVERIFY(waitUntil([this] { return browser->gitInfo().has_value(); }));
        auto* badge = bar->findChild<GitBadge*>();
        QVERIFY(badge);
        QVERIFY(waitUntil([&] { return badge->isVisible() && badge->x() > 0; }, 5000));
        QCOMPARE(badge->info(), *browser->gitInfo());
        QCOMPARE(badge->displayName(), QStringLiteral("main"));
        CrumbButton* last = crumbButtons().last();
        QVERIFY(badge->mapTo(bar, QPoint()).x() >=
                last->mapTo(bar, QPoint(last->width(), 0)).x() + 4);

        open(folder);
        QVERIFY(waitUntil([this] { return !browser->gitInfo(); }));
        QVERIFY(!badge->isVisible());
    }
};

VORREL_TEST(PathBarTest)
#include "PathBarTest.moc"
