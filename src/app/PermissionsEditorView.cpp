/*
 * Shows a window-modal dialog of nine check boxes, one per permission bit of a RemoteFile, with
 * the resulting mode shown as rwx letters and three octal digits. The boxes are filled from the
 * file's permissions at construction. Every toggle calls refresh, which recomputes both texts
 * through bits and mode. Apply reads the mode, closes the dialog and only then asks the browser to
 * change the file at its path; Cancel only rejects.
 */
#include "PermissionsEditorView.h"

#include "browser/SFTPBrowser.h"
#include "widgets/ColorRole.h"
#include "widgets/ElidedLabel.h"
#include "widgets/TextStyle.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Row and column names, which are also joined into each box's accessible name, such as "Group
// Write".
const char* const classes[] = {"Owner", "Group", "Others"};
const char* const columns[] = {"Read", "Write", "Execute"};
// The letter for each column, picked by index % 3 in symbolicText.
const char letters[] = {'r', 'w', 'x'};

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

PermissionsEditorView::PermissionsEditorView(RemoteFile file, SFTPBrowser& browser, QWidget* parent)
    : QDialog(parent)
    , m_file(std::move(file))
    , m_browser(browser) {
    // A sheet: it blocks its own window only.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Permissions"));
    setFixedWidth(360);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addLayout(buildHeader());
    column->addLayout(buildGrid());
    column->addLayout(buildResult());
    column->addLayout(buildButtons());
    // Fills the result labels once. The initial setChecked calls run before the toggled
    // connections exist, so they do not call refresh.
    refresh();
}

QLayout* PermissionsEditorView::buildHeader() {
    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    auto* title = plainLabel(QStringLiteral("Permissions"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(TextStyle::font(TextStyle::title, QFont::Bold));
    auto* name = new ElidedLabel(Qt::ElideMiddle, this);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(TextStyle::monospaced(TextStyle::subheadline));
    ColorRole::setSecondary(name);
    name->setText(m_file.name);
    header->addWidget(title);
    header->addWidget(name);
    return header;
}

// A row per class of users, a column per permission, each cell one bit's check box.
QLayout* PermissionsEditorView::buildGrid() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);
    for (int col = 0; col < 3; ++col) {
        auto* head = plainLabel(QLatin1String(columns[col]), this);
        head->setFont(TextStyle::font(TextStyle::caption, QFont::DemiBold));
        ColorRole::setSecondary(head);
        grid->addWidget(head, 0, col + 1, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // With no known permissions every box starts clear, showing "---------" and "000".
    const quint32 permissions = m_file.permissions.value_or(0);
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(plainLabel(QLatin1String(classes[row]), this), row + 1, 0,
                        Qt::AlignLeft | Qt::AlignVCenter);
        for (int col = 0; col < 3; ++col) {
            // The box index 3*row + col matches the order of bits(): Group Execute is 3*1 + 2 = 5.
            const int index = 3 * row + col;
            auto* box = new QCheckBox(this);
            box->setObjectName(QStringLiteral("bit%1").arg(index));
            box->setAccessibleName(QLatin1String(classes[row]) + QLatin1Char(' ') +
                                   QLatin1String(columns[col]));
            // Box i reads bit 8 - i, so owner read is 0400 and others execute is 01. For mode
            // 0754, box 5 reads bit 3, which is set.
            box->setChecked((permissions >> (8 - index)) & 1);
            connect(box, &QCheckBox::toggled, this, &PermissionsEditorView::refresh);
            grid->addWidget(box, row + 1, col + 1, Qt::AlignCenter);
            m_boxes[index] = box;
        }
    }
    // An empty fifth column takes the spare width, so the boxes stay packed to the left.
    grid->setColumnStretch(4, 1);
    return grid;
}

QLayout* PermissionsEditorView::buildResult() {
    auto* result = new QHBoxLayout;
    result->setSpacing(8);
    auto* resultLabel = plainLabel(QStringLiteral("Result"), this);
    ColorRole::setSecondary(resultLabel);
    m_symbolic = plainLabel(QString(), this);
    m_symbolic->setObjectName(QStringLiteral("symbolic"));
    m_symbolic->setFont(TextStyle::monospaced());
    m_octal = plainLabel(QString(), this);
    m_octal->setObjectName(QStringLiteral("octal"));
    m_octal->setFont(TextStyle::monospaced());
    ColorRole::setSecondary(m_octal);
    result->addWidget(resultLabel, 0, Qt::AlignVCenter);
    result->addWidget(m_symbolic, 0, Qt::AlignVCenter);
    result->addWidget(m_octal, 0, Qt::AlignVCenter);
    result->addStretch(1);
    return result;
}

QLayout* PermissionsEditorView::buildButtons() {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Enter is left to the Apply button, which is the dialog's default.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* applyButton = new QPushButton(QStringLiteral("Apply"), this);
    applyButton->setObjectName(QStringLiteral("apply"));
    applyButton->setDefault(true);
    connect(applyButton, &QPushButton::clicked, this, &PermissionsEditorView::apply);
    buttons->addWidget(cancel);
    buttons->addWidget(applyButton);
    return buttons;
}

std::array<bool, 9> PermissionsEditorView::bits() const {
    std::array<bool, 9> result{};
    for (int index = 0; index < 9; ++index)
        result[index] = m_boxes[index]->isChecked();
    return result;
}

void PermissionsEditorView::setBit(int index, bool set) {
    Q_ASSERT(index >= 0 && index < 9);
    m_boxes[index]->setChecked(set);
}

quint32 PermissionsEditorView::mode() const {
    // Only the nine bits: the file type and the set-id and sticky bits are never sent.
    const std::array<bool, 9> set = bits();
    quint32 mode = 0;
    for (int group = 0; group < 3; ++group) {
        // Each class's three boxes make one octal digit, shifted by 6, 3 and 0. Owner rwx, group
        // r-x and others r-- give 7<<6 | 5<<3 | 4 = 0754.
        const quint32 digit =
            (set[3 * group] ? 4 : 0) + (set[3 * group + 1] ? 2 : 0) + (set[3 * group + 2] ? 1 : 0);
        mode |= digit << (6 - 3 * group);
    }
    return mode;
}

QString PermissionsEditorView::symbolicText() const {
    const std::array<bool, 9> set = bits();
    // Starts as nine dashes and puts the column's letter wherever a bit is set.
    QString text(9, QLatin1Char('-'));
    for (int index = 0; index < 9; ++index) {
        if (set[index])
            text[index] = QLatin1Char(letters[index % 3]);
    }
    return text;
}

QString PermissionsEditorView::octalText() const {
    // Always three digits, since the mode never exceeds 0777; a mode of 5 prints as "005".
    return QString::asprintf("%03o", mode());
}

void PermissionsEditorView::apply() {
    // The mode, path and browser are read into locals before accept(), so the browser call after
    // it uses none of the dialog's members.
    const quint32 newMode = mode();
    const QString path = m_file.path;
    SFTPBrowser& browser = m_browser;
    accept();
    // The browser shows progress and the outcome; the sheet is gone by then.
    browser.perform(browser.changePermissions(path, newMode));
}

void PermissionsEditorView::refresh() {
    m_symbolic->setText(symbolicText());
    m_octal->setText(octalText());
}
