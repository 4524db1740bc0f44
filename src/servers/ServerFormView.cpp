/*
 * Builds and drives the form for a new connection or for one saved server: address fields, method
 * rows that slide in and out, tag buttons, the remember checkbox and the Update or Connect
 * buttons. Every text change, toggle and busy change runs refresh(), which recomputes the summary,
 * shown rows and enabled buttons from the widgets; only user actions emit edited(). For a saved
 * server a Snapshot taken at load is compared with the current one to enable Update. Connecting
 * hands a saved record to the browser, creates a record first, or sets the browser's fields for a
 * one-off connection.
 */
#include "ServerFormView.h"

#include "browser/SFTPBrowser.h"
#include "servers/PrivateKeyFile.h"
#include "servers/RevealAnimation.h"
#include "servers/ServerCredentials.h"
#include "servers/ServerStore.h"
#include "servers/TagButton.h"
#include "service/RemotePath.h"
#include "service/SSHAgent.h"
#include "widgets/ColorRole.h"
#include "widgets/ElidedLabel.h"
#include "widgets/TextStyle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The home prefix is replaced only on a whole path component: with home /home/u, /home/u/.ssh/id
// becomes ~/.ssh/id while /home/ux/id stays as it is.
QString shortenedHome(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// The remembered secret the keychain refused, said once. The key text goes unsaid: its file
// stands in for it.
std::optional<QString> notRemembered(const QVector<ServerCredentials::Secret>& refused) {
    const auto said = [](const char* secret) -> QString {
        return QStringLiteral("Vorrel couldn’t save the ") + QLatin1String(secret) +
               QStringLiteral(" to the keychain, so it will ask again next time.");
    };
    // Password is tested before passphrase, so only one sentence is said, and a refused key text
    // alone gives none.
    if (refused.contains(ServerCredentials::Secret::password))
        return said("password");
    if (refused.contains(ServerCredentials::Secret::passphrase))
        return said("passphrase");
    return std::nullopt;
}

// Which agent signing in with the agent will use.
QString agentLine() {
    return SSHAgent::socketPath() ? QStringLiteral("Keys from the SSH agent")
                                  : QStringLiteral("No SSH agent is running");
}

} // namespace

// build() must come first, since loadFromServer() fills the widgets it creates; refresh() also
// runs on every busy change so Connect and Update are disabled while a connection is open.
ServerFormView::ServerFormView(ServerStore& store, SFTPBrowser& browser,
                               std::optional<SavedServer> server, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_browser(browser)
    , m_server(std::move(server)) {
    build();
    loadFromServer();
    connect(&m_browser, &SFTPBrowser::isBusyChanged, this, &ServerFormView::refresh);
    refresh();
}

// Each label gets the width measured in build() so the controls line up; the returned animation is
// parented to the row and lives with it, even when the caller ignores it.
RevealAnimation* ServerFormView::addRow(const QString& label, QWidget* control) {
    auto* row = new QWidget(m_rows);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* text = new QLabel(label, row);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ColorRole::setSecondary(text);
    text->setMinimumWidth(m_labelWidth);
    text->setBuddy(control);
    layout->addWidget(text);
    layout->addWidget(control, 1);
    m_rows->layout()->addWidget(row);
    return new RevealAnimation(row);
}

void ServerFormView::build() {
    auto* content = buildPage();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addLayout(buildHeader(content));

    // Rows: a label column aligned to its trailing edge, then the control.
    m_rows = new QWidget(content);
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    // The widest label is measured before any row is built, because addRow applies m_labelWidth as
    // each row is added.
    for (const char* label :
         {"Name", "Host", "Port", "Username", "Auth", "Key", "Passphrase", "Password", "Tag"})
        m_labelWidth =
            std::max(m_labelWidth, fontMetrics().horizontalAdvance(QLatin1String(label)));
    buildAddressRows();
    buildAuthRows();
    buildTagRow();
    column->addWidget(m_rows);

    m_remember = new QCheckBox(content);
    m_remember->setObjectName(QStringLiteral("remember"));
    m_rememberRow = new RevealAnimation(m_remember);
    // toggled refreshes on any change, setChecked from loadFromServer included; clicked alone
    // marks a user edit.
    connect(m_remember, &QCheckBox::toggled, this, &ServerFormView::refresh);
    connect(m_remember, &QCheckBox::clicked, this, &ServerFormView::edited);
    column->addWidget(m_remember);
    column->addSpacing(4 - column->spacing());
    column->addLayout(buildButtons(content));
    column->addStretch(1);

    // Return and Enter anywhere in the form press the default button through triggerDefault, which
    // ignores a disabled button; the context limits the shortcut to this form and its children.
    for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &ServerFormView::triggerDefault);
    }
}

