/*
 * Shows a two-pane launcher. On one side is a sidebar of saved servers under a "New Connection"
 * button; on the other, a detail pane with an error banner, a notice label, a divider and a form.
 * Selecting a row or pressing the button goes through `select`, which updates the list and calls
 * `showForm`; `showForm` replaces the form only when the chosen server changes. `updateBanner`
 * works out what the banner and notice show from the browser's busy, error and host-key-mismatch
 * state and three local fields: `m_errorDismissed`, `m_confirmation` and `m_notRemembered`.
 * Signals from the browser, the store and each form feed those fields. A busy overlay covers the
 * view while the browser is busy.
 */
#include "ConnectionLauncherView.h"

#include "SFTPUrl.h"
#include "ServerFormView.h"
#include "ServerListModel.h"
#include "ServerRowDelegate.h"
#include "ServerStore.h"
#include "browser/SFTPBrowser.h"
#include "trust/HostKeyMismatchError.h"
#include "trust/KnownHostsStore.h"
#include "widgets/BusyOverlay.h"
#include "widgets/ColorRole.h"
#include "widgets/ErrorBanner.h"
#include "widgets/LiteralText.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

ConnectionLauncherView::ConnectionLauncherView(ServerStore& store, SFTPBrowser& browser,
                                               QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_browser(browser)
    , m_model(new ServerListModel(&store, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);
    // Adding the sidebar first makes the detail pane index 1, so the stretch factor below gives it
    // the spare width.
    m_splitter->addWidget(buildSidebar());
    m_splitter->addWidget(buildDetail());
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({280, 520});

    m_overlay = new BusyOverlay(QStringLiteral("Connecting…"), this);

    connect(&m_store, &ServerStore::serversChanged, this, &ConnectionLauncherView::serversChanged);
    // Any new browser error reopens the banner, even after the user dismissed an earlier one.
    connect(&m_browser, &SFTPBrowser::errorMessageChanged, this, [this] {
        m_errorDismissed = false;
        updateBanner();
    });
    connect(&m_browser, &SFTPBrowser::isBusyChanged, this, &ConnectionLauncherView::updateBanner);
    connect(&m_browser, &SFTPBrowser::isBusyChanged, this, &ConnectionLauncherView::updateBusy);
    // `serversChanged` runs first so the sidebar and title are right before the first form. With
    // no selection yet, that form is a blank new-connection form.
    serversChanged();
    showForm();
    updateBanner();
    updateBusy();
}

// The "New Connection" action above one section of saved servers.
QWidget* ConnectionLauncherView::buildSidebar() {
    m_sidebar = new QWidget(m_splitter);
    m_sidebar->setMinimumWidth(240);
    auto* sidebar = new QVBoxLayout(m_sidebar);
    sidebar->setContentsMargins(0, 6, 0, 0);
    sidebar->setSpacing(4);
    auto* newConnection = new QToolButton(m_sidebar);
    newConnection->setObjectName(QStringLiteral("newConnection"));
    newConnection->setText(QStringLiteral("New Connection"));
    newConnection->setIcon(SymbolIcon::icon(QStringLiteral("plus")));
    newConnection->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newConnection->setAutoRaise(true);
    // Selecting nothing shows the new-connection form.
    connect(newConnection, &QToolButton::clicked, this, [this] { select(std::nullopt); });
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 0, 8, 0);
    toolbar->addStretch(1);
    toolbar->addWidget(newConnection);
    sidebar->addLayout(toolbar);
    auto* section = new QLabel(QStringLiteral("Saved Servers"), m_sidebar);
    section->setObjectName(QStringLiteral("section"));
    section->setContentsMargins(12, 4, 12, 0);
    section->setFont(TextStyle::font(TextStyle::subheadline, QFont::DemiBold));
    ColorRole::setSecondary(section);
    sidebar->addWidget(section);
    sidebar->addWidget(buildList(), 1);
    return m_sidebar;
}

QListView* ConnectionLauncherView::buildList() {
    m_list = new QListView(m_sidebar);
    m_list->setObjectName(QStringLiteral("servers"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ServerRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Dragging moves rows within the list itself rather than copying them.
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setUniformItemSizes(true);
    connect(m_list, &QListView::customContextMenuRequested, this,
            &ConnectionLauncherView::showContextMenu);
    // An invalid current index, as after `selectionModel()->clear()`, is ignored, so clearing the
    // list does not call back into `select`.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    select(current.data(ServerListModel::IdRole).toUuid());
            });
    return m_list;
}

