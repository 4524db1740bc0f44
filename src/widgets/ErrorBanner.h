#pragma once

#include <QFrame>
#include <optional>

class QLabel;
class QPushButton;

// The window's error sentence on a pale red band with a red warning symbol, and at its end an
// optional button for the way out the sentence offers; hidden while there is no sentence.
class ErrorBanner : public QFrame {
    Q_OBJECT

public:
    explicit ErrorBanner(QWidget* parent = nullptr);

    void setMessage(const std::optional<QString>& message);
    QString message() const;
    // The button's title; no button while it is empty.
    void setAction(const QString& title);

signals:
    void actionTriggered();

private:
    QLabel* m_text;
    QPushButton* m_action;
};