// The form scrolls when the window is short; its content is capped at 460 pixels wide, with
// stretches on both sides.
QWidget* ServerFormView::buildPage() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(28, 28, 28, 28);
    auto* content = new QWidget(page);
    content->setMaximumWidth(460);
    pageLayout->addStretch(0);
    pageLayout->addWidget(content, 1, Qt::AlignTop);
    pageLayout->addStretch(0);
    scroll->setWidget(page);
    return content;
}

QLayout* ServerFormView::buildHeader(QWidget* content) {
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    m_title = new QLabel(content);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TextStyle::font(TextStyle::largeTitle, QFont::Bold));
    m_summary = new QLabel(content);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setFont(TextStyle::monospaced(TextStyle::callout));
    ColorRole::setSecondary(m_summary);
    header->addWidget(m_title);
    header->addWidget(m_summary);
    return header;
}

// Every line edit refreshes the form on any text change, but only typing (textEdited) emits
// edited(), so text set by loadFromServer or fillAddress is not an edit; Return presses the
// default button.
QLineEdit* ServerFormView::lineEdit(const char* name, const QString& placeholder) {
    auto* edit = new QLineEdit(m_rows);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    connect(edit, &QLineEdit::textChanged, this, &ServerFormView::refresh);
    connect(edit, &QLineEdit::textEdited, this, &ServerFormView::edited);
    connect(edit, &QLineEdit::returnPressed, this, &ServerFormView::triggerDefault);
    return edit;
}

void ServerFormView::buildAddressRows() {
    // The Name placeholder says "Required" only for a new connection, where a name is needed once
    // "Save this server" is on.
    const bool editing = m_server.has_value();
    m_label =
        lineEdit("label", editing ? QStringLiteral("Server name") : QStringLiteral("Required"));
    m_labelRow = addRow(QStringLiteral("Name"), m_label);
    m_host = lineEdit("host", QStringLiteral("files.example.com"));
    m_host->setFont(TextStyle::monospaced());
    addRow(QStringLiteral("Host"), m_host);
    m_port = lineEdit("port", QStringLiteral("22"));
    m_port->setFont(TextStyle::monospaced());
    m_port->setFixedWidth(88);
    auto* portLine = new QWidget(m_rows);
    auto* portLayout = new QHBoxLayout(portLine);
    portLayout->setContentsMargins(0, 0, 0, 0);
    portLayout->addWidget(m_port);
    portLayout->addStretch(1);
    addRow(QStringLiteral("Port"), portLine);
    m_username = lineEdit("username", QStringLiteral("user"));
    addRow(QStringLiteral("Username"), m_username);
}

