/*
 * Lays out the connected browser: a toolbar, path bar and list controls stacked above a splitter
 * that holds the file table and the preview, then the error banner and a status footer. The view
 * mostly relays. Listing and toolbar requests go to its prompt, download and upload handlers.
 * Signals from the SFTPBrowser it references refresh the banner, footer, selection and tab order.
 * A FileSelection it owns is shared with the listing, and its changes drive the preview, which
 * follows only a single visible row. Downloads and uploads go through the replaceable file chooser
 * into the browser's transfer manager, and the transfers popover opens first.
 */
#include "BrowserView.h"

#include "FileChooser.h"
#include "FileListing.h"
#include "ListControlsBar.h"
#include "PathBar.h"
#include "TransferButton.h"
#include "browser/SFTPBrowser.h"
#include "editor/FilePreviewModel.h"
#include "editor/FilePreviewPane.h"
#include "transfers/TransferQueueView.h"
#include "widgets/ColorRole.h"
#include "widgets/ErrorBanner.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QColor onlineColor(52, 199, 89);
const QColor offlineColor(142, 142, 147);

// A sunken horizontal line that separates the stacked rows; the widget passed in owns it.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// The preview model is given the browser. The default chooser is the dialog-based one until
// setFileChooser replaces it. m_selection is declared before the widgets that use it, so it exists
// when the listing receives it.
BrowserView::BrowserView(SFTPBrowser& browser, QWidget* parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_preview(std::make_unique<FilePreviewModel>(&browser))
    , m_chooser(std::make_unique<DialogFileChooser>()) {
    // With no margins or spacing, the dividers alone separate the rows.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This must run before the next line, because buildToolBar is what creates m_toolBar;
    // otherwise the layout would be handed a null pointer.
    buildToolBar();
    layout->addWidget(m_toolBar);
    m_pathBar = new PathBar(m_browser, this);
    m_pathBar->setObjectName(QStringLiteral("pathBar"));
    layout->addWidget(m_pathBar);
    layout->addWidget(divider(this));
    m_controls = new ListControlsBar(m_browser, this);
    layout->addWidget(m_controls);
    layout->addWidget(divider(this));

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    // The listing receives the same FileSelection this view watches, so a click in the table
    // reaches selectionChanged below.
    m_listing = new FileListing(m_browser, m_selection, split);
    m_listing->setMinimumWidth(320);
    m_previewPane = new FilePreviewPane(*m_preview, split);
    m_previewPane->setObjectName(QStringLiteral("previewPane"));
    m_previewPane->setMinimumWidth(240);
    // One stop for the keyboard, whatever the pane shows.
    m_previewPane->setFocusPolicy(Qt::TabFocus);
    split->addWidget(m_listing);
    split->addWidget(m_previewPane);
    // Only the table grows when the splitter widens; setSizes gives the starting widths.
    split->setStretchFactor(0, 1);
    split->setSizes({480, 340});
    // Stretch 1 gives the splitter all spare height; every other row keeps its size hint.
    layout->addWidget(split, 1);

    m_banner = new ErrorBanner(this);
    layout->addWidget(m_banner);
    layout->addWidget(divider(this));
    layout->addWidget(buildFooter());

    connect(m_listing, &FileListing::downloadRequested, this, &BrowserView::download);
    connect(m_listing, &FileListing::downloadManyRequested, this, &BrowserView::downloadMany);
    connect(m_listing, &FileListing::newFileRequested, this, &BrowserView::openNewFilePrompt);
    connect(m_listing, &FileListing::newFolderRequested, this, &BrowserView::openNewFolderPrompt);
    connect(m_listing, &FileListing::uploadRequested, this, &BrowserView::upload);
    // Signal to signal: an editor request from the table leaves this view unchanged as its own
    // editorRequested.
    connect(m_listing, &FileListing::editorRequested, this, &BrowserView::editorRequested);

    connect(&m_selection, &FileSelection::changed, this, &BrowserView::selectionChanged);
    // Selected entries belong to the folder being left, so the selection is emptied on every
    // folder change.
    connect(&m_browser, &SFTPBrowser::currentPathChanged, this, [this] { m_selection.clear(); });
    for (auto signal : {&SFTPBrowser::errorMessageChanged, &SFTPBrowser::isConnectionLostChanged})
        connect(&m_browser, signal, this, &BrowserView::updateBanner);
    connect(&m_browser, &SFTPBrowser::isConnectionLostChanged, this, &BrowserView::updateFooter);
    // updateBanner offers this action only while the connection is lost, so triggering it always
    // means reconnecting.
    connect(m_banner, &ErrorBanner::actionTriggered, this, [this] { m_browser.reconnect(); });
    for (auto signal : {&SFTPBrowser::entriesChanged, &SFTPBrowser::visibleEntriesChanged,
                        &SFTPBrowser::usernameChanged, &SFTPBrowser::hostChanged})
        connect(&m_browser, signal, this, &BrowserView::updateFooter);
    // A filter can hide the selected row; re-running selectionChanged then clears the preview,
    // because visibleRow no longer finds that row.
    connect(&m_browser, &SFTPBrowser::visibleEntriesChanged, this, &BrowserView::selectionChanged);
    connect(m_previewPane, &FilePreviewPane::downloadRequested, this, &BrowserView::download);
    // The path bar makes new crumbs for a new folder; they take their place in the order.
    connect(&m_browser, &SFTPBrowser::currentPathChanged, this, [this] {
        // Queued so the tab order is rebuilt after the other handlers of this signal, including
        // the path bar's new crumbs, have run.
        QMetaObject::invokeMethod(this, &BrowserView::updateTabOrder, Qt::QueuedConnection);
    });
    // Paints the initial state, since the signals above report only later changes.
    updateBanner();
    updateFooter();
}

BrowserView::~BrowserView() = default;

// The tab order is rebuilt on every show because the bars may have gained or lost controls. Focus
// is handed to the table only on the first show, so later shows leave focus where the user put it.
void BrowserView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTabOrder();
    if (m_focusGiven)
        return;
    m_focusGiven = true;
    // The table has the keys from the start: arrows, Return and the letter commands.
    m_listing->setFocus(Qt::OtherFocusReason);
}

