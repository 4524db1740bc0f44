/*
 * Keeps one of two views in a stacked layout, chosen by whether the browser is connected.
 * showCurrent() runs at construction and on each isConnectedChanged, builds the needed view
 * afresh, and schedules the old one for deletion. followTitle() copies the shown view's title to
 * this widget. A file-chooser factory, when set, is handed to each browser view made.
 */
#include "app/ContentView.h"

#include "app/BrowserView.h"
#include "app/FileChooser.h"
#include "browser/SFTPBrowser.h"
#include "servers/ConnectionLauncherView.h"

#include <QStackedLayout>

namespace {
constexpr QSize minimumContentSize(620, 480);
}

ContentView::ContentView(SFTPBrowser& browser, ServerStore& store, QWidget* parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_store(store)
    , m_layout(new QStackedLayout(this)) {
    setMinimumSize(minimumContentSize);
    connect(&browser, &SFTPBrowser::isConnectedChanged, this, &ContentView::showCurrent);
    showCurrent();
}

ContentView::~ContentView() = default;

void ContentView::setFileChooserFactory(std::function<std::unique_ptr<FileChooser>()> factory) {
    m_choosers = std::move(factory);
    // Only the live browser view gets a chooser here; views made later get theirs in
    // showCurrent().
    if (m_browserView && m_choosers)
        m_browserView->setFileChooser(m_choosers());
}

QSize ContentView::minimumSizeHint() const {
    return QWidget::minimumSizeHint().expandedTo(minimumContentSize);
}

void ContentView::showCurrent() {
    const bool connected = m_browser.isConnected();
    // Returns when the shown view already matches the state; the second term makes the first call
    // build one. E.g. constructed disconnected: connected is false and m_browserView is null, so
    // the first term holds, but both pointers are null, so a launcher is built.
    if (connected == (m_browserView != nullptr) && (m_launcher || m_browserView))
        return;
    QWidget* old = m_layout->currentWidget();
    QWidget* next = nullptr;
    if (connected) {
        m_launcher = nullptr;
        m_browserView = new BrowserView(m_browser, this);
        if (m_choosers)
            m_browserView->setFileChooser(m_choosers());
        connect(m_browserView, &BrowserView::editorRequested, this, &ContentView::editorRequested);
        next = m_browserView;
    } else {
        m_browserView = nullptr;
        m_launcher = new ConnectionLauncherView(m_store, m_browser, this);
        next = m_launcher;
    }
    m_layout->addWidget(next);
    m_layout->setCurrentWidget(next);
    followTitle(next);
    if (old) {
        m_layout->removeWidget(old);
        // Later: the switch may come from inside one of the old view's own handlers.
        old->hide();
        old->deleteLater();
    }
}

void ContentView::followTitle(QWidget* content) {
    // The window is titled by its content; "Vorrel" when the content names nothing.
    const auto apply = [this, content] {
        setWindowTitle(content->windowTitle().isEmpty() ? QStringLiteral("Vorrel")
                                                        : content->windowTitle());
    };
    connect(content, &QWidget::windowTitleChanged, this, apply);
    apply();
}