void ServerFormView::buildAuthRows() {
    const bool editing = m_server.has_value();
    auto* picker = new QWidget(m_rows);
    picker->setAccessibleName(QStringLiteral("Authentication"));
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    m_authGroup = new QButtonGroup(this);
    for (AuthMethod method : AuthMethods::all()) {
        auto* segment = new QPushButton(AuthMethods::label(method), picker);
        segment->setObjectName(QStringLiteral("auth.") + AuthMethods::rawValue(method));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        // Button ids are the enum values, so the id from idClicked converts back to an AuthMethod
        // and setAuthMethod finds the button by it.
        m_authGroup->addButton(segment, int(method));
        pickerLayout->addWidget(segment);
    }
    pickerLayout->addStretch(1);
    connect(m_authGroup, &QButtonGroup::idClicked, this, [this](int id) {
        // Clicking the method already chosen emits nothing.
        if (AuthMethod(id) != m_authMethod) {
            setAuthMethod(AuthMethod(id));
            emit edited();
        }
    });
    addRow(QStringLiteral("Auth"), picker);

    auto* keyLine = new QWidget(m_rows);
    auto* keyLayout = new QHBoxLayout(keyLine);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    auto* keyPath = new ElidedLabel(Qt::ElideMiddle, keyLine);
    keyPath->setObjectName(QStringLiteral("keyPath"));
    keyPath->setFont(TextStyle::monospaced());
    m_keyPath = keyPath;
    auto* choose = new QPushButton(QStringLiteral("Choose…"), keyLine);
    choose->setObjectName(QStringLiteral("chooseKey"));
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &ServerFormView::chooseKeyFile);
    keyLayout->addWidget(keyPath, 1);
    keyLayout->addWidget(choose);
    m_keyRow = addRow(QStringLiteral("Key"), keyLine);
    m_passphrase = lineEdit("passphrase", editing ? QStringLiteral("Leave blank to keep saved")
                                                  : QStringLiteral("If the key is encrypted"));
    m_passphrase->setEchoMode(QLineEdit::Password);
    m_passphraseRow = addRow(QStringLiteral("Passphrase"), m_passphrase);
    m_password = lineEdit("password", editing ? QStringLiteral("Leave blank to keep saved")
                                              : QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordRow = addRow(QStringLiteral("Password"), m_password);
    // No secret and no key: one line on the agent instead.
    m_agent = new QLabel(m_rows);
    m_agent->setObjectName(QStringLiteral("agent"));
    m_agent->setTextFormat(Qt::PlainText);
    ColorRole::setSecondary(m_agent);
    // An empty label still takes the label column's width, so the agent line lines up with the
    // other controls.
    m_agentRow = addRow(QString(), m_agent);
}

void ServerFormView::buildTagRow() {
    auto* tags = new QWidget(m_rows);
    auto* tagLayout = new QHBoxLayout(tags);
    tagLayout->setContentsMargins(0, 0, 0, 0);
    tagLayout->setSpacing(10);
    m_tagGroup = new QButtonGroup(this);
    for (ServerTag tag : ServerTags::all()) {
        auto* button = new TagButton(tag, tags);
        m_tagGroup->addButton(button, int(tag));
        tagLayout->addWidget(button);
    }
    tagLayout->addStretch(1);
    connect(m_tagGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (ServerTag(id) != m_tag) {
            setTag(ServerTag(id));
            emit edited();
        }
    });
    addRow(QStringLiteral("Tag"), tags);
}

QLayout* ServerFormView::buildButtons(QWidget* content) {
    const bool editing = m_server.has_value();
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // A saved server gets Update; a new connection gets "Save this server", which also decides
    // whether the Name row and the remember checkbox show.
    if (editing) {
        m_update = new QPushButton(QStringLiteral("Update"), content);
        m_update->setObjectName(QStringLiteral("update"));
        m_update->setAutoDefault(false);
        connect(m_update, &QPushButton::clicked, this, &ServerFormView::updateServer);
        buttons->addWidget(m_update);
    } else {
        m_saveServer = new QCheckBox(QStringLiteral("Save this server"), content);
        m_saveServer->setObjectName(QStringLiteral("saveServer"));
        connect(m_saveServer, &QCheckBox::toggled, this, &ServerFormView::refresh);
        connect(m_saveServer, &QCheckBox::clicked, this, &ServerFormView::edited);
        buttons->addWidget(m_saveServer);
    }
    m_connect = new QPushButton(QStringLiteral("Connect"), content);
    m_connect->setObjectName(QStringLiteral("connect"));
    m_connect->setDefault(true);
    // Before the connection starts: the launcher's earlier notices go with the click, and what the
    // form says while starting it stays.
    connect(m_connect, &QPushButton::clicked, this, &ServerFormView::connecting);
    // Slots run in the order they were connected, so this one follows connecting(); which one runs
    // is fixed when the form is built.
    connect(m_connect, &QPushButton::clicked, this,
            editing ? &ServerFormView::connectToSaved : &ServerFormView::connectNew);
    buttons->addWidget(m_connect);
    buttons->addStretch(1);
    return buttons;
}

