#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A file no view renders: its icon, name, size and type, and "Open With…", which hands the file to
// the desktop unless it is a program, launcher or script.
class PreviewFileCard : public QWidget {
    Q_OBJECT

public:
    explicit PreviewFileCard(const QString& path, QWidget* parent = nullptr);

    QString name() const;
    QString sizeText() const;
    QString typeText() const;
    QPushButton* openButton() const { return m_open; }
    // Why the last "Open With…" did not open the file; empty when it did.
    QString message() const;

private:
    void open();

    QString m_path;
    QLabel* m_name;
    QLabel* m_size;
    QLabel* m_type;
    QPushButton* m_open;
    QLabel* m_message;
};
