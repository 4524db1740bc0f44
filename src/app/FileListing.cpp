/*
 * Shows the browser's visible entries in a list view that keeps its own selection. The shared
 * FileSelection holds the selected paths, m_anchor marks where a Shift range starts, and m_cursor
 * marks where the keyboard stands. eventFilter() turns mouse, key and drag events into click(),
 * the key map, or uploads. Menus and dialogs for rename, delete, move and permissions call into
 * SFTPBrowser. After each folder change, arrive() waits for the new entries, then reselects the
 * folder just left or scrolls to the top. updateOverlay() picks the drop frame, empty-folder or
 * no-matches view.
 */
#include "FileListing.h"

#include "DropFrame.h"
#include "FileRowDelegate.h"
#include "FileSelection.h"
#include "PermissionsEditorView.h"
#include "browser/SFTPBrowser.h"
#include "browser/VisibleEntriesModel.h"
#include "service/RemotePath.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/LiteralText.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

FileListing::FileListing(SFTPBrowser& browser, FileSelection& selection, QWidget* parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_selection(selection)
    , m_model(new VisibleEntriesModel(&browser, this))
    , m_list(new QListView(this))
    , m_dropFrame(new DropFrame(this))
    , m_unavailable(new ContentUnavailableView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    m_list->setObjectName(QStringLiteral("files"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FileRowDelegate(&m_selection, m_list));
    // The view's own selection is off. FileRowDelegate is given FileSelection, and the viewport
    // repaints on its changed signal below.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // No dragging out or within; local files are taken in by the filter below.
    m_list->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_list->setAcceptDrops(true);
    m_list->viewport()->setAcceptDrops(true);
    // Two filters are needed: key events reach the list itself, while mouse and drag events reach
    // its viewport.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_list->setAccessibleName(QStringLiteral("Files"));
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& position) {
        // Shows no menu over the empty space below the rows.
        const QString path = pathAt(position);
        if (path.isEmpty())
            return;
        QMenu* menu = contextMenu(path);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(position));
    });

    connect(&m_selection, &FileSelection::changed, m_list->viewport(),
            qOverload<>(&QWidget::update));
    connect(&m_browser, &SFTPBrowser::currentPathChanged, this, [this] {
        // Anchor and cursor name rows of the folder left, so they are dropped. m_returnTo survives
        // only when the new folder is its parent; e.g. m_returnTo /a/b is kept on arriving at /a
        // and dropped at /c.
        m_anchor.reset();
        m_cursor.reset();
        m_arriving = true;
        if (m_returnTo && RemotePath::deletingLastComponent(*m_returnTo) != m_browser.currentPath())
            m_returnTo.reset();
        arriveLater();
    });
    connect(&m_browser, &SFTPBrowser::visibleEntriesChanged, this, [this] {
        // A large folder's entries come later, so each new list gives arrive() another try until
        // it succeeds.
        if (m_arriving)
            arriveLater();
    });
    // The overlay depends on the visible entries, all entries and busyness, so any of the three
    // recomputes it.
    for (auto signal : {&SFTPBrowser::visibleEntriesChanged, &SFTPBrowser::entriesChanged,
                        &SFTPBrowser::isBusyChanged})
        connect(&m_browser, signal, this, &FileListing::updateOverlay);
    // The overlays only show; clicks and drags reach the table under them.
    for (QWidget* overlay : {m_dropFrame, m_unavailable})
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dropFrame->hide();
    updateOverlay();
    setFocusProxy(m_list);
}

std::optional<RemoteFile> FileListing::entry(const QString& path) const {
    // Relies on the model's row matching the index in visibleEntries(). A path that is not shown,
    // e.g. filtered out, gives nullopt.
    const int row = m_model->rowOf(path);
    if (row < 0)
        return std::nullopt;
    return m_browser.visibleEntries().at(row);
}

QString FileListing::pathAt(const QPoint& position) const {
    const QModelIndex index = m_list->indexAt(position);
    return index.isValid() ? index.data(VisibleEntriesModel::PathRole).toString() : QString();
}

std::optional<RemoteFile> FileListing::currentEntry() const {
    // Uses the keyboard cursor when set, else any selected path; nothing selected gives nullopt.
    const QString path = m_cursor.value_or(m_selection.any());
    return path.isEmpty() ? std::nullopt : entry(path);
}

