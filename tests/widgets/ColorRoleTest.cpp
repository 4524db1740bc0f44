#include "widgets/ColorRole.h"
#include "support/DarkPalette.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <QTest>

namespace {

// How many pixels of the label's picture differ from its background.
int inkOf(QLabel& label) {
    const QImage picture = label.grab().toImage();
    const QRgb background = picture.pixel(0, 0);
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            ink += picture.pixel(x, y) != background;
    }
    return ink;
}

} // namespace

class ColorRoleTest : public QObject {
    Q_OBJECT

    const QPalette lightPalette = QApplication::style()->standardPalette();

private slots:
    void cleanup() { QApplication::setPalette(lightPalette); }

    // Secondary and tertiary labels are drawn, in the colour the palette gives them, and follow
    // a switch between light and dark.
    void labelsShowInTheirColourAndFollowThePalette() {
        QWidget window;
        auto* secondary = new QLabel(QStringLiteral("Host"), &window);
        auto* tertiary = new QLabel(QStringLiteral("Host"), &window);
        tertiary->move(0, 40);
        ColorRole::setSecondary(secondary);
        ColorRole::setTertiary(tertiary);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(inkOf(*secondary) > 0);
        QVERIFY(inkOf(*tertiary) > 0);
        QCOMPARE(secondary->palette().color(QPalette::WindowText),
                 ColorRole::secondary(QApplication::palette()));
        QCOMPARE(tertiary->palette().color(QPalette::WindowText),
                 ColorRole::tertiary(QApplication::palette()));

        QApplication::setPalette(darkPalette());
        QCOMPARE(secondary->palette().color(QPalette::WindowText),
                 ColorRole::secondary(darkPalette()));
        QCOMPARE(tertiary->palette().color(QPalette::WindowText),
                 ColorRole::tertiary(darkPalette()));

        // Back to the primary colour, which follows the palette as any label's.
        ColorRole::setPrimary(secondary);
        QCOMPARE(secondary->palette().color(QPalette::WindowText),
                 darkPalette().color(QPalette::WindowText));
        QApplication::setPalette(lightPalette);
        QCOMPARE(secondary->palette().color(QPalette::WindowText),
                 lightPalette.color(QPalette::WindowText));
    }
};

VORREL_TEST(ColorRoleTest)
#include "ColorRoleTest.moc"