// The banner above the form; the form comes with each selection.
QWidget* ConnectionLauncherView::buildDetail() {
    m_detail = new QWidget(m_splitter);
    auto* detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    m_banner = new ErrorBanner(m_detail);
    connect(m_banner, &ErrorBanner::actionTriggered, this, [this] {
        // The action does something only while `updateBanner` has recorded a refused address.
        if (m_refused)
            forgetHostKey(*m_refused);
    });
    detail->addWidget(m_banner);
    m_notice = new QLabel(m_detail);
    m_notice->setObjectName(QStringLiteral("notice"));
    // The notice can include host names, so it is shown as plain text.
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(12, 8, 12, 8);
    m_notice->setFont(TextStyle::font(TextStyle::callout));
    m_notice->hide();
    detail->addWidget(m_notice);
    m_bannerDivider = new QFrame(m_detail);
    m_bannerDivider->setFrameShape(QFrame::HLine);
    m_bannerDivider->setFrameShadow(QFrame::Sunken);
    detail->addWidget(m_bannerDivider);
    return m_detail;
}

void ConnectionLauncherView::select(const std::optional<QUuid>& id) {
    // The early return also needs a form to exist, so a first call always builds one.
    if (m_selection == id && m_form)
        return;
    m_selection = id;
    // The row is the server's index in the store's order; it is -1 when there is no id or the id
    // is no longer stored.
    const int row = id ? [&] {
        const auto& servers = m_store.servers();
        for (int i = 0; i < servers.size(); ++i) {
            if (servers[i].id == *id)
                return i;
        }
        return -1;
    }()
                       : -1;
    if (row < 0)
        m_list->selectionModel()->clear();
    else
        m_list->setCurrentIndex(m_model->index(row));
    showForm();
}

void ConnectionLauncherView::showForm() {
    // A new form, with fresh state, for every selection.
    std::optional<SavedServer> server;
    if (m_selection)
        server = m_store.server(*m_selection);
    // The form is kept when it already shows the same server id, or when both the old and new
    // forms are blank. Re-selecting therefore keeps what the user typed.
    if (m_form && m_form->server().has_value() == server.has_value() &&
        (!server || m_form->server()->id == server->id))
        return;
    // Deleting the old form also ends its connections to this view.
    delete m_form;
    m_form = new ServerFormView(m_store, m_browser, server, m_detail);
    m_form->setObjectName(QStringLiteral("form"));
    connect(m_form, &ServerFormView::edited, this, &ConnectionLauncherView::dismissBanner);
    connect(m_form, &ServerFormView::connecting, this, &ConnectionLauncherView::dropNotices);
    connect(m_form, &ServerFormView::secretNotRemembered, this, [this](const QString& sentence) {
        m_notRemembered = sentence;
        updateBanner();
    });
    m_detail->layout()->addWidget(m_form);
    // The new form is added last, so the overlay is raised again to stay above it.
    m_overlay->raise();
}

void ConnectionLauncherView::open(const SFTPUrl& url) {
    if (url.passwordLeftOut)
        showNotice(QStringLiteral(
            "Vorrel left out the password written in the address; type it into the form."));
    if (const std::optional<SavedServer> server = url.savedServer(m_store.servers())) {
        select(server->id);
        // `select` always leaves a form in place, so `m_form` is non-null here.
        m_form->connectWhenReady();
        return;
    }
    select(std::nullopt);
    // When no saved server matches, the address parts prefill a blank form.
    m_form->fillAddress(url.host, url.port, url.username);
}

void ConnectionLauncherView::showNotice(const QString& sentence) {
    // Says what became of the user's latest request, in place of an older error.
    m_errorDismissed = true;
    m_confirmation = sentence;
    updateBanner();
}

void ConnectionLauncherView::serversChanged() {
    const bool any = !m_store.servers().isEmpty();
    // With no saved servers the sidebar is hidden and the window title is empty.
    m_sidebar->setVisible(any);
    setWindowTitle(any ? QStringLiteral("Vorrel") : QString());
    // The list was rebuilt: keep the selection, or drop it when its record is gone.
    if (m_selection && !m_store.server(*m_selection)) {
        select(std::nullopt);
    } else if (m_selection) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (m_model->index(row).data(ServerListModel::IdRole).toUuid() == *m_selection) {
                // Blocking the selection model's signals re-marks the row without re-entering
                // `select`.
                const QSignalBlocker blocker(m_list->selectionModel());
                m_list->setCurrentIndex(m_model->index(row));
            }
        }
    }
}

