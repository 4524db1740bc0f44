#pragma once

#include "service/RemoteFile.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;
class QLayout;
class SFTPBrowser;

// The sheet in which the nine permission bits of one entry are changed. Apply closes it and hands
// the mode to the browser, which shows the outcome.
class PermissionsEditorView : public QDialog {
    Q_OBJECT

public:
    PermissionsEditorView(RemoteFile file, SFTPBrowser& browser, QWidget* parent = nullptr);

    // Owner read first, others execute last: element i stands for 1 << (8 - i).
    std::array<bool, 9> bits() const;
    void setBit(int index, bool set);
    quint32 mode() const;
    // "rwxr-xr--".
    QString symbolicText() const;
    // "%03o" of the mode: "754".
    QString octalText() const;

    // Closes the sheet, then runs the change through the browser.
    void apply();

private:
    QLayout* buildHeader();
    QLayout* buildGrid();
    QLayout* buildResult();
    QLayout* buildButtons();
    void refresh();

    RemoteFile m_file;
    SFTPBrowser& m_browser;
    std::array<QCheckBox*, 9> m_boxes{};
    QLabel* m_symbolic = nullptr;
    QLabel* m_octal = nullptr;
};
