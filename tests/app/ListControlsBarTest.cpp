#include "app/ListControlsBar.h"
#include "browser/SFTPBrowser.h"
#include "support/TestMain.h"
#include "widgets/SymbolIcon.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

class ListControlsBarTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SFTPBrowser> browser;
    std::unique_ptr<ListControlsBar> bar;

    QLineEdit* filter() const { return bar->findChild<QLineEdit*>(QStringLiteral("filter")); }
    QToolButton* tool(const char* name) const {
        return bar->findChild<QToolButton*>(QLatin1String(name));
    }
    QMenu* submenu(const QString& title) const {
        for (QAction* action : tool("sort")->menu()->actions())
            if (action->menu() && action->text() == title)
                return action->menu();
        return nullptr;
    }
    QAction* choice(const QString& menu, const QString& text) const {
        for (QAction* action : submenu(menu)->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

private slots:
    void init() {
        browser = std::make_unique<SFTPBrowser>();
        bar = std::make_unique<ListControlsBar>(*browser);
        bar->resize(640, bar->sizeHint().height());
        bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    }

    void cleanup() {
        bar.reset();
        browser.reset();
    }

    void theFilterField() {
        QCOMPARE(filter()->placeholderText(), QStringLiteral("Filter"));
        QVERIFY(filter()->maximumWidth() <= 220);
        QVERIFY(!tool("clearFilter")->isVisible());

        QTest::keyClicks(filter(), QStringLiteral(" log"));
        QCOMPARE(browser->filterText(), QStringLiteral(" log"));
        QVERIFY(tool("clearFilter")->isVisible());
        QCOMPARE(tool("clearFilter")->accessibleName(), QStringLiteral("Clear filter"));

        QTest::mouseClick(tool("clearFilter"), Qt::LeftButton);
        QCOMPARE(browser->filterText(), QString());
        QCOMPARE(filter()->text(), QString());
        QVERIFY(!tool("clearFilter")->isVisible());

        // The other way round: the model's text shows in the field, with the button.
        browser->setFilterText(QStringLiteral("readme"));
        QCOMPARE(filter()->text(), QStringLiteral("readme"));
        QVERIFY(tool("clearFilter")->isVisible());
    }

    void theSortMenu() {
        QStringList items;
        for (QAction* action : tool("sort")->menu()->actions())
            items << (action->isSeparator() ? QStringLiteral("|") : action->text());
        QCOMPARE(items, (QStringList{QStringLiteral("Sort By"), QStringLiteral("|"),
                                     QStringLiteral("Order")}));
        QStringList fields;
        for (QAction* action : submenu(QStringLiteral("Sort By"))->actions()) {
            fields << action->text();
            QVERIFY(action->isCheckable());
            QVERIFY(!action->icon().isNull());
        }
        QCOMPARE(fields, (QStringList{QStringLiteral("Name"), QStringLiteral("Size"),
                                      QStringLiteral("Date Modified"), QStringLiteral("Kind")}));
        QStringList orders;
        for (QAction* action : submenu(QStringLiteral("Order"))->actions())
            orders << action->text();
        QCOMPARE(orders, (QStringList{QStringLiteral("Ascending"), QStringLiteral("Descending")}));
        QCOMPARE(tool("sort")->text(), QStringLiteral("Sort: Name"));
        QVERIFY(choice(QStringLiteral("Sort By"), QStringLiteral("Name"))->isChecked());
        QVERIFY(choice(QStringLiteral("Order"), QStringLiteral("Ascending"))->isChecked());
    }

    void choosingASortField_data() {
        QTest::addColumn<FileSortField>("field");
        for (FileSortField field : FileSortFields::all())
            QTest::newRow(qPrintable(FileSortFields::rawValue(field))) << field;
    }
    void choosingASortField() {
        QFETCH(FileSortField, field);
        // Start elsewhere, so that every row is a change.
        browser->setSortField(field == FileSortField::kind ? FileSortField::name
                                                           : FileSortField::kind);
        QAction* action = choice(QStringLiteral("Sort By"), FileSortFields::label(field));
        action->trigger();
        QCOMPARE(browser->sortField(), field);
        QCOMPARE(tool("sort")->text(), QStringLiteral("Sort: ") + FileSortFields::label(field));
        for (QAction* other : submenu(QStringLiteral("Sort By"))->actions())
            QCOMPARE(other->isChecked(), other == action);
    }

    void choosingTheOrder() {
        choice(QStringLiteral("Order"), QStringLiteral("Descending"))->trigger();
        QVERIFY(!browser->sortAscending());
        QVERIFY(!choice(QStringLiteral("Order"), QStringLiteral("Ascending"))->isChecked());
        choice(QStringLiteral("Order"), QStringLiteral("Ascending"))->trigger();
        QVERIFY(browser->sortAscending());

        // Changes made elsewhere show in the menu and the label.
        browser->setSortAscending(false);
        browser->setSortField(FileSortField::size);
        QVERIFY(choice(QStringLiteral("Order"), QStringLiteral("Descending"))->isChecked());
        QVERIFY(choice(QStringLiteral("Sort By"), QStringLiteral("Size"))->isChecked());
        QCOMPARE(tool("sort")->text(), QStringLiteral("Sort: Size"));
    }

    void theHiddenFilesSwitch() {
        QToolButton* toggle = tool("showHidden");
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Hidden Files"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show hidden files"));
        QCOMPARE(toggle->toolButtonStyle(), Qt::ToolButtonIconOnly);
        const QString eye = SymbolIcon::iconName(QStringLiteral("eye"));
        const QString eyeSlash = SymbolIcon::iconName(QStringLiteral("eye.slash"));
        QCOMPARE(toggle->icon().name(), eyeSlash);
        QVERIFY(!toggle->isChecked());

        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(browser->showHidden());
        QVERIFY(toggle->isChecked());
        QCOMPARE(toggle->icon().name(), eye);

        browser->setShowHidden(false);
        QVERIFY(!toggle->isChecked());
        QCOMPARE(toggle->icon().name(), eyeSlash);
    }
};

VORREL_TEST(ListControlsBarTest)
#include "ListControlsBarTest.moc"
