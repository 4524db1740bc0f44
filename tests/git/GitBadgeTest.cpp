/*
 * Checks GitBadge, the widget that shows a repository's branch and commit. It covers which tint,
 * mark and symbol the badge picks, and how strongly the tint fills its capsule. It also covers the
 * name, tool tip and accessible texts derived from a GitRepoInfo, that setInfo changes the size
 * hint, and that the tool tip shows markup as literal text. Rows build their info through info(),
 * whose fixed path ends every tool tip. The differentiate-without-colour setting is process-wide,
 * so cleanup turns it off again after each test function and each data row.
 */
#include "git/GitBadge.h"
#include "support/TestMain.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

namespace {

// Expected tints, compared exactly with badge.tint(), so every component must match the badge's
// own. In the table below, green goes only with a branch equal to the default branch, and blue
// with every other case.
const QColor green = QColor::fromRgbF(0.2, 0.65, 0.36);
const QColor blue = QColor::fromRgbF(0.2, 0.5, 0.95);
// An empty optional: no branch (a detached head), no commit yet, or no default branch known,
// depending on the argument it fills.
const std::optional<QString> none;

// Wraps a UTF-8 literal as a present optional, so rows can mix present and absent values.
std::optional<QString> some(const char* text) {
    return QString::fromUtf8(text);
}

// The path is fixed at /srv/app, which every expected tool tip ends with. Leaving out the third
// argument means no default branch is known.
GitRepoInfo info(std::optional<QString> branch, std::optional<QString> shortHash,
                 std::optional<QString> defaultBranch = none) {
    return GitRepoInfo{QStringLiteral("/srv/app"), std::move(branch), std::move(shortHash),
                       std::move(defaultBranch)};
}

// `count` copies of one character.
QString repeated(char32_t character, int count) {
    // fromUcs4 turns a character outside the basic plane into a surrogate pair, so 28 copies of an
    // emoji make 56 UTF-16 units but 28 characters.
    QString text;
    for (int i = 0; i < count; ++i)
        text += QString::fromUcs4(&character, 1);
    return text;
}

// The badge drawn over white.
QImage rendered(GitBadge& badge) {
    // Sized to its hint first so the image covers the whole badge. Only DrawChildren is passed,
    // without DrawWindowBackground, so wherever the badge paints translucently the white fill
    // shows through and can be sampled.
    badge.resize(badge.sizeHint());
    QImage image(badge.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    badge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Red, green and blue may each be off by 2 of 255 to absorb rounding in blending; alpha is not
// compared.
bool near(const QColor& shown, const QColor& expected) {
    return qAbs(shown.red() - expected.red()) <= 2 && qAbs(shown.green() - expected.green()) <= 2 &&
           qAbs(shown.blue() - expected.blue()) <= 2;
}

} // namespace

class GitBadgeTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every data row as well. Without it, a row that turns the setting on would change
    // the rows and tests that follow it.
    void cleanup() { GitBadge::setDifferentiateWithoutColor(false); }

    // Slots run in declaration order, so this runs before any test sets the value and sees the
    // setting's initial state.
    void settingDefaultsToOff() { QVERIFY(!GitBadge::differentiateWithoutColor()); }

    // fill is the tint's opacity over white. Only the default branch with the setting on is
    // marked, shows the checkmark symbol and doubles the fill from 0.14 to 0.28. With the setting
    // off, the same branch keeps the branch symbol and is told apart by green alone.
    void tintAndMarking_data() {
        QTest::addColumn<GitRepoInfo>("info");
        QTest::addColumn<bool>("withoutColor");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<qreal>("fill");

        const QString branch = QStringLiteral("arrow.triangle.branch");
        const auto main = info(some("main"), some("1a2b3c4"), some("main"));
        QTest::newRow("default branch") << main << false << green << false << branch << 0.14;
        QTest::newRow("default branch, without colour")
            << main << true << green << true << QStringLiteral("checkmark") << 0.28;
        QTest::newRow("other branch, without colour")
            << info(some("feature"), some("1a2b3c4"), some("main")) << true << blue << false
            << branch << 0.14;
        QTest::newRow("no default branch known, without colour")
            << info(some("main"), some("1a2b3c4")) << true << blue << false << branch << 0.14;
        QTest::newRow("detached, without colour")
            << info(none, some("1a2b3c4"), some("main")) << true << blue << false << branch << 0.14;
        // Main and main differ only in case, and the badge treats them as different branches. This
        // row also has no commit, and the result is the same blue, unmarked badge as the other
        // non-default rows.
        QTest::newRow("default branch differing in case")
            << info(some("Main"), none, some("main")) << true << blue << false << branch << 0.14;
    }
    void tintAndMarking() {
        QFETCH(GitRepoInfo, info);
        QFETCH(bool, withoutColor);
        QFETCH(QColor, tint);
        QFETCH(bool, marked);
        QFETCH(QString, symbol);
        QFETCH(qreal, fill);

        GitBadge::setDifferentiateWithoutColor(withoutColor);
        GitBadge badge(info);
        QCOMPARE(badge.tint(), tint);
        QCOMPARE(badge.isMarked(), marked);
        QCOMPARE(badge.symbolName(), symbol);

        // Inside the capsule, in the trailing padding: the fill alone over the white.
        const QImage image = rendered(badge);
        // Four pixels in from the right edge at mid height lies in the capsule's trailing padding,
        // where neither text nor symbol is drawn.
        const QColor shown = image.pixelColor(image.width() - 4, image.height() / 2);
        // Blending the tint over white at opacity fill gives 1 − fill + fill × c per channel. For
        // green's red channel at 0.14: 1 − 0.14 + 0.14 × 0.2 = 0.888, about 226 of 255.
        const QColor expected =
            QColor::fromRgbF(1 - fill + fill * tint.redF(), 1 - fill + fill * tint.greenF(),
                             1 - fill + fill * tint.blueF());
        QVERIFY2(near(shown, expected),
                 qPrintable(shown.name() + QStringLiteral(" instead of ") + expected.name()));
    }

    // The accessible value spells the commit one character at a time, so 1a2b3c4 becomes 1 a 2 b 3
    // c 4. A missing commit drops both the "at" part of the tool tip and the commit part of the
    // value. A detached head uses the name detached.
    void texts_data() {
        QTest::addColumn<GitRepoInfo>("info");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("value");

        QTest::newRow("branch and hash")
            << info(some("main"), some("1a2b3c4")) << QStringLiteral("main")
            << QStringLiteral("On branch main at 1a2b3c4 — /srv/app")
            << QStringLiteral("branch main, commit 1 a 2 b 3 c 4");
        QTest::newRow("detached") << info(none, some("1a2b3c4")) << QStringLiteral("detached")
                                  << QStringLiteral("Detached HEAD at 1a2b3c4 — /srv/app")
                                  << QStringLiteral("detached head, commit 1 a 2 b 3 c 4");
        QTest::newRow("no commit yet")
            << info(some("main"), none) << QStringLiteral("main")
            << QStringLiteral("On branch main — /srv/app") << QStringLiteral("branch main");

        // Names of up to 28 characters show whole. The 29-character name is shortened in the
        // middle to 28: its first 14 characters, an ellipsis, then its last 13. The tool tip and
        // accessible value keep the full name.
        const QString of28 = QStringLiteral("release/2024-q3-hotfix-12345");
        const QString of29 = QStringLiteral("release/2024-q3-hotfix-123456");
        QTest::newRow("28 characters")
            << info(of28, none) << of28
            << QStringLiteral("On branch ") + of28 + QStringLiteral(" — /srv/app")
            << QStringLiteral("branch ") + of28;
        QTest::newRow("29 characters")
            << info(of29, none) << QStringLiteral("release/2024-q…hotfix-123456")
            << QStringLiteral("On branch ") + of29 + QStringLiteral(" — /srv/app")
            << QStringLiteral("branch ") + of29;
        // Characters outside the basic plane take two UTF-16 units each.
        const QString wide28 = repeated(U'😀', 28);
        // These are 56 UTF-16 units but only 28 characters, so the name still shows whole: the
        // limit counts characters, not units.
        QTest::newRow("28 wide characters")
            << info(wide28, none) << wide28
            << QStringLiteral("On branch ") + wide28 + QStringLiteral(" — /srv/app")
            << QStringLiteral("branch ") + wide28;
        // Two different characters show where the cut falls: all 14 emoji stay, the ellipsis
        // replaces the first two of the 15 others, and no surrogate pair is split.
        const QString wide29 = repeated(U'😀', 14) + repeated(U'𝔞', 15);
        QTest::newRow("29 wide characters")
            << info(wide29, none) << repeated(U'😀', 14) + QStringLiteral("…") + repeated(U'𝔞', 13)
            << QStringLiteral("On branch ") + wide29 + QStringLiteral(" — /srv/app")
            << QStringLiteral("branch ") + wide29;
    }
    // Both the badge's own getters and its accessibility interface are checked: a fixed name, the
    // same value string, and no accessible children.
    void texts() {
        QFETCH(GitRepoInfo, info);
        QFETCH(QString, name);
        QFETCH(QString, toolTip);
        QFETCH(QString, value);

        GitBadge badge(info);
        QCOMPARE(badge.displayName(), name);
        QCOMPARE(badge.toolTipText(), toolTip);
        QCOMPARE(badge.toolTip(), toolTip);
        QCOMPARE(badge.accessibleValue(), value);

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&badge);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Git repository"));
        QCOMPARE(accessible->text(QAccessible::Value), value);
        QCOMPARE(accessible->childCount(), 0);
    }

