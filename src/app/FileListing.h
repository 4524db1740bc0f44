#pragma once

#include "service/RemoteFile.h"

#include <QUrl>
#include <QWidget>
#include <optional>

class FileSelection;
class QListView;
class QMenu;
class QMouseEvent;
class SFTPBrowser;
class VisibleEntriesModel;

// The table of the current remote folder: the browser's shown entries, the window's selection
// with an anchor and a cursor, and the file commands by mouse, keyboard and context menu. Every
// command is started and never awaited.
class FileListing : public QWidget {
    Q_OBJECT

public:
    enum class Overlay { none, dropFrame, noMatches, emptyFolder };

    FileListing(SFTPBrowser& browser, FileSelection& selection, QWidget* parent = nullptr);

    const std::optional<QString>& anchor() const { return m_anchor; }
    const std::optional<QString>& cursor() const { return m_cursor; }
    QListView* listView() const { return m_list; }
    Overlay overlay() const;

    // The entry that keyboard commands act on: the cursor's, else a selected one's.
    std::optional<RemoteFile> currentEntry() const;
    // The selected entries that are shown, in table order.
    QVector<RemoteFile> selectedVisibleEntries() const;

    // What a click on the row of `path` does, with the modifier keys held.
    void click(const QString& path, Qt::KeyboardModifiers modifiers);
    // Moves the cursor one row (-1 up, +1 down); `extend` grows the selection from the anchor.
    void moveBy(int step, bool extend);
    // The table's keyboard map; returns whether the key was handled.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    void open(const RemoteFile& file);
    QMenu* contextMenu(const QString& path);
    void beginRename(const RemoteFile& file);
    void confirmDelete(const QVector<RemoteFile>& targets);
    void showPermissions(const RemoteFile& file);
    // Uploads dropped local files and folders into the current folder; false when none came.
    bool drop(const QList<QUrl>& urls);
    // The local files among dragged or dropped links.
    static QStringList localPaths(const QList<QUrl>& urls);

    // Where "Move to…" offers to move `file`: each other folder among `entries` as (name, path),
    // then ("Parent Folder", parent) below the root.
    static QVector<QPair<QString, QString>> moveDestinations(const QVector<RemoteFile>& entries,
                                                             const RemoteFile& file,
                                                             const QString& currentPath);

    // The confirmation's title and message for these targets.
    static QString deleteTitle(const QVector<RemoteFile>& targets);
    static QString deleteMessage(const QVector<RemoteFile>& targets);

signals:
    void downloadRequested(const RemoteFile& file);
    void downloadManyRequested(const QVector<RemoteFile>& files);
    void newFileRequested();
    void newFolderRequested();
    void uploadRequested();
    // A text file to open in an editor window.
    void editorRequested(const RemoteFile& file);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What a key of the table's map does.
    enum class KeyAction {
        move,
        goUp,
        openFolder,
        openFile,
        selectAll,
        toggleHidden,
        refresh,
        rename,
        remove,
        newFile,
        newFolder,
        upload,
        disconnect,
    };
    struct KeyBinding;

    // The entry of the keyboard map that answers a key, or none. Both the key presses and the
    // window's shortcut checks read the one map.
    static const KeyBinding* keyBinding(int key, Qt::KeyboardModifiers modifiers,
                                        const QString& text);
    // False when there was nothing to act on.
    bool perform(KeyAction action, int key, Qt::KeyboardModifiers modifiers);
    void selectAll();
    bool listKeyEvent(QEvent* event);
    bool rowsMouseEvent(QMouseEvent* mouse);
    bool rowsDragEvent(QEvent* event);
    std::optional<RemoteFile> entry(const QString& path) const;
    QString pathAt(const QPoint& position) const;
    void select(const QSet<QString>& paths, const std::optional<QString>& anchor,
                const std::optional<QString>& cursor);
    void scrollToCentre(const QString& path);
    void setDropTargeted(bool targeted);
    void updateOverlay();

    SFTPBrowser& m_browser;
    FileSelection& m_selection;
    VisibleEntriesModel* m_model;
    QListView* m_list;
    QWidget* m_dropFrame;
    QWidget* m_unavailable;
    void arriveLater();
    // Once a new folder's entries show: its top, or the folder Left came up from.
    void arrive();

    std::optional<QString> m_anchor;
    // The folder Left came up from, selected once its parent shows.
    std::optional<QString> m_returnTo;
    // The shown folder changed and its entries have not been shown yet.
    bool m_arriving = false;
    std::optional<QString> m_cursor;
    bool m_dropTargeted = false;
};