QString ServerFormView::title() const {
    return m_server ? m_server->displayName() : QStringLiteral("New Connection");
}

// Blank fields show the placeholders user, host and 22, so the line always reads like
// user@host:22; the port is shown as typed.
QString ServerFormView::summary() const {
    const QString user = RemotePath::trimmed(m_username->text());
    const QString host = RemotePath::trimmed(m_host->text());
    const QString port = m_port->text();
    return (user.isEmpty() ? QStringLiteral("user") : user) + QLatin1Char('@') +
           (host.isEmpty() ? QStringLiteral("host") : host) + QLatin1Char(':') +
           (port.isEmpty() ? QStringLiteral("22") : port);
}

bool ServerFormView::isPortValid() const {
    return SFTPBrowser::portNumber(m_port->text()).has_value();
}

// Only the key method demands something: a non-blank key path. Password and agent pass with
// nothing typed.
bool ServerFormView::isAuthValid() const {
    return m_authMethod != AuthMethod::privateKey ||
           !RemotePath::trimmed(m_privateKeyPath).isEmpty();
}

// Host and username must be non-blank after trimming and the port a valid number; a name is needed
// only when the record is saved or edited. A new form with "Save this server" off and a blank name
// can still connect.
bool ServerFormView::canSubmit() const {
    const bool needsName = m_server || (m_saveServer && m_saveServer->isChecked());
    return !RemotePath::trimmed(m_host->text()).isEmpty() &&
           !RemotePath::trimmed(m_username->text()).isEmpty() && isPortValid() && isAuthValid() &&
           (!needsName || !RemotePath::trimmed(m_label->text()).isEmpty());
}

// A new form has no original snapshot, so it is never dirty. Typed secrets are not in the
// snapshot, so typing a password alone leaves Update disabled, while loading key text that differs
// from the saved one does count.
bool ServerFormView::isDirty() const {
    return m_original && *m_original != snapshot();
}

ServerFormView::Snapshot ServerFormView::snapshot() const {
    return Snapshot{m_label->text(), m_host->text(),          m_port->text(), m_username->text(),
                    m_tag,           m_remember->isChecked(), m_authMethod,   m_privateKeyPath,
                    m_newKeyText};
}

// A new form gets only defaults and no snapshot. A saved one has its secret fields cleared rather
// than loaded and m_newKeyText reset, and the snapshot is taken after every field is set, so the
// form starts clean.
void ServerFormView::loadFromServer() {
    m_title->setText(title());
    if (!m_server) {
        m_original.reset();
        setAuthMethod(AuthMethod::password);
        setTag(ServerTag::blue);
        m_port->setText(QStringLiteral("22"));
        return;
    }
    m_label->setText(m_server->label);
    m_host->setText(m_server->host);
    m_port->setText(QString::number(m_server->port));
    m_username->setText(m_server->username);
    setTag(m_server->tag());
    setAuthMethod(m_server->authMethod());
    m_privateKeyPath = m_server->privateKeyPath;
    m_newKeyText = false;
    m_remember->setChecked(m_server->rememberPassword);
    m_password->clear();
    m_passphrase->clear();
    m_original = snapshot();
    refresh();
}

void ServerFormView::setAuthMethod(AuthMethod method) {
    m_authMethod = method;
    // Checking a button in code does not emit idClicked, so this neither loops back nor counts as
    // an edit.
    m_authGroup->button(int(method))->setChecked(true);
    refresh();
}