QVector<RemoteFile> FileListing::selectedVisibleEntries() const {
    QVector<RemoteFile> selected;
    if (m_selection.isEmpty())
        return selected;
    // Walks the shown entries rather than the selection, so the result is in display order and
    // skips selected paths that are filtered out.
    for (const RemoteFile& file : m_browser.visibleEntries()) {
        if (m_selection.contains(file.path))
            selected.push_back(file);
    }
    return selected;
}

void FileListing::select(const QSet<QString>& paths, const std::optional<QString>& anchor,
                         const std::optional<QString>& cursor) {
    m_anchor = anchor;
    m_cursor = cursor;
    m_selection.setPaths(paths);
}

void FileListing::click(const QString& path, Qt::KeyboardModifiers modifiers) {
    // Ctrl toggles the clicked path and makes it both anchor and cursor.
    if (modifiers & Qt::ControlModifier) {
        QSet<QString> paths = m_selection.paths();
        if (!paths.remove(path))
            paths.insert(path);
        select(paths, path, path);
    } else if (modifiers & Qt::ShiftModifier) {
        // The range starts at the anchor, falling back to the cursor, then any selected path, then
        // the clicked path itself. E.g. anchor on row 2 and a click on row 5 select rows 2 to 5;
        // the anchor stays and the cursor moves to 5.
        QString start = m_anchor.value_or(m_cursor.value_or(m_selection.any()));
        if (start.isEmpty())
            start = path;
        const int from = m_model->rowOf(start);
        const int to = m_model->rowOf(path);
        // An end that is not among the shown rows can't bound a range, so the click acts as a
        // plain one.
        if (from < 0 || to < 0) {
            select({path}, path, path);
        } else {
            QSet<QString> paths;
            const QVector<RemoteFile>& shown = m_browser.visibleEntries();
            for (int row = std::min(from, to); row <= std::max(from, to); ++row)
                paths.insert(shown[row].path);
            select(paths, start, path);
        }
    } else {
        select({path}, path, path);
    }
    m_list->setFocus();
}

void FileListing::moveBy(int step, bool extend) {
    const QVector<RemoteFile>& shown = m_browser.visibleEntries();
    if (shown.isEmpty())
        return;
    const QString current = m_cursor.value_or(m_selection.any());
    // With no cursor, or one that is not shown, position is -1 and the move starts from an end: Up
    // picks the last row, Down the first. Otherwise the target is clamped; e.g. Down from row 9 of
    // 10 stays on 9.
    const int position = current.isEmpty() ? -1 : m_model->rowOf(current);
    const int target = position < 0 ? (step < 0 ? shown.size() - 1 : 0)
                                    : std::clamp(position + step, 0, int(shown.size()) - 1);
    const QString targetPath = shown[target].path;
    if (!extend) {
        select({targetPath}, targetPath, targetPath);
    } else {
        // Extending keeps the anchor, or takes the starting row when none is set.
        QString anchor = m_anchor.value_or(current);
        if (anchor.isEmpty())
            anchor = targetPath;
        const int from = m_model->rowOf(anchor);
        if (from < 0) {
            // The anchor is filtered out: the cursor moves, the selection stays.
            m_anchor = anchor;
            m_cursor = targetPath;
        } else {
            QSet<QString> paths;
            for (int row = std::min(from, target); row <= std::max(from, target); ++row)
                paths.insert(shown[row].path);
            select(paths, anchor, targetPath);
        }
    }
    scrollToCentre(targetPath);
}

void FileListing::arriveLater() {
    // After the rest of the step that changed the folder (the window empties the selection).
    QMetaObject::invokeMethod(this, &FileListing::arrive, Qt::QueuedConnection);
}

void FileListing::arrive() {
    const QVector<RemoteFile>& shown = m_browser.visibleEntries();
    // A large folder's entries are ordered in the background; until then the last folder's show.
    if (!m_arriving ||
        (!shown.isEmpty() &&
         RemotePath::join(m_browser.currentPath(), shown.first().name) != shown.first().path))
        return;
    // Cleared before acting, so later entry lists leave the selection and the scroll alone.
    m_arriving = false;
    // Selects and centres the folder just left when going up, if it is still shown; e.g. Left from
    // /a/b leads to /a with b selected.
    if (m_returnTo && RemotePath::deletingLastComponent(*m_returnTo) == m_browser.currentPath()) {
        // std::exchange clears m_returnTo while reading it, so it is used once even when the
        // folder is not shown.
        const QString folder = *std::exchange(m_returnTo, std::nullopt);
        if (m_model->rowOf(folder) >= 0) {
            select({folder}, folder, folder);
            scrollToCentre(folder);
            return;
        }
    }
    // A folder opens at its top, whatever the last one was scrolled to.
    m_list->scrollToTop();
}

