#include "app/VorrelApp.h"

#include "app/CheckForUpdatesView.h"
#include "app/ContentView.h"
#include "app/EditorWindows.h"
#include "app/LinkOpener.h"
#include "app/Preferences.h"
#include "app/UpdaterController.h"
#include "app/WindowPlacement.h"
#include "browser/SFTPBrowser.h"
#include "editor/PreviewDirectory.h"
#include "git/GitBadge.h"
#include "servers/ServerStore.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>

namespace {

const QString geometryKey = QStringLiteral("mainWindow/geometry");
// Room for the launcher beside its saved servers and the longest server form, within a
// 1366×768 screen less a panel and a title bar.
constexpr QSize firstSize(1000, 680);

} // namespace

VorrelApp::VorrelApp(QObject* parent)
    : QObject(parent)
    , m_updater(std::make_unique<UpdaterController>()) {
    m_updater->start();
    m_browser = std::make_unique<SFTPBrowser>();
    // A copy left by a run that crashed goes before anything could show it.
    removePreviewDirectory();

    m_store = std::make_unique<ServerStore>();
    m_browser->setServerStore(m_store.get());

    m_mainWindow = std::make_unique<QMainWindow>();
    m_content = new ContentView(*m_browser, *m_store, m_mainWindow.get());
    m_mainWindow->setCentralWidget(m_content);
    m_mainWindow->setWindowTitle(m_content->windowTitle());
    connect(m_content, &QWidget::windowTitleChanged, m_mainWindow.get(), &QWidget::setWindowTitle);
    buildMenus();
    placeMainWindow();
    // Symbols follow a switch between a light and a dark desktop; the window's place is kept.
    m_mainWindow->installEventFilter(this);

    m_editors = std::make_unique<EditorWindows>(*m_browser, m_mainWindow.get());
    connect(m_content, &ContentView::editorRequested, m_editors.get(),
            [this](const RemoteFile& file) { m_editors->open(file); });
    // Queued: a window closing inside closeAll() must not start it again.
    connect(m_editors.get(), &EditorWindows::windowClosed, this, &VorrelApp::continueQuitting,
            Qt::QueuedConnection);
    connect(m_editors.get(), &EditorWindows::closeCancelled, this, [this] { m_quitting = false; });
    m_links = new LinkOpener(*m_browser, *m_content, this);
}

void VorrelApp::open(const QString& url) {
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    if (!url.isEmpty())
        m_links->open(url);
}

void VorrelApp::quit() {
    m_quitting = true;
    continueQuitting();
}

void VorrelApp::continueQuitting() {
    if (!m_quitting || !m_editors->closeAll())
        return;
    m_quitting = false;
    // The last window: the application ends with it.
    m_mainWindow->close();
}

// The application object lives until the event loop has ended, so this is the orderly exit.
VorrelApp::~VorrelApp() {
    m_editors.reset();
    m_mainWindow.reset();
    removePreviewDirectory();
}

bool VorrelApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_mainWindow.get() && event->type() == QEvent::PaletteChange)
        SymbolIcon::matchPalette();
    if (watched == m_mainWindow.get() && event->type() == QEvent::Close)
        preferences().setValue(geometryKey, m_mainWindow->normalGeometry());
    return QObject::eventFilter(watched, event);
}

void VorrelApp::placeMainWindow() {
    const QRect saved = preferences().value(geometryKey).toRect();
    if (WindowPlacement::fitsOnAScreen(saved)) {
        m_mainWindow->setGeometry(saved);
        return;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = WindowPlacement::usableArea(*screen);
        m_mainWindow->setGeometry(WindowPlacement::placed(firstSize, area, area.center()));
    }
}

void VorrelApp::buildMenus() {
    QMenu* file = m_mainWindow->menuBar()->addMenu(QStringLiteral("&File"));
    QAction* quit = file->addAction(QStringLiteral("&Quit"));
    quit->setMenuRole(QAction::QuitRole);
    // Ctrl+Q everywhere; the standard key has none where the desktop follows Windows' rules.
    quit->setShortcut(QKeySequence(int(Qt::CTRL) | int(Qt::Key_Q)));
    // Also from an editor window.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, &VorrelApp::quit);

    QMenu* view = m_mainWindow->menuBar()->addMenu(QStringLiteral("&View"));
    QAction* withoutColor = view->addAction(QStringLiteral("&Differentiate Without Color"));
    withoutColor->setCheckable(true);
    withoutColor->setChecked(GitBadge::differentiateWithoutColor());
    // The Linux desktop has no such switch for applications to follow.
    connect(withoutColor, &QAction::toggled, this, &GitBadge::setDifferentiateWithoutColor);

    QMenu* help = m_mainWindow->menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("About Vorrel"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &VorrelApp::showAbout);
    help->addAction(new CheckForUpdatesView(m_updater.get(), m_mainWindow.get()));
}

void VorrelApp::showAbout() {
    QMessageBox::about(m_mainWindow.get(), QStringLiteral("About Vorrel"),
                       QStringLiteral("<b>Vorrel %1</b><p>A file manager for remote servers "
                                      "over SFTP.</p>")
                           .arg(QApplication::applicationVersion().toHtmlEscaped()));
}