void ServerFormView::setTag(ServerTag tag) {
    m_tag = tag;
    m_tagGroup->button(int(tag))->setChecked(true);
    refresh();
}

void ServerFormView::chooseKeyFile() {
    // Opened without waiting for it, so the window goes on drawing meanwhile.
    auto* dialog = new QFileDialog(this, QStringLiteral("Choose a Private Key"),
                                   QDir::homePath() + QStringLiteral("/.ssh"));
    // The dialog deletes itself on close; edited() fires only when the chosen file could be read.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (importKeyFile(path))
            emit edited();
    });
    dialog->open();
}

// A file PrivateKeyFile::read refuses changes nothing and returns false. For a saved server
// m_newKeyText enters the snapshot, so a file whose text equals the keychain's key adds no change
// of its own, while different text makes the form dirty.
bool ServerFormView::importKeyFile(const QString& path) {
    const std::optional<QString> text = PrivateKeyFile::read(path);
    if (!text)
        return false;
    m_privateKeyPath = path;
    m_privateKeyPEM = *text;
    m_newKeyText = m_server && ServerCredentials::isNewKeyText(m_server->id, *text);
    refresh();
    return true;
}

// Everything is recomputed from widget state, so it can run any number of times; a row animates
// only when its shown state actually changes.
void ServerFormView::refresh() {
    const bool editing = m_server.has_value();
    const bool saving = m_saveServer && m_saveServer->isChecked();
    const bool key = m_authMethod == AuthMethod::privateKey;
    const bool agent = m_authMethod == AuthMethod::agent;

    m_summary->setText(summary());
    // The Name row shows only when the name will be stored: for a saved server, or with "Save this
    // server" on.
    m_labelRow->setShown(editing || saving);
    m_keyRow->setShown(key);
    m_passphraseRow->setShown(key);
    m_passwordRow->setShown(m_authMethod == AuthMethod::password);
    m_agentRow->setShown(agent);
    if (agent)
        m_agent->setText(agentLine());
    // The agent keeps its keys itself: there is nothing to remember.
    m_rememberRow->setShown((editing || saving) && !agent);
    m_remember->setText(key ? QStringLiteral("Remember passphrase")
                            : QStringLiteral("Remember password"));

    // m_keyPath was created as an ElidedLabel in buildAuthRows, which is what makes this cast
    // hold.
    auto* keyPath = static_cast<ElidedLabel*>(m_keyPath);
    const QString trimmedPath = RemotePath::trimmed(m_privateKeyPath);
    keyPath->setText(trimmedPath.isEmpty() ? QStringLiteral("No key selected")
                                           : shortenedHome(trimmedPath));
    keyPath->setToolTip(trimmedPath);
    // "No key selected" in the secondary colour, a path in the primary one.
    if (trimmedPath.isEmpty())
        ColorRole::setSecondary(keyPath);
    else
        ColorRole::setPrimary(keyPath);

    const bool busy = m_browser.isBusy();
    // Update needs a change as well as valid fields; Connect needs only valid fields and an idle
    // browser.
    if (m_update)
        m_update->setEnabled(!busy && isDirty() && canSubmit());
    if (!editing)
        // "&&" shows one ampersand; a single one would underline the next letter instead.
        m_connect->setText(saving ? QStringLiteral("Save && Connect") : QStringLiteral("Connect"));
    m_connect->setEnabled(!busy && canSubmit());
    if (m_saveServer)
        m_saveServer->setEnabled(!busy);
}

QAbstractButton* ServerFormView::defaultButton() const {
    return m_connect;
}

void ServerFormView::triggerDefault() {
    if (QAbstractButton* button = defaultButton(); button && button->isEnabled())
        button->click();
}

// The port arrives already parsed; the text fields go as typed.
ServerFields ServerFormView::fields(int port) const {
    return ServerFields{m_label->text(), m_host->text(),          port,         m_username->text(),
                        m_tag,           m_remember->isChecked(), m_authMethod, m_privateKeyPath};
}

