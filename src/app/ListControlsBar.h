#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;
class SFTPBrowser;

// The filter field, the sort menu and the hidden-files switch above the file table.
class ListControlsBar : public QWidget {
    Q_OBJECT

public:
    explicit ListControlsBar(SFTPBrowser& browser, QWidget* parent = nullptr);

private:
    // Draws the filter field's capsule behind it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    QWidget* buildFilter();
    QToolButton* buildSortMenu();
    void tintSymbols();
    void showFilterText();
    void showSort();
    void showHidden();

    SFTPBrowser& m_browser;
    QWidget* m_filterCapsule;
    QLabel* m_filterSymbol;
    QLineEdit* m_filter;
    QToolButton* m_clear;
    QToolButton* m_sort;
    QVector<QAction*> m_sortFields;
    QAction* m_ascending;
    QAction* m_descending;
    QToolButton* m_hidden;
};