void FileListing::scrollToCentre(const QString& path) {
    const int row = m_model->rowOf(path);
    if (row >= 0)
        m_list->scrollTo(m_model->index(row), QAbstractItemView::PositionAtCenter);
}

// One key of the table's map: the key by its code, or by the text it types.
struct FileListing::KeyBinding {
    // Whether Ctrl must be held, must not be held, or doesn't matter.
    enum class Control { any, held, notHeld };

    QVector<int> keys;
    const char* text;
    Control control;
    // Whether the key wins over the window's shortcuts while the table has focus.
    bool winsOverShortcuts;
    KeyAction action;

    bool matches(int key, Qt::KeyboardModifiers modifiers, const QString& typed) const {
        const bool command = modifiers & Qt::ControlModifier;
        if ((control == Control::held && !command) || (control == Control::notHeld && command))
            return false;
        // A text binding compares the typed text, so it follows the keyboard layout and Shift; a
        // code binding compares the key code.
        return text ? typed == QLatin1String(text) : keys.contains(key);
    }
};

const FileListing::KeyBinding* FileListing::keyBinding(int key, Qt::KeyboardModifiers modifiers,
                                                       const QString& text) {
    using Control = KeyBinding::Control;
    // Tried in this order; the first that matches decides. Columns: the key codes, or the text
    // typed; Control; whether it wins over the window's shortcuts; what it does.
    static const KeyBinding map[] = {
        {{Qt::Key_Up, Qt::Key_Down}, nullptr, Control::any, false, KeyAction::move},
        {{Qt::Key_Left}, nullptr, Control::any, false, KeyAction::goUp},
        {{Qt::Key_Right}, nullptr, Control::any, false, KeyAction::openFolder},
        {{Qt::Key_Return, Qt::Key_Enter}, nullptr, Control::any, false, KeyAction::openFile},
        {{Qt::Key_A}, nullptr, Control::held, true, KeyAction::selectAll},
        {{}, ".", Control::any, false, KeyAction::toggleHidden},
        {{Qt::Key_R}, nullptr, Control::held, true, KeyAction::refresh},
        {{}, "r", Control::notHeld, false, KeyAction::rename},
        {{Qt::Key_D}, nullptr, Control::held, true, KeyAction::remove},
        {{}, "f", Control::any, false, KeyAction::newFile},
        {{}, "d", Control::notHeld, false, KeyAction::newFolder},
        {{}, "u", Control::any, false, KeyAction::upload},
        {{Qt::Key_Escape}, nullptr, Control::any, true, KeyAction::disconnect},
    };
    // Scans the map in order. nullptr when nothing matches, which leaves the key to the list view.
    for (const KeyBinding& binding : map) {
        if (binding.matches(key, modifiers, text))
            return &binding;
    }
    return nullptr;
}

bool FileListing::handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    const KeyBinding* binding = keyBinding(key, modifiers, text);
    // Also returns false, passing the key on, when the action finds nothing to act on: rename with
    // no current entry, or delete with nothing selected.
    return binding && perform(binding->action, key, modifiers);
}

