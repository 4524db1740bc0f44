/*
 * A menu action that asks an updater controller to check for updates and shows each finished
 * check's result in a message box over the window. Its enabled state follows the controller's
 * canCheckForUpdates. Without a controller it stays disabled and nothing is connected. Each new
 * result closes any box still open from an earlier check, and the new box is handed out through
 * presented.
 */
#include "CheckForUpdatesView.h"

#include <QMessageBox>
#include <QTextDocument>

CheckForUpdatesView::CheckForUpdatesView(UpdaterController* updater, QWidget* window)
    : QAction(QStringLiteral("Check for Updates…"), window)
    , m_updater(updater)
    , m_window(window) {
    setObjectName(QStringLiteral("checkForUpdates"));
    // With a null updater the action is disabled and the constructor returns before making any
    // connection.
    setEnabled(updater && updater->canCheckForUpdates());
    if (!updater)
        return;
    connect(updater, &UpdaterController::canCheckForUpdatesChanged, this, &QAction::setEnabled);
    connect(this, &QAction::triggered, this, [this] {
        // The updater is checked again when the action is triggered.
        if (m_updater)
            m_updater->checkForUpdates();
    });
    connect(updater, &UpdaterController::checkFinished, this, &CheckForUpdatesView::present);
}

void CheckForUpdatesView::present(const UpdaterController::CheckResult& result) {
    using Kind = UpdaterController::CheckResult::Kind;
    // Only the latest box stays on screen. The earlier one deletes itself on close because of
    // WA_DeleteOnClose.
    if (m_dialog)
        m_dialog->close();

    auto* box = new QMessageBox(m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("updateCheckResult"));
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setStandardButtons(QMessageBox::Ok);
    switch (result.kind) {
    case Kind::updateAvailable: {
        // Rich text only for the link: everything from the feed is escaped first.
        const QString address = result.downloadUrl.toString(QUrl::FullyEncoded).toHtmlEscaped();
        const QString shown = result.downloadUrl.toDisplayString().toHtmlEscaped();
        QString text = QStringLiteral("<p><b>Vorrel ") + result.version.toString().toHtmlEscaped() +
                       QStringLiteral(" is available.</b></p><p>You have version ") +
                       (m_updater ? m_updater->currentVersion().toString() : QString()) +
                       QStringLiteral(". Get the new version from <a href=\"") + address +
                       QStringLiteral("\">") + shown + QStringLiteral("</a>.</p>");
        // Whitespace-only notes add nothing. convertFromPlainText escapes the notes and wraps them
        // in paragraphs.
        if (!result.notes.trimmed().isEmpty())
            text += Qt::convertFromPlainText(result.notes.trimmed(), Qt::WhiteSpaceNormal);
        box->setIcon(QMessageBox::Information);
        box->setTextFormat(Qt::RichText);
        box->setText(text);
        // The link opens in the user's browser; nothing is downloaded here.
        box->setTextInteractionFlags(Qt::TextBrowserInteraction);
        break;
    }
    case Kind::upToDate:
        box->setIcon(QMessageBox::Information);
        box->setTextFormat(Qt::PlainText);
        box->setText(QStringLiteral("Vorrel is up to date."));
        // The version line is added only when a controller exists to report it.
        if (m_updater)
            box->setInformativeText(QStringLiteral("You have the newest version, ") +
                                    m_updater->currentVersion().toString() + QStringLiteral("."));
        break;
    case Kind::failed:
        box->setIcon(QMessageBox::Warning);
        box->setTextFormat(Qt::PlainText);
        // The failure text is shown as plain text, so any markup in it appears literally.
        box->setText(result.message);
        break;
    }
    m_dialog = box;
    // open() shows the box and returns at once; presented then passes the open box to listeners.
    box->open();
    emit presented(box);
}