// Chains every stop with setTabOrder, each widget pointing to the next.
void BrowserView::updateTabOrder() {
    // Reading order: the toolbar, the path bar and the list controls each from left to right,
    // then the table, then the preview.
    const auto leftToRight = [](QWidget* bar) {
        QList<QWidget*> stops;
        // findChildren searches the bar recursively, so buttons nested in inner layouts count too.
        const auto children = bar->findChildren<QWidget*>();
        for (QWidget* child : children) {
            // StrongFocus includes the TabFocus bit, so controls with either policy become stops.
            if (child->focusPolicy() & Qt::TabFocus)
                stops << child;
        }
        // Sorted by x position relative to the bar. For buttons at 0, 80 and 40 the order is 0,
        // 40, 80. The stable sort keeps findChildren's order for controls at the same x.
        std::stable_sort(stops.begin(), stops.end(), [bar](QWidget* a, QWidget* b) {
            return a->mapTo(bar, QPoint()).x() < b->mapTo(bar, QPoint()).x();
        });
        return stops;
    };
    // The table's inner list view, not the FileListing wrapper, is the stop that takes the keys.
    const QList<QWidget*> chain = leftToRight(m_toolBar) + leftToRight(m_pathBar) +
                                  leftToRight(m_controls) +
                                  QList<QWidget*>{m_listing->listView(), m_previewPane};
    // A chain of n widgets needs n − 1 pairwise calls.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Destroys the previous chooser. Every later download and upload asks the new one.
void BrowserView::setFileChooser(std::unique_ptr<FileChooser> chooser) {
    m_chooser = std::move(chooser);
}

void BrowserView::buildToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("browserToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setMovable(false);
    // Each action is named after its title so it can be found by object name. The action argument
    // can be a member function pointer or a lambda, since connect accepts either.
    const auto add = [this](const QString& title, const QString& symbol, auto action) {
        QAction* item = m_toolBar->addAction(SymbolIcon::icon(symbol), title);
        item->setObjectName(title);
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    add(QStringLiteral("New File"), QStringLiteral("doc.badge.plus"),
        &BrowserView::openNewFilePrompt);
    add(QStringLiteral("New Folder"), QStringLiteral("folder.badge.plus"),
        &BrowserView::openNewFolderPrompt);
    add(QStringLiteral("Upload"), QStringLiteral("arrow.up.doc"), &BrowserView::upload);

    // A widget rather than an action, so it can show the count of active transfers.
    m_transfersButton = new TransferButton(m_toolBar);
    m_transfersButton->setText(QStringLiteral("Transfers"));
    m_transfersButton->setIcon(SymbolIcon::icon(QStringLiteral("arrow.up.arrow.down")));
    m_transfersButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_transfersButton->setAutoRaise(true);
    m_toolBar->addWidget(m_transfersButton);
    connect(m_transfersButton, &QToolButton::clicked, this,
            [this] { setShowingTransfers(!isShowingTransfers()); });
    TransferManager& transfers = m_browser.transfers();
    // Seeded from the current count, because activeCountChanged reports only later changes.
    m_transfersButton->setCount(transfers.activeCount());
    // The button is the connection's context, so the update stops once the button is destroyed.
    connect(&transfers, &TransferManager::activeCountChanged, m_transfersButton,
            [this] { m_transfersButton->setCount(m_browser.transfers().activeCount()); });

    // Added after the transfers button, so Disconnect sits last in the row.
    add(QStringLiteral("Disconnect"), QStringLiteral("eject"), [this] { m_browser.disconnect(); });
    // Reached by Tab like every other control.
    for (QAction* action : m_toolBar->actions()) {
        // widgetForAction also finds the transfers button through the action that addWidget
        // created, so it becomes a Tab stop as well.
        if (QWidget* button = m_toolBar->widgetForAction(action))
            button->setFocusPolicy(Qt::TabFocus);
    }
}

// From left to right, the footer holds the status dot, user@host and "Connection lost", then a
// stretch, then the selection count, the separator and the item count on the right.
QWidget* BrowserView::buildFooter() {
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("statusFooter"));
    footer->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(6);
    const QFont caption = TextStyle::monospaced(TextStyle::caption);
    m_status = new QLabel(footer);
    m_status->setObjectName(QStringLiteral("connectionDot"));
    // Builds one caption label. Plain text keeps user and host names with markup characters
    // literal, and the function pointer passed in applies the label's colour role.
    const auto text = [&](const char* name, void (*color)(QWidget*)) {
        auto* label = new QLabel(footer);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(caption);
        color(label);
        return label;
    };
    m_address = text("address", ColorRole::setSecondary);
    m_selected = text("selectedCount", ColorRole::setSecondary);
    m_dot = text("separator", ColorRole::setTertiary);
    // Shown only together with the selection count; see updateFooter.
    m_dot->setText(QStringLiteral("·"));
    m_count = text("itemCount", ColorRole::setSecondary);
    m_lost = text("connectionState", ColorRole::setSecondary);
    m_lost->setText(QStringLiteral("Connection lost"));
    layout->addWidget(m_status);
    layout->addWidget(m_address);
    layout->addWidget(m_lost);
    layout->addStretch(1);
    layout->addWidget(m_selected);
    layout->addWidget(m_dot);
    layout->addWidget(m_count);
    return footer;
}

// For 3 of 10 visible the text is "3 of 10"; for 1 of 1, "1 item"; for 0 of 0, "0 items". The
// plural depends only on the total.
QString BrowserView::itemCountText() const {
    const int visible = m_browser.visibleEntries().size();
    const int total = m_browser.entries().size();
    if (visible == total)
        return QString::number(total) +
               (total == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
    return QStringLiteral("%1 of %2").arg(visible).arg(total);
}

// A single selected row gives an empty string, so the footer shows no count for it.
QString BrowserView::selectionCountText() const {
    return m_selection.size() >= 2 ? QStringLiteral("%1 selected").arg(m_selection.size())
                                   : QString();
}

void BrowserView::updateBanner() {
    const bool lost = m_browser.isConnectionLost();
    // The browser's own error text wins. The generic line is used only when there is none and the
    // connection is lost.
    std::optional<QString> message = m_browser.errorMessage();
    // A loss found by a transfer, a preview or an editor is told here too.
    if (!message && lost)
        message = QStringLiteral("The connection to the server was lost.");
    m_banner->setMessage(message);
    // An empty action text while connected, so the banner offers Reconnect only when it can help.
    m_banner->setAction(lost ? QStringLiteral("Reconnect") : QString());
}

void BrowserView::updateFooter() {
    const bool lost = m_browser.isConnectionLost();
    // Green while connected, grey once the connection is gone.
    const QColor dot = lost ? offlineColor : onlineColor;
    // m_statusColor starts as an invalid QColor, which differs from both colours, so the first
    // call always paints. After that the pixmap is redrawn only when the state flips. It is drawn
    // at the screen's pixel ratio.
    if (m_statusColor != dot) {
        m_statusColor = dot;
        m_status->setPixmap(
            SymbolIcon::tinted(QStringLiteral("circle.fill"), 7, dot, devicePixelRatioF()));
        m_status->setAccessibleName(lost ? QStringLiteral("Offline") : QStringLiteral("Online"));
    }
    m_lost->setVisible(lost);
    m_address->setText(m_browser.username() + QLatin1Char('@') + m_browser.host());
    m_count->setText(itemCountText());
    const QString selected = selectionCountText();
    m_selected->setText(selected);
    // The count and its separator are hidden together, so no stray dot remains with fewer than two
    // rows selected.
    m_selected->setVisible(!selected.isEmpty());
    m_dot->setVisible(!selected.isEmpty());
}

void BrowserView::selectionChanged() {
    // The preview follows exactly one selected row that is shown.
    std::optional<RemoteFile> single;
    // A negative row means the one selected entry is not among the visible entries. The preview
    // then gets nullopt, just as with no selection or several selected rows.
    if (m_selection.size() == 1) {
        const int row = m_browser.visibleRow(m_selection.any());
        if (row >= 0)
            single = m_browser.visibleEntries().at(row);
    }
    m_preview->select(single);
    // The footer's selection count depends on the same selection.
    updateFooter();
}

bool BrowserView::isShowingTransfers() const {
    // m_popover stays null until the first time the popover is shown.
    return m_popover && m_popover->isVisible();
}

void BrowserView::setShowingTransfers(bool showing) {
    // Hiding is reached only when the popover exists and is visible, because otherwise
    // isShowingTransfers is already false and returns here.
    if (showing == isShowingTransfers())
        return;
    if (!showing) {
        m_popover->hide();
        return;
    }
    // Built once and reused. It is sized from its hint at creation only, so later changes to the
    // queue do not resize it.
    if (!m_popover) {
        // A popup under the Transfers button that closes when the user clicks elsewhere.
        auto* popover = new QFrame(this, Qt::Popup);
        popover->setFrameShape(QFrame::StyledPanel);
        m_popover = popover;
        m_popover->setObjectName(QStringLiteral("transfersPopover"));
        auto* layout = new QVBoxLayout(m_popover);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(new TransferQueueView(m_browser.transfers(), m_popover));
        m_popover->resize(m_popover->sizeHint());
    }
    // Centred under the button. For a button 100 wide and a popover 300 wide, the x offset is 50 −
    // 150 = −100, so the popover reaches 100 pixels left of the button.
    const QPoint below = m_transfersButton->mapToGlobal(QPoint(
        m_transfersButton->width() / 2 - m_popover->width() / 2, m_transfersButton->height()));
    m_popover->move(below);
    m_popover->show();
}

// One dialog serves both prompts: folder picks the object name and whether newFolder or newFile
// receives the typed name. The dialog deletes itself on close.
void BrowserView::openNamePrompt(const QString& title, const QString& placeholder,
                                 const QString& message, bool folder) {
    auto* dialog = new QDialog(this);
    dialog->setObjectName(folder ? QStringLiteral("newFolderPrompt")
                                 : QStringLiteral("newFilePrompt"));
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setFont(TextStyle::font(TextStyle::body, QFont::Bold));
    auto* text = new QLabel(message, dialog);
    text->setObjectName(QStringLiteral("message"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("name"));
    field->setPlaceholderText(placeholder);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* create =
        buttons->addButton(QStringLiteral("Create"), QDialogButtonBox::AcceptRole);
    // As the default button, Create accepts the dialog when Return is pressed in the name field.
    create->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The field belongs to the dialog, which still exists when accepted fires. The name goes to
    // the browser exactly as typed.
    connect(dialog, &QDialog::accepted, this, [this, field, folder] {
        if (folder)
            m_browser.newFolder(field->text());
        else
            m_browser.newFile(field->text());
    });
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addWidget(field);
    layout->addWidget(buttons);
    // open() returns at once; the outcome arrives only through the accepted connection above.
    dialog->open();
}

void BrowserView::openNewFolderPrompt() {
    // The message quotes the folder that is current when the prompt opens.
    openNamePrompt(
        QStringLiteral("New Folder"), QStringLiteral("Folder name"),
        QStringLiteral("Create a folder in ") + m_browser.currentPath() + QLatin1Char('.'), true);
}

void BrowserView::openNewFilePrompt() {
    openNamePrompt(QStringLiteral("New File"), QStringLiteral("File name"),
                   QStringLiteral("Create an empty file in ") + m_browser.currentPath() +
                       QLatin1Char('.'),
                   false);
}

// A single file takes the same path as a multi-selection.
void BrowserView::download(const RemoteFile& file) {
    downloadMany({file});
}

void BrowserView::downloadMany(const QVector<RemoteFile>& files) {
    // An empty list returns before any chooser is shown.
    if (files.isEmpty())
        return;
    // One file is named in the text; several are counted, for example "Choose where to save 3
    // items".
    const QString message =
        files.size() == 1
            ? QStringLiteral("Choose where to save “") + files.first().name + QStringLiteral("”")
            : QStringLiteral("Choose where to save %1 items").arg(files.size());
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The chooser may call back after this view is gone. The QPointer then reads null and the
    // callback does nothing. The files are captured by value, so they outlive this call.
    const QPointer<BrowserView> self(this);
    m_chooser->chooseFolder(this, QStringLiteral("Download"), message, downloads,
                            [self, files](std::optional<QString> folder) {
                                // A cancelled choice or an empty folder path queues nothing.
                                if (!self || !folder || folder->isEmpty())
                                    return;
                                // The panel opens at once; the walk fills it as it goes.
                                self->setShowingTransfers(true);
                                for (const RemoteFile& file : files)
                                    self->m_browser.transfers().enqueueDownload(file, *folder);
                            });
}

void BrowserView::upload() {
    // As with downloads, the guard drops a callback that arrives after the view is destroyed.
    const QPointer<BrowserView> self(this);
    m_chooser->chooseFilesOrFolders(
        this, QStringLiteral("Upload"),
        QStringLiteral("Choose files or folders to upload to ") + m_browser.currentPath(),
        [self](QStringList paths) {
            if (!self || paths.isEmpty())
                return;
            self->setShowingTransfers(true);
            // The target folder is read when the choice arrives, so uploads go to the folder shown
            // at that moment.
            self->m_browser.transfers().enqueueUploads(paths, self->m_browser.currentPath());
        });
}