bool FileListing::perform(KeyAction action, int key, Qt::KeyboardModifiers modifiers) {
    switch (action) {
    case KeyAction::move:
        // Shift extends the selection. Up steps back one row; Down, the only other key bound to
        // move, steps forward.
        moveBy(key == Qt::Key_Up ? -1 : 1, modifiers & Qt::ShiftModifier);
        break;
    case KeyAction::goUp:
        // Up there, the folder left behind is selected, as the place to go on from.
        m_returnTo = m_browser.currentPath();
        m_browser.goUp();
        break;
    case KeyAction::openFolder:
        // Right opens only a folder and Return only a file, so neither acts on the other kind.
        if (const auto current = currentEntry(); current && current->isDirectory)
            m_browser.navigate(current->path);
        break;
    case KeyAction::openFile:
        if (const auto current = currentEntry(); current && !current->isDirectory)
            open(*current);
        break;
    case KeyAction::selectAll:
        selectAll();
        break;
    case KeyAction::toggleHidden:
        m_browser.setShowHidden(!m_browser.showHidden());
        break;
    case KeyAction::refresh:
        m_browser.refresh();
        break;
    case KeyAction::rename: {
        const auto current = currentEntry();
        if (!current)
            return false;
        beginRename(*current);
        break;
    }
    case KeyAction::remove: {
        const QVector<RemoteFile> selected = selectedVisibleEntries();
        if (selected.isEmpty())
            return false;
        confirmDelete(selected);
        break;
    }
    case KeyAction::newFile:
        emit newFileRequested();
        break;
    case KeyAction::newFolder:
        emit newFolderRequested();
        break;
    case KeyAction::upload:
        emit uploadRequested();
        break;
    case KeyAction::disconnect:
        m_browser.disconnect();
        break;
    }
    return true;
}

void FileListing::selectAll() {
    const QVector<RemoteFile>& shown = m_browser.visibleEntries();
    QSet<QString> paths;
    paths.reserve(shown.size());
    for (const RemoteFile& file : shown)
        paths.insert(file.path);
    // An empty folder clears the selection and both markers. Otherwise the anchor is the first row
    // and the cursor the last, so Shift+Up shrinks the range from the bottom.
    if (shown.isEmpty())
        select(paths, std::nullopt, std::nullopt);
    else
        select(paths, shown.first().path, shown.last().path);
}

void FileListing::open(const RemoteFile& file) {
    if (file.isDirectory) {
        m_browser.navigate(file.path);
        return;
    }
    // Ignores files whose lowercased extension is in the non-text list.
    if (RemoteFile::nonTextExtensions().contains(file.pathExtension().toLower()))
        return;
    emit editorRequested(file);
}

QMenu* FileListing::contextMenu(const QString& path) {
    auto* menu = new QMenu(this);
    const std::optional<RemoteFile> file = entry(path);
    if (!file)
        return menu;
    // A right-click inside a selection of two or more acts on the whole selection. On any other
    // row it acts only on that row, even when others are selected.
    if (m_selection.contains(path) && m_selection.size() >= 2) {
        const QVector<RemoteFile> selected = selectedVisibleEntries();
        const int count = selected.size();
        menu->addAction(SymbolIcon::icon(QStringLiteral("arrow.down.circle")),
                        QStringLiteral("Download %1 Items…").arg(count), this,
                        [this, selected] { emit downloadManyRequested(selected); });
        menu->addSeparator();
        menu->addAction(SymbolIcon::icon(QStringLiteral("trash")),
                        QStringLiteral("Delete %1 Items").arg(count), this,
                        [this, selected] { confirmDelete(selected); });
        return menu;
    }

    const RemoteFile target = *file;
    menu->addAction(SymbolIcon::icon(QStringLiteral("arrow.down.circle")),
                    QStringLiteral("Download…"), this,
                    [this, target] { emit downloadRequested(target); });
    menu->addSeparator();
    menu->addAction(SymbolIcon::icon(QStringLiteral("pencil")), QStringLiteral("Rename…"), this,
                    [this, target] { beginRename(target); });
    menu->addAction(SymbolIcon::icon(QStringLiteral("lock")), QStringLiteral("Edit Permissions…"),
                    this, [this, target] { showPermissions(target); });

    // Folders of the current folder (hidden ones too), then the parent.
    auto* moveTo = new QMenu(QStringLiteral("Move to…"), menu);
    moveTo->setIcon(SymbolIcon::icon(QStringLiteral("folder")));
    const auto destinations =
        moveDestinations(m_browser.entries(), target, m_browser.currentPath());
    // moveDestinations() appends the parent last, and only outside the root, so the last item is
    // the parent exactly then.
    for (int i = 0; i < destinations.size(); ++i) {
        const auto& [name, destination] = destinations[i];
        const bool parent =
            i == destinations.size() - 1 && m_browser.currentPath() != QLatin1String("/");
        if (parent)
            moveTo->addSeparator();
        moveTo->addAction(
            SymbolIcon::icon(parent ? QStringLiteral("arrow.up") : QStringLiteral("folder")),
            LiteralText::menuItem(name), this, [this, target, destination = destination] {
                m_browser.moveEntry(target, destination);
            });
    }
    if (!moveTo->isEmpty())
        menu->addMenu(moveTo);
    menu->addSeparator();
    menu->addAction(SymbolIcon::icon(QStringLiteral("trash")), QStringLiteral("Delete"), this,
                    [this, target] { confirmDelete({target}); });
    return menu;
}