    // setInfo must recompute the size hint, not only the texts: a longer branch name gives a wider
    // hint.
    void changingTheInfoResizes() {
        GitBadge badge(info(some("main"), some("1a2b3c4")));
        const int before = badge.sizeHint().width();
        badge.setInfo(info(some("a-much-longer-branch-name"), some("1a2b3c4")));
        QVERIFY(badge.sizeHint().width() > before);
        QCOMPARE(badge.toolTip(),
                 QStringLiteral("On branch a-much-longer-branch-name at 1a2b3c4 — /srv/app"));
    }

    // The branch name holds tags and an entity. A ToolTip help event makes Qt show its tool tip
    // label, which is then found among the top-level widgets by the object name Qt gives it; the
    // loop keeps the last match.
    void theToolTipShowsMarkupAsText() {
        GitBadge badge(info(some("<b>x</b>&lt;"), some("1a2b3c4")));
        badge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&badge));
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), badge.mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(&badge, &help);
        QLabel* label = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("qtooltip_label"))
                label = qobject_cast<QLabel*>(widget);
        QVERIFY(label);
        // What the label draws, as the label itself decides between plain and rich text.
        QTextDocument document;
        // Read the way the label itself would render it, the text must equal toolTipText with the
        // tags and &lt; included, so the markup is shown rather than interpreted.
        if (Qt::mightBeRichText(label->text()))
            document.setHtml(label->text());
        else
            document.setPlainText(label->text());
        QCOMPARE(document.toPlainText(), badge.toolTipText());
    }
};

VORREL_TEST(GitBadgeTest)
#include "GitBadgeTest.moc"
