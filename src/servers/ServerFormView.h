#pragma once

#include "servers/SavedServer.h"

#include <QWidget>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class RevealAnimation;
class SFTPBrowser;
class ServerStore;
struct ServerCredentials;
struct ServerFields;

// The detail column of the launcher: describes the selected saved server, which can be edited,
// updated and connected to, or takes the details of a new connection, which can be saved first.
// One form per selection; it keeps secrets in the keychain only as the user asks.
class ServerFormView : public QWidget {
    Q_OBJECT

public:
    // The fields as loaded, for the dirty check; secrets are not part of it.
    struct Snapshot {
        QString label;
        QString host;
        QString port;
        QString username;
        ServerTag tag = ServerTag::blue;
        bool remember = false;
        AuthMethod authMethod = AuthMethod::password;
        QString privateKeyPath;
        // A key file was chosen whose text the keychain does not hold: updating saves it.
        bool newKeyText = false;

        bool operator==(const Snapshot& other) const = default;
    };

    ServerFormView(ServerStore& store, SFTPBrowser& browser, std::optional<SavedServer> server,
                   QWidget* parent = nullptr);

    const std::optional<SavedServer>& server() const { return m_server; }
    QString title() const;
    // "{user}@{host}:{port}", with "user", "host" and "22" for empty fields.
    QString summary() const;

    bool isPortValid() const;
    bool isAuthValid() const;
    bool canSubmit() const;
    bool isDirty() const;
    Snapshot snapshot() const;

    void loadFromServer();
    // Takes the key file at `path` when it reads as UTF-8 text; returns whether it did.
    bool importKeyFile(const QString& path);
    void updateServer();
    void connectToSaved();
    void connectNew();
    // For a link to the saved server: connects as "Connect" does when its secret is at hand
    // (typed, or kept in the keychain); otherwise leaves the cursor in the password field, for
    // nothing is sent to a server without the user's credential.
    void connectWhenReady();
    // For a link to a server not saved: the address filled in, the cursor where the user types
    // next.
    void fillAddress(const QString& host, int port, const QString& username);

signals:
    // The user changed a field: typed, chose a key, switched the method, clicked an option.
    void edited();
    // "Connect" was clicked: a connection is about to start.
    void connecting();
    // The keychain refused a secret the user asked to remember; the sentence says so.
    void secretNotRemembered(const QString& sentence);

private:
    void build();
    // The scrolling page; returns the column the form's parts go into.
    QWidget* buildPage();
    QLayout* buildHeader(QWidget* content);
    void buildAddressRows();
    void buildAuthRows();
    void buildTagRow();
    QLayout* buildButtons(QWidget* content);
    QLineEdit* lineEdit(const char* name, const QString& placeholder);
    void chooseKeyFile();
    void setAuthMethod(AuthMethod method);
    void setTag(ServerTag tag);
    void refresh();
    void triggerDefault();
    // The row's show-hide animation.
    RevealAnimation* addRow(const QString& label, QWidget* control);
    QAbstractButton* defaultButton() const;
    ServerFields fields(int port) const;
    // What is typed into the secret fields, with the method and "remember".
    ServerCredentials credentials() const;

    ServerStore& m_store;
    SFTPBrowser& m_browser;
    std::optional<SavedServer> m_server;

    AuthMethod m_authMethod = AuthMethod::password;
    ServerTag m_tag = ServerTag::blue;
    QString m_privateKeyPath;
    QString m_privateKeyPEM;
    bool m_newKeyText = false;
    std::optional<Snapshot> m_original;

    QLabel* m_title = nullptr;
    QLabel* m_summary = nullptr;
    QWidget* m_rows = nullptr;
    int m_labelWidth = 0;
    QLineEdit* m_label = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_passphrase = nullptr;
    QWidget* m_keyPath = nullptr;
    QButtonGroup* m_authGroup = nullptr;
    QButtonGroup* m_tagGroup = nullptr;
    RevealAnimation* m_labelRow = nullptr;
    RevealAnimation* m_keyRow = nullptr;
    RevealAnimation* m_passphraseRow = nullptr;
    RevealAnimation* m_passwordRow = nullptr;
    QLabel* m_agent = nullptr;
    RevealAnimation* m_agentRow = nullptr;
    QCheckBox* m_remember = nullptr;
    RevealAnimation* m_rememberRow = nullptr;
    QCheckBox* m_saveServer = nullptr;
    QPushButton* m_update = nullptr;
    QPushButton* m_connect = nullptr;
};