void FileListing::beginRename(const RemoteFile& file) {
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("renameDialog"));
    dialog->setWindowTitle(QStringLiteral("Rename"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* message = new QLabel(
        QStringLiteral("Enter a new name for “") + file.name + QStringLiteral("”."), dialog);
    // Plain text, so a file name is never read as markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    auto* field = new QLineEdit(file.name, dialog);
    field->setObjectName(QStringLiteral("renameField"));
    field->setPlaceholderText(QStringLiteral("Name"));
    field->selectAll();
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* rename =
        buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    rename->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The field is read only on accept, and its text goes to renameEntry() as typed, unchanged or
    // empty included.
    connect(dialog, &QDialog::accepted, this,
            [this, file, field] { m_browser.renameEntry(file, field->text()); });
    layout->addWidget(message);
    layout->addWidget(field);
    layout->addWidget(buttons);
    // open() shows the dialog window-modal without blocking; it deletes itself on close.
    dialog->open();
}

QVector<QPair<QString, QString>> FileListing::moveDestinations(const QVector<RemoteFile>& entries,
                                                               const RemoteFile& file,
                                                               const QString& currentPath) {
    QVector<QPair<QString, QString>> destinations;
    for (const RemoteFile& folder : entries) {
        // The moved entry itself is left out, so a folder is never offered as its own destination.
        if (folder.isDirectory && folder.path != file.path)
            destinations.append({folder.name, folder.path});
    }
    if (currentPath != QLatin1String("/")) {
        const QString parent = RemotePath::deletingLastComponent(currentPath);
        // When deletingLastComponent() gives an empty string, the root is used instead.
        destinations.append(
            {QStringLiteral("Parent Folder"), parent.isEmpty() ? QStringLiteral("/") : parent});
    }
    return destinations;
}

QString FileListing::deleteTitle(const QVector<RemoteFile>& targets) {
    if (targets.size() == 1)
        return QStringLiteral("Delete “") + targets.first().name + QStringLiteral("”?");
    return QStringLiteral("Delete %1 items?").arg(targets.size());
}

QString FileListing::deleteMessage(const QVector<RemoteFile>& targets) {
    // The wording about contents is chosen when any target is a folder.
    const bool anyFolder = std::any_of(targets.begin(), targets.end(),
                                       [](const RemoteFile& file) { return file.isDirectory; });
    if (targets.size() == 1)
        return anyFolder
                   ? QStringLiteral(
                         "This folder and everything in it will be deleted. This can't be undone.")
                   : QStringLiteral("This can't be undone.");
    return anyFolder ? QStringLiteral("These items, including any folders and their contents, will "
                                      "be deleted. This can't be undone.")
                     : QStringLiteral("These items will be deleted. This can't be undone.");
}

void FileListing::confirmDelete(const QVector<RemoteFile>& targets) {
    // The title serves both as window title and as message. Plain text format keeps names from the
    // server from being read as markup.
    auto* box =
        new QMessageBox(QMessageBox::Warning, LiteralText::windowTitle(deleteTitle(targets)),
                        deleteTitle(targets), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(deleteMessage(targets));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(remove);
    box->setEscapeButton(cancel);
    connect(remove, &QPushButton::clicked, this, [this, targets] {
        // Empties the selection before deleting, so no removed path stays selected. All targets go
        // in one deleteEntries() call handed to perform().
        m_selection.clear();
        if (!targets.isEmpty())
            m_browser.perform(m_browser.deleteEntries(targets));
    });
    box->open();
}

void FileListing::showPermissions(const RemoteFile& file) {
    auto* sheet = new PermissionsEditorView(file, m_browser, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

QStringList FileListing::localPaths(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

bool FileListing::drop(const QList<QUrl>& urls) {
    const QStringList paths = localPaths(urls);
    // Non-local URLs are dropped, and with none left the drop is refused. Uploads go to the
    // current folder, not to the row under the pointer.
    if (paths.isEmpty())
        return false;
    m_browser.transfers().enqueueUploads(paths, m_browser.currentPath());
    return true;
}

FileListing::Overlay FileListing::overlay() const {
    // The drop frame wins over the other overlays. The empty views wait until the browser is no
    // longer busy, so a folder still loading shows neither. No entries at all means an empty
    // folder; entries all hidden by the filter mean no matches.
    if (m_dropTargeted)
        return Overlay::dropFrame;
    if (m_browser.visibleEntries().isEmpty() && !m_browser.isBusy())
        return m_browser.entries().isEmpty() ? Overlay::emptyFolder : Overlay::noMatches;
    return Overlay::none;
}

void FileListing::setDropTargeted(bool targeted) {
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    // The folder is read when targeting changes, so the frame names where the drop will go.
    static_cast<DropFrame*>(m_dropFrame)->setFolder(m_browser.currentPath());
    updateOverlay();
}

void FileListing::updateOverlay() {
    const Overlay shown = overlay();
    m_dropFrame->setVisible(shown == Overlay::dropFrame);
    auto* unavailable = static_cast<ContentUnavailableView*>(m_unavailable);
    if (shown == Overlay::noMatches)
        unavailable->setContent(QStringLiteral("line.3.horizontal.decrease.circle"),
                                QStringLiteral("No Matches"),
                                QStringLiteral("No items match the current filter."));
    else if (shown == Overlay::emptyFolder)
        unavailable->setContent(
            QStringLiteral("tray"), QStringLiteral("Empty Folder"),
            QStringLiteral("Nothing here yet. Drop files to upload, or refresh."));
    unavailable->setVisible(shown == Overlay::noMatches || shown == Overlay::emptyFolder);
    // Keeps the drop frame above the unavailable view; both were created over the list.
    m_dropFrame->raise();
}

void FileListing::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The overlays are children outside the layout, so they follow the list's geometry by hand.
    m_dropFrame->setGeometry(m_list->geometry());
    m_unavailable->setGeometry(m_list->geometry());
}

bool FileListing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list)
        return listKeyEvent(event);
    if (watched != m_list->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return rowsMouseEvent(static_cast<QMouseEvent*>(event));
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return rowsDragEvent(event);
    default:
        return false;
    }
}

bool FileListing::listKeyEvent(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        return handleKey(key->key(), key->modifiers(), key->text());
    }
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const KeyBinding* binding = keyBinding(key->key(), key->modifiers(), key->text());
        // Accepting ShortcutOverride makes the key arrive at the list as a KeyPress instead of
        // firing a window shortcut. Only the bindings marked to win do this.
        if (binding && binding->winsOverShortcuts) {
            event->accept();
            return true;
        }
    }
    return false;
}

