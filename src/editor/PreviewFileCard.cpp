/*
 * Builds a centred card for a local preview copy from its QFileInfo: icon, name, byte count, MIME
 * description and an "Open With…" button. The RemoteFile made from the local path only feeds the
 * icon and the labels. open checks QuickLookPreview's refusal first and asks the desktop only
 * after that, showing why below the button when either step stops it.
 */
#include "PreviewFileCard.h"

#include "QuickLookPreview.h"
#include "service/DisplayFormat.h"
#include "widgets/ColorRole.h"
#include "widgets/FileIcon.h"
#include "widgets/TextStyle.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel* plainLabel(QWidget* parent, const char* objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    // Plain text keeps characters in file names from being read as markup; word wrap lets long
    // names take several lines.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

PreviewFileCard::PreviewFileCard(const QString& path, QWidget* parent)
    : QWidget(parent)
    , m_path(path) {
    const QFileInfo info(path);
    RemoteFile file;
    file.path = path;
    file.name = info.fileName();
    // QFileInfo reports a signed size, converted here to the unsigned field the formatter reads.
    file.size = quint64(info.size());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(6);
    layout->addStretch(1);
    auto* icon = new FileIconView(file, 64, this);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    m_name = plainLabel(this, "cardName");
    m_name->setFont(TextStyle::font(TextStyle::body, QFont::DemiBold));
    m_name->setText(file.name);
    layout->addWidget(m_name);
    m_size = plainLabel(this, "cardSize");
    m_size->setText(DisplayFormat::byteCount(*file.size));
    ColorRole::setSecondary(m_size);
    layout->addWidget(m_size);
    m_type = plainLabel(this, "cardType");
    // The MIME type comes from the file's name and content, and its comment is the description
    // shown.
    m_type->setText(QMimeDatabase().mimeTypeForFile(info).comment());
    ColorRole::setSecondary(m_type);
    layout->addWidget(m_type);
    layout->addSpacing(8);
    m_open = new QPushButton(QStringLiteral("Open With…"), this);
    m_open->setObjectName(QStringLiteral("cardOpen"));
    connect(m_open, &QPushButton::clicked, this, &PreviewFileCard::open);
    layout->addWidget(m_open, 0, Qt::AlignHCenter);
    m_message = plainLabel(this, "cardMessage");
    ColorRole::setSecondary(m_message);
    // Stays hidden until open() has a reason to show.
    m_message->hide();
    layout->addWidget(m_message);
    layout->addStretch(1);
}

QString PreviewFileCard::name() const {
    return m_name->text();
}

QString PreviewFileCard::sizeText() const {
    return m_size->text();
}

QString PreviewFileCard::typeText() const {
    return m_type->text();
}

QString PreviewFileCard::message() const {
    return m_message->text();
}

void PreviewFileCard::open() {
    QString problem;
    // The refusal is checked first, so a refused file never reaches the desktop.
    if (const std::optional<QString> refusal = QuickLookPreview::openRefusal(m_path))
        problem = *refusal;
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_path)))
        problem = QStringLiteral("No application on this computer opens this file.");
    // A successful open clears and hides any earlier message.
    m_message->setText(problem);
    m_message->setVisible(!problem.isEmpty());
}
