#pragma once

#include <QWidget>

class SFTPBrowser;

// The filter field, the sort menu and the hidden-files switch above the file table.
class ListControlsBar : public QWidget {
    Q_OBJECT

public:
    explicit ListControlsBar(SFTPBrowser& browser, QWidget* parent = nullptr);

private:
    SFTPBrowser& m_browser;
};