bool FileListing::rowsMouseEvent(QMouseEvent* mouse) {
    switch (mouse->type()) {
    case QEvent::MouseButtonPress: {
        // Other buttons are not taken, so the list view handles them as usual.
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QString path = pathAt(mouse->pos());
        // A press below the rows selects nothing but still takes focus, and the view never sees
        // the press.
        if (!path.isEmpty())
            click(path, QApplication::keyboardModifiers());
        m_list->setFocus();
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // Double-clicks are always taken, so the view's own activation never runs. A left
        // double-click enters a folder or opens a text file.
        if (const auto file = entry(pathAt(mouse->pos()));
            file && mouse->button() == Qt::LeftButton)
            open(*file);
        return true;
    default:
        // Left releases are swallowed to match the press; other buttons pass through.
        return mouse->button() == Qt::LeftButton;
    }
}

// A drop is always a copy, whatever the source proposes: a source that honours Move would delete
// the originals while their upload still waits in the queue.
bool FileListing::rowsDragEvent(QEvent* event) {
    if (event->type() == QEvent::DragLeave) {
        setDropTargeted(false);
        return true;
    }
    auto* drag = static_cast<QDropEvent*>(event);
    if (event->type() != QEvent::Drop) {
        // Only drags with local files that allow copying are taken; others are left to the view.
        if (localPaths(drag->mimeData()->urls()).isEmpty() ||
            !(drag->possibleActions() & Qt::CopyAction))
            return false;
        setDropTargeted(true);
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    setDropTargeted(false);
    // The frame is hidden first either way. The drop is refused when copying isn't offered or no
    // local paths remain.
    if ((drag->possibleActions() & Qt::CopyAction) && drop(drag->mimeData()->urls())) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
    } else {
        drag->ignore();
    }
    return true;
}