// m_privateKeyPEM holds only text read by importKeyFile; it is empty until a key file is chosen
// and cleared after an update, so credentialFor then falls back to the keychain or the key file.
ServerCredentials ServerFormView::credentials() const {
    return ServerCredentials{.authMethod = m_authMethod,
                             .password = m_password->text(),
                             .privateKeyPEM = m_privateKeyPEM,
                             .passphrase = m_passphrase->text(),
                             .remember = m_remember->isChecked()};
}

// The store is updated before the keychain, so a failed update leaves the secrets untouched. The
// loaded key text is dropped afterwards so a later update does not write it again, and the notice
// is emitted only after the form has reloaded.
void ServerFormView::updateServer() {
    if (!m_server)
        return;
    const std::optional<int> port = SFTPBrowser::portNumber(m_port->text());
    if (!port)
        return;
    if (!m_store.update(m_server->id, fields(*port)))
        return;
    const std::optional<QString> notice =
        notRemembered(credentials().saveForUpdatedServer(m_server->id));
    m_privateKeyPEM.clear();
    // The form shows the record as saved (its new name on top, the fields trimmed, the port as a
    // number) and is clean again.
    m_server = m_store.server(m_server->id).value_or(*m_server);
    loadFromServer();
    if (notice)
        emit secretNotRemembered(*notice);
}

// The record is read again from the store, so the browser gets what was last saved; typed secrets
// still fill its method's blanks.
void ServerFormView::connectToSaved() {
    if (!m_server)
        return;
    // The record as stored, its method too, not edits that were not updated.
    const SavedServer record = m_store.server(m_server->id).value_or(*m_server);
    m_browser.connectSaved(record, credentials().credentialFor(record));
}

// As connectToSaved, except that a password server with no typed or saved password focuses the
// password field instead of connecting.
void ServerFormView::connectWhenReady() {
    if (!m_server)
        return;
    const SavedServer record = m_store.server(m_server->id).value_or(*m_server);
    const SFTPCredential credential = credentials().credentialFor(record);
    if (credential.kind() == SFTPCredential::Kind::password &&
        credential.passwordText().isEmpty()) {
        m_password->setFocus();
        return;
    }
    m_browser.connectSaved(record, credential);
}

// Text set here refreshes the form without emitting edited(); focus goes to the username when the
// address named none, else to the password.
void ServerFormView::fillAddress(const QString& host, int port, const QString& username) {
    m_host->setText(host);
    m_port->setText(QString::number(port));
    m_username->setText(username);
    (username.isEmpty() ? m_username : m_password)->setFocus();
}

// With "Save this server" on, the record is created first, its secrets stored, then it is
// connected through the record; a failed create stops everything.
void ServerFormView::connectNew() {
    const std::optional<int> port = SFTPBrowser::portNumber(m_port->text());
    if (!port)
        return;
    if (m_saveServer && m_saveServer->isChecked()) {
        const std::optional<SavedServer> record = m_store.create(fields(*port));
        if (!record)
            return;
        const ServerCredentials typed = credentials();
        const std::optional<QString> notice = notRemembered(typed.saveForNewServer(record->id));
        if (notice)
            emit secretNotRemembered(*notice);
        // The typed secrets are used as they are, so a secret the keychain refused still serves
        // this connection.
        m_browser.connectSaved(*record, typed.credential());
        return;
    }
    // Without saving, the browser gets each field and secret directly, the port as its checked
    // text, no active server, and opens the root folder.
    m_browser.setHost(RemotePath::trimmed(m_host->text()));
    m_browser.setPort(m_port->text());
    m_browser.setUsername(RemotePath::trimmed(m_username->text()));
    m_browser.setAuthMethod(m_authMethod);
    m_browser.setPassword(m_password->text());
    m_browser.setPrivateKeyPEM(m_privateKeyPEM);
    m_browser.setPassphrase(m_passphrase->text());
    m_browser.clearActiveServer();
    m_browser.connect(QStringLiteral("/"));
}