void ConnectionLauncherView::updateBanner() {
    // Hidden while busy: the overlay speaks then.
    const bool busy = m_browser.isBusy();
    // The error is hidden while busy or after a dismissal, though the browser still holds it.
    const std::optional<QString> error =
        busy || m_errorDismissed ? std::nullopt : m_browser.errorMessage();
    // A refused address is recorded only while an error is shown, so "Forget Host Key" appears
    // only beside a visible error.
    m_refused = error ? refusedAddress() : std::nullopt;
    // A secret not remembered is said under the error of the connection the same click started.
    QStringList sentences;
    if (error)
        sentences << *error;
    // The not-remembered sentence can show without an error, but never while busy.
    if (m_notRemembered && !busy)
        sentences << *m_notRemembered;
    m_banner->setMessage(sentences.isEmpty() ? std::nullopt
                                             : std::optional(sentences.join(QLatin1Char('\n'))));
    m_banner->setAction(m_refused ? QStringLiteral("Forget Host Key") : QString());
    m_notice->setText(m_confirmation.value_or(QString()));
    // An error or a busy state hides the confirmation notice.
    m_notice->setVisible(!busy && !error && m_confirmation);
    // `isVisibleTo(this)` checks the widget's own visibility relative to this view, so the divider
    // is right even before the window is shown.
    m_bannerDivider->setVisible(m_banner->isVisibleTo(this) || m_notice->isVisibleTo(this));
}

void ConnectionLauncherView::dismissBanner() {
    // Editing the form hides the error and drops both notices. Starting a connection drops only
    // the notices.
    m_errorDismissed = true;
    dropNotices();
}

void ConnectionLauncherView::dropNotices() {
    m_confirmation.reset();
    m_notRemembered.reset();
    updateBanner();
}

std::optional<ConnectionLauncherView::Address> ConnectionLauncherView::refusedAddress() const {
    const std::optional<HostKeyMismatchError>& refusal = m_browser.hostKeyMismatch();
    // A recorded mismatch counts only while the browser also reports an error.
    if (!refusal || !m_browser.errorMessage())
        return std::nullopt;
    return Address{refusal->host(), refusal->port()};
}

void ConnectionLauncherView::updateBusy() {
    // Raising on every change keeps the overlay above widgets added later.
    m_overlay->setVisible(m_browser.isBusy());
    m_overlay->raise();
}

void ConnectionLauncherView::showContextMenu(const QPoint& position) {
    const QModelIndex index = m_list->indexAt(position);
    // Right-clicking empty space shows no menu.
    if (!index.isValid())
        return;
    QMenu* menu = contextMenu(index.data(ServerListModel::IdRole).toUuid());
    // `popup` does not block, and `WA_DeleteOnClose` frees the menu once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

QMenu* ConnectionLauncherView::contextMenu(const QUuid& id) {
    auto* menu = new QMenu(this);
    menu->addAction(SymbolIcon::icon(QStringLiteral("doc.on.doc")), QStringLiteral("Duplicate"),
                    this, [this, id] { duplicate(id); });
    // "Forget Host Key" is offered for every server, whether or not its key was refused.
    menu->addAction(QStringLiteral("Forget Host Key"), this, [this, id] { forgetHostKey(id); });
    menu->addSeparator();
    menu->addAction(SymbolIcon::icon(QStringLiteral("trash")), QStringLiteral("Delete"), this,
                    [this, id] { remove(id); });
    return menu;
}

void ConnectionLauncherView::duplicate(const QUuid& id) {
    // An id that is no longer stored is ignored.
    if (const std::optional<SavedServer> server = m_store.server(id))
        m_store.duplicate(*server);
}

void ConnectionLauncherView::forgetHostKey(const QUuid& id) {
    if (const std::optional<SavedServer> server = m_store.server(id))
        forgetHostKey(Address{server->host, server->port});
}

void ConnectionLauncherView::forgetHostKey(const Address& address) {
    // The key is forgotten first. `showNotice` then dismisses the refusal error it answers and
    // shows the confirmation in its place.
    KnownHostsStore::shared().forget(address.host, address.port);
    // The word that it is done takes the banner's place, also that of the refusal it answers.
    showNotice(QStringLiteral("Vorrel forgot the host key for ") +
               LiteralText::oneLine(address.host) + QLatin1Char(':') +
               QString::number(address.port) +
               QStringLiteral(". The next connection will save the server’s current key."));
}

void ConnectionLauncherView::remove(const QUuid& id) {
    const std::optional<SavedServer> server = m_store.server(id);
    if (!server)
        return;
    // The selection is dropped before removal, so the deleted server's form is replaced first. The
    // `serversChanged` that follows then has no selection to fix.
    if (m_selection == id)
        select(std::nullopt);
    m_store.remove(*server);
}
